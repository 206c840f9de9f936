// The driver update runtime over machine roots: the driver switch's detection
// from the display library, a check against a local manifest server, and the
// answers of checks that cannot run.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "DisplayLibrary.h"
#include "DriverUpdate.h"
#include "EventIds.h"
#include "RegistryUtils.h"
#include "ServiceLocator.h"
#include "SystemServices.h"
#include "machine/MachineJson.h"
#include "machine/MachineRoot.h"
#include "testsupport/HttpTestServer.h"

namespace {

using valtor::test::HttpTestServer;

std::string Gpu(int bus, const std::string& extra) {
    return R"({"name": "Valtor", "vendorId": 7861, "bus": )" + std::to_string(bus) +
           R"(, "pnpId": "PCI\\VEN_1002&DEV_73B)" + std::to_string(bus) + R"(&SUBSYS_0E3A1002&REV_C1\\6&1")" + extra +
           "}";
}

std::string Machine(const std::vector<std::string>& gpus, const std::string& extra = "") {
    std::string json = R"({"driver": {"version": "26.12.1"}, "gpus": [)";
    for (size_t i = 0; i < gpus.size(); ++i) json += (i ? "," : "") + gpus[i];
    return json + R"(], "displays": [{"gpu": 0, "current": {"width": 1920, "height": 1080}}])" + extra + "}";
}

constexpr char kAdministrator[] = R"(, "account": {"administrator": true})";

void SetMachineText(const char16_t* key, const char16_t* name, const std::u16string& value) {
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, reinterpret_cast<LPCWSTR>(key), 0, nullptr, 0, KEY_WRITE, nullptr, &k,
                              nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(k, reinterpret_cast<LPCWSTR>(name), 0, REG_SZ,
                             reinterpret_cast<const BYTE*>(value.c_str()),
                             static_cast<DWORD>((value.size() + 1) * sizeof(char16_t))),
              ERROR_SUCCESS);
    RegCloseKey(k);
}

void EnableDriverSwitch() {
    ASSERT_TRUE(Utilities::WriteRegistryDword(reinterpret_cast<LPCWSTR>(u"SOFTWARE\\Qvx\\Install"),
                                              reinterpret_cast<LPCWSTR>(u"QvxHRQ_Enabled"), 1));
}

// The responses this thread posted (without an event window they stay in the
// posting thread's queue).
std::vector<std::pair<uint64_t, int64_t>> TakeResponses() {
    std::vector<std::pair<uint64_t, int64_t>> responses;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, Core::QK_EVENT_DRIVER_RESPONSE, Core::QK_EVENT_DRIVER_RESPONSE, PM_REMOVE))
        responses.emplace_back(msg.wParam, msg.lParam);
    return responses;
}

class DriverUpdateTest : public ::testing::Test {
protected:
    void TearDown() override {
        Core::DisplayLibrary::Unload();
        Core::ServiceLocator::Teardown();
    }
    void Start(const std::string& json) {
        ASSERT_TRUE(valtor::machine::WriteFileAtomically(valtor::machine::MachineJsonPath(), json));
        ASSERT_TRUE(Core::DisplayLibrary::Load());
        Core::ServiceLocator::Provide<Core::SystemServices>("Core::SystemServices");
    }
};

TEST_F(DriverUpdateTest, SwitchNeedsEveryGpuOfTheMakerAndTheInstallSwitch) {
    EnableDriverSwitch();
    Start(Machine({Gpu(3, R"(, "driverSwitch": {"supported": 1, "gaming": 0})"),
                   Gpu(4, R"(, "driverSwitch": {"supported": 1, "gaming": 0})")}));
    Runtime::DriverUpdate runtime;
    ASSERT_TRUE(runtime.Preload());
    EXPECT_TRUE(runtime.IsDriverSwitchSupported());
    EXPECT_FALSE(runtime.IsGamingDriver());
    EXPECT_TRUE(runtime.GetManifestUrl().endsWith("drivers/xml/workstation_drivers.xml"))
        << runtime.GetManifestUrl().toStdString();
}

