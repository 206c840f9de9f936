#include "IRContext.h"
#include "IRTestHarness.h"
#include "SCInstHsaMem.h"
#include "SCOpcodeInfo.h"
#include "SCWaveEvaluator.h"
#include "legalize/SCLegalizer.h"
#include "legalize/SCWaveCFGen.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace sc;

namespace {

constexpr uint32_t kAdd = 540; // v_add_f32: two sources, a short form
constexpr uint32_t kCompare = 601; // writes a lane mask: long form only
constexpr uint32_t kSelect = 609; // reads a lane mask in its third source
constexpr uint32_t kExport = 277;
constexpr uint32_t k8 = 0x41000000; // 8.0: no inline constant
constexpr uint32_t k2 = 0x40000000; // 2.0: an inline constant

struct LegaliserCase {
    const char* what;
    // Builds the instructions in the entry block from a vector value v and a
    // scalar value s (a 4-byte scalar temporary).
    std::function<void(IRTestHarness&, SCBlock*, SCInst* v, SCInst* s)> build;
    const char* after; // the listing after the vector value and the scalar
};

SCInst* Inst(IRTestHarness& h, SCBlock* b, uint32_t opcode, uint32_t kind = OPERAND_VECTOR_TEMP, int size = 4) {
    return h.Add(b, h.Def(opcode, kind, size));
}

const LegaliserCase kCases[] = {
    {"literal in the second source moves to a register; the first keeps its literal",
     [](IRTestHarness& h, SCBlock* b, SCInst*, SCInst*) {
         SCInst* add = Inst(h, b, kAdd);
         add->SetSrcImmed(0, k8);
         add->SetSrcImmed(1, k8);
     },
     "  t2 = op824 #0x41000000\n  t1 = op540 #0x41000000, t2\n"},
    {"no change: literal first, vector second",
     [](IRTestHarness& h, SCBlock* b, SCInst* v, SCInst*) {
         SCInst* add = Inst(h, b, kAdd);
         add->SetSrcImmed(0, k8);
         add->SetSrcOperand(1, v->GetDst(0));
     },
     "  t1 = op540 #0x41000000, t0\n"},
    {"an inline constant second goes first, where the one-word form encodes it",
     [](IRTestHarness& h, SCBlock* b, SCInst* v, SCInst*) {
         SCInst* add = Inst(h, b, kAdd);
         add->SetSrcOperand(0, v->GetDst(0));
         add->SetSrcImmed(1, k2);
     },
     "  t1 = op540 #0x40000000, t0\n"},
    {"a compare has no short form: its literal goes to a scalar register, the bus being free",
     [](IRTestHarness& h, SCBlock* b, SCInst* v, SCInst*) {
         SCInst* cmp = Inst(h, b, kCompare, OPERAND_LANE_MASK_TEMP, 8);
         cmp->SetSrcImmed(0, k8);
         cmp->SetSrcOperand(1, v->GetDst(0));
     },
     "  st1 = op447 #0x41000000\n  m0 = op601 st1, t0\n"},
    {"a compare's literal beside a scalar value goes to a vector register",
     [](IRTestHarness& h, SCBlock* b, SCInst*, SCInst* s) {
         SCInst* cmp = Inst(h, b, kCompare, OPERAND_LANE_MASK_TEMP, 8);
         cmp->SetSrcImmed(0, k8);
         cmp->SetSrcOperand(1, s->GetDst(0));
     },
     "  t1 = op824 #0x41000000\n  m0 = op601 t1, st0\n"},
    {"two scalar reads: the first moves, the select keeps its lane mask",
     [](IRTestHarness& h, SCBlock* b, SCInst*, SCInst* s) {
         SCInst* mask = Inst(h, b, kCompare, OPERAND_LANE_MASK_TEMP, 8);
         mask->SetSrcImmed(0, 0);
         mask->SetSrcOperand(1, s->GetDst(0));
         SCInst* sel = Inst(h, b, kSelect);
         sel->SetSrcOperand(0, s->GetDst(0));
         sel->SetSrcImmed(1, 0);
         sel->SetSrcOperand(2, mask->GetDst(0));
     },
     "  m0 = op601 #0x0, st0\n  t2 = op824 st0\n  t1 = op609 t2, #0x0, m0\n"},
    {"an export reads vector registers only, inline constants included",
     [](IRTestHarness& h, SCBlock* b, SCInst* v, SCInst* s) {
         SCInst* exp = Inst(h, b, kExport, OPERAND_PARAM_EXPORT, 16);
         exp->SetSrcOperand(0, v->GetDst(0));
         exp->SetSrcImmed(1, k8);
         exp->SetSrcOperand(2, s->GetDst(0));
         exp->SetSrcImmed(3, 0);
     },
     "  t1 = op824 #0x41000000\n  t2 = op824 st0\n  t3 = op824 #0x0\n  k18:0 = op277 t0, t1, t2, t3\n"},
    {"a uniform compare of two immediates reads the second from a scalar register",
     [](IRTestHarness& h, SCBlock* b, SCInst*, SCInst*) {
         SCInst* branch = h.Add(b, SCInst::Create(h.compiler(), 291));
         branch->SetSrcImmed(0, 3);
         branch->SetSrcImmed(1, 0x12345);
     },
     "  st1 = op447 #0x12345\n  op291 #0x3, st1\n"},
    {"no change: a uniform compare of an immediate and a scalar value",
     [](IRTestHarness& h, SCBlock* b, SCInst*, SCInst* s) {
         SCInst* branch = h.Add(b, SCInst::Create(h.compiler(), 291));
         branch->SetSrcImmed(0, 0x12345);
         branch->SetSrcOperand(1, s->GetDst(0));
     },
     "  op291 #0x12345, st0\n"},
};

// Each case: the listing after the legaliser, and no instruction left that
// the independent check refuses.
TEST(SCLegalizer, RepairsOperandsTheEncodingsCannotRead) {
    for (const LegaliserCase& c : kCases) {
        IRTestHarness h;
        std::vector<SCBlock*> fn = h.Graph(1, {});
        SCInst* v = Inst(h, fn[0], 824);
        v->SetSrcImmed(0, 1);
        SCInst* s = Inst(h, fn[0], 447, OPERAND_SCALAR_TEMP);
        s->SetSrcImmed(0, 1);
        const std::string prefix = DumpIR(h.cfg());
        c.build(h, fn[0], v, s);
        SCLegalizer(h.compiler()).Run();
        EXPECT_EQ(DumpIR(h.cfg()), prefix + c.after) << c.what;
        EXPECT_EQ(SCLegalizer::FindIllegal(h.compiler()), nullptr) << c.what;
    }
}

// A combine nothing reads is gone after the run; one that is read, or that
// the program keeps by its flag, stays.
TEST(SCLegalizer, CombinesNothingReadsAreRemoved) {
    IRTestHarness h;
    std::vector<SCBlock*> fn = h.Graph(1, {});
    SCInst* v = Inst(h, fn[0], 824);
    v->SetSrcImmed(0, 1);
    for (int n = 0; n < 3; ++n) {
        SCInst* combine = Inst(h, fn[0], 307, OPERAND_VECTOR_TEMP, 8);
        combine->SetSrcOperand(0, v->GetDst(0));
        combine->SetSrcOperand(1, v->GetDst(0));
        if (n == 1) Inst(h, fn[0], 825, OPERAND_VECTOR_TEMP, 8)->SetSrcOperand(0, combine->GetDst(0));
        if (n == 2) combine->flags |= SCInst::FlagRequired;
    }
    SCLegalizer(h.compiler()).Run();
    EXPECT_EQ(DumpIR(h.cfg()), "B0:\n  t0 = op824 #0x1\n  t2 = op307 t0, t0\n  t3 = op825 t2\n  t4 = op307 t0, t0\n");
}

// What no rule repairs is found by the check: two 64-bit scalar values in a
// compare (neither fits a vector register, the bus carries one).
TEST(SCLegalizer, CheckFindsWhatNoRuleRepaired) {
    IRTestHarness h;
    std::vector<SCBlock*> fn = h.Graph(1, {});
    SCInst* s = Inst(h, fn[0], 447, OPERAND_SCALAR_TEMP, 8);
    s->SetSrcImmed64(0, 1);
    SCInst* t = Inst(h, fn[0], 447, OPERAND_SCALAR_TEMP, 8);
    t->SetSrcImmed64(0, 2);
    SCInst* cmp = Inst(h, fn[0], kCompare, OPERAND_LANE_MASK_TEMP, 8);
    cmp->SetSrcOperand(0, s->GetDst(0));
    cmp->SetSrcOperand(1, t->GetDst(0));
    SCLegalizer(h.compiler()).Run();
    EXPECT_EQ(SCLegalizer::FindIllegal(h.compiler()), cmp);
}

} // namespace

