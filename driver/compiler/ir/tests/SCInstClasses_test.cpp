/*
 * Pins down what SCInst::Create gives for an opcode: the C++ class, the initial field values, the
 * number of sources and the answers of the type predicates. The fixture owns one harness, whose
 * compiler object supplies the options and the target that creation and some queries depend on.
 * Opcodes are mostly written as plain numbers, so a renumbered opcode table breaks these tests
 * even when the classes are right. Tests that change an option or the target do so before the call
 * whose result they check.
 */
#include "IRTestHarness.h"
#include "SCOpcodeInfo.h"
#include "SCInstExportBase.h"
#include "SCInstHsaMem.h"
#include "SCInstImage.h"
#include "SCInstInternal.h"
#include "SCInstScalarAlu.h"
#include "SCInstScalarMem.h"
#include "SCInstVectorAlu.h"
#include "SCOpcodes.h"

#include <cxxabi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <typeinfo>

using namespace sc;

namespace {

// Class of each class code, in the factory table's alphabetical order.
const char* const kClassNames[73] = {
    "",
    "SCInstDataShareAtomic",
    "SCInstDataShareGlobalWaveSync",
    "SCInstDataShareLoad",
    "SCInstDataShareSrc2",
    "SCInstDataShareStore",
    "SCInstDescriptorInfo",
    "SCInstExport",
    "SCInstFlatAtomic",
    "SCInstFlatLoad",
    "SCInstFlatStore",
    "SCInstGlobalAtomic",
    "SCInstGlobalLoad",
    "SCInstGlobalStore",
    "SCInstImageAtomic",
    "SCInstImageGather4",
    "SCInstImageGather8",
    "SCInstImageLoad",
    "SCInstImageMisc",
    "SCInstImageSample",
    "SCInstImageStore",
    "SCInstInternalCF",
    "SCInstInternalExport",
    "SCInstInternalMessage",
    "SCInstInternalMisc",
    "SCInstInternalNote",
    "SCInstInternalOp0",
    "SCInstInternalOp1",
    "SCInstInternalOpn",
    "SCInstInternalReloc",
    "SCInstInternalStack",
    "SCInstMemBufOther",
    "SCInstObjectDescriptorLoad",
    "SCInstObjectDescriptorStore",
    "SCInstOperandTable",
    "SCInstScalarMemAtomic",
    "SCInstScalarMemLoad",
    "SCInstScalarMemOther",
    "SCInstScalarMemStore",
    "SCInstScalarOp1",
    "SCInstScalarOp2",
    "SCInstScalarOpc",
    "SCInstScalarOpk",
    "SCInstScalarOpp",
    "SCInstScalarOppCBranch",
    "SCInstScalarOppMisc",
    "SCInstScratchLoad",
    "SCInstScratchStore",
    "SCInstTbufLoad",
    "SCInstTbufStore",
    "SCInstUbufAtomic",
    "SCInstUbufLoad",
    "SCInstUbufStore",
    "SCInstVectorAluDPP",
    "SCInstVectorInterp",
    "SCInstVectorMove",
    "SCInstVectorOp1",
    "SCInstVectorOp2",
    "SCInstVectorOp2CarryIn",
    "SCInstVectorOp2Cndmask",
    "SCInstVectorOp2MadXk",
    "SCInstVectorOp2Readlane",
    "SCInstVectorOp2Writelane",
    "SCInstVectorOp3",
    "SCInstVectorOp3Mix",
    "SCInstVectorOp3Packed",
    "SCInstVectorOp3ReadsVcc",
    "SCInstVectorOp3ReceiveLane",
    "SCInstVectorOp3WithTwoOperands",
    "SCInstVectorOp3WritesBool",
    "SCInstVectorOpc",
    "SCInstVectorWaveReduction",
    "SCInstVectorWaveScan",
};

// typeid on a reference to a polymorphic object gives the class of the object itself, not SCInst.
// The demangler allocates its result with malloc, hence std::free as the deleter, and the text is
// copied into the returned string before the buffer is released.
std::string ClassName(const SCInst& inst) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(typeid(inst).name(), nullptr, nullptr, &status),
                                                std::free);
    // A nonzero status means that demangling failed; the raw mangled name then still says which
    // class was found when the comparison fails.
    return status == 0 ? name.get() : typeid(inst).name();
}

