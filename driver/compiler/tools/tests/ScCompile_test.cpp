// sccompile started as a user starts it: its exit code is the compile
// result, its listing the machine code the compile driver produced.
#include "testsupport/ChildProgram.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

constexpr int kWaitMs = 20000;

// A file of the test's machine root.
std::filesystem::path WriteFile(const std::string& name, const std::string& text) {
    const char* root = std::getenv("VALTOR_ROOT");
    const std::filesystem::path path = std::filesystem::path(root ? root : ".") / name;
    std::ofstream(path) << text;
    return path;
}

// The instructions of the listing, one per line, without their addresses
// and words, the columns closed up.
std::string Instructions(valtor::test::ChildProgram& tool) {
    std::string out;
    for (std::string line = tool.NextLine("  ", kWaitMs); !line.empty(); line = tool.NextLine("  ", kWaitMs)) {
        if (line.find("//") == std::string::npos) continue;
        std::string text = line.substr(2, line.find("//") - 2);
        std::string squeezed;
        for (char ch : text)
            if (ch != ' ' || (!squeezed.empty() && squeezed.back() != ' ')) squeezed += ch;
        while (!squeezed.empty() && squeezed.back() == ' ') squeezed.pop_back();
        // Comment lines (what a register holds at entry) carry no instruction.
        if (!squeezed.empty()) out += squeezed + "\n";
    }
    return out;
}

struct ToolCase {
    const char* what;
    std::vector<std::string> args; // the file's path is appended
    const char* text;
    int exit;
    const char* error; // in standard error
};

const char* const kConstantColour = "il_ps_2_0\ndcl_output_generic o0\ndcl_literal l0, 0x3F800000, 0, 0, 0x3F800000\n"
                                    "mov o0, l0\nendmain\nend\n";

TEST(ScCompile, ExitCodeIsTheCompileResult) {
    const ToolCase cases[] = {
        // A continue moves the compile to the front-end path, whose
        // translation is not built yet: the entry's result 5 for "not
        // supported", never a success.
        {"loop with a continue",
         {"--family", "7"},
         "il_ps_2_0\ndcl_input_position v0\ndcl_output_generic o0\ndcl_literal l0, 0x3F800000, 0, 0, 0\n"
         "mov r0, l0\nwhileloop\nlt r1, r0.x, v0.x\nbreak_logicalz r1.x\nlt r2, r0.y, v0.y\n"
         "continue_logicalnz r2.x\nadd r0, r0, r0\nendloop\nmov o0, r0\nendmain\nend\n",
         5,
         "not built yet: front-end path"},
        // A geometry stage needs its copy shader and the transform operations
        // of its generation, which are not built yet.
        {"geometry shader",
         {},
         "il_gs_2_0\ndcl_output_position o0\nendmain\nend\n",
         5,
         "not built yet: transform operations"},
        {"unreadable IL text", {}, "il_ps_2_0\nfrobnicate r0, r1\n", 65, "unknown instruction"},
        {"family out of range", {"--family", "8"}, kConstantColour, 64, "the family is 1 to 7"},
    };
    int n = 0;
    for (const ToolCase& c : cases) {
        const auto path = WriteFile("shader" + std::to_string(n++) + ".il", c.text);
        std::vector<std::string> args = c.args;
        args.push_back(path.string());
        valtor::test::ChildProgram tool("sccompile", args);
        ASSERT_TRUE(tool.Started()) << c.what;
        EXPECT_EQ(tool.WaitExit(kWaitMs), c.exit) << c.what;
        EXPECT_NE(tool.Errors().find(c.error), std::string::npos) << c.what << ": " << tool.Errors();
    }
}