namespace {

// A lane mask merged at the join of a per-lane if (the then-arm on lanes
// 0-7 and 16-23): each lane must see the mask of the arm it ran. The phi
// merges vector values made behind each mask (or, for a constant, at the
// end of its arm) and a compare behind the phis makes the mask again; the
// program, lowered, runs on the wave and a select after the join reads each
// lane's bit.
TEST(SCLegalizer, ALaneMaskMergedAtAJoinKeepsEachLanesArm) {
    constexpr uint64_t kThen = 0x0000000000FF00FFull;
    constexpr uint64_t kThenMask = 0x00000000F0F0F0F0ull;
    struct Case {
        const char* what;
        bool constant; // the else-arm's mask is an immediate
        uint64_t other; // its lanes
    };
    const Case cases[] = {
        {"a mask from each arm", false, 0x3333333333333333ull},
        {"every lane", true, ~uint64_t{0}},
        {"no lane", true, 0},
        {"some lanes as a constant", true, 0x00FF00FF00FF00FFull},
    };
    for (const Case& c : cases) {
        IRTestHarness h;
        std::vector<SCBlock*> fn = h.Graph(2, {{0, 1}});
        SCInst* cond = h.Add(fn[0], h.Def(448, OPERAND_LANE_MASK_TEMP, 8));
        cond->SetSrcImmed64(0, kThen);
        h.cfg().BuildDominators();
        IfThenElse* region = h.cfg().InsertIfThenElse(fn[0], nullptr);
        h.Add(region->header, SCInst::Create(h.compiler(), 284))->SetSrcOperand(0, cond->GetDst(0));
        SCInst* thenMask = h.Add(region->header->Successor(0), h.Def(448, OPERAND_LANE_MASK_TEMP, 8));
        thenMask->SetSrcImmed64(0, kThenMask);
        SCInst* phi = h.Def(311, OPERAND_LANE_MASK_TEMP, 8);
        phi->SetSrcOperand(0, thenMask->GetDst(0));
        if (c.constant) {
            phi->SetSrcImmed64(1, c.other);
        } else {
            SCInst* elseMask = h.Add(region->header->Successor(1), h.Def(448, OPERAND_LANE_MASK_TEMP, 8));
            elseMask->SetSrcImmed64(0, c.other);
            phi->SetSrcOperand(1, elseMask->GetDst(0));
        }
        region->closing->Prepend(phi);
        SCInst* read = h.Add(region->closing, h.Def(kSelect));
        read->SetSrcImmed(0, 0);
        read->SetSrcImmed(1, 1);
        read->SetSrcOperand(2, phi->GetDst(0));
        ASSERT_EQ(h.compiler().RunGuarded([&] { SCLegalizer(h.compiler()).Run(); }), 0) << c.what;
        EXPECT_EQ(SCLegalizer::FindIllegal(h.compiler()), nullptr) << c.what << "\n" << DumpIR(h.cfg());
        ASSERT_EQ(SCWaveCFGen::Unsupported(h.cfg()), nullptr) << c.what;
        ASSERT_EQ(h.compiler().RunGuarded([&] { SCWaveCFGen(h.compiler()).Run(); }), 0) << c.what;
        SCWaveEvaluator wave;
        ASSERT_TRUE(wave.Run(h.cfg(), ~uint64_t{0})) << c.what << ": " << wave.Error() << "\n" << DumpIR(h.cfg());
        for (int l = 0; l < SCWaveEvaluator::kLanes; ++l) {
            const uint64_t arm = (kThen >> l) & 1u ? kThenMask : c.other;
            EXPECT_EQ(wave.Lane(l).Value(read->GetDst(0)), (arm >> l) & 1u) << c.what << ", lane " << l << "\n"
                                                                            << DumpIR(h.cfg());
        }
    }
}

// The listing after the legaliser: a select behind the then-arm's mask, a
// move of all lanes at the end of the else-arm, the phi of the two and the
// compare behind it writing the mask the select after the join reads.
TEST(SCLegalizer, ALaneMaskPhiBecomesAVectorPhiAndACompare) {
    IRTestHarness h;
    std::vector<SCBlock*> fn = h.Graph(2, {{0, 1}});
    SCInst* cond = h.Add(fn[0], h.Def(448, OPERAND_LANE_MASK_TEMP, 8));
    cond->SetSrcImmed64(0, 0xFF);
    h.cfg().BuildDominators();
    IfThenElse* region = h.cfg().InsertIfThenElse(fn[0], nullptr);
    h.Add(region->header, SCInst::Create(h.compiler(), 284))->SetSrcOperand(0, cond->GetDst(0));
    SCInst* thenMask = h.Add(region->header->Successor(0), h.Def(448, OPERAND_LANE_MASK_TEMP, 8));
    thenMask->SetSrcImmed64(0, 0xF0);
    SCInst* phi = h.Def(311, OPERAND_LANE_MASK_TEMP, 8);
    phi->SetSrcOperand(0, thenMask->GetDst(0));
    phi->SetSrcImmed64(1, ~uint64_t{0});
    region->closing->Prepend(phi);
    ASSERT_EQ(h.compiler().RunGuarded([&] { SCLegalizer(h.compiler()).Run(); }), 0);
    const std::string listing = DumpIR(h.cfg());
    EXPECT_NE(listing.find("  m1 = op448 #0xf0\n  t0 = op609 #0x0, #0xffffffff, m1\n"), std::string::npos) << listing;
    EXPECT_NE(listing.find("  t1 = op824 #0xffffffff\n"), std::string::npos) << listing;
    EXPECT_NE(listing.find("  t2 = op311 t0, t1\n  m2 = op604 t2, #0x0\n"), std::string::npos) << listing;
}

} // namespace

