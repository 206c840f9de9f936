// sccompile --front-end: the compile goes through the front-end path from
// the start and prints its code in the direct path's output forms; what
// that path does not translate yet ends the compile as not supported,
// naming the step, never as a success.
#include "testsupport/ChildProgram.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kPathWaitMs = 20000;

std::filesystem::path WriteShader(const std::string& name, const std::string& text) {
    const char* root = std::getenv("VALTOR_ROOT");
    const std::filesystem::path path = std::filesystem::path(root ? root : ".") / name;
    std::ofstream(path) << text;
    return path;
}

struct ToolRun {
    int exit;
    std::string output;
    std::string errors;
};

ToolRun CompileWith(std::vector<std::string> args, const std::filesystem::path& path) {
    args.push_back(path.string());
    valtor::test::ChildProgram tool("sccompile", args);
    EXPECT_TRUE(tool.Started());
    const int exit = tool.WaitExit(kPathWaitMs);
    return {exit, tool.StandardOutput(), tool.Errors()};
}

// A loop with a lane-varying exit, which both paths bring to the same code
// on every generation.
const char* const kLaneVaryingLoop = "il_ps_2_0\ndcl_input_generic_interp(linear) v0\ndcl_output_generic o0\n"
                                     "dcl_literal l0, 0x3F800000, 0, 0, 0\nmov r0, l0.y\nwhileloop\n"
                                     "ge r1, r0.x, v0.x\nbreak_logicalnz r1.x\nadd r0, r0, l0.x\nendloop\n"
                                     "mov o0, r0\nendmain\nend\n";

TEST(ScCompileFrontEnd, PrintsThePathsCodeInEveryOutputForm) {
    const auto path = WriteShader("loop.il", kLaneVaryingLoop);
    for (const char* family : {"1", "4", "7"}) {
        for (const std::vector<std::string>& form :
             {std::vector<std::string>{}, {"--words"}, {"--stage-listing", "--registers"}}) {
            std::vector<std::string> args = {"--family", family};
            args.insert(args.end(), form.begin(), form.end());
            const ToolRun direct = CompileWith(args, path);
            args.push_back("--front-end");
            const ToolRun frontEnd = CompileWith(args, path);
            const std::string what = std::string("family ") + family + (form.empty() ? "" : " " + form[0]);
            ASSERT_EQ(direct.exit, 0) << what << ": " << direct.errors;
            ASSERT_EQ(frontEnd.exit, 0) << what << ": " << frontEnd.errors;
            // The program's end in each form: the last instruction, its word,
            // the record's closing line.
            const char* end = form.empty() ? "s_endpgm" : form[0] == "--words" ? "bf810000" : "end";
            EXPECT_NE(frontEnd.output.find(end), std::string::npos) << what;
            EXPECT_EQ(frontEnd.output, direct.output) << what;
        }
    }
}

// A loop whose only computation is dead goes with its region once the dead
// write is gone; a value merged after it (the if's footer) still read the
// loop header's dropped value, and the compile ended with 1 naming nothing.
// The reader now takes the value the loop was entered with.
TEST(ScCompileFrontEnd, CompilesAnEmptiedLoopWhoseValueIsReadAfterIt) {
    const auto path = WriteShader("emptied-loop.il", "il_ps_2_0\ndcl_input_generic_interp(linear) v0\n"
                                                     "dcl_output_generic o0\nmov r6, v0\nif_logicalnz v0.w\n"
                                                     "whileloop\nadd r6.___w, r6, v0\nif_logicalnz v0.y\nbreak\n"
                                                     "endif\nendloop\nendif\nmov o0, r6.xxxx\nendmain\nend\n");
    for (const char* family : {"1", "4", "7"}) {
        const ToolRun frontEnd = CompileWith({"--family", family, "--front-end"}, path);
        ASSERT_EQ(frontEnd.exit, 0) << "family " << family << ": " << frontEnd.errors;
        // The export reads the interpolated x the loop never changed.
        EXPECT_NE(frontEnd.output.find("attr0.x"), std::string::npos) << family << frontEnd.output;
        EXPECT_NE(frontEnd.output.find("s_endpgm"), std::string::npos) << family;
    }
}

