/*
 * Finds driver updates for the installed GPU and starts their installation. Preload collects the
 * machine's facts, chooses the manifest and may arm a timer; a timer or page event leads to
 * SearchForUpdate, whose thread downloads and reads the manifest, stores the lists and sends a
 * response event. An install request picks a list entry by index and runs on a second thread that
 * finds or fetches the installer and starts it. The threads share the lists under mutex_, which is
 * not recursive, so methods that lock it are called without it held. Both threads are joined
 * before the object goes.
 */
#include "DriverUpdate.h"

#include <windows.h>
#include <win32/wininet.h>
#include <win32/urlmon.h>
#include <win32/wintrust.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <optional>
#include <string>

#include "ComponentId.h"
#include "DisplayLibrary.h"
#include "DriverCheckSchedule.h"
#include "DriverManifest.h"
#include "DriverSwitchFacts.h"
#include "DownloadStopCallback.h"
#include "EventIds.h"
#include "EventManager.h"
#include "GPUInfo.h"
#include "InstallManagerReply.h"
#include "UserFolders.h"
#include "InstallerCommandLine.h"
#include "Lifecycle.h"
#include "Logger.h"
#include "PackageDownload.h"
#include "RegistryConfig.h"
#include "RegistryUtils.h"
#include "ServiceLocator.h"
#include "SystemServices.h"

namespace Runtime {
namespace {

constexpr int kComponent = Core::driverupdate_runtime_component;
constexpr char16_t kQkKey[] = u"SOFTWARE\\Qvx\\Qk";
constexpr char16_t kQvxKey[] = u"SOFTWARE\\Qvx";
constexpr char kMakerServer[] = "https://drivers.qvx.com/";
// Sent as the referrer of package downloads.
constexpr char kSupportSite[] = "https://www.qvx.com/support";
// The check event's answers beyond the page's five errors: the check was
// refused for want of administrator rights.
constexpr int64_t kAdminRequired = 6;

Core::EventManager* Events() { return Core::ServiceLocator::GetEventManager(); }
Core::RegistryConfig* Config() { return Core::ServiceLocator::GetRegistryConfig(); }

// Without an event manager the event is dropped silently.
void Post(uint32_t eventId, uint64_t wParam, int64_t lParam) {
    if (Core::EventManager* events = Events()) events->PostEvent(eventId, wParam, lParam);
}

// The answer to a check or an install request. wParam is 1 when something is offered; lParam is 0
// or the reason of a failure: 1 no connection, 2 manifest or package not fetched, 3 nothing fit to
// install or the start failed, 4 the install manager's reply was not accepted, 5 no product in the
// manifest for the GPUs, 6 no administrator rights.
void Respond(uint64_t wParam, int64_t lParam) { Post(Core::QK_EVENT_DRIVER_RESPONSE, wParam, lParam); }

void AskLedCube(int clip, int command, int value) {
    if (Core::SystemServices* system = Core::ServiceLocator::Get<Core::SystemServices>())
        system->SendLedCubeCommand(clip, command, value);
}

// A text value, user then machine then the driver's class key.
QString ReadText(const std::u16string& key, const char16_t* name) {
    QString text;
    Utilities::ReadRegistryQString(reinterpret_cast<LPCWSTR>(key.c_str()), reinterpret_cast<LPCWSTR>(name), &text);
    return text;
}

// Leaves the text untouched on failure, so a caller's own value stands. The limit passed is 518 of
// the 520 bytes, which keeps the last of the 260 zeroed characters as a terminator.
bool ReadMachineText(const char16_t* key, const char16_t* name, QString* text) {
    WCHAR buffer[260] = {};
    if (!Utilities::ReadRegistryStringMachine(reinterpret_cast<LPCWSTR>(key), reinterpret_cast<LPCWSTR>(name), buffer,
                                              sizeof(buffer) - sizeof(WCHAR), false))
        return false;
    *text = QString::fromUtf16(reinterpret_cast<const char16_t*>(buffer));
    return true;
}

// A WHQL driver's INF is signed by the platform's hardware publisher; the
// signer's name is matched exactly as the platform spells it.
bool IsInfSignedByMicrosoft(const QString& inf) {
    SP_INF_SIGNER_INFO_V2_W signer{};
    // The size tells SetupAPI which version of the structure it is to fill, and must be set before
    // the call.
    signer.cbSize = sizeof signer;
    const std::u16string name = inf.toStdU16String();
    // An INF that cannot be verified counts as not WHQL-signed.
    if (!SetupVerifyInfFileW(reinterpret_cast<LPCWSTR>(name.c_str()), nullptr, &signer)) return false;
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(signer.DigitalSigner))
        .contains(QLatin1String("microsoft"));
}

// The manifest readers compare this text with the name attributes letter by letter, so spelling
// and spaces matter: type 4 on a 64-bit system gives "Windows 10 - 64 Bit". Types outside 1 to 4
// give "Unknown".
QString OsName(int osType, bool is64bit) {
    const char* names[] = {"Windows 7", "Windows 8", "Windows 8.1", "Windows 10"};
    if (osType < 1 || osType > 4) return QStringLiteral("Unknown");
    return QString::fromLatin1(names[osType - 1]) +
           (is64bit ? QStringLiteral(" - 64 Bit") : QStringLiteral(" - 32 Bit"));
}

} // namespace

// Manual reset and initially unset: once StopInstall sets the event, it stays set for every later
// wait.
DriverUpdate::DriverUpdate() : installStop_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

