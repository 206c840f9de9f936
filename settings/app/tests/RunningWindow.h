#pragma once
// The settings application as the window tests run it: the start-up values
// that make its window quick and steady to picture, the child process that
// draws it (off screen, or on a virtual X display for synthetic input) and
// writes its pictures into a folder of the test, and xdotool on that display.
//
//   ASSERT_TRUE(apptest::WriteWindowTestValues());
//   ChildProgram app("ValtorSettings", {"atlogon"}, apptest::OffscreenWithPictures(artefacts));
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testsupport/ChildProgram.h"

namespace apptest {

inline constexpr char16_t kAppKey[] = u"SOFTWARE\\Qvx\\Qk";
// The resident instance's event window messages the window tests post, and
// the launcher's user-interface id.
inline constexpr uint32_t kShow = 0x8001;
inline constexpr uint32_t kExit = 0x8004;
inline constexpr int kLauncher = 12;

inline bool SetUserNumber(const char16_t* name, DWORD value, const char16_t* path = kAppKey) {
    return RegSetKeyValueW(HKEY_CURRENT_USER, path, name, REG_DWORD, &value, sizeof value) == ERROR_SUCCESS;
}

inline bool SetUserText(const char16_t* name, const char16_t* text, const char16_t* path = kAppKey) {
    const std::u16string value(text);
    return RegSetKeyValueW(HKEY_CURRENT_USER, path, name, REG_SZ, value.c_str(),
                           static_cast<DWORD>((value.size() + 1) * sizeof(char16_t))) == ERROR_SUCCESS;
}

// No preload delay, the benchmark mode's fixed content (no clock or live
// figures in the pictures), logs on, and the recording notice already
// answered, so no toast covers the window.
inline bool WriteWindowTestValues() {
    return SetUserNumber(u"PreloadDelay", 0) && SetUserText(u"Benchmark", u"true") &&
           SetUserNumber(u"log_enabled", 1, u"SOFTWARE\\Qvx\\Qk\\LOG") && SetUserNumber(u"NotifyToEnableDVRDone", 1);
}

// Drawn off screen by the software renderer, each window's picture written
// into `artefacts`, standard error kept beside them.
inline valtor::test::ChildProgram::Options OffscreenWithPictures(const std::filesystem::path& artefacts) {
    return {{"QT_QPA_PLATFORM=offscreen", "QT_QUICK_BACKEND=software", "VALTOR_SNAPSHOT_DIR=" + artefacts.string()},
            {},
            077,
            valtor::test::ChildProgram::Output::Inherited,
            artefacts / "stderr.txt"};
}

// Drawn on the X display `display` (for synthetic input), by the software
// renderer, each window's picture written into `artefacts`.
inline valtor::test::ChildProgram::Options OnXDisplayWithPictures(const std::string& display,
                                                                  const std::filesystem::path& artefacts) {
    return {{"DISPLAY=" + display, "QT_QPA_PLATFORM=xcb", "QT_QUICK_BACKEND=software",
             "VALTOR_SNAPSHOT_DIR=" + artefacts.string()},
            {"WAYLAND_DISPLAY", "VALTOR_GL_DISPLAY"},
            077,
            valtor::test::ChildProgram::Output::Inherited,
            artefacts / "stderr.txt"};
}

// Runs xdotool against the virtual screen; answers its exit status.
inline int XDoTool(const std::string& display, const std::vector<std::string>& args) {
    valtor::test::ChildProgram tool("/usr/bin/xdotool", args, {"DISPLAY=" + display}, 077,
                                    valtor::test::ChildProgram::Output::Merged);
    return tool.Started() ? tool.WaitExit(10000) : -1;
}

// Clicks the launcher's X window at (x, y) of its own coordinates, as a user
// does, then moves the pointer away so no hover look stays on the page.
inline testing::AssertionResult ClickLauncherAt(const std::string& display, int x, int y) {
    valtor::test::ChildProgram search("/usr/bin/xdotool",
                                      {"search", "--sync", "--onlyvisible", "--name", "^VALTOR SETTINGS$"},
                                      {"DISPLAY=" + display});
    const std::string window = search.NextLine("", 10000);
    if (window.empty()) return testing::AssertionFailure() << "no mapped launcher window on the X server";
    if (XDoTool(display, {"mousemove", "--sync", "--window", window, std::to_string(x), std::to_string(y)}) != 0)
        return testing::AssertionFailure() << "xdotool could not move the pointer";
    if (XDoTool(display, {"click", "1"}) != 0) return testing::AssertionFailure() << "xdotool could not click";
    if (XDoTool(display, {"mousemove", "0", "0"}) != 0)
        return testing::AssertionFailure() << "xdotool could not move the pointer away";
    return testing::AssertionSuccess();
}

} // namespace apptest
