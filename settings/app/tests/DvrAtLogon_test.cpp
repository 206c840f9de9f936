// The recording tile of the resident settings application started at logon
// with recording switched on: with the host installed beside it, the host is
// started through its command tool, once, and the application still ends
// cleanly while it runs; without the host's files, or on switchable
// graphics with a package older than the first that records there,
// recording is not offered and the page starts nothing.
#include <gtest/gtest.h>
#include <unistd.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "AppLogs.h"
#include "GlDisplaySuite.h"
#include "machine/MachineJson.h"
#include "machine/MachineRoot.h"
#include "testsupport/LeftoverProcesses.h"
#include "testsupport/ChildProgram.h"
#include "testsupport/TestSupport.h"
#include "testsupport/WaitFor.h"

namespace fs = std::filesystem;

namespace {

using valtor::test::ChildProgram;
using valtor::test::WaitFor;

constexpr uint32_t kExit = 0x8004;

void SetValue(const char16_t* key, const char16_t* name, DWORD type, const void* data, DWORD bytes) {
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, key, name, type, data, bytes), ERROR_SUCCESS);
}

// Hosts of this test's machine root (tests beside it run hosts of their own).
int HostProcesses() {
    return static_cast<int>(valtor::test::ProcessesInRoot(valtor::machine::Root().string(), "qvxdvr").size());
}

HWND SettingsWindow() { return FindWindowW(u"QkEventWindowClass", nullptr); }

class DvrAtLogon : public gfx::test::GlDisplaySuite<640, 480> {
protected:
    void SetUp() override {
        ASSERT_TRUE(GlDisplayReady()) << "Xvfb did not start";
        FindWindowW(u"QkEventWindowClass", nullptr);
        CloseHandle(OpenEventW(SYNCHRONIZE, FALSE, u"QkSafeExit"));
        DWORD zero = 0, one = 1;
        SetValue(u"SOFTWARE\\Qvx\\Qk", u"PreloadDelay", REG_DWORD, &zero, sizeof zero);
        SetValue(u"SOFTWARE\\Qvx\\Qk\\LOG", u"log_enabled", REG_DWORD, &one, sizeof one);
        SetValue(u"SOFTWARE\\Qvx\\DVR", u"DvrEnabled", REG_DWORD, &one, sizeof one);
    }

    // Runs the settings application from `folder` at logon for `ms`, then
    // ends it.
    // `meanwhile` runs before the application is asked to end.
    std::string RunSettings(const fs::path& folder, const std::function<bool()>& until, int ms,
                            const std::function<void()>& meanwhile = nullptr) {
        ChildProgram app((folder / "ValtorSettings").string(), {"atlogon"},
                         {"QT_QPA_PLATFORM=offscreen", "QT_QUICK_BACKEND=software"}, 077,
                         ChildProgram::Output::Inherited);
        EXPECT_TRUE(app.Started());
        EXPECT_TRUE(WaitFor(10000, [] { return SettingsWindow() != nullptr; }));
        if (until)
            EXPECT_TRUE(WaitFor(ms, until));
        else
            Sleep(ms);
        if (meanwhile) meanwhile();
        if (HWND window = SettingsWindow()) PostMessageW(window, kExit, 0, 0);
        EXPECT_EQ(app.WaitExit(20000), 0);
        return settingstest::ReadFile(settingstest::NewestLog());
    }
};

TEST_F(DvrAtLogon, RecordingSwitchedOnStartsTheHostOnce) {
    const auto hostUp = [] { return FindWindowW(u"DVREventWindowClass", nullptr) != nullptr; };
    int hosts = -1;
    const std::string log = RunSettings(valtor::test::BinDir(), hostUp, 30000, [&] {
        Sleep(1000);
        hosts = HostProcesses();
    });
    EXPECT_EQ(hosts, 1) << log;
    EXPECT_NE(log.find("Refresh: Populating model."), std::string::npos) << log;
    EXPECT_EQ(settingstest::CountOf(log, "failed to launch"), 0u) << log;
    // The host ends with the application it was started for.
    EXPECT_TRUE(WaitFor(20000, [] { return HostProcesses() == 0; }));
}

// The program in a folder of its own (its folder is where it looks for the
// host's files), its libraries and tools reached through links. The host's
// program is left out: the frame restarts a host that lies beside it
// whenever recording is switched on, so a host seen here could only have
// come from the recording page.
fs::path SeparateFolder(bool withCodecLibrary) {
    const fs::path folder = valtor::test::EmptyFolderInRoot("install");
    const fs::path bin = valtor::test::BinDir();
    fs::copy_file(bin / "ValtorSettings", folder / "ValtorSettings");
    for (const auto& entry : fs::directory_iterator(bin)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("lib", 0) == 0 && entry.path().extension() == ".so")
            fs::create_symlink(entry.path(), folder / name);
    }
    for (const char* program : {"kinrecctl", "qkcmd"}) fs::create_symlink(bin / program, folder / program);
    if (withCodecLibrary) fs::create_symlink(bin / "avcodec-57.dll", folder / "avcodec-57.dll");
    if (fs::exists(bin / "ValtorSettings.rsrc"))
        fs::create_directory_symlink(bin / "ValtorSettings.rsrc", folder / "ValtorSettings.rsrc");
    return folder;
}

TEST_F(DvrAtLogon, RecordingIsNotOfferedWithoutTheHostsFilesNorOnSwitchableGraphicsWithAnOlderPackage) {
    // A switchable pair under a package of 2017 (201750), older than the
    // first that records there.
    constexpr const char* kSwitchableMachine = R"({"driver": {"version": "17.2.0"},
      "gpus": [{"name": "High", "vendorId": 7861, "bus": 3, "device": 0, "function": 0,
                "aspects": "Valtor3D;Juxtral", "ancillaryDevices": [{"bus": 0, "device": 2}]},
               {"name": "Low", "vendorId": 7861, "bus": 0, "device": 2, "function": 0,
                "aspects": "Juxtral", "asicFamilyType": 2}],
      "displays": [{"name": "VLT", "manufacturer": "VLT", "productCode": 1, "serial": 7, "gpu": 1,
                    "connector": "HDMI", "current": {"width": 1920, "height": 1080}}],
      "switchable": {"mode": 1}})";
    struct Case {
        const char* name;
        bool codecLibrary;
        const char* machine; // null: the default machine
        const char* reason;
    } const cases[] = {
        {"no codec library, no package", false, nullptr, "qvxdvr.exe is not installed and .msi is missing."},
        {"switchable graphics, package 201750", true, kSwitchableMachine,
         "Initialize (DVR is not supported on JX platform)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.machine) {
            ASSERT_TRUE(valtor::machine::WriteFileAtomically(valtor::machine::MachineJsonPath(), c.machine));
        }
        const std::string log = RunSettings(SeparateFolder(c.codecLibrary), nullptr, 5000);
        EXPECT_EQ(HostProcesses(), 0);
        EXPECT_NE(log.find(c.reason), std::string::npos) << log;
        EXPECT_EQ(log.find("dvr_ui_component\tConnectModel"), std::string::npos) << log;
        EXPECT_EQ(log.find(" launched."), std::string::npos) << log;
    }
}

} // namespace
