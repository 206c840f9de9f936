// The driver update runtime over machine roots: the driver switch's detection
// from the display library, a check against a local manifest server, and the
// answers of checks that cannot run.
#include <gtest/gtest.h>
#include <windows.h>

#include <QCryptographicHash>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "DisplayLibrary.h"
#include "DriverUpdate.h"
#include "EventIds.h"
#include "RegistryUtils.h"
#include "ServiceLocator.h"
#include "InternetRequestStop.h"
#include "PackageDownload.h"
#include "RegistryConfig.h"
#include "SystemServices.h"
#include "machine/MachineJson.h"
#include "machine/MachineRoot.h"
#include "testsupport/HttpTestServer.h"
#include "testsupport/SilentServer.h"
#include "testsupport/WaitFor.h"

namespace {

// The installer double's shell makes its log before writing the line, so a
// log that only exists may still be empty.
bool HoldsWholeLine(const std::filesystem::path& path) {
    std::ifstream in(path);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return text.find('\n') != std::string::npos;
}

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
    // A cube holding the update clip plays it.
    Start(Machine({Gpu(3, "")}, std::string(kAdministrator) + R"(, "ports": [{"port": "COM5", "vendorId": 5824,
        "productId": 1155, "device": {"kind": "ledCube", "clips": ["driverAvailable.avi"]}}])"));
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
    Core::ServiceLocator::Get<Core::SystemServices>()->LedCube().WaitForRequests();
    char transcript[4096] = {};
    ASSERT_TRUE(ValtorSerialTranscript(u"COM5", transcript, sizeof transcript));
    EXPECT_TRUE(std::string(transcript).find("a driverAvailable.avi 1\n") != std::string::npos) << transcript;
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

// Ending the runtime while its check waits for a manifest server that never
// answers gives the download up at once instead of after the network's
// limits, whether through the lifecycle's Destroy or only the destructor; no
// check starts afterwards.
TEST_F(DriverUpdateTest, EndingBreaksOffACheckWaitingForItsServer) {
    valtor::test::SilentServer server;
    ASSERT_TRUE(server.Started());
    SetMachineText(u"SOFTWARE\\Qvx", u"serverIP", u"127.0.0.1:" + QString::number(server.Port()).toStdU16String());
    SetMachineText(u"SOFTWARE\\Qvx", u"url", u"drivers/manifest.xml");
    Start(Machine({Gpu(3, "")}, kAdministrator));
    const EventArgs check{Core::QK_EVENT_CHECK_DRIVER_UPDATE, 1, 0};
    int seen = 0;
    for (const bool destroy : {true, false}) {
        SCOPED_TRACE(destroy ? "Destroy" : "destructor");
        auto runtime = std::make_unique<Runtime::DriverUpdate>();
        ASSERT_TRUE(runtime->Preload());
        runtime->OnEvent(&check);
        ++seen;
        ASSERT_TRUE(valtor::test::WaitFor(10000, [&] { return server.RequestsSeen() == seen; }));
        const auto start = std::chrono::steady_clock::now();
        if (destroy) {
            runtime->Destroy();
            runtime->OnEvent(&check);
        }
        runtime.reset();
        // A generous bound, far below the 30 s connect and 60 s stall limits
        // the download would otherwise wait out.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
        EXPECT_EQ(server.RequestsSeen(), seen);
    }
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

namespace {

// A self-extractor for the tests: it unpacks an installer that records its
// command line in the machine root.
constexpr char kSelfExtractor[] = R"(#!/bin/sh
for a; do case "$a" in /D=*) d="${a#/D=}";; esac; done
for bin in Bin Bin64; do
  mkdir -p "$d/$bin"
  printf '#!/bin/sh\necho "$*" >> "$VALTOR_ROOT/installer.log"\n' > "$d/$bin/ValtorInstaller.exe"
  chmod +x "$d/$bin/ValtorInstaller.exe"
done
)";

// The installer it unpacks, byte for byte.
constexpr char kInstaller[] = "#!/bin/sh\necho \"$*\" >> \"$VALTOR_ROOT/installer.log\"\n";

std::string Sha256(const std::string& bytes) {
    return QCryptographicHash::hash(QByteArray::fromStdString(bytes), QCryptographicHash::Sha256).toHex().toStdString();
}

// The machine's trusted-package list holding these files' hashes.
std::string TrustedList(const std::vector<std::string>& files) {
    std::string list = R"(, "trustedPackages": [)";
    for (size_t i = 0; i < files.size(); ++i) list += (i ? ", \"" : "\"") + Sha256(files[i]) + "\"";
    return list + "]";
}