namespace {

// The first opcode whose instruction class answers the test.
uint32_t FirstOpcodeOf(IRTestHarness& h, bool (*is)(const SCInst&)) {
    for (uint32_t op = 0; op < SCOpcodeInfo::kOpcodeCount; ++op)
        if (const SCInst* inst = SCInst::Create(h.compiler(), op); inst != nullptr && is(*inst)) return op;
    return SCOpcodeInfo::kOpcodeCount;
}

// Memory instructions read per-lane addresses and data from vector
// registers: a scalar value or an immediate there is moved into one, a
// vector one stays; a buffer's immediate offset that no inline constant
// gives and a scratch offset go to a scalar register. A wider scalar value
// is moved a dword at a time and the moves combined into the run the slot
// reads; a wider immediate is left for the operand check, which names the
// instruction.
TEST(SCLegalizer, MemoryOperandsSitInTheRegistersTheirEncodingReads) {
    enum Source { kVector, kScalar, kImmediate, kWideScalar, kWideImmediate };
    struct Case {
        const char* what;
        bool (*is)(const SCInst&);
        uint32_t slot;
        Source source;
        uint32_t immediate;
        const char* moved; // the opcode of the move made, or null
        bool illegalAfter;
    };
    const auto dataShareStore = [](const SCInst& i) { return i.IsDataShare() && i.IsStore(); };
    const auto dataShareLoad = [](const SCInst& i) { return i.IsDataShare() && i.IsLoad(); };
    const auto bufferStore = [](const SCInst& i) {
        return i.IsBuffer() && i.IsStore() && dynamic_cast<const SCInstUbufStore*>(&i) != nullptr;
    };
    const auto image = [](const SCInst& i) { return i.IsImage() && i.IsImageSample(); };
    const auto scratchLoad = [](const SCInst& i) { return i.IsScratch() && i.IsLoad(); };
    const Case cases[] = {
        {"data-share address in a scalar register", dataShareLoad, 0, kScalar, 0, "op824", false},
        {"data-share address in a vector register", dataShareLoad, 0, kVector, 0, nullptr, false},
        {"data-share store data as an immediate", dataShareStore, 1, kImmediate, 7, "op824", false},
        {"buffer store data in a scalar register", bufferStore, 2, kScalar, 0, "op824", false},
        {"buffer address in a scalar register", bufferStore, 0, kScalar, 0, "op824", false},
        {"buffer offset 64 (inline)", bufferStore, 1, kImmediate, 64, nullptr, false},
        {"buffer offset 65 (a literal)", bufferStore, 1, kImmediate, 65, "op447", false},
        {"sample address in a scalar register", image, 0, kScalar, 0, "op824", false},
        {"sample address, 8 bytes of a scalar pair", image, 0, kWideScalar, 0, "op307", false},
        {"sample address, an 8-byte immediate", image, 0, kWideImmediate, 0, nullptr, true},
        {"scratch offset as an immediate", scratchLoad, 1, kImmediate, 16, "op447", false},
    };
    for (const Case& c : cases) {
        IRTestHarness h;
        SCBlock* b = h.Graph(1, {})[0];
        const uint32_t opcode = FirstOpcodeOf(h, c.is);
        ASSERT_LT(opcode, SCOpcodeInfo::kOpcodeCount) << c.what;
        SCInst* vector = h.Add(b, h.Def(824));
        vector->SetSrcImmed(0, 1);
        SCInst* scalar = h.Add(b, h.Def(447, OPERAND_SCALAR_TEMP, 4));
        scalar->SetSrcImmed(0, 2);
        SCInst* pair = h.Add(b, h.Def(448, OPERAND_SCALAR_TEMP, 8));
        pair->SetSrcImmed64(0, 3);
        SCInst* inst = SCInst::Create(h.compiler(), opcode);
        inst->SetDst(0, inst->IsStore() ? 20u : uint32_t{OPERAND_VECTOR_TEMP}, 0, 4);
        for (uint32_t s = 0; s < 3; ++s) inst->SetSrcOperand(s, vector->GetDst(0));
        if (c.source == kScalar) inst->SetSrcOperand(c.slot, scalar->GetDst(0));
        if (c.source == kImmediate) inst->SetSrcImmed(c.slot, c.immediate);
        if (c.source == kWideScalar) {
            inst->SetSrcOperand(c.slot, pair->GetDst(0));
            inst->SetSrcSlotSize(c.slot, 8);
        }
        if (c.source == kWideImmediate) {
            inst->SetSrcImmed64(c.slot, 3);
            inst->SetSrcSlotSize(c.slot, 8);
        }
        h.Add(b, inst);
        const std::string before = DumpIR(h.cfg());
        ASSERT_EQ(h.compiler().RunGuarded([&] { SCLegalizer(h.compiler()).Run(); }), 0) << c.what;
        const std::string after = DumpIR(h.cfg());
        if (c.moved == nullptr) {
            EXPECT_EQ(after, before) << c.what;
        } else {
            const SCOperand* read = inst->GetSrcOperand(c.slot);
            ASSERT_NE(read->Definer(), nullptr) << c.what << "\n" << after;
            EXPECT_EQ("op" + std::to_string(read->Definer()->opcode), c.moved) << c.what << "\n" << after;
            EXPECT_EQ(read->Definer()->NextInBlock(), inst) << c.what << "\n" << after;
        }
        EXPECT_EQ(SCLegalizer::FindIllegal(h.compiler()) == inst, c.illegalAfter) << c.what << "\n" << after;
    }
}

} // namespace