TEST_F(DriverUpdateTest, ASecondGpuWithoutSwitchTurnsTheSwitchOff) {
    EnableDriverSwitch();
    Start(Machine({Gpu(3, R"(, "driverSwitch": {"supported": 1, "gaming": 1})"), Gpu(4, "")}));
    Runtime::DriverUpdate runtime;
    ASSERT_TRUE(runtime.Preload());
    EXPECT_FALSE(runtime.IsDriverSwitchSupported());
    EXPECT_TRUE(runtime.GetManifestUrl().endsWith("drivers/xml/driver_09_us.xml"));
}

TEST_F(DriverUpdateTest, WithoutTheInstallSwitchThereIsNoDriverSwitch) {
    Start(Machine({Gpu(3, R"(, "driverSwitch": {"supported": 1, "gaming": 1})")}));
    Runtime::DriverUpdate runtime;
    ASSERT_TRUE(runtime.Preload());
    EXPECT_FALSE(runtime.IsDriverSwitchSupported());
}

TEST_F(DriverUpdateTest, NoGpuNoPreload) {
    Start(Machine({}));
    Runtime::DriverUpdate runtime;
    EXPECT_FALSE(runtime.Preload());
}

TEST_F(DriverUpdateTest, CheckOffersTheNewerBuildsOfTheServedManifest) {
    HttpTestServer server;
    ASSERT_TRUE(server.Started());
    server.Serve("/drivers/manifest.xml", {200, {}, R"(<drivers><product ids="73B3" rid="C1">
                   <version internal="18.2.1" number="18.2.1" beta="18.3.1" betaname="18.3.1 beta"/>
                   <win10 name="Windows 10 - 64 Bit" minimalsetup="https://h/setup.exe"/></product></drivers>)"});
    SetMachineText(u"SOFTWARE\\Qvx", u"serverIP", u"127.0.0.1:" + QString::number(server.Port()).toStdU16String());
    SetMachineText(u"SOFTWARE\\Qvx", u"url", u"drivers/manifest.xml");
    SetMachineText(u"SOFTWARE\\Qvx\\Qk", u"TestVersion", u"18.1.1");
    Start(Machine({Gpu(3, "")}, kAdministrator));
    Runtime::DriverUpdate runtime;
    ASSERT_TRUE(runtime.Preload());
    EXPECT_EQ(runtime.GetInstalledReleaseVersion(), "18.1.1");
    const EventArgs check{Core::QK_EVENT_CHECK_DRIVER_UPDATE, 1, 0};
    runtime.OnEvent(&check);
    runtime.JoinCheck();
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0].path, "/drivers/manifest.xml");
    const QVector<Runtime::DriverBuild> builds = runtime.GetBuilds();
    ASSERT_EQ(builds.size(), 2);
    EXPECT_EQ(builds[0].kind, "Recommended");
    EXPECT_EQ(builds[0].setupUrl, "https://h/setup.exe");
    EXPECT_EQ(builds[1].kind, "Optional");
    EXPECT_EQ(builds[1].shownVersion, "18.3.1 beta");
}

TEST_F(DriverUpdateTest, OfflineCheckIsAnsweredWithoutARequest) {
    HttpTestServer server;
    ASSERT_TRUE(server.Started());
    SetMachineText(u"SOFTWARE\\Qvx", u"serverIP", u"127.0.0.1:" + QString::number(server.Port()).toStdU16String());
    Start(Machine({Gpu(3, "")}, std::string(kAdministrator) + R"(, "network": {"connected": false})"));
    Runtime::DriverUpdate runtime;
    ASSERT_TRUE(runtime.Preload());
    TakeResponses();
    const EventArgs check{Core::QK_EVENT_CHECK_DRIVER_UPDATE, 1, 0};
    runtime.OnEvent(&check);
    runtime.JoinCheck();
    EXPECT_EQ(TakeResponses(), (std::vector<std::pair<uint64_t, int64_t>>{{0, 1}}));
    EXPECT_TRUE(server.Requests().empty());
}