// A manifest offering one build whose package `package` the server answers
// with `status` and the self-extractor; the server is the administrator's.
void OfferPackage(HttpTestServer& server, const std::string& package, int status,
                  const std::string& body = kSelfExtractor) {
    server.Serve("/drivers/manifest.xml", {200,
                                           {},
                                           R"(<drivers><product ids="73B3" rid="C1">
                   <version internal="18.2.1" number="18.2.1"/>
                   <win10 name="Windows 10 - 64 Bit" minimalsetup=")" +
                                               server.Url(package) + R"("/></product></drivers>)"});
    server.Serve(package, {status, {}, body});
    SetMachineText(u"SOFTWARE\\Qvx", u"serverIP", u"127.0.0.1:" + QString::number(server.Port()).toStdU16String());
    SetMachineText(u"SOFTWARE\\Qvx", u"url", u"drivers/manifest.xml");
    SetMachineText(u"SOFTWARE\\Qvx\\Qk", u"TestVersion", u"18.1.1");
}

// Checks for updates and asks for the offered build in mode 0.
void CheckAndInstall(Runtime::DriverUpdate& runtime) {
    ASSERT_TRUE(runtime.Preload());
    const EventArgs check{Core::QK_EVENT_CHECK_DRIVER_UPDATE, 1, 0};
    runtime.OnEvent(&check);
    runtime.JoinCheck();
    ASSERT_EQ(runtime.GetBuilds().size(), 1);
    runtime.InstallBuild(0, 1, 0, -1);
    runtime.JoinInstall();
}

std::filesystem::path DownloadsFolder() {
    PWSTR folder = nullptr;
    EXPECT_TRUE(SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Downloads, 0, nullptr, &folder)));
    const std::filesystem::path path = QString::fromUtf16(reinterpret_cast<const char16_t*>(folder)).toStdString();
    CoTaskMemFree(folder);
    return path;
}