// Without the front end's graph checks, as a release driver compiles, the
// code and the result are the checked compile's, on both paths. The second
// program's build makes the continues of its if plain ways to the loop's
// footer: the loop unwrapping took the break past that if for the loop's
// only way round, moved the body out, left an edge to the footer it took
// out, and the front end's compile ended with 1 naming nothing.
TEST(ScCompileFrontEnd, CompilesTheSameWithoutTheGraphChecks) {
    const char* const programs[] = {
        kLaneVaryingLoop,
        "il_ps_2_0\ndcl_input_generic_interp(linear) v0\ndcl_output_generic o0\nwhileloop\nif_logicalnz v0.y\n"
        "if_logicalnz v0.w\ncontinue\nendif\ncontinue\nendif\nbreak\nendloop\nmov o0, v0\nendmain\nend\n",
    };
    for (const char* program : programs) {
        const auto path = WriteShader("unchecked.il", program);
        for (const char* family : {"1", "7"})
            for (bool frontEnd : {false, true}) {
                std::vector<std::string> args = {"--family", family};
                if (frontEnd) args.push_back("--front-end");
                const ToolRun checked = CompileWith(args, path);
                args.push_back("--no-graph-checks");
                const ToolRun unchecked = CompileWith(args, path);
                const std::string what = std::string("family ") + family + (frontEnd ? ", front end" : "");
                ASSERT_EQ(checked.exit, 0) << what << ": " << checked.errors << program;
                EXPECT_EQ(unchecked.exit, 0) << what << ": " << unchecked.errors;
                EXPECT_EQ(unchecked.output, checked.output) << what;
            }
    }
}

// Loops whose temporaries write only some of their components, the breaks
// nested three deep: the translator's merged values carried the components
// no write writes round every loop, from a partial write's value before
// it, and the program needed more vector registers than the file holds
// (the compile ended with 20; the direct path needs 54). Checked and
// unchecked compiles agree.
TEST(ScCompileFrontEnd, CompilesLoopsWhoseTemporariesLeaveComponentsUnwritten) {
    const auto path =
        WriteShader("unwritten-components.il",
                    "il_ps_2_0\ndcl_literal l0, 0x3F800000, 0x00000000, 0x3F000000, 0x40000000\nwhileloop\n"
                    "whileloop\nif_logicalnz r0.z\nadd r3.___w, r9, l0.x\nif_logicalnz r4.x\nbreak\nendif\n"
                    "whileloop\nendloop\nbreak\nendif\nwhileloop\nmul r9.x___, r0, r4\nmul r0.xy__, r6, r8\n"
                    "if_logicalnz r7.y\nbreak\nendif\nendloop\nmul r0.x_zw, r0, r2\nif_logicalnz r6.x\n"
                    "mul r9.x_zw, r3, r7\nendif\nadd r7.___w, r5, l0.x\nwhileloop\nif_logicalnz r5.x\nbreak\nendif\n"
                    "whileloop\nadd r0._y__, r2, l0.x\nbreak\nendloop\nif_logicalnz r9.x\nbreak\nendif\n"
                    "add r2._y__, r8, l0.x\nadd r4, r1, l0.x\nmul r3._y__, r1, r2\nmul r2.x_zw, r1, r5\n"
                    "add r6, r2, l0.x\nmul r9.x___, r8, r2\nadd r5.x___, r9, l0.x\nmul r1.x_zw, r3, r2\n"
                    "if_logicalnz r8.y\nbreak\nendif\nendloop\nadd r8._y__, r9, l0.x\nbreak\nendloop\n"
                    "if_logicalnz r9.z\ncontinue\nendif\nif_logicalnz r9.x\nmov r5.__z_, r4.yxwz\nendif\n"
                    "if_logicalnz r1.y\nbreak\nendif\nendloop\nif_logicalnz r3.x\nmul r0._y__, r5, r4\nendif\n"
                    "mov r5.x_zw, r0.yxwz\nmov o0, r5\nendmain\n");
    for (const char* family : {"1", "4", "7"}) {
        const ToolRun checked = CompileWith({"--family", family, "--front-end", "--registers"}, path);
        ASSERT_EQ(checked.exit, 0) << "family " << family << ": " << checked.errors;
        EXPECT_NE(checked.output.find("s_endpgm"), std::string::npos) << family;
        EXPECT_NE(checked.output.find("NumVgprs"), std::string::npos) << family;
        const ToolRun unchecked =
            CompileWith({"--family", family, "--front-end", "--registers", "--no-graph-checks"}, path);
        EXPECT_EQ(unchecked.exit, 0) << family << unchecked.errors;
        EXPECT_EQ(unchecked.output, checked.output) << "family " << family;
    }
}

