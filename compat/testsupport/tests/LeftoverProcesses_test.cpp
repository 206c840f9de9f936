// Processes left running in a machine root are ended, and only those: a
// process of another root, even one whose path starts with this root's, is
// left alone.
#include "testsupport/LeftoverProcesses.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "testsupport/WaitFor.h"

namespace {

pid_t SleeperIn(const std::string& root) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("VALTOR_ROOT", root.c_str(), 1);
        ::execlp("sleep", "sleep", "300", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return pid;
}

bool RunsSleep(pid_t pid) {
    char buffer[256] = {};
    const ssize_t n = ::readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), buffer, sizeof buffer - 1);
    return n > 0 && std::string(buffer).find("sleep") != std::string::npos;
}

bool Ended(pid_t pid) {
    int status = 0;
    return ::waitpid(pid, &status, WNOHANG) == pid;
}

TEST(LeftoverProcesses, OnlyTheProcessesOfTheRootAreEnded) {
    const std::string root = "/tmp/valtor-leftover-test-" + std::to_string(::getpid());
    const pid_t mine = SleeperIn(root);
    const pid_t other = SleeperIn(root + "-other");
    ASSERT_GT(mine, 0);
    ASSERT_GT(other, 0);
    // A forked child carries the test's environment until it runs sleep.
    ASSERT_TRUE(valtor::test::WaitFor(5000, [&] { return RunsSleep(mine) && RunsSleep(other); }));

    EXPECT_EQ(valtor::test::EndLeftoverProcesses(root), 1);
    EXPECT_TRUE(valtor::test::WaitFor(5000, [&] { return Ended(mine); }));
    EXPECT_FALSE(Ended(other));
    EXPECT_EQ(valtor::test::EndLeftoverProcesses(""), 0);

    ::kill(other, SIGKILL);
    ::waitpid(other, nullptr, 0);
}

} // namespace
