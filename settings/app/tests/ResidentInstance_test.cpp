// The resident instance as a user's logon starts it: one instance per machine
// root, its event window and QkSafeExit, its log file, and a clean end on
// WMQK_EXIT.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "machine/MachineRoot.h"
#include "AppLogs.h"
#include "testsupport/ChildProgram.h"
#include "testsupport/LeftoverProcesses.h"
#include "testsupport/TestSupport.h"
#include "testsupport/WaitFor.h"
#include "win32/inject.h"

namespace fs = std::filesystem;

namespace {

using valtor::test::ChildProgram;
using valtor::test::WaitFor;
// The children's words go to the test's own output: nobody reads them here.
constexpr ChildProgram::Output kInherited = ChildProgram::Output::Inherited;

constexpr uint32_t kExit = 0x8004;

HWND WaitForEventWindow(int timeoutMs) {
    for (int waited = 0; waited <= timeoutMs; waited += 100) {
        if (HWND h = FindWindowW(u"QkEventWindowClass", u"Qvx:Zvv-HTQCapturingWindow")) return h;
        Sleep(100);
    }
    return nullptr;
}

// The layer's shared directories are created by whichever process comes
// first; creating them here, before any child starts, keeps the test from
// racing the child for their creation.
void PrepareMachineRoot() {
    FindWindowW(u"QkEventWindowClass", nullptr);
    CloseHandle(OpenEventW(SYNCHRONIZE, FALSE, u"QkSafeExit"));
}

TEST(ResidentInstance, SingleInstanceEventWindowLogAndCleanExit) {
    PrepareMachineRoot();
    fs::path program = valtor::test::BinDir() / "ValtorSettings";
    ChildProgram first(program, {"atlogon"}, {"log_enabled=1"}, 077, kInherited);
    HWND window = WaitForEventWindow(10000);
    ASSERT_NE(window, nullptr);
    HANDLE safeExit = OpenEventW(SYNCHRONIZE, FALSE, u"QkSafeExit");
    ASSERT_NE(safeExit, nullptr);
    EXPECT_EQ(WaitForSingleObject(safeExit, 0), WAIT_TIMEOUT);
    // The property is set right after the window is created, so another
    // process may find the window a moment before it carries it.
    HANDLE marked = nullptr;
    for (int waited = 0; waited <= 5000 && !marked; waited += 20) {
        marked = GetPropW(window, u"{83AD98F4-227C-4c36-B9F8-0C7D8515E567}");
        if (!marked) Sleep(20);
    }
    EXPECT_EQ(marked, reinterpret_cast<HANDLE>(window));

    // A second logon start ("atlogon" inside a longer word counts) finds the
    // resident instance and leaves at once.
    ChildProgram second(program, {"xatlogonx"}, {}, 077, kInherited);
    EXPECT_EQ(second.WaitExit(10000), 0);
    EXPECT_TRUE(IsWindow(window));

    ASSERT_TRUE(PostMessageW(window, kExit, 0, 0));
    EXPECT_EQ(first.WaitExit(15000), 0);
    EXPECT_EQ(WaitForSingleObject(safeExit, 0), WAIT_OBJECT_0);
    EXPECT_FALSE(IsWindow(window));
    CloseHandle(safeExit);

    fs::path log = settingstest::NewestLog();
    ASSERT_FALSE(log.empty());
    std::ifstream in(log);
    std::string line;
    ASSERT_TRUE(std::getline(in, line));
    EXPECT_TRUE(std::regex_match(line, std::regex(R"(Process Id:\d+)"))) << line;
    bool sawEntry = false, sawExit = false;
    std::regex entry(R"(^Thread Id:\d+\t\d{4}:\d{2}:\d{2}-\d{2}:\d{2}:\d{2}\t(DEBUG|WARNING|ERROR)\t\w+\t.*$)");
    while (std::getline(in, line)) {
        // The second start, in the same second, writes to the same file.
        if (std::regex_match(line, std::regex(R"(Process Id:\d+)"))) continue;
        EXPECT_TRUE(std::regex_match(line, entry)) << line;
        sawEntry = true;
        if (line.find("OnExit request completed") != std::string::npos) sawExit = true;
    }
    EXPECT_TRUE(sawEntry);
    EXPECT_TRUE(sawExit);
}

// The system's notices reach the resident instance's event window: a locked
// session pauses the application and an unlocked one resumes it, and the end
// of the user's session ends it the way WMQK_EXIT does.
TEST(ResidentInstance, SessionChangesPauseAndSessionEndTearsDown) {
    PrepareMachineRoot();
    ChildProgram p("ValtorSettings", {"atlogon"}, {"log_enabled=1"}, 077, kInherited);
    HWND window = WaitForEventWindow(10000);
    ASSERT_NE(window, nullptr);
    HANDLE safeExit = OpenEventW(SYNCHRONIZE, FALSE, u"QkSafeExit");
    ASSERT_NE(safeExit, nullptr);
    auto logText = [] {
        std::ifstream in(settingstest::NewestLog());
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    auto waitForLog = [&](const std::string& text, size_t count) {
        for (int i = 0; i < 500; ++i) {
            std::string log = logText();
            size_t found = 0;
            for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++found;
            if (found >= count) return true;
            Sleep(10);
        }
        return false;
    };
    // Logged once the window has registered for the system's notices.
    ASSERT_TRUE(waitForLog("HCaptureDeviceNotify_", 1));
    EXPECT_EQ(ValtorInjectSessionChange(WTS_SESSION_LOCK, 1), 1u);
    EXPECT_TRUE(waitForLog("OnSessionChange request completed", 1));
    EXPECT_EQ(ValtorInjectSessionChange(WTS_SESSION_UNLOCK, 1), 1u);
    EXPECT_TRUE(waitForLog("OnSessionChange request completed", 2));
    std::string log = logText();
    EXPECT_EQ(log.find("already paused"), std::string::npos);
    EXPECT_EQ(log.find("when not-paused"), std::string::npos);

    ValtorInjectEndSession(ENDSESSION_LOGOFF, 2000);
    EXPECT_EQ(p.WaitExit(15000), 0);
    EXPECT_EQ(WaitForSingleObject(safeExit, 0), WAIT_OBJECT_0);
    CloseHandle(safeExit);
    EXPECT_NE(logText().find("OnExit request completed"), std::string::npos);
}

TEST(ResidentInstance, InterruptEndsItCleanly) {
    PrepareMachineRoot();
    ChildProgram p("ValtorSettings", {"atlogon"}, {}, 077, kInherited);
    ASSERT_NE(WaitForEventWindow(10000), nullptr);
    HANDLE safeExit = OpenEventW(SYNCHRONIZE, FALSE, u"QkSafeExit");
    ASSERT_NE(safeExit, nullptr);
    p.Signal(SIGINT);
    EXPECT_EQ(p.WaitExit(15000), 0);
    EXPECT_EQ(WaitForSingleObject(safeExit, 0), WAIT_OBJECT_0);
    CloseHandle(safeExit);
    // The recording host the start-up restarted ends with it, also when the
    // request came while that host was still starting.
    const std::string root = valtor::machine::Root().string();
    EXPECT_TRUE(WaitFor(10000, [&] { return valtor::test::ProcessesInRoot(root, "qvxdvr").empty(); }));
}

TEST(ResidentInstance, PlainStartWithoutResidentInstanceExitsAtOnce) {
    // A program folder without the settings command tool, which would start
    // a resident instance.
    fs::path dir = valtor::machine::Root() / "notool";
    fs::create_directories(dir);
    fs::copy_file(valtor::test::BinDir() / "ValtorSettings", dir / "ValtorSettings");
    fs::copy_file(valtor::test::BinDir() / "libvaltorwin32.so", dir / "libvaltorwin32.so");
    PrepareMachineRoot();
    ChildProgram p(dir / "ValtorSettings", {""}, {}, 077, kInherited);
    EXPECT_EQ(p.WaitExit(10000), 0);
    EXPECT_EQ(FindWindowW(u"QkEventWindowClass", nullptr), nullptr);
}

TEST(ResidentInstance, WithoutDisplayLibraryFlagsAreSetAndEverythingRegisters) {
    // A program folder without the display library: the program and the
    // Windows layer beside it, nothing else.
    fs::remove_all(settingstest::LogFolder());
    fs::path dir = valtor::machine::Root() / "nolib";
    fs::create_directories(dir);
    fs::copy_file(valtor::test::BinDir() / "ValtorSettings", dir / "ValtorSettings");
    fs::copy_file(valtor::test::BinDir() / "libvaltorwin32.so", dir / "libvaltorwin32.so");
    PrepareMachineRoot();
    ChildProgram p(dir / "ValtorSettings", {"atlogon"}, {"log_enabled=1"}, 077, kInherited);
    HWND window = WaitForEventWindow(10000);
    ASSERT_NE(window, nullptr);
    PostMessageW(window, kExit, 0, 0);
    EXPECT_EQ(p.WaitExit(15000), 0);
    std::ifstream in(settingstest::NewestLog());
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Flag 1 is set by the binding before the logger starts, so only flag 2
    // (set by the start-up right after) reaches the log.
    EXPECT_NE(text.find("Set Error Flag: 2"), std::string::npos);
    // Every runtime is initialised in registration order (the system services
    // first, then the display services), so each one's line is there.
    size_t display = text.find("dnd_runtime_component\tInitialize (DISPLAY SERVICES NOT SUPPORTED)");
    size_t last = text.find("prefmonitor_runtime_component\tInitialize (PERFORMANCE METRICS NOT SUPPORTED)");
    EXPECT_NE(display, std::string::npos);
    EXPECT_NE(last, std::string::npos);
    EXPECT_LT(display, last);
}

} // namespace