// The event is closed last, after StopInstall has joined the thread that uses it. The joins are
// needed in any case, as destroying a joinable std::thread ends the process.
DriverUpdate::~DriverUpdate() {
    StopCheck();
    StopInstall();
    if (installStop_) CloseHandle(installStop_);
}

const char* DriverUpdate::AdminRequiredText() {
    return "Administrator rights are required to check for driver updates.";
}

// Returns 1 without subscribing to any event when the component is not available; without a
// configuration it is taken as available.
int DriverUpdate::Initialize() {
    if (Config() && !Config()->IsComponentAvailable(kComponent)) {
        Core::Logger::LogError(kComponent, L"Initialize (DRIVER UPDATE NOT SUPPORTED)");
        return 1;
    }
    RegisterEvents();
    Core::Logger::LogDebug(kComponent, L"Initialize");
    return 0;
}

void DriverUpdate::RegisterEvents() {
    if (Core::EventManager* events = Events()) {
        events->RegisterForEvent(kComponent, Core::QK_EVENT_CHECK_DRIVER_UPDATE, this);
        events->RegisterForEvent(kComponent, Core::QK_EVENT_UPDATE_DRIVER, this);
        events->RegisterForEvent(kComponent, WM_COPYDATA, this);
    }
}

// Takes the timer down as well, so no periodic check starts while the runtime is paused or ending.
void DriverUpdate::UnregisterEvents() {
    if (Core::EventManager* events = Events()) {
        events->UnregisterForEvent(kComponent, Core::QK_EVENT_CHECK_DRIVER_UPDATE, this);
        events->UnregisterForEvent(kComponent, Core::QK_EVENT_UPDATE_DRIVER, this);
        events->UnregisterForEvent(kComponent, WM_COPYDATA, this);
    }
    KillCheckTimer();
}

// Collects what the checks compare with. The order matters: DetectDriverSwitch sets the flag that
// ChooseManifestUrl and the timer decision read, and TestVersion is read after the installed
// versions because it replaces them. Without the system service or a GPU it returns false before
// anything has changed.
bool DriverUpdate::Preload() {
    Core::SystemServices* system = Core::ServiceLocator::Get<Core::SystemServices>();
    if (!system) return false;
    const std::vector<Core::GPUInfo> gpus = system->GetGPUs();
    if (gpus.empty()) return false;
    DetectDriverSwitch();

    std::optional<Core::GPUInfo> chosen;
    for (const Core::GPUInfo& gpu : gpus)
        if (gpu.IsPrimary()) {
            // A primary GPU whose bdf is -1 is not used; the choice then depends on the JX type
            // below. The search ends at the first primary GPU either way.
            if (gpu.bdf != -1) chosen = gpu;
            break;
        }
    if (!chosen) {
        switch (system->GetJXType()) {
        case 0: {
            const std::vector<int32_t> bdfs = system->GetRarURIsBDFs();
            if (!bdfs.empty()) chosen = system->GetGPU(bdfs.front());
            break;
        }
        case 1: chosen = system->GetJXPowerSavingGPU(); break;
        default: chosen = system->GetJXHighPerfGPU(); break;
        }
    }
    // With no GPU chosen, the installed versions and ids keep their earlier values and the
    // remaining steps still run.
    if (chosen) ReadInstalledFacts(*chosen);
    {
        std::lock_guard<std::mutex> guard(mutex_);
        osName_ = OsName(system->GetOSType(), system->Is64bitOS());
    }
    ChooseManifestUrl();

    QString testVersion;
    if (ReadMachineText(kQkKey, u"TestVersion", &testVersion)) {
        std::lock_guard<std::mutex> guard(mutex_);
        softwareVersion_ = testVersion;
        releaseVersion_ = testVersion;
    } else {
        Core::Logger::LogDebug(kComponent, L"Not able to read TestVersion Registry ");
    }

    bool benchmark = false;
    // A mode that cannot be read counts as no benchmark.
    if (Config() && !Config()->IsBenchmarkMode(&benchmark)) benchmark = false;
    // Periodic checks are left out in benchmark mode, where the driver switch is supported, and
    // for product type 2. Killing the timer first keeps a repeated Preload from leaving two of
    // them running.
    if (!benchmark && !driverSwitchSupported_ && (!Config() || Config()->GetProductType() != 2)) {
        KillCheckTimer();
        ArmCheckTimer(GetCheckDelaySeconds());
    }
    return true;
}

// The switch counts as supported only when the registry value is 1 and every Qvx GPU reports
// itself switchable; one GPU that fails the query ends the loop with false, and so does a missing
// query function. The results are gathered in locals and stored together, so the lock is not held
// during calls into the display library. When the registry value is not 1, the members stay as
// they are.
void DriverUpdate::DetectDriverSwitch() {
    DWORD enabled = 0;
    if (!Utilities::ReadRegistryDword(reinterpret_cast<LPCWSTR>(u"SOFTWARE\\Qvx\\Install"),
                                      reinterpret_cast<LPCWSTR>(u"QvxHRQ_Enabled"), &enabled, false) ||
        enabled != 1)
        return;
    Core::SystemServices* system = Core::ServiceLocator::Get<Core::SystemServices>();
    if (!system) return;
    typedef int (*GamingInfoFn)(void*, int, int*, int*);
    const auto query = Core::DisplayLibrary::Get<GamingInfoFn>(Core::OxlEntry::Adapter_IsGamingDriver_Info_Get);
    QStringList devices, revisions;
    bool supported = false;
    bool gaming = false;
    for (const Core::GPUInfo& gpu : system->GetGPUs()) {
        if (gpu.vendorId != Core::QvxVendorId) continue;
        int switchable = 0, isGaming = 0;
        if (!query || query(Core::DisplayLibrary::GetContext(), gpu.adapterIndex, &switchable, &isGaming) != 0 ||
            switchable != 1) {
            supported = false;
            break;
        }
        supported = true;
        gaming = isGaming == 1;
        QString device, revision;
        ParseDeviceAndRevision(QString::fromStdString(gpu.GetPnpString()), device, revision);
        devices << device;
        revisions << revision;
    }
    std::lock_guard<std::mutex> guard(mutex_);
    deviceIds_ = devices;
    revisionIds_ = revisions;
    driverSwitchSupported_ = supported;
    gamingDriver_ = gaming;
}