class SCInstClassesTest : public ::testing::Test {
protected:
    // T may be the exact class or a base of it: opcode 10 is requested both as SCInstMemBuf and as
    // SCInstUbufLoad. The dynamic_cast checks this and reports the opcode on a mismatch, and the
    // static_cast then gives access to the fields of T.
    template <typename T> T* Make(uint32_t opcode) {
        SCInst* inst = SCInst::Create(h.compiler(), opcode);
        EXPECT_NE(dynamic_cast<T*>(inst), nullptr) << opcode;
        return static_cast<T*>(inst);
    }

    IRTestHarness h;
};

TEST_F(SCInstClassesTest, EveryOpcodeMakesTheClassOfItsCode) {
    for (uint32_t op = 0; op < SCOpcodeInfo::kOpcodeCount; ++op) {
        const uint32_t code = SCOpcodeInfo::Row(op).classCode;
        SCInst* inst = SCInst::Create(h.compiler(), op);
        // Opcode 310 is the one number in the range without a class: its row has class code 0 and
        // Create returns null, so the checks below must be skipped for it.
        if (op == 310) {
            EXPECT_EQ(code, 0u);
            EXPECT_EQ(inst, nullptr);
            continue;
        }
        ASSERT_NE(inst, nullptr) << op;
        // Must come before the lookup in the name table, which has 73 entries; a larger code would
        // read past its end. ASSERT is used because it leaves the test at once.
        ASSERT_LT(code, 73u);
        EXPECT_EQ(ClassName(*inst), std::string("sc::") + kClassNames[code]) << "opcode " << op;
        EXPECT_EQ(inst->opcode, op);
        // The predicate has to be true for opcodes of exactly three classes and false for the
        // others, so both directions are checked over the whole opcode range.
        const std::string name = kClassNames[code];
        EXPECT_EQ(SCInst::IsBlockEndClass(op),
                  name == "SCInstInternalCF" || name == "SCInstInternalMisc" || name == "SCInstScalarOpp")
            << "opcode " << op;
    }
}

TEST_F(SCInstClassesTest, ExecDependenceAtCreation) {
    for (uint32_t op : {922u, 549u, 974u, 981u, 924u, 265u, 266u, 303u})
        EXPECT_TRUE(SCInst::Create(h.compiler(), op)->flags & SCInst::FlagExecDependent) << op;
    for (uint32_t op : {824u, 307u, 311u, 539u})
        EXPECT_FALSE(SCInst::Create(h.compiler(), op)->flags & SCInst::FlagExecDependent) << op;
    // The whole word is compared here, so an extra flag set at creation fails too. The top three
    // bits of 0x80004000 hold 4; the pattern-match test writes 2 into the same bits for a two-byte
    // write.
    EXPECT_EQ(SCInst::Create(h.compiler(), 303)->flags, 0x80004000u);
}

TEST_F(SCInstClassesTest, InitialFieldValues) {
    auto* buf = Make<SCInstMemBuf>(10);
    // Offset addressing is on in a new buffer access while the other flags are off, so code that
    // wants a buffer access without an address offset has to clear offen itself.
    EXPECT_EQ(buf->offen, 1);
    EXPECT_EQ(buf->idxen + buf->glc + buf->slc + buf->addr64 + buf->tfe + buf->bufferFlagA, 0);
    EXPECT_EQ(Make<SCInstVectorAluDPP>(549)->dppOpcode, 999u);
    auto* exp = Make<SCInstExport>(277);
    EXPECT_EQ(exp->exportFormat, 10u);
    for (uint32_t t : exp->channelType) EXPECT_EQ(t, 31u);
    EXPECT_EQ(Make<SCInstVectorWaveReduction>(974)->waveOperation, 7u);
    EXPECT_EQ(Make<SCInstVectorWaveScan>(981)->waveOperation, 7u);
    EXPECT_EQ(Make<SCInstInternalStack>(318)->stackArgB, 1u);
    auto* alu = Make<SCInstVectorAlu>(539);
    EXPECT_EQ(alu->fpRoundMode, 1);
    EXPECT_EQ(alu->denormMode, 1) << "32-bit float with no flush option";
    auto* note = Make<SCInstInternalNote>(308);
    // A note comes with a destination that Create has already set up, of kind OPERAND_NONE. ASSERT
    // stops the test when it is absent, since the lines below read through the pointer.
    ASSERT_EQ(note->GetDstCount(), 1u);
    EXPECT_EQ(note->GetDst(0)->kind, OPERAND_NONE);
    EXPECT_EQ(note->GetDst(0)->number, 0);
    EXPECT_EQ(note->GetDst(0)->size, 4);
}

