#include "testsupport/OwnRoot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "testsupport/ChildProgram.h"

namespace valtor::test {
namespace {

// Names the test the started program runs for its caller.
constexpr char kAloneVariable[] = "VALTOR_TEST_ALONE";

} // namespace

bool RanInOwnRoot() {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string name = std::string(test->test_suite_name()) + "." + test->name();
    const char* alone = std::getenv(kAloneVariable);
    if (alone && name == alone) return false;

    ChildProgram::Options options;
    options.env = {std::string(kAloneVariable) + "=" + name};
    // Without a root named the test main makes a new one. The caller's
    // sharding, report file and selection are the caller's run's, not this one's.
    options.unset = {
        "VALTOR_ROOT",  "GTEST_OUTPUT", "GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX", "GTEST_SHARD_STATUS_FILE",
        "GTEST_FILTER", "GTEST_REPEAT", "GTEST_SHUFFLE"};
    options.output = ChildProgram::Output::Merged;
    ChildProgram run(std::filesystem::read_symlink("/proc/self/exe").string(),
                     {"--gtest_filter=" + name, "--gtest_repeat=1", "--gtest_shuffle=0", "--gtest_color=no"}, options);
    const int exit = run.WaitExit(25000);
    const bool passed = run.WaitForLine("[       OK ] " + name, 0);
    if (exit != 0 || !passed)
        ADD_FAILURE() << "the test alone in a machine root of its own "
                      << (exit == ChildProgram::kRunning ? "did not end" : "ended with " + std::to_string(exit))
                      << (passed ? "" : " without passing") << ":\n"
                      << run.StandardOutput();
    return true;
}

} // namespace valtor::test