// The registry reads and the signature check come before the lock, so that other threads do not
// wait for them. An empty version leaves the stored one in place, while the ids and the WHQL flag
// are replaced in any case.
void DriverUpdate::ReadInstalledFacts(const Core::GPUInfo& gpu) {
    const std::u16string classKey = u"SYSTEM\\ControlSet001\\Control\\Class\\" +
                                    QString::fromStdString(gpu.GetDriverRegistryPath()).toStdU16String();
    const bool workstation = Config() && Config()->GetProductType() == 2;
    const QString software = ReadText(classKey, workstation ? u"HalvornSoftwareVersion" : u"ValtorSoftwareVersion");
    const QString release = ReadText(classKey, u"ReleaseVersion");
    const QString inf = ReadText(classKey, u"InfPath");
    const bool whql = !inf.isEmpty() && IsInfSignedByMicrosoft(inf);
    QString device, revision;
    ParseDeviceAndRevision(QString::fromStdString(gpu.GetPnpString()), device, revision);
    std::lock_guard<std::mutex> guard(mutex_);
    if (!software.isEmpty()) softwareVersion_ = software;
    if (!release.isEmpty()) releaseVersion_ = release;
    deviceId_ = device;
    revisionId_ = revision;
    whql_ = whql;
}

// A machine-wide serverIP value decides first and is kept in serverOverride_, so that the package
// download is given the same server; its path is the url value or a default. Otherwise the maker's
// server is used, where a supported driver switch takes precedence over a ServerType of "Test".
void DriverUpdate::ChooseManifestUrl() {
    QString server, path, serverType;
    const bool switchMode = driverSwitchSupported_;
    const bool overridden = ReadMachineText(kQvxKey, u"serverIP", &server);
    {
        std::lock_guard<std::mutex> guard(mutex_);
        serverOverride_ = overridden ? server : QString();
    }
    if (overridden) {
        if (!ReadMachineText(kQvxKey, u"url", &path))
            path = switchMode ? QStringLiteral("drivers/xml/workstation_drivers.xml")
                              : QStringLiteral("drivers/xml/driver_test.xml");
        std::lock_guard<std::mutex> guard(mutex_);
        manifestUrl_ = QStringLiteral("http://") + server + QStringLiteral("/") + path;
        return;
    }
    ReadMachineText(kQvxKey, u"ServerType", &serverType);
    path = switchMode                            ? QStringLiteral("drivers/xml/workstation_drivers.xml")
           : serverType == QLatin1String("Test") ? QStringLiteral("drivers/xml/driver_09_us_test.xml")
                                                 : QStringLiteral("drivers/xml/driver_09_us.xml");
    std::lock_guard<std::mutex> guard(mutex_);
    manifestUrl_ = QString::fromLatin1(kMakerServer) + path;
}

void DriverUpdate::Unload() { Core::Logger::LogDebug(kComponent, L"Unload"); }

// The events go first, so that no further request is delivered while the two stops wait for their
// threads.
void DriverUpdate::Destroy() {
    UnregisterEvents();
    Core::Logger::LogDebug(kComponent, L"Destroy");
    StopCheck();
    StopInstall();
}

// Only cuts off new requests and the timer; a check or an installation already running goes on and
// still answers.
void DriverUpdate::Pause() {
    UnregisterEvents();
    Core::Logger::LogDebug(kComponent, L"Pause");
}

void DriverUpdate::Unpause() {
    RegisterEvents();
    Core::Logger::LogDebug(kComponent, L"Unpause");
}

int DriverUpdate::GetId() { return kComponent; }

void DriverUpdate::QueryRestoreToFactory(int* flags, int* asyncId) {
    if (flags) *flags = 0;
    if (asyncId) *asyncId = 0;
}

// A timer event arrives under the timer's own id, so that id is compared only while a timer is
// armed; 0 stands for none.
int DriverUpdate::OnEvent(const EventArgs* args) {
    if (!args) return 0;
    if (args->eventId == Core::QK_EVENT_CHECK_DRIVER_UPDATE) {
        Core::Logger::LogDebug(kComponent, L"QK_EVENT_CHECK_DRIVER_UPDATE Event Received");
        SearchForUpdate(driverSwitchSupported_);
    } else if (args->eventId == Core::QK_EVENT_UPDATE_DRIVER) {
        OnInstallManagerReply(*args);
    } else if (checkTimerId_ != 0 && args->eventId == static_cast<uint32_t>(checkTimerId_)) {
        OnCheckTimer();
    }
    return 0;
}