// Pixel shaders through the compile driver to machine code: the colour is
// packed to halves and exported, the program ends.
TEST(ScCompile, PixelShadersBecomeMachineCode) {
    struct Case {
        const char* what;
        const char* family;
        const char* text;
        const char* listing;
    };
    const Case cases[] = {
        {"constant colour", "7", kConstantColour,
         "v_mov_b32 v0, 1.0\nv_mov_b32 v1, 0\nv_mov_b32 v2, 0\nv_mov_b32 v3, 1.0\n"
         "v_cvt_pkrtz_f16_f32 v0, v0, v1\nv_cvt_pkrtz_f16_f32 v1, v2, v3\nexp mrt0, v0, v0, v1, v1 done compr vm\n"
         "s_endpgm\n"},
        // r0 = (1, 2, 0, 1); r0 += r0; r0.x *= 2: the colour (4, 4, 0, 2).
        {"a temporary written three times", "7",
         "il_ps_2_0\ndcl_output_generic o0\ndcl_literal l0, 0x3F800000, 0x40000000, 0, 0x3F800000\nmov r0, l0\n"
         "add r0, r0, r0\nmul r0.x___, r0, l0.y\nmov o0, r0\nendmain\nend\n",
         "v_add_f32 v0, 1.0, 1.0\nv_add_f32 v1, 1.0, 1.0\nv_add_f32 v2, 2.0, 2.0\nv_add_f32 v3, 0, 0\n"
         "v_mul_legacy_f32 v1, v1, 2.0\nv_cvt_pkrtz_f16_f32 v1, v1, v2\nv_cvt_pkrtz_f16_f32 v0, v3, v0\n"
         "exp mrt0, v1, v1, v0, v0 done compr vm\ns_endpgm\n"},
    };
    int n = 0;
    for (const Case& c : cases) {
        const auto path = WriteFile("pixel" + std::to_string(n++) + ".il", c.text);
        valtor::test::ChildProgram tool("sccompile", {"--family", c.family, path.string()});
        ASSERT_TRUE(tool.Started()) << c.what;
        EXPECT_EQ(Instructions(tool), c.listing) << c.what;
        EXPECT_EQ(tool.WaitExit(kWaitMs), 0) << c.what << ": " << tool.Errors();
    }
}

// An if/else on a per-lane condition (the pixel's x position below 8):
// EXEC is saved and narrowed to the lanes that take the then-arm, a branch
// skips the arm when no lane does; the else-arm runs on the saved lanes the
// then-arm did not take, and the join restores EXEC before the export. The
// condition and the saved mask live in scalar register pairs; the save and
// the narrowing are one instruction, which reads its source before it
// writes the save.
TEST(ScCompile, IfElseOnALaneVaryingCondition) {
    const auto path = WriteFile("ifelse.il", "il_ps_2_0\ndcl_input_position v0\ndcl_output_generic o0\n"
                                             "dcl_literal l0, 0x3F800000, 0x41000000, 0, 0\nmov r0, l0\n"
                                             "lt r1, v0, l0.y\nif_logicalnz r1.x\nadd r0, r0, r0\nelse\n"
                                             "mov r0, l0.y\nendif\nmov o0, r0\nendmain\nend\n");
    // then: (1, 8, 0, 0) * 2; else: 8 in every channel.
    const char* const listing =
        "v_mov_b32 v1, 0x41000000\nv_cmp_gt_f32 s[0:1], v1, v0\nv_cndmask_b32 v0, 0, -1, s[0:1]\n"
        "v_cmp_ne_i32 s[0:1], v0, 0\n"
        "s_and_saveexec_b64 s[0:1], s[0:1]\ns_cbranch_execz label_0014\n"
        "v_add_f32 v3, 0, 0\nv_add_f32 v0, 1.0, 1.0\nv_mov_b32 v1, 0x41000000\nv_add_f32 v1, 0x41000000, v1\n"
        "v_add_f32 v2, 0, 0\n"
        "s_andn2_b64 exec, s[0:1], exec\ns_cbranch_execz label_001E\n"
        "v_mov_b32 v0, 0x41000000\nv_mov_b32 v1, 0x41000000\nv_mov_b32 v2, 0x41000000\nv_mov_b32 v3, 0x41000000\n"
        "s_mov_b64 exec, s[0:1]\n"
        "v_cvt_pkrtz_f16_f32 v0, v0, v1\nv_cvt_pkrtz_f16_f32 v1, v2, v3\nexp mrt0, v0, v0, v1, v1 done compr vm\n"
        "s_endpgm\n";
    for (const char* family : {"7", "1"}) {
        valtor::test::ChildProgram tool("sccompile", {"--family", family, path.string()});
        ASSERT_TRUE(tool.Started()) << family;
        EXPECT_EQ(Instructions(tool), listing) << family;
        EXPECT_EQ(tool.WaitExit(kWaitMs), 0) << family << ": " << tool.Errors();
    }
}