// An offered build's package runs only when the server answered 200 and the
// machine trusts it; otherwise it is deleted and no installer starts. The
// older, longer package already in Downloads is replaced whole (its tail
// would break the trust check).
TEST_F(DriverUpdateTest, OfferedPackageIsRunOnlyWhenFetchedAndTrusted) {
    const struct {
        const char* name;
        int status;
        bool trusted;
        bool installed;
    } cases[] = {
        {"trusted", 200, true, true},
        {"untrusted", 200, false, false},
        {"missing", 404, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(valtor::machine::Root() / "Qvx");
        std::filesystem::remove(valtor::machine::Root() / "installer.log");
        HttpTestServer server;
        ASSERT_TRUE(server.Started());
        const std::string package = std::string("/pkg/valtor-") + c.name + ".exe";
        OfferPackage(server, package, c.status);
        const std::string trusted = c.trusted ? TrustedList({kSelfExtractor, kInstaller}) : "";
        Start(Machine({Gpu(3, "")}, kAdministrator + trusted));
        const std::filesystem::path target = DownloadsFolder() / (std::string("valtor-") + c.name + ".exe");
        std::ofstream(target) << kSelfExtractor << "# an older package's longer tail\n";

        Runtime::DriverUpdate runtime;
        ASSERT_NO_FATAL_FAILURE(CheckAndInstall(runtime));

        const std::filesystem::path log = valtor::machine::Root() / "installer.log";
        if (c.installed) {
            ASSERT_TRUE(valtor::test::WaitFor(10000, [&] { return HoldsWholeLine(log); }));
            std::ifstream in(log);
            std::string line;
            std::getline(in, line);
            EXPECT_EQ(line, "/WHQL1 /UPDATECHKFRMQK");
            EXPECT_EQ(std::filesystem::file_size(target), std::string(kSelfExtractor).size());
        } else {
            EXPECT_FALSE(std::filesystem::exists(valtor::machine::Root() / "Qvx"));
            EXPECT_FALSE(std::filesystem::exists(log));
            EXPECT_FALSE(std::filesystem::exists(target.string() + ".part"));
        }
        const auto requests = server.Requests();
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(requests[1].path, package);
        EXPECT_EQ(requests[1].headers.count("referer"), 1u);
        Core::DisplayLibrary::Unload();
        Core::ServiceLocator::Teardown();
    }
}

// An installer left unpacked by an earlier request runs with administrator
// rights only when the machine trusts it. A changed one goes with everything
// beside it, and the package is fetched, checked and unpacked again; an
// installer the checked package unpacks is checked too before it starts.
TEST_F(DriverUpdateTest, AnInstallerFoundUnpackedRunsOnlyWhenTrusted) {
    constexpr char kChanged[] = "#!/bin/sh\necho changed >> \"$VALTOR_ROOT/installer.log\"\n";
    const struct {
        const char* name;
        const char* found;
        int status;
        bool installerTrusted;
        const char* ran; // the installer's line, or null when none ran
        size_t requests;
    } cases[] = {
        {"trusted, run as found", kInstaller, 200, true, "/WHQL1 /UPDATECHKFRMQK", 1},
        {"changed, unpacked again", kChanged, 200, true, "/WHQL1 /UPDATECHKFRMQK", 2},
        {"changed, no package to unpack", kChanged, 404, true, nullptr, 2},
        {"not trusted, nor when unpacked again", kInstaller, 200, false, nullptr, 2},
    };
    const std::filesystem::path root = valtor::machine::Root();
    const std::filesystem::path folder = root / "Qvx" / "valtor-found";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(root / "Qvx");
        std::filesystem::remove(root / "installer.log");
        for (const char* bin : {"Bin", "Bin64"}) {
            std::filesystem::create_directories(folder / bin);
            std::ofstream(folder / bin / "ValtorInstaller.exe") << c.found;
            std::filesystem::permissions(folder / bin / "ValtorInstaller.exe", std::filesystem::perms::owner_all);
        }
        std::ofstream(folder / "planted.dll") << "beside the installer";
        HttpTestServer server;
        ASSERT_TRUE(server.Started());
        OfferPackage(server, "/pkg/valtor-found.exe", c.status);
        Start(Machine({Gpu(3, "")},
                      kAdministrator + TrustedList(c.installerTrusted
                                                       ? std::vector<std::string>{kSelfExtractor, kInstaller}
                                                       : std::vector<std::string>{kSelfExtractor})));

        Runtime::DriverUpdate runtime;
        ASSERT_NO_FATAL_FAILURE(CheckAndInstall(runtime));

        const std::filesystem::path log = root / "installer.log";
        if (c.ran) {
            ASSERT_TRUE(valtor::test::WaitFor(10000, [&] { return HoldsWholeLine(log); }));
            std::ifstream in(log);
            std::string line;
            std::getline(in, line);
            EXPECT_EQ(line, c.ran);
        } else {
            EXPECT_FALSE(std::filesystem::exists(log));
            EXPECT_FALSE(std::filesystem::exists(folder / "Bin64" / "ValtorInstaller.exe"));
        }
        // Whatever lay beside a changed installer is gone.
        EXPECT_EQ(std::filesystem::exists(folder / "planted.dll"), c.requests == 1);
        EXPECT_EQ(server.Requests().size(), c.requests);
        Core::DisplayLibrary::Unload();
        Core::ServiceLocator::Teardown();
    }
}

// A package download waiting for a server that never answers is broken off
// from another thread (the runtime ending) at once, instead of after the
// network's limits: nothing is kept and nothing more is fetched.
TEST(PackageDownload, AStopBreaksOffADownloadWaitingForItsServer) {
    valtor::test::SilentServer server;
    ASSERT_TRUE(server.Started());
    const QString host = QStringLiteral("127.0.0.1:%1").arg(server.Port());
    const std::filesystem::path target = valtor::machine::Folder("downloads") / "valtor-silent.exe";
    Runtime::InternetRequestStop stop;
    Runtime::PackageOutcome outcome = Runtime::PackageOutcome::Ready;
    std::thread fetch([&] {
        outcome = Runtime::DownloadPackage({host, "http://" + host + "/pkg/valtor-silent.exe"}, "https://r/",
                                           QString::fromStdString(target.string()), &stop);
    });
    const bool asked = valtor::test::WaitFor(10000, [&] { return server.RequestsSeen() == 1; });
    const auto start = std::chrono::steady_clock::now();
    stop.Stop();
    fetch.join();
    ASSERT_TRUE(asked);
    // A generous bound, far below the 30 s connect and 60 s stall limits.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_EQ(outcome, Runtime::PackageOutcome::NotFetched);
    EXPECT_FALSE(std::filesystem::exists(target));
    EXPECT_FALSE(std::filesystem::exists(target.string() + ".part"));
    // Once stopped, no later fetch goes out.
    EXPECT_EQ(Runtime::DownloadPackage({host, "http://" + host + "/pkg/valtor-silent.exe"}, "https://r/",
                                       QString::fromStdString(target.string()), &stop),
              Runtime::PackageOutcome::NotFetched);
    EXPECT_EQ(server.RequestsSeen(), 1);
}