namespace {

// A scalar load's immediate offset stays where its generation's encoding
// carries it and goes to a scalar register one past the edge: the oldest
// generation a dword-aligned 0 to 1023 bytes, the middle ones 20 bits, the
// newest 21 bits with a sign.
TEST(SCLegalizer, AScalarLoadOffsetBeyondItsEncodingGoesToARegister) {
    constexpr uint32_t kScalarLoad = 426, kChipFamily2 = 12;
    struct Case {
        uint32_t chip;
        int32_t offset;
        bool moved;
    };
    const Case cases[] = {
        {IRTestHarness::kChipFamily1, 1020, false},
        {IRTestHarness::kChipFamily1, 1024, true},
        {IRTestHarness::kChipFamily1, 1022, true},
        {IRTestHarness::kChipFamily4, 0xfffff, false},
        {IRTestHarness::kChipFamily4, 0x100000, true},
        {IRTestHarness::kChipFamily4, -4, true},
        {IRTestHarness::kChipFamily7, -0x100000, false},
        {IRTestHarness::kChipFamily7, -0x100001, true},
        {IRTestHarness::kChipFamily7, 0xfffff, false},
        {IRTestHarness::kChipFamily7, 0x100000, true},
        // The family after the oldest takes any dword-aligned offset as a
        // literal behind the load.
        {kChipFamily2, 1024, false},
        {kChipFamily2, 0x100000, false},
        {kChipFamily2, 1022, true},
    };
    for (const Case& c : cases) {
        IRTestHarness h(c.chip);
        SCBlock* b = h.Graph(1, {})[0];
        SCInst* base = h.Add(b, h.Def(448, OPERAND_SCALAR_TEMP, 8));
        base->SetSrcImmed64(0, 0x1000);
        SCInst* load = h.Add(b, h.Def(kScalarLoad, OPERAND_SCALAR_TEMP, 4));
        load->SetSrcOperand(0, base->GetDst(0));
        load->SetSrcImmed(1, static_cast<uint32_t>(c.offset));
        ASSERT_EQ(h.compiler().RunGuarded([&] { SCLegalizer(h.compiler()).Run(); }), 0) << c.offset;
        const SCOperand* offset = load->GetSrcOperand(1);
        EXPECT_EQ(!offset->IsImmediate(), c.moved) << c.chip << " " << c.offset << "\n" << DumpIR(h.cfg());
        if (c.moved) {
            EXPECT_EQ(offset->kind, static_cast<uint32_t>(OPERAND_SCALAR_TEMP));
            EXPECT_EQ(static_cast<int32_t>(offset->Definer()->GetSrcOperand(0)->payload), c.offset);
        }
        EXPECT_EQ(SCLegalizer::FindIllegal(h.compiler()), nullptr) << c.chip << " " << c.offset;
    }
}

// Slot i by bit i: a half at byte 2 shifted down, a byte at byte 1
// extracted, zero extension where both masks name a slot, an unnamed slot
// left as it is.
TEST(SCLegalizer, NarrowSourcesNamedByMasksAreWidened) {
    IRTestHarness h;
    SCBlock* b = h.Graph(1, {})[0];
    SCInst* value = h.Add(b, h.Def(824));
    value->SetSrcImmed(0, 0x12345678);
    SCInst* select = h.Add(b, h.Def(609));
    select->SetSrcOperandSub(0, value->GetDst(0), 2, 2, h.compiler(), 0);
    select->SetSrcOperandSub(1, value->GetDst(0), 1, 1, h.compiler(), 0);
    select->SetSrcOperandSub(2, value->GetDst(0), 0, 2, h.compiler(), 0);
    SCLegalizer(h.compiler()).ExtendSourcesByMask(b, select, 0x3, 0x2);
    const SCInst* shift = select->GetSrcOperand(0)->Definer();
    ASSERT_NE(shift, nullptr);
    EXPECT_EQ(shift->opcode, 556u) << DumpIR(h.cfg());
    EXPECT_EQ(shift->GetSrcOperand(0)->payload, 16u);
    const SCInst* field = select->GetSrcOperand(1)->Definer();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->opcode, 572u) << DumpIR(h.cfg());
    EXPECT_EQ(field->GetSrcOperand(1)->payload, 8u);
    EXPECT_EQ(field->GetSrcOperand(2)->payload, 8u);
    EXPECT_EQ(select->GetSrcOperand(2), value->GetDst(0)) << "slot 2 is named by neither mask";
    EXPECT_EQ(select->SrcSubLoc(0), 0u);
    EXPECT_EQ(select->SrcSubLoc(1), 0u);
}

