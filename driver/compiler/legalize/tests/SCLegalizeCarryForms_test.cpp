#include "IRTestHarness.h"
#include "SCEvaluator.h"
#include "SCInstVectorAlu.h"
#include "legalize/SCLegalizer.h"

#include <gtest/gtest.h>

#include <cstdint>

using namespace sc;

namespace {

constexpr uint32_t kAdd = 545, kSub = 965;

struct Generation {
    uint32_t chip;
    bool plainForms; // encodes the add and subtract without a carry
};

const Generation kGenerations[] = {
    {IRTestHarness::kChipFamily1, false},
    {IRTestHarness::kChipFamily4, false},
    {IRTestHarness::kChipFamily7, true},
};

// One add or subtract of input registers 0 and 1 into t0.
struct Program {
    IRTestHarness h;
    SCInst* inst;

    Program(uint32_t chip, uint32_t opcode, bool clamp) : h(chip) {
        SCBlock* block = h.Graph(1, {})[0];
        inst = h.Add(block, h.Def(opcode));
        inst->SetSrcOperand(0, InputRegister(h.compiler(), 0, 4));
        inst->SetSrcOperand(1, InputRegister(h.compiler(), 1, 4));
        inst->AsVectorAlu()->SetClamp(clamp);
        result = inst->GetDst(0);
    }

    uint32_t Evaluate(uint32_t a, uint32_t b) {
        SCEvaluator ev;
        ev.SetRegister(0, a);
        ev.SetRegister(1, b);
        EXPECT_TRUE(ev.Run(h.cfg())) << ev.Error() << "\n" << DumpIR(h.cfg());
        return static_cast<uint32_t>(ev.Value(result));
    }

    SCOperand* result;
};

uint32_t Expected(uint32_t opcode, bool clamp, uint32_t a, uint32_t b) {
    if (opcode == kAdd) return clamp && a + b < a ? 0xffffffffu : a + b;
    return clamp && b > a ? 0u : a - b;
}

// On the generations whose only integer add and subtract write a carry,
// the plain forms become the carry forms with a lane mask of their own;
// the saturating ones select the limit where the carry is set. Results
// equal the plain operation's at the wrap edges; the newest generation
// keeps the plain forms.
TEST(SCLegalizer, IntegerAddAndSubtractGetTheirCarry) {
    const uint32_t values[] = {0, 1, 2, 0x7fffffff, 0x80000000, 0xfffffffe, 0xffffffff};
    struct Case {
        uint32_t opcode;
        bool clamp;
        const char* carryForm;
    };
    const Case cases[] = {
        {kAdd, false, "  t0, m0 = op537 v0, v1\n"},
        {kSub, false, "  t0, m0 = op959 v0, v1\n"},
        {kAdd, true, "  t1, m0 = op537 v0, v1\n  t0 = op609 t1, #0xffffffff, m0\n"},
        {kSub, true, "  t1, m0 = op959 v0, v1\n  t0 = op609 t1, #0x0, m0\n"},
    };
    for (const Generation& g : kGenerations)
        for (const Case& c : cases) {
            Program p(g.chip, c.opcode, c.clamp);
            const std::string before = DumpIR(p.h.cfg());
            EXPECT_EQ(SCLegalizer::NeedsCarryForm(p.h.compiler(), *p.inst), !g.plainForms) << g.chip;
            SCLegalizer(p.h.compiler()).Run();
            EXPECT_EQ(DumpIR(p.h.cfg()), g.plainForms ? before : "B0:\n" + std::string(c.carryForm))
                << g.chip << " " << c.opcode;
            EXPECT_EQ(p.h.cfg().Verify(), "");
            EXPECT_EQ(SCLegalizer::FindIllegal(p.h.compiler()), nullptr);
            if (g.plainForms && c.clamp) continue; // the evaluator has no saturating plain forms
            for (uint32_t a : values)
                for (uint32_t b : values)
                    EXPECT_EQ(p.Evaluate(a, b), Expected(c.opcode, c.clamp, a, b))
                        << g.chip << " " << c.opcode << " " << c.clamp << " " << a << " " << b;
        }
}

// A saturating add whose operand is a literal reads it from a register, as
// the carry form's long encoding has no room for it beside the carry.
TEST(SCLegalizer, SaturatingAddMovesItsConstantToARegister) {
    Program p(IRTestHarness::kChipFamily1, kAdd, true);
    p.inst->SetSrcImmed(1, 0x12345678);
    SCLegalizer(p.h.compiler()).Run();
    EXPECT_EQ(DumpIR(p.h.cfg()), "B0:\n  t1 = op824 #0x12345678\n  t2, m0 = op537 v0, t1\n"
                                 "  t0 = op609 t2, #0xffffffff, m0\n");
    EXPECT_EQ(p.Evaluate(0xedcba988u, 0), 0xffffffffu);
    EXPECT_EQ(p.Evaluate(0xedcba987u, 0), 0xffffffffu);
    EXPECT_EQ(p.Evaluate(0xedcba986u, 0), 0xfffffffeu);
}

} // namespace