// Without an else the other lanes only keep r0. The scheduler issues the
// compare first, so r0's first value is made in the result's registers
// before the if; the then-arm overwrites them, and the other lanes need
// neither a switch nor copies.
TEST(ScCompile, IfWithoutElseKeepsTheOtherLanesValues) {
    const auto path = WriteFile("ifonly.il", "il_ps_2_0\ndcl_input_position v0\ndcl_output_generic o0\n"
                                             "dcl_literal l0, 0x3F800000, 0x41000000, 0, 0\nmov r0, l0\n"
                                             "lt r1, v0, l0.y\nif_logicalnz r1.x\nadd r0, r0, r0\nendif\n"
                                             "mov o0, r0\nendmain\nend\n");
    const char* const listing =
        "v_mov_b32 v1, 0x41000000\nv_cmp_gt_f32 s[0:1], v1, v0\n"
        "v_mov_b32 v0, 1.0\nv_mov_b32 v1, 0x41000000\nv_mov_b32 v2, 0\nv_mov_b32 v3, 0\n"
        "v_cndmask_b32 v4, 0, -1, s[0:1]\nv_cmp_ne_i32 s[0:1], v4, 0\n"
        "s_and_saveexec_b64 s[0:1], s[0:1]\ns_cbranch_execz label_0019\n"
        "v_add_f32 v3, 0, 0\nv_add_f32 v0, 1.0, 1.0\nv_mov_b32 v1, 0x41000000\nv_add_f32 v1, 0x41000000, v1\n"
        "v_add_f32 v2, 0, 0\n"
        "s_mov_b64 exec, s[0:1]\n"
        "v_cvt_pkrtz_f16_f32 v0, v0, v1\nv_cvt_pkrtz_f16_f32 v1, v2, v3\nexp mrt0, v0, v0, v1, v1 done compr vm\n"
        "s_endpgm\n";
    valtor::test::ChildProgram tool("sccompile", {"--family", "7", path.string()});
    ASSERT_TRUE(tool.Started());
    EXPECT_EQ(Instructions(tool), listing);
    EXPECT_EQ(tool.WaitExit(kWaitMs), 0) << tool.Errors();
}

// A loop that lanes leave at different iterations (doubling r0 while its x
// is below the pixel's x): the loop's entry EXEC is saved (s[0:1]) and so is
// the mask of the lanes still in it (s[2:3]); the break's if narrows EXEC to
// the lanes that leave, which drop out of the mask, and the wave leaves when
// none is left; after the if EXEC is narrowed to the mask again (the EXEC
// clean-up drops the if's other-lanes switch, which the join overwrites, and
// folds the join's restore into the narrowing); the back edge runs the lanes
// still in; the exit restores the entry EXEC.
TEST(ScCompile, LoopWithADivergentBreak) {
    const auto path = WriteFile("loop.il", "il_ps_2_0\ndcl_input_position v0\ndcl_output_generic o0\n"
                                           "dcl_literal l0, 0x3F800000, 0x41000000, 0, 0\nmov r0, l0\nwhileloop\n"
                                           "lt r1, r0.x, v0.x\nbreak_logicalz r1.x\nadd r0, r0, r0\nendloop\n"
                                           "mov o0, r0\nendmain\nend\n");
    const char* const listing =
        "v_mov_b32 v1, 1.0\nv_mov_b32 v2, 0x41000000\nv_mov_b32 v3, 0\nv_mov_b32 v4, 0\n"
        "s_mov_b64 s[0:1], exec\ns_mov_b64 s[2:3], exec\ns_nop 0x0000\n"
        // The loop: the test, the break's if.
        "v_cmp_gt_f32 s[4:5], v0, v1\nv_cndmask_b32 v5, 0, -1, s[4:5]\nv_cmp_ne_i32 s[4:5], v5, 0\n"
        "s_mov_b64 s[6:7], exec\ns_andn2_b64 exec, s[6:7], s[4:5]\ns_cbranch_execz label_0013\n"
        // The break.
        "s_andn2_b64 s[2:3], s[2:3], exec\ns_cbranch_scc0 label_001A\n"
        // The if's join: its lanes narrowed to the lanes still in.
        "s_and_b64 exec, s[6:7], s[2:3]\n"
        "v_add_f32 v4, v4, v4\nv_add_f32 v1, v1, v1\nv_add_f32 v2, v2, v2\nv_add_f32 v3, v3, v3\n"
        // The back edge and the exit.
        "s_mov_b64 exec, s[2:3]\ns_branch label_0008\ns_mov_b64 exec, s[0:1]\n"
        "v_cvt_pkrtz_f16_f32 v0, v1, v2\nv_cvt_pkrtz_f16_f32 v1, v3, v4\nexp mrt0, v0, v0, v1, v1 done compr vm\n"
        "s_endpgm\n";
    for (const char* family : {"7", "1"}) {
        valtor::test::ChildProgram tool("sccompile", {"--family", family, path.string()});
        ASSERT_TRUE(tool.Started()) << family;
        EXPECT_EQ(Instructions(tool), listing) << family;
        EXPECT_EQ(tool.WaitExit(kWaitMs), 0) << family << ": " << tool.Errors();
    }
}