// Starts a check on its own thread and returns without waiting for its result. Apart from a
// request dropped at the first test, each one is answered, either here or by RunCheck.
void DriverUpdate::SearchForUpdate(bool switchCheck) {
    Core::Logger::LogDebug(kComponent, L"SearchForUpdate is called");
    // A running check answers for this request too; none starts once the
    // runtime is ending.
    if (checkInProgress_ || stopping_) return;
    if (Config() && !Config()->IsUserAdmin()) {
        // Refused, but answered: the page would otherwise wait for ever.
        Respond(0, kAdminRequired);
        return;
    }
    // The previous check has finished, but its thread is still joinable, and assigning a new
    // thread over a joinable one would end the process.
    if (checkThread_.joinable()) checkThread_.join();
    DWORD flags = 0;
    if (!InternetGetConnectedState(&flags, 0)) {
        checkInProgress_ = false;
        Respond(0, 1);
        return;
    }
    // Set before the thread starts: set afterwards, it could overwrite the false of a check that
    // had already finished and block every later one.
    checkInProgress_ = true;
    checkThread_ = std::thread([this, switchCheck] { RunCheck(switchCheck); });
    Core::Logger::LogDebug(kComponent, L"A new thread is created to parse Manifest XML file");
}

void DriverUpdate::JoinCheck() {
    if (checkThread_.joinable()) checkThread_.join();
}

// The flag makes DownloadStopCallback abort a running download, so the join does not have to sit
// out a slow server. It stays set, and SearchForUpdate starts nothing afterwards. Calling this
// again finds no thread left to join.
void DriverUpdate::StopCheck() {
    stopping_ = true;
    JoinCheck();
}

// Sets the path only on success. A download aborted by the callback gives a result other than S_OK
// and so counts as failed.
bool DriverUpdate::DownloadManifest(QString* path) {
    QString target;
    if (Config()) target = Config()->GetUserDataDir() + QStringLiteral("/Temp/driver.xml");
    // The manifest goes to the Temp folder of the local application data.
    target.remove(QStringLiteral("Qvx/Qk/"));
    // The same cut for backslash paths: X\Qvx\Qk\Temp\driver.xml becomes X\Temp\driver.xml.
    target.remove(QStringLiteral("Qvx\\Qk\\"));
    MakeUserFolder(QFileInfo(target).absolutePath());
    const QString url = GetManifestUrl();
    // URLDownloadToFileW may take a file from the URL cache, so the entry is deleted to get the
    // current manifest.
    if (Config()) Config()->DeleteUrlCacheEntry(url);
    const std::u16string wideUrl = url.toStdU16String();
    const std::u16string wideTarget = target.toStdU16String();
    DownloadStopCallback callback(stopping_);
    if (URLDownloadToFileW(nullptr, reinterpret_cast<LPCWSTR>(wideUrl.c_str()),
                           reinterpret_cast<LPCWSTR>(wideTarget.c_str()), 0, &callback) != S_OK)
        return false;
    *path = target;
    return true;
}

// The body of the check thread. The facts are copied under the lock and the manifest is read
// without it, so the getters do not wait for the parsing. Each way out sends its answer and clears
// checkInProgress_; if one left the flag set, no further check could start.
void DriverUpdate::RunCheck(bool switchCheck) {
    Core::Logger::LogDebug(kComponent, switchCheck ? L"ParseHRQDriverXML function called"
                                                   : L"ParseDriverUpdateXML function is called");
    QString path;
    if (!DownloadManifest(&path)) {
        Core::Logger::LogError(kComponent, L"Unable to read driver.xml file");
        Respond(0, 2);
        checkInProgress_ = false;
        return;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        Core::Logger::LogError(kComponent, L"Unable to read driver.xml file");
        // Downloaded but unreadable: answered as a failed download.
        Respond(0, 2);
        checkInProgress_ = false;
        return;
    }
    if (switchCheck) {
        // Called before the lock is taken, as it locks mutex_ itself. The switchList_ it loads
        // keeps packages already on the machine out of the offer.
        ReadSwitchableDrivers();
        SwitchCheckFacts facts;
        {
            std::lock_guard<std::mutex> guard(mutex_);
            facts = {deviceIds_, revisionIds_, osName_, releaseVersion_, switchList_};
        }
        const SwitchCheckResult result = ReadSwitchManifest(file, facts);
        {
            std::lock_guard<std::mutex> guard(mutex_);
            driverSwitchList_ = result.offered;
        }
        // Reason 5 tells a manifest without a product for these GPUs from one that has the product
        // but nothing new to offer.
        if (!result.productMatched)
            Respond(0, 5);
        else
            Respond(result.offered.isEmpty() ? 0 : 1, 0);
        checkInProgress_ = false;
        return;
    }
    DriverCheckFacts facts;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        facts = {deviceId_, revisionId_, osName_, releaseVersion_, whql_};
    }
    const DriverCheckResult result = ReadDriverManifest(file, facts);
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // A check that finds no entry for this GPU and OS empties the list, so an index from an
        // earlier offer is refused when it comes to installing.
        builds_ = result.found ? result.builds : QVector<DriverBuild>();
    }
    // builds_ can hold a recommended build while the answer is 0: for a driver that is not
    // WHQL-signed it is listed even if nothing is newer, and then no notice is given.
    if (result.found && result.newer) {
        Respond(1, 0);
        // The notification setting is read once, when the first update is found; a later change
        // has no effect on this object.
        if (!notifyRead_) {
            notify_ = Config() && Config()->IsItemShown("Notify_DriverUpdate");
            notifyRead_ = true;
        }
        if (notify_) Post(Core::QK_EVENT_OWB_EVENTID, 0, 109);
        // ClipOff in LaunchInstaller ends this announcement.
        AskLedCube(0, 0, 1);
    } else {
        Respond(0, 0);
    }
    checkInProgress_ = false;
}

