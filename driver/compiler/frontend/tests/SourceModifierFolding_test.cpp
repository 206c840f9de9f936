// Under option 65 a source fed by a move of an interpolated input reads the
// input through the move's modifiers combined with its own; selects out of
// place, a read of a component the move leaves, or the option off keep the
// move.
#include "FrontEndHarness.h"

#include "frontend/IROpcodes.h"
#include "frontend/VRegInfo.h"

#include <gtest/gtest.h>

#include <string>

using namespace sc;

namespace {

constexpr int32_t kTypeR = 0;

struct Source {
    bool input; // reads the input register, not a temporary
    uint32_t swizzle;
    uint32_t modifiers;
};

// The sources of the graph's only add.
std::vector<Source> AddSources(CFG* cfg) {
    std::vector<Source> out;
    const std::vector<IRInst*> adds = InstructionsOf(cfg, IrAddFloat);
    EXPECT_EQ(adds.size(), 1u);
    if (adds.size() != 1) return out;
    for (int32_t n = 1; n <= 2; ++n) {
        const Operand* source = adds[0]->GetOperand(n);
        out.push_back({source->vreg && source->vreg->RegType() != kTypeR, static_cast<uint32_t>(source->component),
                       source->modifiers});
    }
    return out;
}

TEST(SourceModifierFolding, ReadsThroughMovesOfInputsTakeTheMovesSelectsAndModifiers) {
    struct Case {
        const char* what;
        const char* body;
        bool option;
        Source first;
        int32_t folded;
    };
    const Case cases[] = {
        // -(-(y)) is y; |.| of a negated read is |y|; -(|y|) keeps both.
        {"negations cancel",
         "mov r1, v0_neg(xyzw)\nadd r2, r1_neg(xyzw), l0\nmov o0, r2\n",
         true,
         {true, 0x03020100u, 0},
         1},
        {"absolute takes the move's",
         "mov r1, v0_neg(xyzw)\nadd r2, r1_abs, l0\nmov o0, r2\n",
         true,
         {true, 0x03020100u, 2},
         1},
        {"absolute then negated",
         "mov r1, v0_abs\nadd r2, r1_neg(xyzw), l0\nmov o0, r2\n",
         true,
         {true, 0x03020100u, 3},
         1},
        // An arithmetic instruction of this hardware reads its sources in
        // place: selects that would move components keep the move.
        {"selects out of place",
         "mov r1, v0_neg(xyzw)\nadd r2, r1.yxwz, l0\nmov o0, r2\n",
         true,
         {false, 0x02030001u, 0},
         0},
        // The move writes x and y only: a read of z and w stays on it.
        {"a component the move leaves",
         "mov r1, l0\nmov r1.xy__, v0_neg(xyzw)\nadd r2, r1, l0\nmov o0, r2\n",
         true,
         {false, 0x03020100u, 0},
         0},
        {"option off", "mov r1, v0_neg(xyzw)\nadd r2, r1, l0\nmov o0, r2\n", false, {false, 0x03020100u, 0}, 0},
    };
    for (const Case& c : cases) {
        FrontEndHarness h;
        ASSERT_EQ(h.BuildStage(LinearPixelProgram(c.body)), 0) << c.what;
        ASSERT_EQ(h.RunValueNumbering(c.option), 0) << c.what;
        const std::vector<Source> sources = AddSources(h.cfg());
        ASSERT_EQ(sources.size(), 2u) << c.what;
        EXPECT_EQ(sources[0].input, c.first.input) << c.what;
        EXPECT_EQ(sources[0].swizzle, c.first.swizzle) << c.what << std::hex << " " << sources[0].swizzle;
        EXPECT_EQ(sources[0].modifiers, c.first.modifiers) << c.what;
        EXPECT_EQ(h.cfg()->OperandsFolded(), c.folded) << c.what;
        const char* fault = "";
        EXPECT_TRUE(h.cfg()->VerifyValueForm(&fault)) << c.what << ": " << fault;
    }
}

} // namespace
