#include "LaneExports.h"

#include <gtest/gtest.h>

#include <string>

using namespace sc;

namespace {

// A pixel program over the literal l0 = (1.0, 2.0, 0.5, 3.0) with `body` as
// its main.
std::string LiteralPixelProgram(const std::string& body) {
    return "il_ps_2_0\ndcl_output_generic o0\n"
           "dcl_literal l0, 0x3F800000, 0x40000000, 0x3F000000, 0x40400000\n" +
           body + "endmain\nend\n";
}

struct Case {
    const char* what;
    const char* body;
};

// An instruction that reads its register and writes it again writes the
// value it read, as the direct path writes its one register; where
// something still reads the earlier value after the rewrite (a copy the value form propagated reads it in place of the
// copy), the rewrite makes a value of its own: every lane exports what the
// direct path's program exports.
TEST(RegisterValues, ARewriteKeepsAnEarlierValueReadAfterIt) {
    const Case cases[] = {
        {"a copy read after the rewrite", "mul r0, l0, l0.y\nmov r1, r0\nadd r0, r0, l0\nmul o0, r0, r1\n"},
        {"the earlier value read by a later instruction of another register",
         "add r0, l0, l0.wzyx\nmul r2, r0, l0\nadd r0, r0, r0\nmad o0, r2, r0, r0.yxwz\n"},
        // The copy r1 := r2 carried round the loop reads the sum at the end
        // of the body, after the multiply rewrote r2.
        {"the earlier value carried round a loop",
         "mov r1, l0.xxxx\nwhileloop\nadd r2, r1, l0\nmov r1, r2\nmul r2, r2, l0.y\nge r3, r2, l0.wwww\n"
         "if_logicalnz r3.x\nbreak\nendif\nendloop\nmov o0, r1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (uint32_t chip : {11u, 16u}) {
            const LaneRun direct = EvaluateOnOnePath(LiteralPixelProgram(c.body), chip, false);
            const LaneRun frontEnd = EvaluateOnOnePath(LiteralPixelProgram(c.body), chip, true);
            ASSERT_EQ(direct.code, 0) << chip;
            ASSERT_EQ(frontEnd.code, 0) << chip;
            ASSERT_TRUE(direct.evaluated && frontEnd.evaluated) << chip;
            EXPECT_EQ(frontEnd.error, "") << chip;
            EXPECT_FALSE(direct.exports.empty()) << chip;
            EXPECT_EQ(frontEnd.exports, direct.exports) << chip;
        }
    }
}

} // namespace

namespace {

// The entry block's machine instructions by opcode, in order.
std::string EntryOpcodes(SCCFG* cfg) {
    std::string out;
    for (SCInst* inst = cfg->FirstBlock()->FirstInst(); inst; inst = inst->NextInBlock())
        out += std::to_string(inst->opcode) + " ";
    return out;
}

// A pixel stage's literals are made where they are declared, ahead of the
// interpolations the body's first reads make, on both paths; the
// translation made them after the interpolations, at the literal's place
// in the front end's entry block.
TEST(RegisterValues, APixelStagesLiteralsPrecedeItsInterpolations) {
    const std::string program = "il_ps_2_0\ndcl_input_generic_interp(linear) v0\ndcl_input_generic_interp(linear) v1\n"
                                "dcl_output_generic o0\n"
                                "dcl_literal l0, 0x00000000, 0x3F800000, 0x3F000000, 0x40000000\n"
                                "mad r0, v1, l0.w, v0\nmax o0, r0, l0.z\nendmain\nend\n";
    for (uint32_t chip : {11u, 16u}) {
        StageRun direct(program, chip, false);
        ASSERT_EQ(direct.compiler->RunGuarded([&] { direct.compiler->ExpandStage(&direct.input); }), 0);
        FrontEndHarness h(false, chip);
        ASSERT_EQ(h.BuildStage(program), 0);
        ASSERT_EQ(h.compiler()->RunGuarded([&] { h.compiler()->RunFrontEndPath(); }), 0);
        EXPECT_EQ(EntryOpcodes(h.compiler()->MachineCFG()), EntryOpcodes(direct.compiler->MachineCFG())) << chip;
    }
}

} // namespace

namespace {

// A constant register the program defines (def) or the application supplies
// with the stage reads its values on the front-end path as on the direct
// path, wherever it is read; the front end read them as 0.
TEST(RegisterValues, ConstantRegistersReadTheirDefinedOrSuppliedValues) {
    const StageFloatConstant floats[] = {{7u << 16, {0.25f, -1.5f, 8.0f, 3.0f}}};
    const StageIntConstant ints[] = {{9, 9, 9, 9}, {4, 1, 3, 0}};
    const Case cases[] = {
        {"a float constant", "def c5, 1.0, 2.0, 3.0, 4.0\nmov o0, c5\n"},
        {"an integer constant", "def i2, 1, 2, 3, 4\nmov o0, i2\n"},
        {"a float constant past 255", "def c256, 1.5, 2.5, 3.5, 4.5\nmov o0, c256.wzyx\n"},
        {"read in an if arm and after it",
         "def c2, 1.0, 2.0, 3.0, 4.0\nmov r0, l0\nif_logicalnz l0.x\nadd r0, r0, c2\nendif\nmul o0, r0, c2.wzyx\n"},
        {"read in a loop it counts", "def i0, 3, 0, 1, 0\ndef c1, 0.5, 0.5, 0.5, 0.5\nmov r0, l0.z\nloop i0\n"
                                     "add r0, r0, c1\nendloop\nmov o0, r0\n"},
        {"a supplied float constant", "mul o0, c7, l0\n"},
        {"a supplied integer constant", "mov o0, i1\n"},
    };
    const auto supply = [&](StageRun& run) {
        run.input.floatConstants[1] = floats;
        run.input.floatConstantCount[1] = 1;
        run.input.intConstants[1] = ints;
        run.input.intConstantCount[1] = 2;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (uint32_t chip : {11u, 16u}) {
            const LaneRun direct = EvaluateOnOnePath(LiteralPixelProgram(c.body), chip, false, supply);
            const LaneRun frontEnd = EvaluateOnOnePath(LiteralPixelProgram(c.body), chip, true, supply);
            ASSERT_EQ(direct.code, 0) << chip;
            ASSERT_EQ(frontEnd.code, 0) << chip;
            ASSERT_TRUE(direct.evaluated && frontEnd.evaluated) << chip;
            EXPECT_EQ(frontEnd.error, "") << chip;
            ASSERT_EQ(direct.exports.size(), 1u) << chip;
            EXPECT_NE(direct.exports[0], (std::array<uint32_t, 4>{})) << chip;
            EXPECT_EQ(frontEnd.exports, direct.exports) << chip;
        }
    }
}

} // namespace