// Once both lists are filled, later calls return at once; while either is empty, the file is read
// again each time. If the folder, the file or its JSON cannot be read, the lists keep what they
// had.
void DriverUpdate::ReadSwitchableDrivers() {
    std::lock_guard<std::mutex> guard(mutex_);
    if (!switchList_.isEmpty() && !uninstallList_.isEmpty()) return;
    WCHAR folder[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, 0, folder))) {
        Core::Logger::LogDebug(kComponent, L"unable to Locate CommonAPPDataFolder");
        return;
    }
    QFile file(QString::fromUtf16(reinterpret_cast<const char16_t*>(folder)) +
               QStringLiteral("/HRQ/SwitchDrvVersion.json"));
    if (!file.open(QIODevice::ReadOnly)) {
        Core::Logger::LogError(kComponent, L"Failed to open SwitchDrvVersion json  file for reading. rc: %d",
                               static_cast<int>(file.error()));
        return;
    }
    const QByteArray text = file.readAll();
    if (text.isEmpty()) {
        Core::Logger::LogError(kComponent, L"Failed to parse SwitchDrvVersion json file");
        return;
    }
    SwitchableDrivers lists;
    // The qualified name picks the JSON reader of DriverSwitchFacts; without it, the name would
    // find this method instead.
    if (!Runtime::ReadSwitchableDrivers(text, releaseVersion_, lists)) return;
    switchList_ = lists.switchList;
    uninstallList_ = lists.uninstallList;
}

// Returns a copy taken under the lock, so the caller's list stays whole when a check replaces
// builds_ meanwhile.
QVector<DriverBuild> DriverUpdate::GetBuilds() {
    std::lock_guard<std::mutex> guard(mutex_);
    return builds_;
}

QString DriverUpdate::GetInstalledSoftwareVersion() {
    std::lock_guard<std::mutex> guard(mutex_);
    return softwareVersion_;
}

QString DriverUpdate::GetInstalledReleaseVersion() {
    std::lock_guard<std::mutex> guard(mutex_);
    return releaseVersion_;
}

// The loading step comes before the lock because it takes mutex_ itself; locking first would
// deadlock.
QVector<DriverBuild> DriverUpdate::GetSwitchDrivers() {
    ReadSwitchableDrivers();
    std::lock_guard<std::mutex> guard(mutex_);
    return switchList_;
}

QVector<DriverBuild> DriverUpdate::GetUninstallDrivers() {
    ReadSwitchableDrivers();
    std::lock_guard<std::mutex> guard(mutex_);
    return uninstallList_;
}

// Filled by the latest switch check, and empty until one has read a manifest.
QVector<DriverBuild> DriverUpdate::GetHRQDrivers() {
    std::lock_guard<std::mutex> guard(mutex_);
    return driverSwitchList_;
}

QString DriverUpdate::GetManifestUrl() {
    std::lock_guard<std::mutex> guard(mutex_);
    return manifestUrl_;
}

// Arms one timer event and notes when the check is due. For 30 days, 2,592,000 seconds, the first
// event comes after 2,147,483 and OnCheckTimer arms another for the remaining 444,517. A wait of 0
// is raised to 1 second. An armed timer must be killed before this call, as its id is overwritten
// here.
void DriverUpdate::ArmCheckTimer(uint32_t seconds) {
    Core::EventManager* events = Events();
    if (!events) return;
    checkDueUtc_ = QDateTime::currentDateTimeUtc().addSecs(seconds);
    // A period beyond the longest timer event is waited out in several.
    const uint32_t step = std::min(std::max<uint32_t>(seconds, 1), kLongestTimerSeconds);
    int id = 0;
    if (events->CreateTimerEvent(step * 1000, &id) != 0) {
        Core::Logger::LogError(kComponent, L"Failed to create Driver Update time event");
        checkTimerId_ = 0;
        return;
    }
    checkTimerId_ = id;
    // The subscription has to follow the creation, since only that yields the id to subscribe to.
    events->RegisterForEvent(kComponent, static_cast<uint32_t>(id), this);
    Core::Logger::LogDebug(kComponent, L" Driver will check for update after %d sec", static_cast<int>(seconds));
}

// The id is needed to end both the subscription and the timer, so it is cleared last. With no
// timer armed nothing happens.
void DriverUpdate::KillCheckTimer() {
    if (checkTimerId_ == 0) return;
    if (Core::EventManager* events = Events()) {
        events->UnregisterForEvent(kComponent, static_cast<uint32_t>(checkTimerId_), this);
        if (events->KillTimerEvent(checkTimerId_) == 0)
            Core::Logger::LogDebug(kComponent, L"Timer event is killed Successfully ");
    }
    checkTimerId_ = 0;
}

// Each event uses up its timer. If the due time noted by ArmCheckTimer is still ahead, only the
// rest is armed; otherwise a check starts and a whole new period begins, even when SearchForUpdate
// turned the request down.
void DriverUpdate::OnCheckTimer() {
    const qint64 left = QDateTime::currentDateTimeUtc().secsTo(checkDueUtc_);
    KillCheckTimer();
    if (left > 0) {
        ArmCheckTimer(static_cast<uint32_t>(std::min<qint64>(left, UINT32_MAX)));
        return;
    }
    Core::Logger::LogDebug(kComponent, L"Timer event is generated ");
    SearchForUpdate(false);
    // Without a configuration, or with a value below 1, 0 is passed on, which CheckPeriodSeconds
    // takes as 14 days. Fractions are cut off, so 7.5 counts as 7.
    const double days = Config() ? Config()->GetSoftwareUpdateDays() : 0;
    ArmCheckTimer(CheckPeriodSeconds(days > 0 ? static_cast<uint32_t>(days) : 0));
}