// Refused for want of administrator rights, the check still answers: the
// page would otherwise wait for an outcome for ever.
TEST_F(DriverUpdateTest, RefusedCheckIsAnswered) {
    HttpTestServer server;
    ASSERT_TRUE(server.Started());
    SetMachineText(u"SOFTWARE\\Qvx", u"serverIP", u"127.0.0.1:" + QString::number(server.Port()).toStdU16String());
    Start(Machine({Gpu(3, "")}));
    Runtime::DriverUpdate runtime;
    ASSERT_TRUE(runtime.Preload());
    TakeResponses();
    const EventArgs check{Core::QK_EVENT_CHECK_DRIVER_UPDATE, 1, 0};
    runtime.OnEvent(&check);
    runtime.JoinCheck();
    EXPECT_EQ(TakeResponses(), (std::vector<std::pair<uint64_t, int64_t>>{{0, 6}}));
    EXPECT_TRUE(server.Requests().empty());
}

} // namespace

namespace {

std::vector<uint32_t> TakePosted(uint32_t first, uint32_t last) {
    std::vector<uint32_t> posted;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, first, last, PM_REMOVE))
        posted.push_back(msg.message == Core::QK_EVENT_DRIVER_RESPONSE
                             ? static_cast<uint32_t>(msg.lParam) << 16 | msg.message
                             : msg.message);
    return posted;
}

// The install manager's reply: an accepted one ends the application (the
// install manager replaces the driver), a refused or malformed one is shown
// as a failed detection; the reply is kept in the common application data.
TEST_F(DriverUpdateTest, InstallManagerReplyEndsTheApplicationOnlyWhenAccepted) {
    Start(Machine({Gpu(3, "")}));
    WCHAR folder[MAX_PATH] = {};
    ASSERT_TRUE(SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, 0, folder)));
    const std::string kept =
        QString::fromUtf16(reinterpret_cast<const char16_t*>(folder)).toStdString() + "/SoftwareUpdateTemp.xml";
    struct Case {
        const char16_t* text;
        uint32_t posted;
    } cases[] = {
        {u"<SoftwareUpdate><Detection Status=\"True\"/></SoftwareUpdate>", Core::WMQK_EXIT},
        {u"<SoftwareUpdate><Detection Status=\"False\"/></SoftwareUpdate>", 4u << 16 | Core::QK_EVENT_DRIVER_RESPONSE},
        {u"<SoftwareUpdate><Detection Status=\"True\"/>", 4u << 16 | Core::QK_EVENT_DRIVER_RESPONSE},
    };
    for (const Case& c : cases) {
        Runtime::DriverUpdate runtime;
        TakePosted(Core::WMQK_EXIT, Core::QK_EVENT_DRIVER_RESPONSE);
        const std::u16string text(c.text);
        COPYDATASTRUCT record{Core::QK_EVENT_UPDATE_DRIVER, static_cast<DWORD>(text.size() * sizeof(char16_t)),
                              const_cast<char16_t*>(text.data())};
        const EventArgs reply{Core::QK_EVENT_UPDATE_DRIVER, 0, reinterpret_cast<int64_t>(&record)};
        runtime.OnEvent(&reply);
        EXPECT_EQ(TakePosted(Core::WMQK_EXIT, Core::QK_EVENT_DRIVER_RESPONSE), std::vector<uint32_t>{c.posted});
        std::ifstream in(kept);
        const std::string stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(QString::fromStdString(stored).toStdU16String(), text);
    }
}

// A request naming a build the page no longer lists starts nothing.
TEST_F(DriverUpdateTest, InstallRequestForAnUnlistedBuildStartsNothing) {
    Start(Machine({Gpu(3, "")}));
    Runtime::DriverUpdate runtime;
    ASSERT_TRUE(runtime.Preload());
    for (int mode : {0, 1, 2, 3, 7}) {
        runtime.InstallBuild(0, 1, mode, -1);
        runtime.JoinInstall();
    }
    EXPECT_FALSE(std::filesystem::exists(valtor::machine::Root() / VALTOR_SHELL_LOG));
}

} // namespace