TEST_F(SCInstClassesTest, DenormModeFollowsTheFlushOptions) {
    // The mode is chosen while the instruction is created, so the option has to be set before Make
    // runs. With it, opcode 539 gets mode 4 in place of the 1 seen in the test above, while opcode
    // 553 stays at 1.
    h.compiler().SetOption(103);
    EXPECT_EQ(Make<SCInstVectorAlu>(539)->denormMode, 4) << "32-bit float source and result flushed";
    EXPECT_EQ(Make<SCInstVectorAlu>(553)->denormMode, 1) << "no float source, no float result";
}

TEST_F(SCInstClassesTest, CloneCopiesClassFields) {
    Arena& arena = ir::InstArena(h.compiler());
    auto* sop2 = Make<SCInstScalarOp2>(330);
    sop2->fpRoundMode = 3;
    // Not every field survives a clone: the rounding mode was set to 3 and reads 1 in the copy.
    // Code that clones a scalar instruction and needs another mode must set it again.
    EXPECT_EQ(static_cast<SCInstScalarOp2*>(sop2->Clone(arena, h.compiler()))->fpRoundMode, 1u);

    auto* sample = Make<SCInstImageSample>(224);
    sample->extraAddressCount = 3;
    sample->dimension = 9;
    sample->imageControl = 0x11;
    auto* sampleCopy = static_cast<SCInstImageSample*>(sample->Clone(arena, h.compiler()));
    // The count of extra addresses goes back to 0 although the sources may include them, while the
    // dimension and the control bits are carried over. The source positions computed from that
    // count change with it.
    EXPECT_EQ(sampleCopy->extraAddressCount, 0);
    EXPECT_EQ(sampleCopy->dimension, 9u);
    EXPECT_EQ(sampleCopy->imageControl, 0x11);

    auto* alu = Make<SCInstVectorOpc>(585);
    alu->compareCondition = 5;
    alu->negMask = 3;
    // A negative value checks that the output modifier is kept as a signed number through the
    // copy.
    alu->omod = -1;
    auto* aluCopy = static_cast<SCInstVectorOpc*>(alu->Clone(arena, h.compiler()));
    EXPECT_EQ(aluCopy->compareCondition, 5u);
    EXPECT_EQ(aluCopy->negMask, 3);
    EXPECT_EQ(aluCopy->omod, -1);

    auto* buf = Make<SCInstUbufLoad>(10);
    buf->bufferFlagA = 1;
    buf->lds = 1;
    buf->offset = 64;
    auto* bufCopy = static_cast<SCInstUbufLoad*>(buf->Clone(arena, h.compiler()));
    // Within one class some fields are copied and others reset: bufferFlagA falls back to 0, while
    // lds and the offset of 64 are kept. A new field needs a decision on which group it belongs
    // to.
    EXPECT_EQ(bufCopy->bufferFlagA, 0);
    EXPECT_EQ(bufCopy->lds, 1);
    EXPECT_EQ(bufCopy->offset, 64u);

    auto* lane = Make<SCInstVectorOp3ReceiveLane>(924);
    lane->receiveLaneMode = 1;
    lane->receiveLaneSkip = 1;
    auto* laneCopy = static_cast<SCInstVectorOp3ReceiveLane*>(lane->Clone(arena, h.compiler()));
    EXPECT_EQ(laneCopy->receiveLaneMode, 1);
    // The mode is kept but the skip mark is cleared, so a clone of a lane that was marked to be
    // skipped is not skipped itself.
    EXPECT_EQ(laneCopy->receiveLaneSkip, 0);
}

