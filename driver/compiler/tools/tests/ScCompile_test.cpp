// sccompile started as a user starts it: its exit code is the compile
// result, and its words say what happened.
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

struct ToolCase {
    const char* what;
    std::vector<std::string> args; // the file's path is appended
    const char* text;
    int exit;
    const char* error; // in standard error
};

TEST(ScCompile, ExitCodeIsTheCompileResult) {
    const char* shader = "il_ps_2_0\ndcl_output_generic o0\ndcl_literal l0, 0x3F800000, 0, 0, 0x3F800000\n"
                         "mov o0, l0\nendmain\nend\n";
    const ToolCase cases[] = {
        // The back end is not reached yet: the compile fails (the entry's
        // result 5 for the compiler's "not supported"), never with a success.
        {"straight-line pixel shader", {"--family", "7"}, shader, 5, "ended with 5"},
        {"oldest generation", {"--family", "1", "--words"}, shader, 5, "ended with 5"},
        {"unreadable IL text", {}, "il_ps_2_0\nfrobnicate r0, r1\n", 65, "unknown instruction"},
        {"family out of range", {"--family", "8"}, shader, 64, "the family is 1 to 7"},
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

TEST(ScCompile, MissingFileIsAUsageError) {
    valtor::test::ChildProgram tool("sccompile", {"/nonexistent/shader.il"});
    EXPECT_EQ(tool.WaitExit(kWaitMs), 64);
    EXPECT_NE(tool.Errors().find("cannot read"), std::string::npos);
}

} // namespace
