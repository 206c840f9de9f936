// The frame hand-shake with the driver as the display library sees it from
// outside the host: recording the plain desktop (no exclusive full-screen
// game) draws off the desktop texture, so the host reports each desktop
// frame consumed; before anything needs the desktop pipeline it reports
// none.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include <windows.h>

#include "GlDisplaySuite.h"
#include "HostProcess.h"
#include "core/base/EventIds.h"
#include "core/base/RegistryAccess.h"
#include "machine/MachineJson.h"
#include "machine/MachineRoot.h"
#include "testsupport/TestSupport.h"
#include <nlohmann/json.hpp>

namespace {

using recordertest::HostProcess;

// The fixture writes the desktop and the recording profile before a test starts the host, then
// looks up the display library's counter of consumed frames. The test reads that counter from its
// own process while the host runs as a child, so it checks what crosses the process boundary.
class QvxdvrFrameHandshake : public gfx::test::GlDisplaySuite<1280, 720> {
protected:
    void SetUp() override {
        ASSERT_TRUE(GlDisplayReady()) << "Xvfb did not start";
        ASSERT_TRUE(recordertest::UseA720pDesktop());
        const std::u16string folder = valtor::test::EmptyFolderInRoot("recordings").u16string();
        // The size is in bytes and counts the terminating null: the text "720" below is passed as
        // (3 + 1) * 2 = 8.
        ASSERT_TRUE(Utilities::WriteRegistryStringRecorder(u"CaptureFileOutput", folder.c_str(),
                                                           static_cast<DWORD>((folder.size() + 1) * 2)));
        for (const auto& [name, value] : {std::pair<const char16_t*, const char16_t*>{u"UserProfileFile", u"Custom"},
                                          {u"FileCustomResolution", u"720"}}) {
            const std::u16string text(value);
            ASSERT_TRUE(Utilities::WriteRegistryStringRecorder(name, text.c_str(), DWORD((text.size() + 1) * 2)));
        }
        for (const auto& [name, value] : {std::pair<const char16_t*, DWORD>{u"FileCustomFrameRate", 30},
                                          {u"FileCustomBitrate", 4000},
                                          {u"DvrEnabled", 1}}) {
            DWORD v = value;
            ASSERT_TRUE(Utilities::WriteRegistryDwordRecorder(name, &v));
        }
        module_ = LoadLibraryW(u"vkqoxlxx.dll");
        ASSERT_NE(module_, nullptr);
        // The pointer leads into the loaded module, so it may be called only until TearDown frees
        // module_.
        consumed_ = reinterpret_cast<long long (*)()>(
            reinterpret_cast<void*>(GetProcAddress(module_, "OXLSim_FramesConsumed")));
        ASSERT_NE(consumed_, nullptr);
    }
    void TearDown() override {
        // TearDown also runs after a failed assertion in SetUp, when module_ may still be null.
        if (module_) FreeLibrary(module_);
    }
    long long Consumed() const { return consumed_(); }

private:
    HMODULE module_ = nullptr;
    long long (*consumed_)() = nullptr;
};

TEST_F(QvxdvrFrameHandshake, RecordingTheDesktopReportsEachFrameConsumed) {
    HostProcess host;
    ASSERT_TRUE(host.Start({}, false, "qvxdvr"));
    HWND window = HostProcess::EventWindow(10000);
    ASSERT_NE(window, nullptr);
    Sleep(2000); // the preload
    EXPECT_EQ(Consumed(), 0) << "no desktop pipeline runs before a capture";

    ASSERT_EQ(HostProcess::RunCommandTool("capture_to_file_start"), 0);
    // Ends as soon as 30 frames are counted, half a second of the 60 Hz desktop; the 30 s limit
    // leaves room for a slow start.
    for (int waited = 0; waited < 30000 && Consumed() < 30; waited += 50) Sleep(50);
    EXPECT_GE(Consumed(), 30) << "desktop frames drawn off the desktop texture are reported consumed";
    ASSERT_EQ(HostProcess::RunCommandTool("capture_to_file_stop"), 0);

    // Opened while the host still runs: the handle keeps the named event alive, so its state can
    // be read after the host has ended.
    HANDLE exitEvent = OpenEventW(SYNCHRONIZE, FALSE, u"DVRSafeExit");
    ASSERT_NE(exitEvent, nullptr);
    ASSERT_TRUE(PostMessageW(window, Core::DVR_CMD_EXIT, 0, 0));
    // An exit status keeps only the low eight bits, so -1 arrives as 255.
    EXPECT_EQ(host.Wait(20000), 255) << "WinMain's -1";
    // A zero timeout only reads the state: the event must already be signalled once the host has
    // ended.
    EXPECT_EQ(WaitForSingleObject(exitEvent, 0), static_cast<DWORD>(WAIT_OBJECT_0));
    CloseHandle(exitEvent);
}

} // namespace