// Programs the direct path compiles and the front-end path does not
// translate yet: with the flag the compile takes that path and says so.
TEST(ScCompileFrontEnd, RefusesWhatThePathDoesNotTranslate) {
    struct Case {
        const char* what;
        const char* file; // a corpus program, or null for `text`
        const char* text;
    };
    const Case cases[] = {
        {"a discard", nullptr,
         "il_ps_2_0\ndcl_input_generic_interp(linear) v0\ndcl_output_generic o0\ndiscard_logicalnz v0.x\n"
         "mov o0, v0\nendmain\nend\n"},
        {"a hull shader's patch constants", "hs_constant.il", nullptr},
    };
    for (const Case& c : cases) {
        const std::filesystem::path path =
            c.file != nullptr ? std::filesystem::path(IL_CORPUS_DIR) / c.file : WriteShader("refused.il", c.text);
        const ToolRun direct = CompileWith({}, path);
        EXPECT_EQ(direct.exit, 0) << c.what << ": " << direct.errors;
        const ToolRun frontEnd = CompileWith({"--front-end"}, path);
        EXPECT_EQ(frontEnd.exit, 5) << c.what;
        EXPECT_EQ(frontEnd.output, "") << c.what;
        EXPECT_NE(frontEnd.errors.find("the compile ended with 5"), std::string::npos) << c.what << frontEnd.errors;
        EXPECT_NE(frontEnd.errors.find("not built yet: front-end translation"), std::string::npos)
            << c.what << frontEnd.errors;
    }
}

// Returning atomics of constant addresses, beside an atomic that returns
// nothing or beside one another: the returned value is written over the
// data, and the copy of the data the tie makes was given a register for the
// data's one dword while the result took the destination's four, across
// registers other values held. The compile ended with 20 (out of vector
// registers) with a handful of values live, on both paths and every
// generation.
TEST(ScCompileFrontEnd, ReturningAtomicsOfConstantAddressesFitTheirRegisters) {
    const std::string head = "il_cs_2_0\ndcl_num_thread_per_group 64, 1, 1\ndcl_raw_uav_id(0)\ndcl_raw_uav_id(1)\n"
                             "dcl_literal l0, 2, 1, 0, 4\n";
    const std::string add = "uav_read_add_id(0) r1.x___, l0.z, l0.y\n";
    const std::string umax = "uav_umax_id(0) l0.w, vAbsTidFlat.x\n";
    const std::string shifted = "ishl r0.x___, vAbsTidFlat.x, l0.x\n";
    const struct {
        const char* what;
        std::string text;
    } programs[] = {
        {"the smallest form", head + add +
                                  "uav_umax_id(0) l0.w, l0.x\nuav_read_cmp_xchg_id(0) r2.x___, l0.x, l0.y, l0.z\n"
                                  "uav_raw_store_id(1) mem0.x___, r1.x, r1.x\nendmain\nend\n"},
        {"both old values stored",
         head + shifted + add + "uav_raw_store_id(1) mem0.x___, r0.x, r1.x\n" + umax +
             "uav_read_cmp_xchg_id(0) r2.x___, l0.x, r0.x, l0.z\nuav_raw_store_id(1) mem0.x___, r1.x, r2.x\n"
             "endmain\nend\n"},
        {"the old value over the shifted id",
         head + shifted + "uav_read_add_id(0) r0.x___, l0.z, l0.y\nuav_raw_store_id(1) mem0.x___, r0.x, r1.x\n" + umax +
             "uav_read_cmp_xchg_id(0) r2.x___, l0.x, r0.x, l0.z\nuav_raw_store_id(1) mem0.x___, r0.x, r2.x\n"
             "endmain\nend\n"},
        {"three old values summed",
         head + add +
             "uav_read_add_id(0) r3.x___, l0.w, l0.y\nuav_read_add_id(0) r4.x___, l0.x, l0.y\n"
             "uav_read_cmp_xchg_id(0) r2.x___, l0.x, l0.y, l0.z\niadd r5.x___, r1.x, r3.x\n"
             "iadd r5.x___, r5.x, r4.x\nuav_raw_store_id(1) mem0.x___, r5.x, r2.x\nendmain\nend\n"},
    };
    for (const auto& p : programs) {
        const auto path = WriteShader("constant-address-atomics.il", p.text);
        for (const char* family : {"1", "4", "7"})
            for (const bool frontEnd : {false, true}) {
                std::vector<std::string> args = {"--family", family};
                if (frontEnd) args.push_back("--front-end");
                const ToolRun run = CompileWith(args, path);
                const std::string what =
                    std::string(p.what) + ", family " + family + (frontEnd ? ", front end" : ", direct");
                ASSERT_EQ(run.exit, 0) << what << ": " << run.errors;
                // Each atomic is there, the add returning its old value.
                EXPECT_NE(run.output.find("buffer_atomic_add"), std::string::npos) << what;
                if (p.text.find("uav_umax") != std::string::npos) {
                    EXPECT_NE(run.output.find("buffer_atomic_umax"), std::string::npos) << what;
                }
                EXPECT_NE(run.output.find("buffer_atomic_cmpswap"), std::string::npos) << what;
                EXPECT_NE(run.output.find(" glc"), std::string::npos) << what << run.output;
                EXPECT_NE(run.output.find("s_endpgm"), std::string::npos) << what;
            }
    }
}

} // namespace