// A condition held in a vector register or as an immediate is read from a
// lane-mask temporary: an inline 64-bit constant by one wide move, another
// 64-bit value by a combine of its dwords, a dword by a scalar move. A
// condition already in a lane-mask register stays.
TEST(SCLegalizer, AConditionOutsideAMaskRegisterIsCopiedIntoOne) {
    struct Case {
        const char* what;
        bool immediate;
        uint64_t value;
        uint16_t size;
        uint32_t opcode; // 0: left as it is
        const char* sources;
    };
    const Case cases[] = {
        {"inline 64-bit", true, 0xFFFFFFFFFFFFFFF0ull, 8, 448, "#0xfffffffffffffff0"},
        {"largest inline", true, 64, 8, 448, "#0x40"},
        {"first not inline", true, 65, 8, 307, "#0x41, #0x0"},
        {"wide literal", true, 0x100000002ull, 8, 307, "#0x2, #0x1"},
        {"vector pair", false, 0, 8, 307, "t0[0:4], t0[4:4]"},
        {"vector dword", false, 0, 4, 447, "t0[0:4]"},
        {"mask register", false, 0, 8, 0, ""},
    };
    for (const Case& c : cases) {
        IRTestHarness h;
        SCBlock* b = h.Graph(1, {})[0];
        SCInst* value = h.Add(b, h.Def(825, OPERAND_VECTOR_TEMP, 8));
        value->SetSrcImmed64(0, 7);
        SCInst* mask = h.Add(b, h.Def(448, OPERAND_LANE_MASK_TEMP, 8));
        mask->SetSrcImmed64(0, 3);
        SCInst* select = h.Add(b, h.Def(609));
        select->SetSrcImmed(0, 0);
        select->SetSrcImmed(1, 1);
        if (c.immediate) {
            select->SetSrcImmed64(2, c.value);
        } else {
            SCOperand* held = c.opcode == 0 ? mask->GetDst(0) : value->GetDst(0);
            select->SetSrcOperandSub(2, held, 0, c.size, h.compiler(), 0);
        }
        SCOperand* before = select->GetSrcOperand(2);
        SCLegalizer(h.compiler()).MaterializeMaskSource(b, select);
        if (c.opcode == 0) {
            EXPECT_EQ(select->GetSrcOperand(2), before) << c.what;
            continue;
        }
        const SCInst* made = select->GetSrcOperand(2)->Definer();
        ASSERT_NE(made, nullptr) << c.what;
        EXPECT_EQ(made->opcode, c.opcode) << c.what << "\n" << DumpIR(h.cfg());
        EXPECT_EQ(made->GetDst(0)->kind, static_cast<uint32_t>(OPERAND_LANE_MASK_TEMP)) << c.what;
        EXPECT_EQ(made->GetDst(0)->size, c.size) << c.what;
        const std::string dump = DumpInst(*made);
        EXPECT_EQ(dump.substr(dump.find(' ', dump.find('=') + 2) + 1), c.sources) << c.what;
        EXPECT_EQ(made->NextInBlock(), select) << c.what;
    }
}