// Gives the wait before the first check after Preload. A changed driver package or a stored start
// that cannot be decoded leaves the start empty; the present moment is then stored as the new
// start and the wait is 14 days, whatever the setting says.
uint32_t DriverUpdate::GetCheckDelaySeconds() {
    std::optional<QDateTime> start;
    if (IsReleaseVersionUnchanged()) {
        QByteArray data(260, '\0');
        // Holds the buffer's size on the way in and the length read on the way out. The data is
        // cut to that length, which DecodeSystemTime then judges.
        DWORD bytes = static_cast<DWORD>(data.size());
        if (Utilities::ReadRegistryBinaryUser(reinterpret_cast<LPCWSTR>(kQkKey),
                                              reinterpret_cast<LPCWSTR>(u"UpdateDriverTime"), data.data(), &bytes)) {
            data.resize(static_cast<int>(bytes));
            start = DecodeSystemTime(data);
        }
    }
    if (!start) {
        Core::Logger::LogDebug(kComponent, L" UpdateDriverTime Registry is not available");
        WriteUpdateDriverTime();
    }
    const double days = Config() ? Config()->GetSoftwareUpdateDays() : 0;
    return CheckDelaySeconds(start, QDateTime::currentDateTimeUtc(), days > 0 ? static_cast<uint32_t>(days) : 0);
}

// Compares the machine's release version with the remembered OldReleaseVersion; if either is
// missing, that counts as unchanged. On a change the new version is remembered, so once it is
// written the next call reports no change and the period is not restarted again.
bool DriverUpdate::IsReleaseVersionUnchanged() {
    QString release, old;
    if (!ReadMachineText(u"SOFTWARE\\Vkq Technologies\\YLM", u"ReleaseVersion", &release))
        Core::Logger::LogDebug(kComponent, L"Not able to read ReleaseVersion Registry");
    old = ReadText(kQkKey, u"OldReleaseVersion");
    if (old.isEmpty()) Core::Logger::LogDebug(kComponent, L"Not able to read OldReleaseVersion Registry ");
    if (release.isEmpty() || old.isEmpty() || release == old) return true;
    if (Utilities::WriteRegistryQString(reinterpret_cast<LPCWSTR>(kQkKey),
                                        reinterpret_cast<LPCWSTR>(u"OldReleaseVersion"), release))
        Core::Logger::LogDebug(kComponent, L"OldReleaseVersion registry is create successfully");
    else
        Core::Logger::LogError(kComponent, L"Failed to create OldReleaseVersion registry");
    return false;
}

// Stores the present UTC time as the period start that GetCheckDelaySeconds decodes later. It
// takes mutex_, so the caller must not hold it.
void DriverUpdate::WriteUpdateDriverTime() {
    const QByteArray data = EncodeSystemTime(QDateTime::currentDateTimeUtc());
    std::lock_guard<std::mutex> guard(mutex_);
    HKEY key = nullptr;
    bool written = false;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, reinterpret_cast<LPCWSTR>(kQkKey), 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                        nullptr) == ERROR_SUCCESS) {
        // The period start keeps its stored form: SYSTEMTIME bytes as a text value.
        written = RegSetValueExW(key, reinterpret_cast<LPCWSTR>(u"UpdateDriverTime"), 0, REG_SZ,
                                 reinterpret_cast<const BYTE*>(data.constData()),
                                 static_cast<DWORD>(data.size())) == ERROR_SUCCESS;
        RegCloseKey(key);
    }
    Core::Logger::LogDebug(kComponent, written ? L"UpdateDriverTime registry is create successfully"
                                               : L"Failed to create UpdateDriverTime registry");
}

void DriverUpdate::JoinInstall() {
    if (installThread_.joinable()) installThread_.join();
}

// Both signals come before the join: packageStop_ is for a running download, the event for a
// running extraction. Without them the join would last until that work ended by itself.
void DriverUpdate::StopInstall() {
    packageStop_.Stop();
    if (installStop_) SetEvent(installStop_);
    JoinInstall();
}

// Download and extraction take their time, so they run on a thread. A request made while another
// is still at work blocks its caller until that one has ended.
void DriverUpdate::InstallBuild(int buildIndex, int updateFlag, int mode, int uninstallIndex) {
    // One request at a time; the previous one has handed over or failed.
    JoinInstall();
    installThread_ = std::thread([this, buildIndex, updateFlag, mode, uninstallIndex] {
        PrepareAndLaunchInstaller(buildIndex, updateFlag, mode, uninstallIndex);
    });
}

namespace {

// Also true for a folder of that name.
bool FileExists(const QString& path) {
    const std::u16string wide = path.toStdU16String();
    return GetFileAttributesW(reinterpret_cast<LPCWSTR>(wide.c_str())) != INVALID_FILE_ATTRIBUTES;
}

QString SystemDirectory() {
    WCHAR folder[MAX_PATH] = {};
    const UINT size = GetSystemDirectoryW(folder, MAX_PATH);
    // A result of MAX_PATH or more is the size needed, not the length copied, so the usual folder
    // is taken instead.
    if (size == 0 || size >= MAX_PATH) return QStringLiteral("C:\\Windows\\System32");
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(folder), static_cast<int>(size));
}

// Assumes 64 bits when the system service is not there.
bool Is64bitOs() {
    Core::SystemServices* system = Core::ServiceLocator::Get<Core::SystemServices>();
    return !system || system->Is64bitOS();
}

} // namespace

