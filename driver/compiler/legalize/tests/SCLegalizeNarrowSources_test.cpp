#include "legalize/SCLegalizer.h"

#include "IRContext.h"
#include "IRTestHarness.h"
#include "SCEvaluator.h"
#include "SCInstVectorAlu.h"

#include <gtest/gtest.h>

using namespace sc;

namespace {

constexpr uint32_t kAnd = 553;
constexpr uint32_t kMove = 824;

// An and of the half at byte 2 of one value (zero-extended) with another
// value: where the generation's one-word form cannot select the half, the
// half is widened in front of the and; the and computes the same either
// way. A scalar second source on the middle generations goes into a vector
// register instead, which their form then carries.
TEST(NarrowSources, AHalfIsWidenedWhereTheOneWordFormCannotSelectIt) {
    struct Case {
        const char* name;
        uint32_t chip;
        bool scalarSecond;
        bool clamp;
        bool widened;
        bool secondMoved;
    };
    const Case cases[] = {
        {"oldest family", IRTestHarness::kChipFamily1, false, false, true, false},
        {"middle family", IRTestHarness::kChipFamily4, false, false, false, false},
        {"middle family, scalar second source", IRTestHarness::kChipFamily4, true, false, false, true},
        {"newest family, scalar second source", IRTestHarness::kChipFamily7, true, false, false, false},
        {"newest family, clamped", IRTestHarness::kChipFamily7, false, true, false, false},
    };
    for (const Case& c : cases) {
        IRTestHarness h(c.chip);
        SCBlock* b = h.Graph(1, {})[0];
        SCInst* value = h.Add(b, h.Def(kMove));
        value->SetSrcOperand(0, InputRegister(h.compiler(), 0, 4));
        SCInst* other = h.Add(b, c.scalarSecond ? h.Def(447, OPERAND_SCALAR_TEMP) : h.Def(kMove));
        other->SetSrcOperand(0, InputRegister(h.compiler(), 1, 4));
        SCInst* inst = h.Add(b, h.Def(kAnd));
        inst->SetSrcOperandSub(0, value->GetDst(0), 2, 2, h.compiler(), 1);
        inst->SetSrcOperand(1, other->GetDst(0));
        if (c.clamp) inst->AsVectorAlu()->SetClamp(true);
        h.cfg().FindOrAddInstById(inst);
        const auto run = [&] {
            SCEvaluator e;
            e.SetRegister(0, 0xabcd1234u);
            e.SetRegister(1, 0x0000ff0fu);
            EXPECT_TRUE(e.Run(h.cfg())) << e.Error();
            return e.Value(inst->GetDst(0));
        };
        const uint64_t before = run();
        ASSERT_EQ(h.compiler().RunGuarded([&] { SCLegalizer(h.compiler()).Run(); }), 0) << c.name;
        const SCOperand* first = inst->GetSrcOperand(0);
        EXPECT_EQ(first != value->GetDst(0), c.widened) << c.name << "\n" << DumpIR(h.cfg());
        if (c.widened) {
            ASSERT_NE(first->Definer(), nullptr) << c.name;
            EXPECT_EQ(first->Definer()->opcode, 745u) << c.name << ": the half reaches the top, a shift brings it down";
            EXPECT_EQ(inst->SrcSubLoc(0), 0u) << c.name;
            EXPECT_EQ(inst->AsVectorAlu()->SrcNeedsExtension(0, h.compiler()), 0) << c.name;
        }
        EXPECT_EQ(inst->GetSrcOperand(1) != other->GetDst(0), c.secondMoved) << c.name << "\n" << DumpIR(h.cfg());
        EXPECT_EQ(run(), before) << c.name;
        EXPECT_EQ(before, 0xabcdu & 0xff0fu) << c.name;
        EXPECT_EQ(SCLegalizer::FindIllegal(h.compiler()), nullptr) << c.name << "\n" << DumpIR(h.cfg());
    }
}

// A sign-extended byte in the middle of a dword is a signed field extract
// on the oldest family, and the and computes the same.
TEST(NarrowSources, ASignedByteIsExtractedWithItsSign) {
    IRTestHarness h(IRTestHarness::kChipFamily1);
    SCBlock* b = h.Graph(1, {})[0];
    SCInst* value = h.Add(b, h.Def(kMove));
    value->SetSrcOperand(0, InputRegister(h.compiler(), 0, 4));
    SCInst* inst = h.Add(b, h.Def(kAnd));
    inst->SetSrcOperandSub(0, value->GetDst(0), 1, 1, h.compiler(), 2);
    inst->SetSrcImmed(1, 0xffffu);
    h.cfg().FindOrAddInstById(inst);
    const auto run = [&] {
        SCEvaluator e;
        e.SetRegister(0, 0x1234f678u);
        EXPECT_TRUE(e.Run(h.cfg())) << e.Error();
        return e.Value(inst->GetDst(0));
    };
    const uint64_t before = run();
    ASSERT_EQ(h.compiler().RunGuarded([&] { SCLegalizer(h.compiler()).Run(); }), 0);
    const SCInst* field = inst->GetSrcOperand(0)->Definer();
    ASSERT_NE(field, nullptr) << DumpIR(h.cfg());
    EXPECT_EQ(field->opcode, 571u) << DumpIR(h.cfg());
    EXPECT_EQ(run(), before);
    EXPECT_EQ(before, 0xfff6u) << "0xf6 sign-extended, masked to 16 bits";
    EXPECT_EQ(SCLegalizer::FindIllegal(h.compiler()), nullptr);
}

// The check after the legaliser names a narrow read the oldest family's
// encoding would lose.
TEST(NarrowSources, ALeftNarrowReadIsIllegal) {
    for (uint32_t chip : {IRTestHarness::kChipFamily1, IRTestHarness::kChipFamily7}) {
        IRTestHarness h(chip);
        SCBlock* b = h.Graph(1, {})[0];
        SCInst* value = h.Add(b, h.Def(kMove));
        value->SetSrcOperand(0, InputRegister(h.compiler(), 0, 4));
        SCInst* inst = h.Add(b, h.Def(kAnd));
        inst->SetSrcOperandSub(0, value->GetDst(0), 1, 1, h.compiler(), 2);
        inst->SetSrcOperand(1, value->GetDst(0));
        EXPECT_EQ(SCLegalizer::FindIllegal(h.compiler()), chip == IRTestHarness::kChipFamily1 ? inst : nullptr) << chip;
    }
}

// A result extension on the oldest family is a sign-extending field
// extract of the low 8 or 16 bits behind the instruction, which writes a
// temporary the extract reads.
TEST(NarrowSources, AResultExtensionBecomesAFieldExtractOnTheOldestFamily) {
    for (uint32_t code : {1u, 2u}) {
        IRTestHarness h(IRTestHarness::kChipFamily1);
        SCBlock* b = h.Graph(1, {})[0];
        SCInst* value = h.Add(b, h.Def(kMove));
        value->SetSrcOperand(0, InputRegister(h.compiler(), 0, 4));
        SCInst* inst = h.Add(b, h.Def(kAnd));
        inst->SetSrcOperand(0, value->GetDst(0));
        inst->SetSrcOperand(1, value->GetDst(0));
        inst->AsVectorAlu()->resultSignExtend = code;
        SCOperand* result = inst->GetDst(0);
        SCInst* reader = h.Add(b, h.Def(kMove));
        reader->SetSrcOperand(0, result);
        h.cfg().FindOrAddInstById(reader);
        ASSERT_EQ(h.compiler().RunGuarded([&] { SCLegalizer(h.compiler()).Run(); }), 0);
        const SCInst* field = inst->NextInBlock();
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->opcode, 571u) << DumpIR(h.cfg());
        EXPECT_EQ(field->GetDst(0), result) << "the extract writes what the instruction wrote";
        EXPECT_EQ(field->GetSrcOperand(0), inst->GetDst(0));
        EXPECT_EQ(field->GetSrcOperand(2)->payload, code == 1 ? 8u : 16u);
        EXPECT_EQ(inst->AsVectorAlu()->resultSignExtend, 0u);
        EXPECT_EQ(SCLegalizer::FindIllegal(h.compiler()), nullptr);
    }
}

// A select whose mask is a vector value reads it from a lane-mask
// temporary after the legaliser.
TEST(NarrowSources, ASelectsVectorMaskIsMovedIntoALaneMask) {
    IRTestHarness h;
    SCBlock* b = h.Graph(1, {})[0];
    SCInst* mask = h.Add(b, h.Def(825, OPERAND_VECTOR_TEMP, 8));
    mask->SetSrcImmed64(0, 0x0000000100000003ull);
    SCInst* select = h.Add(b, h.Def(609));
    select->SetSrcOperand(0, InputRegister(h.compiler(), 0, 4));
    select->SetSrcOperand(1, InputRegister(h.compiler(), 1, 4));
    select->SetSrcOperand(2, mask->GetDst(0));
    ASSERT_EQ(h.compiler().RunGuarded([&] { SCLegalizer(h.compiler()).Run(); }), 0);
    EXPECT_EQ(select->GetSrcKind(2), static_cast<uint32_t>(OPERAND_LANE_MASK_TEMP)) << DumpIR(h.cfg());
}

} // namespace
