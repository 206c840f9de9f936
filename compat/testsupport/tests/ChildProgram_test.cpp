// A child that a fault ends is named on the test's standard error, so a test
// that waited in vain for it says why; a signal the test sent itself, an
// exit of any code and a kill at the test's end are not.
#include "testsupport/ChildProgram.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <string>

namespace {

using valtor::test::ChildProgram;

struct EndCase {
    const char* name;
    const char* script; // run by /bin/sh
    int sent; // a signal the test sends, or 0
    int exit;
    bool named;
};

TEST(ChildProgram, OnlyAChildAFaultEndedIsNamedOnStandardError) {
    const EndCase cases[] = {
        {"SegmentationFault", "kill -SEGV $$", 0, 128 + SIGSEGV, true},
        {"Abort", "kill -ABRT $$", 0, 128 + SIGABRT, true},
        // The shell says it runs before the signal is sent: in the window
        // between fork and exec the child is still the test program, whose
        // sanitizer (in sanitizer builds) turns a SIGSEGV into an exit of 1.
        {"FaultSignalTheTestSent", "echo running; exec sleep 30", SIGSEGV, 128 + SIGSEGV, false},
        {"Termination", "kill -TERM $$", 0, 128 + SIGTERM, false},
        {"ExitCode", "exit 3", 0, 3, false},
    };
    for (const EndCase& c : cases) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStderr();
        int exit = ChildProgram::kRunning;
        {
            // Without a core file: the fault is the test's own doing.
            ChildProgram child("/bin/sh", {"-c", std::string("ulimit -c 0; ") + c.script});
            ASSERT_TRUE(child.Started());
            if (c.sent) {
                ASSERT_EQ(child.NextLine("running", 10000), "running");
                child.Signal(c.sent);
            }
            exit = child.WaitExit(10000);
        }
        const std::string errors = testing::internal::GetCapturedStderr();
        EXPECT_EQ(exit, c.exit);
        EXPECT_EQ(errors.find("/bin/sh (process ") != std::string::npos, c.named) << errors;
        if (c.named) {
            EXPECT_NE(errors.find("was ended by signal " + std::to_string(c.exit - 128)), std::string::npos) << errors;
        }
    }
}

TEST(ChildProgram, AChildStillRunningAtTheEndIsKilledWithoutAWord) {
    testing::internal::CaptureStderr();
    {
        ChildProgram child("/bin/sh", {"-c", "exec sleep 30"});
        ASSERT_TRUE(child.Started());
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

} // namespace
