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
