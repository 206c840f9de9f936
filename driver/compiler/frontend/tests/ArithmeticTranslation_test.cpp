#include "TranslationHarness.h"

#include "frontend/IROpcodes.h"
#include "frontend/translate/IRTranslator.h"

#include <gtest/gtest.h>

#include <string>

using namespace sc;

namespace {

const char* const kStraightLineProgram = "il_ps_2_0\ndcl_output_generic o0\n"
                                         "dcl_literal l0, 0x3F800000, 0x40000000, 0x3F000000, 0x40400000\n"
                                         "add r0, l0, l0.yxzw\nmul_sat r1, r0, l0_neg(xyzw)\nmax r2, r1, l0.wwww\n"
                                         "mad o0, r2, l0.zzzz, r0\nendmain\nend\n";

// A straight-line program's arithmetic becomes on the front-end path what
// the direct path makes of it: the same machine opcodes, write masks,
// swizzles, modifiers and clamps, reading the values the same instructions
// wrote, and the colour's export at the end reading the last write.
TEST(ArithmeticTranslation, StraightLineArithmeticMatchesTheDirectPath) {
    for (uint32_t chip : {11u, 16u}) {
        const std::string direct = DirectListing(kStraightLineProgram, chip, true);
        FrontEndHarness h(false, chip);
        ASSERT_EQ(h.BuildStage(kStraightLineProgram), 0) << chip;
        EXPECT_EQ(h.compiler()->RunGuarded([&] { h.compiler()->RunFrontEndPath(); }), 0) << chip;
        EXPECT_EQ(h.compiler()->LastRefusal(), nullptr) << chip;
        EXPECT_EQ(MachineListing(h.compiler()->MachineCFG(), true), direct) << chip;
        EXPECT_NE(direct.find("277 "), std::string::npos) << chip << ": an export\n" << direct;
        EXPECT_NE(direct.find('\n'), std::string::npos) << chip << ": four instructions\n" << direct;
    }
}

// A pixel program over the literal l0 = (1.0, 2.0, 0.5, 3.0) with `body`
// as its main.
std::string LiteralPixelProgram(const std::string& body) {
    return "il_ps_2_0\ndcl_output_generic o0\n"
           "dcl_literal l0, 0x3F800000, 0x40000000, 0x3F000000, 0x40400000\n" +
           body + "endmain\nend\n";
}

// The forms the direct path builds of more than the front-end instruction
// become the same machine instructions on the front-end path: a compare is
// the machine compare with its condition (and'ed with the bits of 1.0 where
// its result is a float), a move with source modifiers the bit operation on
// the sign (a saturated one a clamped move after it), the bit count its
// count plus an immediate zero.
TEST(ArithmeticTranslation, ComparesModifiedMovesAndBitCountsMatchTheDirectPath) {
    struct Case {
        const char* what;
        const char* body;
        const char* expect; // a machine opcode the direct path emits for it
    };
    const Case cases[] = {
        {"a compare", "lt r0, l0, l0.yxzw\nand o0, r0, l0\n", " cond"},
        {"a compare of some components", "ge r0, l0, l0\nge r0.x_z_, l0.wzyx, l0_neg(xyzw)\nand o0, r0, l0\n", " cond"},
        {"a float compare", "set_relop(lt) r0, l0, l0.yxzw\nmov o0, r0\n", "553 "},
        {"a float compare of some components",
         "set_relop(ge) r0, l0, l0\nset_relop(ne) r0._y_w, l0.wzyx, l0_abs\nmov o0, r0\n", "553 "},
        {"a saturated float compare", "set_relop(eq)_sat r0, l0, l0.xxxx\nmov o0, r0\n", "553 "},
        {"an integer compare", "ilt r0, l0, l0.yxzw\nand o0, r0, l0\n", " cond"},
        {"an unsigned compare", "uge r0, l0.wzyx, l0\nand o0, r0, l0\n", " cond"},
        {"a negated move", "mov r0, l0_neg(xyzw)\nadd o0, r0, l0\n", "998 "},
        {"a move of the magnitude", "mov r0, l0_abs\nadd o0, r0, l0\n", "553 "},
        {"a move of the negated magnitude", "mov r0, l0_abs_neg(xyzw)\nadd o0, r0, l0\n", "851 "},
        {"a saturated negated move", "mov_sat r0, l0_neg(xyzw)\nadd o0, r0, l0\n", "998 "},
        {"a negated move of some components", "mov r0, l0\nmov r0._y_w, l0_neg(xyzw)\nadd o0, r0, l0\n", "998 "},
        {"a bit count", "icbits r0, l0\nmov o0, r0\n", "567 "},
    };
    for (const Case& c : cases) {
        const std::string program = LiteralPixelProgram(c.body);
        for (uint32_t chip : {11u, 16u}) {
            const std::string direct = DirectListing(program, chip, true);
            EXPECT_NE(direct.find(c.expect), std::string::npos) << c.what << " " << chip << "\n" << direct;
            FrontEndHarness h(false, chip);
            ASSERT_EQ(h.BuildStage(program), 0) << c.what;
            EXPECT_EQ(h.compiler()->RunGuarded([&] { h.compiler()->RunFrontEndPath(); }), 0) << c.what << " " << chip;
            EXPECT_EQ(h.compiler()->LastRefusal(), nullptr) << c.what << " " << chip;
            EXPECT_EQ(MachineListing(h.compiler()->MachineCFG(), true), direct) << c.what << " " << chip;
        }
    }
}

// The translated program goes on to the back end: the stage compiles to
// machine code on the front-end path, the same words the direct path
// writes for it, on an older family and the newest.
TEST(ArithmeticTranslation, StraightLineProgramCompilesToTheDirectPathsCode) {
    ExpectTheDirectPathsCode(kStraightLineProgram);
}

// Compares, modified moves and the bit count go on to the back end as
// well: the same code words on both paths, on an older family and the
// newest.
TEST(ArithmeticTranslation, ComparesAndModifiedMovesCompileToTheDirectPathsCode) {
    const std::string program = LiteralPixelProgram("set_relop(lt) r0, l0, l0.yxzw\nilt r1, l0.wzyx, l0\n"
                                                    "mov_sat r2, r0_abs_neg(xyzw)\nicbits r3, r1\n"
                                                    "and r3, r3, l0\nmad o0, r2, r3, r0_neg(xyzw)\n");
    ExpectTheDirectPathsCode(program);
}

// A write of some components of a register whose earlier value the value
// form let a copy of it read: the write goes to a value of its own, the
// kept components moved into it first, as the direct path writes the
// register; the same code words on both paths.
TEST(ArithmeticTranslation, PartialWriteOfAValueStillReadCompilesToTheDirectPathsCode) {
    ExpectTheDirectPathsCode(LiteralPixelProgram("mul r0, l0, l0.yyyy\nmov r1.xy__, r0\nmov r1.__zw, l0\n"
                                                 "mad o0, r1, l0.wwww, r0.yxzw\n"));
    ExpectTheDirectPathsCode(LiteralPixelProgram("mul r0, l0, l0.yyyy\nmov r1, r0\nmov r1._y_w, l0.x\n"
                                                 "add r2, r1, r0\nmov r1.x___, r2.w\nadd o0, r1, r0\n"));
}

// Outputs the translator does not carry yet end the compile naming the
// export opcode, never a program without them: a vertex stage's third
// distance vector (two are sent), its render-target array index and an
// output it never declared.
TEST(ArithmeticTranslation, OutputsNotCarriedEndTheCompileNamingTheExport) {
    const char* const programs[] = {
        "il_vs_2_0\ndcl_output_position o0\ndcl_output_rendertarget_array_index o1\n"
        "dcl_literal l0, 0x3F800000, 0x40000000, 0x3F000000, 0x40400000\n"
        "add o0, l0, l0.yxzw\nmov o1.x___, l0.w\nendmain\nend\n",
        "il_vs_2_0\ndcl_output_position o0\ndcl_output_generic o1\n"
        "dcl_literal l0, 0x3F800000, 0x40000000, 0x3F000000, 0x40400000\n"
        "add o0, l0, l0.yxzw\nmov o1, l0\nmov o5, l0.wzyx\nendmain\nend\n",
        "il_vs_2_0\ndcl_output_position o0\ndcl_output_generic o1\ndcl_output_clipdistance o2\n"
        "dcl_output_clipdistance o3\ndcl_output_culldistance o4\n"
        "dcl_literal l0, 0x3F800000, 0x40000000, 0x3F000000, 0x40400000\n"
        "add o0, l0, l0.yxzw\nmov o1, l0\nmov o2, l0.wzyx\nmov o3, l0\nmov o4, l0.yyyy\nendmain\nend\n",
    };
    for (const char* program : programs) {
        for (uint32_t chip : {11u, 16u}) {
            FrontEndHarness h(false, chip);
            ASSERT_EQ(h.BuildStage(program), 0) << program;
            EXPECT_EQ(h.compiler()->RunGuarded([&] { h.compiler()->RunFrontEndPath(); }),
                      CompilerBase::kErrorNotSupported)
                << program << chip;
            EXPECT_EQ(h.compiler()->Control()->frontEndConstruct, h.compiler()->HardwareObject()->ExportOpcode())
                << program << chip;
            EXPECT_STREQ(h.compiler()->LastRefusal(), "front-end translation") << program << chip;
        }
    }
}

// A form not built yet (an input of the ancillary value, a loop over a
// constant neither the program nor the application gives, whose count would
// be loaded from the constant table) ends the compile naming it, never a
// program without it.
TEST(ArithmeticTranslation, FormsNotBuiltEndTheCompileNamingThem) {
    struct Case {
        const char* what;
        const char* body;
        int32_t opcode;
    };
    const Case cases[] = {
        {"a sample index input", "dcl_input_sampleindex v1.x___\nadd r0, v1.x, l0\nmov o0, r0\n", IrLoadInterp},
        {"a loop over a constant nothing gives", "mov r1, l0.yyyy\nloop i0\nadd r1, r1, l0\nendloop\nmov o0, r1\n",
         IrLoopStart},
    };
    for (const Case& c : cases) {
        FrontEndHarness h;
        ASSERT_EQ(h.BuildStage(LinearPixelProgram(c.body)), 0) << c.what;
        EXPECT_EQ(h.compiler()->RunGuarded([&] { h.compiler()->RunFrontEndPath(); }), CompilerBase::kErrorNotSupported)
            << c.what;
        EXPECT_EQ(h.compiler()->Control()->frontEndConstruct, c.opcode) << c.what;
    }
}

} // namespace