// The maker's own server is only reached over TLS, and only for the path a
// setup URL names on it.
TEST(PackageRequest, MakersServerOnlyOverTls) {
    const QString maker = QString::fromLatin1(Runtime::LegacyDownloadServer());
    const struct {
        QString server;
        QString url;
        bool made;
        int port;
        bool secure;
        const char* path;
    } cases[] = {
        {"", "https://" + maker + "/drivers/p.exe", true, 443, true, "/drivers/p.exe"},
        {"", "http://" + maker + "/drivers/p.exe", true, 443, true, "/drivers/p.exe"},
        {"", "https://elsewhere.test/drivers/p.exe", false, 0, false, ""},
        {"10.0.0.5:8080", "http://10.0.0.5:8080/p.exe", true, 8080, false, "/p.exe"},
        {"10.0.0.5", "https://10.0.0.5/p.exe", true, 443, true, "/p.exe"},
        {"10.0.0.5", "http://10.0.0.5/p.exe", true, 80, false, "/p.exe"},
        {"10.0.0.5", "http://10.0.0.50/p.exe", false, 0, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        Runtime::PackageRequest request;
        ASSERT_EQ(Runtime::MakePackageRequest({c.server, c.url}, &request), c.made);
        if (!c.made) continue;
        EXPECT_EQ(request.port, c.port);
        EXPECT_EQ(request.secure, c.secure);
        EXPECT_EQ(request.objectPath.toStdString(), c.path);
    }
}

} // namespace

namespace {

// The installed driver is WHQL when its INF's signer names "microsoft" in
// that spelling.
TEST_F(DriverUpdateTest, WhqlFollowsTheSignerOfTheInstalledInf) {
    const struct {
        const char* signer;
        bool whql;
    } cases[] = {
        {R"({"signer": "Signed by microsoft hardware"})", true},
        {R"({"signer": "Microsoft Windows Hardware Compatibility Publisher"})", false},
        {R"({"signer": "Qvx Inc."})", false},
        {nullptr, false},
    };
    Start(Machine({Gpu(3, "")}));
    const std::vector<Core::GPUInfo> gpus = Core::ServiceLocator::Get<Core::SystemServices>()->GetGPUs();
    ASSERT_EQ(gpus.size(), 1u);
    const std::u16string classKey = u"SYSTEM\\ControlSet001\\Control\\Class\\" +
                                    QString::fromStdString(gpus[0].GetDriverRegistryPath()).toStdU16String();
    SetMachineText(classKey.c_str(), u"InfPath", u"oem7.inf");
    const std::filesystem::path inf = valtor::machine::Folder("Windows/INF") / "oem7.inf";
    std::ofstream(inf) << "[Version]\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.signer ? c.signer : "no signer");
        std::filesystem::remove(inf.string() + ".signer");
        if (c.signer) std::ofstream(inf.string() + ".signer") << c.signer;
        Runtime::DriverUpdate runtime;
        ASSERT_TRUE(runtime.Preload());
        EXPECT_EQ(runtime.IsWhqlDriver(), c.whql);
    }
}

} // namespace