// The two most recent extractions of a form are read again; a third one
// evicts the oldest, which a later request makes anew. The other form has a
// cache of its own.
TEST(SCLegalizer, ExtractionsAreSharedWhileTheyAreAmongTheLastTwoOfTheirForm) {
    IRTestHarness h;
    SCBlock* b = h.Graph(1, {})[0];
    SCInst* value = h.Add(b, h.Def(824));
    value->SetSrcImmed(0, 0x12345678);
    SCInst* reader = h.Add(b, h.Def(824));
    reader->SetSrcImmed(0, 0);
    SCOperand* v = value->GetDst(0);
    SCLegalizer legaliser(h.compiler());
    auto shift = [&](uint32_t bits, bool& isNew) {
        SCInst* made = legaliser.GetShiftExtract(b, 745, v, isNew, 0, bits);
        if (isNew) SCBlock::InsertBefore(b, reader, made);
        return made;
    };
    bool isNew = false;
    SCInst* by8 = shift(8, isNew);
    EXPECT_TRUE(isNew);
    EXPECT_EQ(DumpInst(*by8).substr(DumpInst(*by8).find('=')), "= op745 #0x8, t0");
    SCInst* field = legaliser.GetBitFieldExtract(b, 572, v, isNew, 0, 8, 8);
    EXPECT_TRUE(isNew);
    SCBlock::InsertBefore(b, reader, field);
    EXPECT_EQ(shift(8, isNew), by8);
    EXPECT_FALSE(isNew) << "the bit-field form keeps its own entries";
    SCInst* by16 = shift(16, isNew);
    EXPECT_TRUE(isNew);
    EXPECT_EQ(shift(8, isNew), by8);
    EXPECT_FALSE(isNew);
    EXPECT_TRUE(shift(24, isNew) != by8 && isNew);
    EXPECT_EQ(shift(16, isNew), by16);
    EXPECT_FALSE(isNew);
    SCInst* again = shift(8, isNew);
    EXPECT_TRUE(isNew) << "evicted by the third";
    EXPECT_NE(again, by8);
    EXPECT_EQ(legaliser.GetBitFieldExtract(b, 572, v, isNew, 0, 8, 8), field);
    EXPECT_FALSE(isNew);
    EXPECT_NE(legaliser.GetBitFieldExtract(b, 571, v, isNew, 0, 8, 8), field);
    EXPECT_TRUE(isNew) << "another opcode";
}

