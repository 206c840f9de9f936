// Both programs against a machine.json that cannot be used: each names the
// file in one line (with the line and column of a parse error) and runs on
// the default machine; neither aborts. The settings application still shows
// its launcher on request.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <windows.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "testsupport/ChildProgram.h"
#include "testsupport/WaitFor.h"
#include "machine/MachineRoot.h"

namespace {

namespace fs = std::filesystem;
using valtor::test::ChildProgram;
using valtor::test::WaitFor;

constexpr UINT kShow = 0x8001;
constexpr UINT kExit = 0x8004;
constexpr UINT kHostExit = 0x80D3; // DVR_CMD_EXIT
constexpr INT_PTR kLauncher = 12;

struct Unusable {
    const char* name;
    void (*make)(const fs::path& path);
    const char* named; // what follows the path in the line
};

const Unusable kUnusable[] = {
    {"folder", [](const fs::path& p) { fs::create_directory(p); }, ": error: is a folder"},
    {"malformed",
     [](const fs::path& p) { valtor::machine::WriteFileAtomically(p, "{\n  \"gpus\": [\n    { \"name\": }\n"); },
     ":3:15: error: syntax error"},
    {"array", [](const fs::path& p) { valtor::machine::WriteFileAtomically(p, "[]\n"); },
     ":1:1: error: the top level is not an object"},
};

void PrintTo(const Unusable& c, std::ostream* out) { *out << c.name; }

// The layer's shared folders exist before a child races for them; then the
// file the child will read is made unusable.
void MakeUnusable(const Unusable& c) {
    FindWindowW(u"QkEventWindowClass", nullptr);
    fs::remove_all(valtor::machine::MachineJsonPath());
    c.make(valtor::machine::MachineJsonPath());
}

// Each program names the file once, however often its layers read it.
// `programs` is how many programs share the standard error read: the settings
// application starts the recording host at logon, and the host, which may
// not have read the file yet when the application ends, names it in a line
// of its own.
void ExpectOneLineNaming(const std::string& errors, const Unusable& c, int programs = 1) {
    const std::string line = valtor::machine::MachineJsonPath().string() + c.named;
    const std::string any = valtor::machine::MachineJsonPath().string() + ":";
    EXPECT_EQ(errors.find(line), errors.find(any)) << "named as expected: " << errors;
    int named = 0;
    for (size_t at = errors.find(any); at != std::string::npos; at = errors.find(any, at + 1)) ++named;
    EXPECT_GE(named, 1) << errors;
    EXPECT_LE(named, programs) << "named once by each program: " << errors;
}

BOOL CALLBACK FindLauncher(HWND window, LPARAM out) {
    if (reinterpret_cast<INT_PTR>(GetPropW(window, u"UIComponentId")) == kLauncher) {
        *reinterpret_cast<HWND*>(out) = window;
        return FALSE;
    }
    return TRUE;
}

HWND VisibleLauncher() {
    HWND launcher = nullptr;
    EnumWindows(FindLauncher, reinterpret_cast<LPARAM>(&launcher));
    return launcher && IsWindowVisible(launcher) ? launcher : nullptr;
}

class UnusableMachineJson : public testing::TestWithParam<Unusable> {};

TEST_P(UnusableMachineJson, TheSettingsApplicationNamesItAndShowsItsLauncher) {
    MakeUnusable(GetParam());
    ChildProgram app("ValtorSettings", {"atlogon"}, {"QT_QPA_PLATFORM=offscreen", "QT_QUICK_BACKEND=software"});
    ASSERT_TRUE(app.Started());
    HWND events = nullptr;
    ASSERT_TRUE(WaitFor(15000, [&] { return (events = FindWindowW(u"QkEventWindowClass", nullptr)) != nullptr; }))
        << "exit " << app.WaitExit(0) << ": " << app.Errors();
    ASSERT_TRUE(PostMessageW(events, kShow, kLauncher, 0));
    EXPECT_TRUE(WaitFor(15000, [&] { return VisibleLauncher() != nullptr; })) << app.Errors();
    ASSERT_TRUE(PostMessageW(events, kExit, 0, 0));
    EXPECT_EQ(app.WaitExit(20000), 0) << app.Errors();
    ExpectOneLineNaming(app.Errors(), GetParam(), 2);
}

TEST_P(UnusableMachineJson, TheRecordingHostNamesItAndRuns) {
    MakeUnusable(GetParam());
    ChildProgram host("qvxdvr_core_host", {});
    ASSERT_TRUE(host.Started());
    ASSERT_TRUE(host.WaitForLine("ready", 15000)) << "exit " << host.WaitExit(0) << ": " << host.Errors();
    HWND window = nullptr;
    ASSERT_TRUE(WaitFor(5000, [&] { return (window = FindWindowW(u"DVREventWindowClass", nullptr)) != nullptr; }));
    ASSERT_TRUE(PostMessageW(window, kHostExit, 0, 0));
    EXPECT_EQ(host.WaitExit(15000), 0) << host.Errors();
    ExpectOneLineNaming(host.Errors(), GetParam());
    EXPECT_TRUE(fs::exists(valtor::machine::MachineJsonPath())) << "the file is left for its owner to mend";
}

INSTANTIATE_TEST_SUITE_P(Files, UnusableMachineJson, testing::ValuesIn(kUnusable),
                         [](const testing::TestParamInfo<Unusable>& info) { return std::string(info.param.name); });

} // namespace