namespace {

void WriteProgram(const std::filesystem::path& path, const std::string& log) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << "#!/bin/sh\necho \"$*\" >> \"$VALTOR_ROOT/" << log << "\"\n";
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

std::string FirstLine(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// A switch on a workstation whose multi-display tool is PanorillaPro ends the
// tool before the installer replaces the driver.
TEST_F(DriverUpdateTest, SwitchEndsTheMultiDisplayToolFirst) {
    const std::filesystem::path root = valtor::machine::Root();
    const std::u16string wideRoot = QString::fromStdString(root.string()).toStdU16String();
    const DWORD workstation = 1;
    ASSERT_EQ(RegSetKeyValueW(HKEY_LOCAL_MACHINE, reinterpret_cast<LPCWSTR>(u"SOFTWARE\\Qvx\\Qk"),
                              reinterpret_cast<LPCWSTR>(u"OverrideIsWS"), REG_DWORD, &workstation, sizeof workstation),
              ERROR_SUCCESS);
    std::filesystem::create_directories(root / "core");
    std::ofstream(root / "core" / "PanorillaPro.exe") << "tool";
    SetMachineText(u"SOFTWARE\\Vkq\\OLM\\Packages\\Core-Static", u"Location", wideRoot + u"/core");
    SetMachineText(u"SOFTWARE\\Vkq Technologies\\Install\\Vkq Corvask Install Manager", u"InstallDir",
                   wideRoot + u"/im/");
    for (const char* bin : {"Bin", "Bin64"}) WriteProgram(root / "im" / bin / "ValtorInstaller.exe", "installer.log");
    WriteProgram(root / "tools" / "taskkill", "taskkill.log");
    ::setenv("PATH", ((root / "tools").string() + ":" + std::getenv("PATH")).c_str(), 1);
    WCHAR common[MAX_PATH] = {};
    ASSERT_TRUE(SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, 0, common)));
    const std::filesystem::path hrq =
        QString::fromUtf16(reinterpret_cast<const char16_t*>(common)).toStdString() + "/HRQ";
    std::filesystem::create_directories(hrq);
    std::ofstream(hrq / "SwitchDrvVersion.json") << R"({"SwitchDrivers": [{"Type": "ValtorPro",
        "ExternalVersion": "20.Q1", "Internalversion": "20.10.1", "Driverversion": "27.20.1"}]})";
    SetMachineText(u"SOFTWARE\\Qvx\\Qk", u"TestVersion", u"18.1.1");

    Start(Machine({Gpu(3, "")}));
    Core::ServiceLocator::GetRegistryConfig()->GetCorePackageDir();
    Runtime::DriverUpdate runtime;
    ASSERT_TRUE(runtime.Preload());
    ASSERT_EQ(runtime.GetSwitchDrivers().size(), 1);
    runtime.InstallBuild(0, 0, 1, -1);
    runtime.JoinInstall();
    EXPECT_EQ(FirstLine(root / "taskkill.log"), "/im PanorillaPro.exe /f");
    ASSERT_TRUE(valtor::test::WaitFor(10000, [&] { return HoldsWholeLine(root / "installer.log"); }));
    EXPECT_EQ(FirstLine(root / "installer.log"), "/SWITCHDRV 1 27.20.1 20.10.1");
}

} // namespace

namespace {

// Over TLS the package is fetched only from a server whose certificate the
// machine trusts; the referrer names the support site.
TEST(PackageDownload, OverTlsOnlyFromATrustedServer) {
    const std::string body = "#!/bin/sh\nexit 0\n";
    ASSERT_TRUE(valtor::machine::WriteFileAtomically(
        valtor::machine::MachineJsonPath(), R"({"gpus": [], "trustedPackages": [")" + Sha256(body) + R"("]})"));
    const std::filesystem::path target = valtor::machine::Folder("Downloads") / "p.exe";
    for (const auto tls : {HttpTestServer::Tls::Trusted, HttpTestServer::Tls::Untrusted}) {
        const bool trusted = tls == HttpTestServer::Tls::Trusted;
        SCOPED_TRACE(trusted ? "trusted" : "untrusted");
        std::filesystem::remove(target);
        HttpTestServer server(tls);
        ASSERT_TRUE(server.Started());
        server.Serve("/pkg/p.exe", {200, {}, body});
        const Runtime::PackageSource source{"127.0.0.1:" + QString::number(server.Port()),
                                            QString::fromStdString(server.Url("/pkg/p.exe"))};
        EXPECT_EQ(Runtime::DownloadPackage(source, "https://support.test/", QString::fromStdString(target.string())),
                  trusted ? Runtime::PackageOutcome::Ready : Runtime::PackageOutcome::NotFetched);
        EXPECT_EQ(std::filesystem::exists(target), trusted);
        EXPECT_FALSE(std::filesystem::exists(target.string() + ".part"));
        if (!trusted) continue;
        ASSERT_EQ(server.Requests().size(), 1u);
        EXPECT_EQ(server.Requests()[0].headers["referer"], "https://support.test/");
        EXPECT_TRUE(Runtime::IsTrustedPackage(QString::fromStdString(target.string())));
    }
}

} // namespace