TEST_F(SCInstClassesTest, SourceCounts) {
    struct Case {
        uint32_t opcode;
        int sources;
    };
    const Case cases[] = {
        {820, 2}, {824, 1}, {853, 4}, {852, 8}, {534, 3}, {583, 4}, {585, 2}, {551, 6}, {549, 5},
        {722, 4}, {877, 6}, {720, 3}, {384, 4}, {355, 2}, {415, 0}, {414, 1}, {497, 3}, {498, 0},
        {399, 1}, {97, 1},  {100, 0}, {283, 1}, {270, 2}, {278, 9}, {277, 4}, {609, 3}, {225, 0},
    };
    // The instructions are fresh and have no source set, so the count here comes from the class
    // and opcode alone.
    for (const Case& c : cases) EXPECT_EQ(SCInst::Create(h.compiler(), c.opcode)->GetNumSrcs(), c.sources) << c.opcode;
    SCInst* opn = SCInst::Create(h.compiler(), SCOpCombine);
    EXPECT_EQ(opn->GetNumSrcs(), 0);
    // For this class the count follows the slots in use: writing slot 3 alone raises it from 0 to
    // 4, the highest slot plus one, with slots 0 to 2 still unset.
    opn->SetSrcImmed(3, 1);
    EXPECT_EQ(opn->GetNumSrcs(), 4);
}

TEST_F(SCInstClassesTest, TypePredicates) {
    SCInst* branch = SCInst::Create(h.compiler(), 375);
    EXPECT_TRUE(branch->IsBranch());
    EXPECT_FALSE(SCInst::Create(h.compiler(), 332)->IsBranch());
    EXPECT_FALSE(SCInst::Create(h.compiler(), 404)->TransfersControl());
    EXPECT_TRUE(SCInst::Create(h.compiler(), 404)->IsOpcode404());
    EXPECT_FALSE(SCInst::Create(h.compiler(), SCOpCallBlock)->TransfersControl());
    EXPECT_TRUE(SCInst::Create(h.compiler(), 270)->TransfersControl());
    EXPECT_TRUE(SCInst::Create(h.compiler(), 380)->IsCBranchVariant());
    EXPECT_FALSE(SCInst::Create(h.compiler(), 753)->CanTakeLiteral());
    EXPECT_TRUE(SCInst::Create(h.compiler(), 243)->IsScratch());
    EXPECT_TRUE(SCInst::Create(h.compiler(), 243)->IsFlatBase());
    EXPECT_FALSE(SCInst::Create(h.compiler(), 108)->IsMemory()) << "data share is not memory";
    EXPECT_TRUE(SCInst::Create(h.compiler(), 108)->IsHsaMem());
    EXPECT_TRUE(SCInst::Create(h.compiler(), 224)->NeedsWholeQuadMode());
    EXPECT_FALSE(SCInst::Create(h.compiler(), 229)->NeedsWholeQuadMode());
    SCInst* opn = SCInst::Create(h.compiler(), SCOpInterfaceRead);
    opn->SetDst(0, OPERAND_SCALAR_TEMP, 0, 4);
    EXPECT_TRUE(opn->IsScalarInst());
    SCInst* exec = SCInst::Create(h.compiler(), 303);
    // Same destination as the instruction above, opposite answer: a scalar destination is not
    // enough to make opcode 303 a scalar instruction.
    exec->SetDst(0, OPERAND_SCALAR_TEMP, 0, 4);
    EXPECT_FALSE(exec->IsScalarInst());
    auto* note = static_cast<SCInstInternalNote*>(SCInst::Create(h.compiler(), 308));
    note->noteKind = 4;
    EXPECT_TRUE(note->IsEvenNote());
    note->noteKind = 11;
    EXPECT_TRUE(note->IsOddNote());
    // 12 is an even number and still not an even note, so the predicate is not a plain parity test
    // on noteKind.
    note->noteKind = 12;
    EXPECT_FALSE(note->IsEvenNote());
}

// A target that encodes every opcode, to show what else keeps a load off the
// high half of its register.
class EncodesEverything : public SCTargetInfo {
public:
    using SCTargetInfo::SCTargetInfo;
    // Removes the target's encoding table as a reason to refuse, so that the opcode row and the
    // option remain as the deciding conditions.
    bool IsOpcodeNative(uint32_t, bool) const override { return true; }
};

