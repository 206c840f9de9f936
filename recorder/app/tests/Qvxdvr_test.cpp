// The recording host as a user meets it: started, started again, told to
// end, and restarted after a change of its GPUs.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>

#include <windows.h>

#include "HostProcess.h"
#include "XvfbServer.h"
#include "core/base/EventIds.h"
#include "machine/MachineRoot.h"
#include "testsupport/TestSupport.h"

namespace {

using recordertest::HostProcess;

// The exit code of WinMain's -1 as the process reports it.
constexpr int kEndedCode = 255;

TEST(Qvxdvr, RunsOnceAndEndsOnTheExitCommandWithItsExitEventSignalled) {
    HostProcess host;
    ASSERT_TRUE(host.Start({}, false, "qvxdvr"));
    HWND window = HostProcess::EventWindow(10000);
    ASSERT_NE(window, nullptr);
    HANDLE exitEvent = OpenEventW(SYNCHRONIZE, FALSE, u"DVRSafeExit");
    ASSERT_NE(exitEvent, nullptr);

    HostProcess second;
    ASSERT_TRUE(second.Start({}, false, "qvxdvr"));
    EXPECT_EQ(second.Wait(10000), kEndedCode);
    EXPECT_TRUE(host.Running());
    EXPECT_EQ(WaitForSingleObject(exitEvent, 0), static_cast<DWORD>(WAIT_TIMEOUT));

    ASSERT_TRUE(PostMessageW(window, Core::DVR_CMD_EXIT, 0, 0));
    EXPECT_EQ(host.Wait(10000), kEndedCode);
    EXPECT_EQ(WaitForSingleObject(exitEvent, 0), static_cast<DWORD>(WAIT_OBJECT_0));
    CloseHandle(exitEvent);
    EXPECT_EQ(FindWindowW(u"DVREventWindowClass", nullptr), nullptr);
}

// A device set needs a GL context, which a virtual X server gives; the
// desktop is the generated picture. Preloading builds the OpenCL kernel
// program, whose binary the host caches under its local application data;
// the device set is then freed at the exit command without bringing the
// process down.
TEST(Qvxdvr, PreloadsADeviceSetAndStillEndsCleanlyOnTheExitCommand) {
    gfx::test::XvfbServer server(640, 480);
    ASSERT_FALSE(server.Name().empty()) << "Xvfb did not start";
    setenv("VALTOR_GL_DISPLAY", server.Name().c_str(), 1);
    unsetenv("DISPLAY");
    const std::filesystem::path cache = valtor::machine::Folder("user/AppData/Local") / "Qvx" / "DVR";
    std::error_code ignored;
    std::filesystem::remove_all(cache, ignored);
    HostProcess host;
    ASSERT_TRUE(host.Start({}, false, "qvxdvr"));
    HWND window = HostProcess::EventWindow(10000);
    ASSERT_NE(window, nullptr);
    auto cachedPrograms = [&cache] {
        size_t files = 0;
        std::error_code error;
        for (auto it = std::filesystem::recursive_directory_iterator(cache, error);
             !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
            if (it->is_regular_file() && it->file_size() > 0) ++files;
        }
        return files;
    };
    for (int waited = 0; waited < 20000 && cachedPrograms() == 0; waited += 20) Sleep(20);
    EXPECT_GT(cachedPrograms(), 0u) << "no device set was preloaded";
    EXPECT_TRUE(host.Running());

    HANDLE exitEvent = OpenEventW(SYNCHRONIZE, FALSE, u"DVRSafeExit");
    ASSERT_NE(exitEvent, nullptr);
    ASSERT_TRUE(PostMessageW(window, Core::DVR_CMD_EXIT, 0, 0));
    EXPECT_EQ(host.Wait(10000), kEndedCode) << "the device sets' teardown must not end the process by a signal";
    EXPECT_EQ(WaitForSingleObject(exitEvent, 0), static_cast<DWORD>(WAIT_OBJECT_0));
    CloseHandle(exitEvent);
}

// The watchdog ends the process with 0 whether or not the command tool is
// there; when it is, the tool brings up exactly one new instance.
TEST(Qvxdvr, GpuChangeRestartsThroughTheWatchdog) {
    HostProcess host;
    ASSERT_TRUE(host.Start({}, false, "qvxdvr"));
    HWND window = HostProcess::EventWindow(10000);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(PostMessageW(window, Core::DVR_EVENT_GPUS_DIRTY, 0, 0));
    EXPECT_EQ(host.Wait(15000), 0);

    if (!std::filesystem::exists(valtor::test::BinDir() / "kinrecctl")) {
        Sleep(500);
        EXPECT_EQ(FindWindowW(u"DVREventWindowClass", nullptr), nullptr);
        return;
    }
    HWND restarted = HostProcess::EventWindow(15000);
    ASSERT_NE(restarted, nullptr);
    HANDLE exitEvent = OpenEventW(SYNCHRONIZE, FALSE, u"DVRSafeExit");
    ASSERT_NE(exitEvent, nullptr);
    PostMessageW(restarted, Core::DVR_CMD_EXIT, 0, 0);
    EXPECT_EQ(WaitForSingleObject(exitEvent, 15000), static_cast<DWORD>(WAIT_OBJECT_0));
    CloseHandle(exitEvent);
}

} // namespace