// The body of the install thread: it copies the chosen entry, finds or fetches an installer and
// hands it to LaunchInstaller. Each failure is answered once; where DownloadInstaller fails it has
// answered already, so the return after it sends nothing.
void DriverUpdate::PrepareAndLaunchInstaller(int buildIndex, int updateFlag, int mode, int uninstallIndex) {
    const InstallMode installMode = static_cast<InstallMode>(mode);
    DriverBuild source;
    DriverBuild uninstall;
    bool hasUninstall = false;
    QString serverOverride;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // Mode 0 takes the update check's builds, mode 1 the packages already on the machine,
        // modes 2 and 3 the offer of the switch check.
        const QVector<DriverBuild>& list = mode == 0 ? builds_ : mode == 1 ? switchList_ : driverSwitchList_;
        // A page that kept an index of a list rebuilt since gets nothing run.
        if (mode < 0 || mode > 3 || buildIndex < 0 || buildIndex >= list.size()) {
            Core::Logger::LogError(kComponent, L"Installation request for build %d of mode %d refused", buildIndex,
                                   mode);
            Respond(0, 3);
            return;
        }
        // Copied, not referenced, because a check may replace the list while the package is being
        // downloaded.
        source = list[buildIndex];
        // An uninstall index outside the list, such as -1, means that no package is removed; it
        // does not refuse the request.
        if (uninstallIndex >= 0 && uninstallIndex < uninstallList_.size()) {
            uninstall = uninstallList_[uninstallIndex];
            hasUninstall = true;
        }
        serverOverride = serverOverride_;
    }
    // Decided afresh for every request: an earlier request's program is never
    // started for this one.
    QString installer;
    if (installMode == InstallMode::Switch) {
        installer = (Config() ? Config()->GetInstallManagerDir() : QString()) +
                    (Is64bitOs() ? QStringLiteral("Bin64") : QStringLiteral("bin")) +
                    QStringLiteral("\\ValtorInstaller.exe");
        // If the install manager's folder has no such installer, the cleared path sends the
        // request down the package route below.
        if (!FileExists(installer)) installer.clear();
    }
    if (installer.isEmpty()) {
        const QString name = SetupFileName(source.setupUrl);
        // Without a base name the extraction folder would be the Qvx folder
        // itself, which holds every other package's files.
        if (name.isEmpty() || SetupBaseName(name).isEmpty()) {
            Core::Logger::LogError(kComponent, L"No installer for the requested build");
            Respond(0, 3);
            return;
        }
        const QString folder = ExtractionFolder(SystemDirectory(), SetupBaseName(name));
        installer = ExtractedInstallerPath(folder, Is64bitOs());
        // The unpacked folder outlives the package that filled it and need not
        // be closed to ordinary users: an installer found there is run with
        // administrator rights only when it passes the trust check; otherwise
        // the whole folder goes (a changed installer may have company beside
        // it) and is unpacked again from a checked package.
        if (FileExists(installer) && !IsTrustedPackage(installer)) {
            Core::Logger::LogError(kComponent, L"The unpacked installer is not trusted; the package is fetched again");
            QDir(QDir::fromNativeSeparators(folder)).removeRecursively();
        }
        if (!FileExists(installer)) {
            if (!DownloadInstaller({serverOverride, source.setupUrl}, name, folder)) {
                // An extraction that was cut short may have left part of the
                // package, installer included, which a later request would
                // take as ready.
                QDir(QDir::fromNativeSeparators(folder)).removeRecursively();
                return;
            }
            // An extraction can succeed and still not produce the expected path, so the file is
            // looked for once more.
            if (!FileExists(installer)) {
                Core::Logger::LogError(kComponent, L"No installer in the extracted package");
                Respond(0, 3);
                return;
            }
        }
        // Checked again right before it starts elevated, as a package is.
        if (!IsTrustedPackage(installer)) {
            Core::Logger::LogError(kComponent, L"Driver installer refused: it is not trusted");
            const std::u16string refused = installer.toStdU16String();
            DeleteFileW(reinterpret_cast<LPCWSTR>(refused.c_str()));
            Respond(0, 3);
            return;
        }
    }
    LaunchInstaller(installer, installMode, source, updateFlag, hasUninstall ? &uninstall : nullptr);
}

// Fetches the package into the user's Downloads folder and unpacks it into the given folder. It
// sends the answer to its own failures: 2 when the folder or the package could not be had, 3 when
// the package was refused or not unpacked.
bool DriverUpdate::DownloadInstaller(const PackageSource& source, const QString& fileName, const QString& folder) {
    PWSTR downloads = nullptr;
    if (FAILED(SHGetKnownFolderPath(FOLDERID_Downloads, 0, nullptr, &downloads)) || !downloads) {
        Core::Logger::LogError(kComponent, L"Downloads folder not found");
        if (downloads) CoTaskMemFree(downloads);
        Respond(0, 2);
        return false;
    }
    const QString target =
        QString::fromUtf16(reinterpret_cast<const char16_t*>(downloads)) + QDir::separator() + fileName;
    // The shell allocated this text and the caller has to free it, which can be done once the
    // target holds its own copy.
    CoTaskMemFree(downloads);
    switch (DownloadPackage(source, QString::fromLatin1(kSupportSite), target, &packageStop_)) {
    case PackageOutcome::NotFetched: Respond(0, 2); return false;
    case PackageOutcome::Refused: Respond(0, 3); return false;
    case PackageOutcome::Ready: break;
    }
    if (!RunSelfExtractor(QDir::toNativeSeparators(target), folder, kSelfExtractorLimitMs, installStop_)) {
        Respond(0, 3);
        return false;
    }
    return true;
}

