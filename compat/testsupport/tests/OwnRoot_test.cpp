// A test run again alone in a machine root of its own: the first run's root
// is not the second's, and what fails there fails the test.
#include "testsupport/OwnRoot.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// The test process ctest (or a whole run) started names its root for the
// one it starts, which inherits the environment; true in the first.
bool InFirstRun() {
    const std::string root = std::getenv("VALTOR_ROOT");
    ::setenv("OWN_ROOT_TEST_FIRST_ROOT", root.c_str(), 0);
    return root == std::getenv("OWN_ROOT_TEST_FIRST_ROOT");
}

TEST(OwnRoot, TheTestRunsAgainAloneInANewRoot) {
    const bool first = InFirstRun();
    if (valtor::test::RanInOwnRoot()) {
        EXPECT_TRUE(first);
        return;
    }
    EXPECT_FALSE(first) << "run again in the first run's root";
    EXPECT_EQ(::testing::UnitTest::GetInstance()->test_to_run_count(), 1);
}

TEST(OwnRoot, AFailureInTheNewRootIsTheTestsFailure) {
    if (InFirstRun()) {
        EXPECT_NONFATAL_FAILURE(valtor::test::RanInOwnRoot(), "failed alone");
        return;
    }
    ASSERT_FALSE(valtor::test::RanInOwnRoot());
    ADD_FAILURE() << "failed alone";
}

} // namespace