TEST_F(SCInstClassesTest, LoadsWriteTheHighHalfOnlyWhereTheTargetEncodesIt) {
    // Data share, untyped buffer, flat, global and scratch loads.
    SCInst* const loads[] = {Make<SCInstDataShareLoad>(108), Make<SCInstUbufLoad>(10), Make<SCInstFlatLoad>(160),
                             Make<SCInstGlobalLoad>(188), Make<SCInstScratchLoad>(245)};
    // Kept so that the harness can get its own target back. The replacement is a local object that
    // dies before the fixture does, so the compiler must not be left pointing at it.
    SCTargetInfo* base = h.compiler().TargetInfo();
    EncodesEverything all(7);
    for (SCInst* load : loads) {
        const uint32_t opcode = load->opcode;
        EXPECT_FALSE(load->CanWriteHighHalf(h.compiler())) << opcode << ": no encoding table, no high half";
        h.compiler().SetTargetInfo(&all);
        // Bit 1 of the row's flag word is the opcode's own permission. The expected value is read
        // from the table and not fixed to true, since a load may lack the bit even on a target
        // that encodes everything.
        const bool rowAllows = (SCOpcodeInfo::Row(opcode).flagWord & 2u) != 0;
        EXPECT_EQ(load->CanWriteHighHalf(h.compiler()), rowAllows) << opcode;
        // Option 147 overrides both the target and the row. It is cleared again right after, or
        // the next load would fail its check against the row.
        h.compiler().SetOption(147);
        EXPECT_FALSE(load->CanWriteHighHalf(h.compiler())) << opcode;
        h.compiler().ClearOption(147);
        h.compiler().SetTargetInfo(base);
    }
}

TEST_F(SCInstClassesTest, MemoryOffsetsAndSourcePositions) {
    auto* buf = Make<SCInstUbufStore>(37);
    EXPECT_TRUE(buf->IsLegalOffset(0));
    // The buffer offset is an unsigned 12-bit amount, so the legal range is 0 to 4095 and both
    // neighbours, -1 and 4096, are refused.
    EXPECT_TRUE(buf->IsLegalOffset(4095));
    EXPECT_FALSE(buf->IsLegalOffset(4096));
    EXPECT_FALSE(buf->IsLegalOffset(-1));
    // Global accesses take a signed offset instead: -4096 is still legal, while 4096 is one past
    // the top of a 13-bit signed range.
    EXPECT_TRUE(Make<SCInstGlobalLoad>(188)->IsLegalOffset(-4096));
    EXPECT_FALSE(Make<SCInstGlobalLoad>(188)->IsLegalOffset(4096));
    auto* ds = Make<SCInstDataShareLoad>(108);
    ds->SetOffset(12);
    EXPECT_EQ(ds->offset0, 0u);
    EXPECT_TRUE(ds->HasTwoOffsets());
    auto* sample = Make<SCInstImageSample>(224);
    sample->extraAddressCount = 3;
    // The four positions follow one another behind the addresses. With three extra addresses the
    // resource sits at 5, the sampler at 6 and their index sources at 7 and 8, so a wrong address
    // count shifts all of them.
    EXPECT_EQ(sample->GetResourceSrcIndex(), 5);
    EXPECT_EQ(sample->GetSamplerSrcIndex(), 6);
    EXPECT_EQ(sample->GetResourceIndexSrcIndex(), 7);
    EXPECT_EQ(sample->GetSamplerIndexSrcIndex(), 8);

    // The chip family is fixed when a harness is built, so another family needs a second harness.
    // There a flat access accepts no offset but 0, and a global access refuses even 0.
    IRTestHarness middle(IRTestHarness::kChipFamily4);
    auto* flat = static_cast<SCInstFlat*>(SCInst::Create(middle.compiler(), 158));
    EXPECT_TRUE(flat->IsLegalOffset(0));
    EXPECT_FALSE(flat->IsLegalOffset(4));
    EXPECT_FALSE(static_cast<SCInstGlobal*>(SCInst::Create(middle.compiler(), 188))->IsLegalOffset(0));
}

} // namespace
