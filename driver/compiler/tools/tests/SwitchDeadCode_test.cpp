// Code between a case's break and the switch's next label runs on no lane,
// nor does a continue or break before its first label: the program compiles
// as it does without them. An instruction there handed on as live would run
// for the lanes of the labels after it (they take the branch that tests the
// remaining cases): a write of the selector changes their later iterations,
// a transfer takes them away from their label; some such transfers left a
// valid program refused.
#include "ListingInstructions.h"
#include "testsupport/ChildProgram.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kDeadCodeWaitMs = 20000;

std::filesystem::path DeadCodeFile(const std::string& name, const std::string& text) {
    const char* root = std::getenv("VALTOR_ROOT");
    const std::filesystem::path path = std::filesystem::path(root ? root : ".") / name;
    std::ofstream(path) << text;
    return path;
}

struct DeadCodeRun {
    std::string listing;
    int exit = -1;
    std::string errors;
};

DeadCodeRun CompileDeadCode(const std::filesystem::path& path, const char* family, bool frontEnd) {
    std::vector<std::string> args = {"--family", family};
    if (frontEnd) args.push_back("--front-end");
    args.push_back(path.string());
    valtor::test::ChildProgram tool("sccompile", args);
    DeadCodeRun run;
    if (!tool.Started()) return run;
    run.listing = valtor::test::ListingInstructions(tool, kDeadCodeWaitMs);
    run.exit = tool.WaitExit(kDeadCodeWaitMs);
    run.errors = tool.Errors();
    return run;
}

// A loop around a switch on r3 whose default lanes set 2 and case 0's set
// 4; all then multiply by 8. `ahead` stands before the first label, `dead` after
// case 0's break.
std::string SwitchInLoop(const std::string& ahead, const std::string& dead) {
    return "il_ps_2_0\ndcl_input_position v0\ndcl_output_generic o0\n"
           "dcl_literal l0, 0x3F800000, 0x40000000, 0x41000000, 0x40800000\nmov r0, v0\nftoi r3, v0\n"
           "whileloop\nadd r0, r0, l0.x\nlt r1, r0, l0.z\nbreak_logicalnz r1.x\nswitch r3.x\n" +
           ahead + "case 0\nmov r0, l0.w\nbreak\n" + dead +
           "default\nmov r0, l0.y\nbreak\nendswitch\nmul r0, r0, l0.z\nendloop\nmov o0, r0\nendmain\nend\n";
}

TEST(SwitchDeadCode, CodeWhereNoCaseRunsCompilesAsIfAbsent) {
    const struct {
        const char* ahead;
        const char* dead;
    } deadCode[] = {
        {"", "continue\n"},
        {"", "continue_logicalnz r1.y\n"},
        {"", "break_logicalnz r1.y\n"},
        {"", "if_logicalnz r1.y\ncontinue\nendif\n"},
        {"", "ret_dyn\n"},
        {"", "ret_logicalnz r1.y\n"},
        {"", "mov r0, l0.x\ncontinue\n"},
        {"", "ftoi r3, l0.w\n"},
        {"continue\n", ""},
        {"break\n", ""},
    };
    const auto plainPath = DeadCodeFile("plain.il", SwitchInLoop("", ""));
    for (const char* family : {"1", "4", "7"}) {
        for (bool frontEnd : {false, true}) {
            const std::string where = std::string("family ") + family + (frontEnd ? ", front end" : "");
            const DeadCodeRun plain = CompileDeadCode(plainPath, family, frontEnd);
            ASSERT_EQ(plain.exit, 0) << where << ": " << plain.errors;
            ASSERT_FALSE(plain.listing.empty()) << where;
            int n = 0;
            for (const auto& c : deadCode) {
                const auto path = DeadCodeFile("dead" + std::to_string(n++) + ".il", SwitchInLoop(c.ahead, c.dead));
                const std::string what = where + ", " + c.ahead + c.dead;
                const DeadCodeRun run = CompileDeadCode(path, family, frontEnd);
                EXPECT_EQ(run.exit, 0) << what << run.errors;
                EXPECT_EQ(run.listing, plain.listing) << what;
            }
        }
    }
}

} // namespace