// A vertex shader through the same driver: the fetched attribute (after the
// four id registers) is scaled into the position and offset into the first
// parameter; the position export ends the position exports.
TEST(ScCompile, VertexShadersBecomeMachineCode) {
    const auto path = WriteFile("vertex.il", "il_vs_2_0\ndcl_input_generic v0\ndcl_output_position o0\n"
                                             "dcl_output_generic o1\ndcl_literal l0, 0x40000000, 0x3F000000, 0, 0\n"
                                             "mul r0, v0, l0.x\nmov o0, r0\nadd o1, v0, l0.y\nendmain\nend\n");
    // (x, y, z, w) * 2 to the position, + 0.5 to the parameter.
    const char* const listing =
        "v_mov_b32 v0, v4\nv_mov_b32 v1, v5\nv_mov_b32 v2, v6\nv_mov_b32 v3, v7\n"
        "v_mul_legacy_f32 v4, v3, 2.0\nv_mul_legacy_f32 v5, v0, 2.0\nv_mul_legacy_f32 v6, v1, 2.0\n"
        "v_mul_legacy_f32 v7, v2, 2.0\nv_add_f32 v3, v3, 0.5\nv_add_f32 v0, v0, 0.5\nv_add_f32 v1, v1, 0.5\n"
        "v_add_f32 v2, v2, 0.5\nexp pos0, v5, v6, v7, v4 done\nexp param0, v0, v1, v2, v3\ns_endpgm\n";
    for (const char* family : {"7", "1"}) {
        valtor::test::ChildProgram tool("sccompile", {"--family", family, path.string()});
        ASSERT_TRUE(tool.Started()) << family;
        EXPECT_EQ(Instructions(tool), listing) << family;
        EXPECT_EQ(tool.WaitExit(kWaitMs), 0) << family << ": " << tool.Errors();
    }
}