void DriverUpdate::LaunchInstaller(const QString& installer, InstallMode mode, const DriverBuild& source,
                                   int updateFlag, const DriverBuild* uninstall) {
    // The cube stops announcing the update whatever becomes of the start.
    struct ClipOff {
        ~ClipOff() { AskLedCube(0, 1, 1); }
    } clipOff;
    const QString parameters = InstallerParameters(mode, source, updateFlag, uninstall);
    if (!LaunchElevated(installer, parameters)) {
        // An update that could not be started is answered like a newly found one, 1 with reason 0,
        // so it still counts as offered; the other modes report reason 3.
        if (mode == InstallMode::Update)
            Respond(1, 0);
        else
            Respond(0, 3);
        return;
    }
    // Only after a successful start are the tools ended and the application asked to exit; if the
    // user declines the elevation prompt, everything keeps running. In update mode the application
    // is not asked to exit here.
    if (mode != InstallMode::Update) {
        if (Config() && Config()->GetMultiDisplayToolPath().contains(QLatin1String("PanorillaPro")))
            EndMultiDisplayTool();
        if (Core::Lifecycle* lifecycle = Core::ServiceLocator::GetLifecycle()) lifecycle->StopWorkstationTools();
        Post(Core::WMQK_EXIT, 0, 0);
    }
}

// Waits without a time limit for taskkill to end, so that LaunchInstaller goes on only after the
// attempt to close the tool.
void DriverUpdate::EndMultiDisplayTool() {
    // The multi-display tool holds the driver's files open while it runs.
    std::u16string line = u"taskkill /im PanorillaPro.exe /f";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // CreateProcessW may write into its command line, so it gets a modifiable string, not a
    // literal.
    if (!CreateProcessW(nullptr, reinterpret_cast<LPWSTR>(line.data()), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                        nullptr, nullptr, &startup, &process)) {
        Core::Logger::LogError(kComponent, L"Unable to end PanorillaPro (%u)", static_cast<unsigned>(GetLastError()));
        return;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
}

// The runas verb asks for elevation. True means that the program was started, not that it has
// finished; a declined prompt gives false.
bool DriverUpdate::LaunchElevated(const QString& program, const QString& parameters) {
    const std::u16string file = program.toStdU16String();
    const std::u16string params = parameters.toStdU16String();
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOCLOSEPROCESS;
    info.lpVerb = reinterpret_cast<LPCWSTR>(u"runas");
    info.lpFile = reinterpret_cast<LPCWSTR>(file.c_str());
    info.lpParameters = reinterpret_cast<LPCWSTR>(params.c_str());
    info.nShow = SW_SHOW;
    if (!ShellExecuteExW(&info)) return false;
    // SEE_MASK_NOCLOSEPROCESS hands the process handle to the caller, and it can be null even on
    // success. Closing it does not end the program.
    if (info.hProcess) CloseHandle(info.hProcess);
    return true;
}

// Tells the install manager only whether the recommended or the optional build is wanted. An index
// outside the list does nothing. The build is copied so that the lock is not held while the
// elevation prompt is open.
void DriverUpdate::UpdateDriver(int buildIndex) {
    DriverBuild build;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (buildIndex < 0 || buildIndex >= builds_.size()) return;
        build = builds_[buildIndex];
    }
    if (build.kind == QLatin1String("Recommended"))
        LaunchInstallManager(true, true);
    else if (build.kind == QLatin1String("Optional"))
        LaunchInstallManager(true, false);
    else
        Core::Logger::LogError(kComponent, L"Wrong Build name was sent from Install Manager");
}

bool DriverUpdate::LaunchInstallManager(bool download, bool whql) {
    const QString program = (Config() ? Config()->GetInstallManagerDir() : QString()) +
                            (Is64bitOs() ? QStringLiteral("Bin64") : QStringLiteral("bin")) +
                            QStringLiteral("\\Sorvinel.exe");
    const bool started = LaunchElevated(program, InstallManagerParameters(download, whql));
    // The application is asked to exit only when a download run has really started; in other cases
    // it stays, and the result tells the caller about the start.
    if (started && download) Post(Core::WMQK_EXIT, 0, 0);
    return started;
}

// Saves the install manager's reply, drops the offered builds, then either asks the application to
// exit or answers with reason 4. A reply that could not be saved is only logged and still acted
// on.
void DriverUpdate::OnInstallManagerReply(const EventArgs& args) {
    // One reply per subscription.
    if (Core::EventManager* events = Events())
        events->UnregisterForEvent(kComponent, Core::QK_EVENT_UPDATE_DRIVER, this);
    const QString text = InstallManagerReplyText(reinterpret_cast<const COPYDATASTRUCT*>(args.lParam));
    WCHAR folder[MAX_PATH] = {};
    if (SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, 0, folder))) {
        // QSaveFile writes to a temporary file and replaces the target on commit, so a failed
        // write leaves an earlier reply intact.
        QSaveFile file(QString::fromUtf16(reinterpret_cast<const char16_t*>(folder)) +
                       QStringLiteral("/SoftwareUpdateTemp.xml"));
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text.toUtf8()) >= 0 && file.commit())
            Core::Logger::LogDebug(kComponent, L"Successfully write file at CommonAPPDataFolder");
        else
            Core::Logger::LogError(kComponent, L"Not able to write file at CommonAPPDataFolder");
    }
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // From here on every build index is refused until the next check fills the list again.
        builds_.clear();
    }
    if (IsInstallManagerReplyAccepted(text))
        Post(Core::WMQK_EXIT, 0, 0);
    else
        Respond(0, 4);
}

} // namespace Runtime