namespace {

bool ProcessGone(const std::string& pid) {
    std::ifstream stat("/proc/" + pid + "/stat");
    if (!stat) return true;
    std::string line;
    std::getline(stat, line);
    const size_t close = line.rfind(')');
    return close != std::string::npos && line.size() > close + 2 && line[close + 2] == 'Z';
}

// A self-extractor gets a bounded time: one that hangs is ended and the run
// fails (the install request then answers instead of waiting for ever).
TEST(PackageDownload, AHungSelfExtractorIsEndedAtItsLimit) {
    const struct {
        const char* name;
        const char* body;
        uint32_t limitMs;
        bool stopped; // the application ends while it runs
        bool finished;
    } cases[] = {
        {"finishes", "#!/bin/sh\necho $$ > \"$VALTOR_ROOT/extractor.pid\"\nexit 0\n", 60000, false, true},
        {"hangs", "#!/bin/sh\necho $$ > \"$VALTOR_ROOT/extractor.pid\"\nexec sleep 600\n", 300, false, false},
        {"ended-with-the-application", "#!/bin/sh\necho $$ > \"$VALTOR_ROOT/extractor.pid\"\nexec sleep 600\n", 600000,
         true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path pidFile = valtor::machine::Root() / "extractor.pid";
        std::filesystem::remove(pidFile);
        ASSERT_TRUE(valtor::machine::WriteFileAtomically(
            valtor::machine::MachineJsonPath(), R"({"gpus": [], "trustedPackages": [")" + Sha256(c.body) + R"("]})"));
        const std::filesystem::path package = valtor::machine::Folder("Downloads") / (std::string(c.name) + ".exe");
        std::ofstream(package) << c.body;
        std::filesystem::permissions(package, std::filesystem::perms::owner_all);
        const QString folder = QString::fromStdString((valtor::machine::Root() / "Qvx" / c.name).string());

        HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        ASSERT_TRUE(stop);
        std::thread ending([&] {
            if (!c.stopped) return;
            EXPECT_TRUE(valtor::test::WaitFor(10000, [&] { return std::filesystem::exists(pidFile); }));
            SetEvent(stop);
        });
        EXPECT_EQ(Runtime::RunSelfExtractor(QString::fromStdString(package.string()), folder, c.limitMs, stop),
                  c.finished);
        ending.join();
        CloseHandle(stop);
        // Ended either way; a hung one was killed (it may have been killed
        // before it wrote its number).
        std::string pid;
        std::ifstream in(pidFile);
        std::getline(in, pid);
        if (c.finished) {
            EXPECT_FALSE(pid.empty());
        }
        if (!pid.empty()) {
            EXPECT_TRUE(valtor::test::WaitFor(10000, [&] { return ProcessGone(pid); })) << "pid " << pid;
        }
    }
}

// Ending the runtime while a package's self-extractor runs ends the
// extractor instead of waiting for it, and what it unpacked goes: a later
// request never takes a half-unpacked folder as ready.
TEST_F(DriverUpdateTest, EndingEndsARunningSelfExtractorAndDropsItsFolder) {
    constexpr char kSlowExtractor[] = R"(#!/bin/sh
for a; do case "$a" in /D=*) d="${a#/D=}";; esac; done
mkdir -p "$d/Bin64"
printf '#!/bin/sh\necho "$*" >> "$VALTOR_ROOT/installer.log"\n' > "$d/Bin64/ValtorInstaller.exe"
echo $$ > "$VALTOR_ROOT/extractor.pid"
exec sleep 600
)";
    const std::filesystem::path root = valtor::machine::Root();
    HttpTestServer server;
    ASSERT_TRUE(server.Started());
    OfferPackage(server, "/pkg/valtor-slow.exe", 200, kSlowExtractor);
    Start(Machine({Gpu(3, "")}, kAdministrator + TrustedList({kSlowExtractor, kInstaller})));
    Runtime::DriverUpdate runtime;
    ASSERT_TRUE(runtime.Preload());
    const EventArgs check{Core::QK_EVENT_CHECK_DRIVER_UPDATE, 1, 0};
    runtime.OnEvent(&check);
    runtime.JoinCheck();
    ASSERT_EQ(runtime.GetBuilds().size(), 1);
    runtime.InstallBuild(0, 1, 0, -1);
    ASSERT_TRUE(valtor::test::WaitFor(10000, [&] { return HoldsWholeLine(root / "extractor.pid"); }));
    const auto start = std::chrono::steady_clock::now();
    runtime.Destroy();
    // A generous bound, far below the extractor's ten-minute limit.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_FALSE(std::filesystem::exists(root / "Qvx" / "valtor-slow"));
    EXPECT_FALSE(std::filesystem::exists(root / "installer.log"));
    std::ifstream in(root / "extractor.pid");
    std::string pid;
    std::getline(in, pid);
    EXPECT_TRUE(valtor::test::WaitFor(10000, [&] { return ProcessGone(pid); })) << "pid " << pid;
}
} // namespace