// A signed multiply low (842) stays where its generation encodes it and is
// the unsigned one (844), the same low bits, where it does not: on every
// family the multiply that remains has an encoding.
TEST(SCLegalizer, ASignedMultiplyLowIsOneTheGenerationEncodes) {
    constexpr uint32_t kMulLowSigned = 842, kMulLowUnsigned = 844;
    for (const uint32_t chip :
         {IRTestHarness::kChipFamily1, 12u, 13u, IRTestHarness::kChipFamily4, 15u, IRTestHarness::kChipFamily7}) {
        IRTestHarness h(chip);
        SCBlock* b = h.Graph(1, {})[0];
        SCInst* v = h.Add(b, h.Def(824));
        v->SetSrcImmed(0, 5);
        SCInst* mul = h.Add(b, h.Def(kMulLowSigned));
        mul->SetSrcOperand(0, v->GetDst(0));
        mul->SetSrcOperand(1, v->GetDst(0));
        const bool native = ir::Target(h.compiler()).IsOpcodeNative(kMulLowSigned, false);
        ASSERT_EQ(h.compiler().RunGuarded([&] { SCLegalizer(h.compiler()).Run(); }), 0) << chip;
        EXPECT_EQ(mul->opcode, native ? kMulLowSigned : kMulLowUnsigned) << chip;
        EXPECT_TRUE(ir::Target(h.compiler()).IsOpcodeNative(mul->opcode, false)) << chip;
    }
}

} // namespace