// A pixel input is interpolated once at entry: M0 takes the primitive mask,
// each channel is two interpolation steps over the barycentrics (i in v0, j
// in v1); the last channel's first step may take v0 since i is read no more.
TEST(ScCompile, InterpolatedInputsReachTheColour) {
    const char* const interpolate = "v_interp_p1_f32 v2, v0, attr0.x\nv_interp_p2_f32 v2, v1, attr0.x\n"
                                    "v_interp_p1_f32 v3, v0, attr0.y\nv_interp_p2_f32 v3, v1, attr0.y\n"
                                    "v_interp_p1_f32 v4, v0, attr0.z\nv_interp_p2_f32 v4, v1, attr0.z\n"
                                    "v_interp_p1_f32 v0, v0, attr0.w\nv_interp_p2_f32 v0, v1, attr0.w\n";
    const std::string passThrough = "il_ps_2_0\ndcl_input_generic_interp(linear) v0\ndcl_output_generic o0\n"
                                    "mov o0, v0\nendmain\nend\n";
    // (x, y, z, w) * 2 + 0.5: w lands in v0, x, y, z in v1 to v3.
    const std::string computed =
        "il_ps_2_0\ndcl_input_generic_interp(linear) v0\ndcl_output_generic o0\n"
        "dcl_literal l0, 0x40000000, 0x3F000000, 0, 0\nmul r0, v0, l0.x\nadd r0, r0, l0.y\nmov o0, r0\nendmain\nend\n";
    const std::string arithmetic =
        "v_mul_legacy_f32 v0, v0, 2.0\nv_mul_legacy_f32 v1, v2, 2.0\nv_mul_legacy_f32 v2, v3, 2.0\n"
        "v_mul_legacy_f32 v3, v4, 2.0\nv_add_f32 v0, v0, 0.5\nv_add_f32 v1, v1, 0.5\nv_add_f32 v2, v2, 0.5\n"
        "v_add_f32 v3, v3, 0.5\nv_cvt_pkrtz_f16_f32 v1, v1, v2\nv_cvt_pkrtz_f16_f32 v0, v3, v0\n";
    const std::string exportAndEnd = "exp mrt0, v1, v1, v0, v0 done compr vm\ns_endpgm\n";
    // The newest generation waits one state between the write of M0 and its reads.
    const std::string newestEntry = "s_mov_b32 m0, s0\ns_nop 0x0000\n";
    const std::string oldestEntry = "s_mov_b32 m0, s0\n";
    struct Case {
        const char* what;
        const char* family;
        std::string text;
        std::string listing;
    };
    const Case cases[] = {
        {"input to colour, newest", "7", passThrough,
         newestEntry + interpolate + "v_cvt_pkrtz_f16_f32 v1, v2, v3\nv_cvt_pkrtz_f16_f32 v0, v4, v0\n" + exportAndEnd},
        {"input to colour, oldest", "1", passThrough,
         oldestEntry + interpolate + "v_cvt_pkrtz_f16_f32 v1, v2, v3\nv_cvt_pkrtz_f16_f32 v0, v4, v0\n" + exportAndEnd},
        {"computed from the input, newest", "7", computed, newestEntry + interpolate + arithmetic + exportAndEnd},
        {"computed from the input, oldest", "1", computed, oldestEntry + interpolate + arithmetic + exportAndEnd},
    };
    int n = 0;
    for (const Case& c : cases) {
        const auto path = WriteFile("interp" + std::to_string(n++) + ".il", c.text);
        valtor::test::ChildProgram tool("sccompile", {"--family", c.family, path.string()});
        ASSERT_TRUE(tool.Started()) << c.what;
        EXPECT_EQ(Instructions(tool), c.listing) << c.what;
        EXPECT_EQ(tool.WaitExit(kWaitMs), 0) << c.what << ": " << tool.Errors();
    }
}

// Every generation compiles the same shader; the oldest three export
// through their own pack instruction and export encoding.
TEST(ScCompile, EveryGenerationCompilesThePixelShader) {
    const auto path = WriteFile("colour.il", kConstantColour);
    for (int family = 1; family <= 7; ++family) {
        valtor::test::ChildProgram tool("sccompile", {"--family", std::to_string(family), "--words", path.string()});
        ASSERT_TRUE(tool.Started()) << family;
        std::string words;
        for (std::string line = tool.NextLine("", kWaitMs); !line.empty(); line = tool.NextLine("", kWaitMs))
            words += line + " ";
        EXPECT_EQ(tool.WaitExit(kWaitMs), 0) << family << ": " << tool.Errors();
        const bool oldest = family <= 3;
        EXPECT_EQ(words,
                  std::string("7e0002f2 7e020280 7e040280 7e0602f2 ") +
                      (oldest ? "5e000300 5e020702 f8001c0f " : "d2960000 00020300 d2960001 00020702 c4001c0f ") +
                      "00000100 bf810000 ")
            << family;
    }
}

TEST(ScCompile, MissingFileIsAUsageError) {
    valtor::test::ChildProgram tool("sccompile", {"/nonexistent/shader.il"});
    EXPECT_EQ(tool.WaitExit(kWaitMs), 64);
    EXPECT_NE(tool.Errors().find("cannot read"), std::string::npos);
}

} // namespace