namespace {

// An add writing its carry into VCC keeps the one-word form, whose first
// source carries the literal; one writing any other lane mask takes the
// three-operand form, which reads the literal from a register.
TEST(SCLegalizer, ACarryIntoVccKeepsTheOneWordFormsLiteral) {
    for (const bool vcc : {true, false}) {
        IRTestHarness h(IRTestHarness::kChipFamily1);
        SCBlock* block = h.Graph(1, {})[0];
        SCInst* add = h.Add(block, h.Def(537));
        if (vcc)
            add->SetDst(1, OPERAND_VCC, 0, 8);
        else
            add->SetDst(1, OPERAND_LANE_MASK_TEMP, 0, 8);
        add->SetSrcImmed(0, 0x12345678);
        add->SetSrcOperand(1, InputRegister(h.compiler(), 1, 4));
        SCLegalizer(h.compiler()).Run();
        EXPECT_EQ(add->GetSrcOperand(0)->IsImmediate(), vcc) << DumpIR(h.cfg());
        EXPECT_EQ(add->PrevInBlock() == nullptr, vcc) << DumpIR(h.cfg());
        EXPECT_EQ(SCLegalizer::FindIllegal(h.compiler()), nullptr) << DumpIR(h.cfg());
    }
}

} // namespace

namespace {

// An add with carry-in reads its carry as a lane mask: one held in a vector
// register or as an immediate is moved into a lane-mask temporary first.
TEST(SCLegalizer, ACarryInOutsideALaneMaskIsMovedIntoOne) {
    for (const int carry : {0, 1, 2}) { // a lane mask, a vector value, an immediate
        IRTestHarness h;
        SCBlock* block = h.Graph(1, {})[0];
        SCInst* mask = h.Add(block, h.Def(447, OPERAND_LANE_MASK_TEMP, 8));
        mask->SetSrcImmed(0, 0);
        SCInst* add = h.Add(block, h.Def(536));
        add->SetSrcOperand(0, InputRegister(h.compiler(), 0, 4));
        add->SetSrcOperand(1, InputRegister(h.compiler(), 1, 4));
        if (carry == 0)
            add->SetSrcOperand(2, mask->GetDst(0));
        else if (carry == 1)
            add->SetSrcOperand(2, InputRegister(h.compiler(), 2, 8));
        else
            add->SetSrcImmed(2, 0);
        SCLegalizer(h.compiler()).Run();
        EXPECT_EQ(add->GetSrcKind(2), OPERAND_LANE_MASK_TEMP) << carry << "\n" << DumpIR(h.cfg());
        EXPECT_EQ(add->GetSrcOperand(2) == mask->GetDst(0), carry == 0) << carry;
        EXPECT_EQ(SCLegalizer::FindIllegal(h.compiler()), nullptr) << carry << "\n" << DumpIR(h.cfg());
    }
}

} // namespace
