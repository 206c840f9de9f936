#include "DvrRuntime.h"

#include <windows.h>
#include <win32/urlmon.h>

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QUrl>

#include <filesystem>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <string>

#include "ComponentId.h"
#include "DvrCommand.h"
#include "DvrOutputFolder.h"
#include "DvrSupport.h"
#include "EventManager.h"
#include "Logger.h"
#include "RegistryConfig.h"
#include "RegistryUtils.h"
#include "ServiceLocator.h"
#include "SystemServices.h"
#include "SystemUtils.h"

namespace Runtime {

struct IngestFetches {
    std::mutex mutex;
    // Signalled under `mutex` when a fetch ends.
    std::condition_variable ended;
    bool runtimeAlive = true;
    std::atomic<bool> running[2] = {false, false};
    // Set by a fetch that stored a new list: the next read takes the file.
    std::atomic<bool> fetched[2] = {false, false};
};

namespace {

constexpr int kComponent = Core::dvr_runtime_component;
// How long the runtime's end waits for ingest list fetches still running.
constexpr std::chrono::seconds kFetchWaitAtExit(5);
constexpr const char16_t* kDvrKey = u"SOFTWARE\\Qvx\\DVR";
constexpr const char16_t* kCaptureFileOutput = u"CaptureFileOutput";
constexpr const char16_t* kStreamingService = u"StreamingService";
constexpr DWORD kVolumeDeviceType = 2;
constexpr int kWorkstationProduct = 2;

void Log(const QString& text) { Core::Logger::LogDebugString(kComponent, text); }

std::u16string Wide(const QString& text) { return text.toStdU16String(); }

const QStringList& CommandWords() {
    static const QStringList words = {
        QStringLiteral("start"),
        QStringLiteral("exit"),
        QStringLiteral("restart"),
        QStringLiteral("hide_toolbar"),
        QStringLiteral("still_cap"),
        QStringLiteral("toggle_ir"),
        QStringLiteral("save_ir"),
        QStringLiteral("capture_to_file_start"),
        QStringLiteral("capture_to_file_stop"),
        QStringLiteral("toggle_stream"),
        QStringLiteral("start_streaming"),
        QStringLiteral("stop_streaming"),
        QStringLiteral("region_capture_to_file"),
        QStringLiteral("region_capture_streaming"),
        QStringLiteral("toggle_in_content_vy_perf"),
        QStringLiteral("toggle_vy_perf_rec"),
    };
    return words;
}

const char16_t* StreamKeyValue(int serviceType) {
    switch (serviceType) {
    case 0: return u"YoutubeKey";
    case 1: return u"TwitchKey";
    case 2: return u"StageTenKey";
    case 5: return u"SinaWeiboKey";
    case 7: return u"MixerKey";
    case 8: return u"QuanminTVKey";
    default: return nullptr;
    }
}

int Index(IngestService service) { return service == IngestService::Twitch ? 0 : 1; }

const char* ServiceName(IngestService service) { return service == IngestService::Twitch ? "Twitch" : "Mixer"; }

// The services' endpoints; an administrator (or a test) may point them
// elsewhere with a text value of the recorder key.
QString IngestListUrl(IngestService service, const QString& clientId) {
    const bool twitch = service == IngestService::Twitch;
    QString base = twitch ? QStringLiteral("https://api.twitch.tv") : QStringLiteral("https://mixer.com");
    QString configured;
    if (Utilities::ReadRegistryQString(kDvrKey, twitch ? u"TwitchApiHost" : u"MixerApiHost", &configured))
        base = configured;
    if (!twitch) return base + QStringLiteral("/api/v1/ingests");
    return base + QStringLiteral("/kraken/ingests?client_id=") + QString::fromLatin1(QUrl::toPercentEncoding(clientId));
}

} // namespace

DvrRuntimeSources DefaultDvrRuntimeSources() {
    DvrRuntimeSources sources;
    sources.physicalMemory = [] { return Utilities::GetTotalPhysicalMemory(); };
    sources.is64BitOs = [] { return Utilities::Is64BitWindows(); };
    // Without the system services the package counts as unknown (an older
    // one) and the graphics as not switchable.
    sources.omnipakVersion = [] {
        Core::SystemServices* system = Core::ServiceLocator::Get<Core::SystemServices>();
        return system ? system->GetOmnipakVersion() : -1;
    };
    sources.jxType = [] {
        Core::SystemServices* system = Core::ServiceLocator::Get<Core::SystemServices>();
        return system ? system->GetJXType() : 0;
    };
    sources.applicationDir = [] { return Core::ServiceLocator::GetRegistryConfig()->GetApplicationDir(); };
    sources.installDir = [] { return Core::ServiceLocator::GetRegistryConfig()->GetInstallDir(); };
    sources.videosFolder = UserVideosFolder;
    sources.desktopFolder = UserDesktopFolder;
    sources.documentsFolder = UserDocumentsFolder;
    sources.hostRunning = [] { return Utilities::IsRecordingHostRunning(); };
    sources.runCommand = [](const QString& word) { return Core::RunDvrCommand(word); };
    sources.userDataDir = [] { return Core::ServiceLocator::GetRegistryConfig()->GetUserDataDir(); };
    // No streaming-service clients exist yet, so the Twitch list, which
    // needs one, is not asked for.
    sources.twitchClientId = [] { return QString(); };
    sources.ingestListUrl = IngestListUrl;
    sources.download = [](const QString& url, const QString& file) {
        return static_cast<long>(URLDownloadToFileW(nullptr, Wide(url).c_str(), Wide(file).c_str(), 0, nullptr));
    };
    return sources;
}

DvrRuntime::DvrRuntime() : DvrRuntime(DefaultDvrRuntimeSources()) {}

DvrRuntime::DvrRuntime(DvrRuntimeSources sources)
    : sources_(std::move(sources)), fetches_(std::make_shared<IngestFetches>()),
      installation_(DvrInstallation::Hooks{
          [this] { return IsDvrInstalled(); },
          [this] { return sources_.installDir(); },
          [](unsigned result) {
              if (Core::EventManager* events = Core::ServiceLocator::GetEventManager())
                  events->PostEvent(QK_EVENT_DVR_INSTALLED, 0, result);
          },
      }) {
    lock_.Initialize();
}

DvrRuntime::~DvrRuntime() {
    {
        std::lock_guard<std::mutex> guard(fetches_->mutex);
        fetches_->runtimeAlive = false;
    }
    // A fetch from this machine's own network ends at once; one held up by a
    // slow network is left to end on its own rather than holding the exit up
    // to its connect timeout. Waiting here keeps the common case from ending
    // the process under a running fetch (its logger and Qt's files would go
    // first).
    bool stillRunning = false;
    {
        std::unique_lock<std::mutex> guard(fetches_->mutex);
        stillRunning = !fetches_->ended.wait_for(
            guard, kFetchWaitAtExit, [this] { return !fetches_->running[0].load() && !fetches_->running[1].load(); });
    }
    if (stillRunning) Log(QStringLiteral("An ingest list fetch still runs; it ends on its own."));
    lock_.Close();
}

QString DvrRuntime::ApplicationFile(const char* name) const {
    return sources_.applicationDir() + QDir::separator() + QLatin1String(name);
}

int DvrRuntime::Initialize() {
    DvrSupportFacts facts;
    facts.componentAvailable = Core::ServiceLocator::GetRegistryConfig()->IsComponentAvailable(kComponent);
    facts.physicalMemory = sources_.physicalMemory();
    if (facts.componentAvailable) {
        facts.is64BitOs = sources_.is64BitOs();
        facts.omnipakVersion = sources_.omnipakVersion();
        facts.jxType = sources_.jxType();
    }
    const QString reason = DvrUnsupportedReason(facts, [this] { return IsDvrInstalled() || FindDvrMsi(); });
    if (!reason.isEmpty()) Log(reason);

    {
        Core::ScopedLock guard(&lock_);
        WCHAR stored[MAX_PATH + 1] = {};
        // A value the host's path buffers cannot hold reads as missing.
        if (Utilities::ReadRegistryString(kDvrKey, kCaptureFileOutput, stored, sizeof stored, false) &&
            stored[0] != 0) {
            const QString folder = QString::fromStdU16String(std::u16string(stored));
            if (folder.size() <= kMaxOutputFolderLength)
                outputFolder_ = folder;
            else
                Log(QStringLiteral("CaptureFileOutput is too long (%1 characters); the default is used.")
                        .arg(folder.size()));
        }
        if (outputFolder_.isEmpty()) SetDefaultOutputFolder();
    }

    if (!reason.isEmpty()) return -1;
    supported_ = true;
    Subscribe();
    return 0;
}

bool DvrRuntime::Preload() {
    Log(QStringLiteral("RegisterUsageDataSets: the recording usage data sets are not built; nothing is registered."));
    return true;
}

void DvrRuntime::Destroy() { Unsubscribe(); }

void DvrRuntime::Pause() { Unsubscribe(); }

void DvrRuntime::Unpause() { Subscribe(); }

int DvrRuntime::GetId() { return kComponent; }

void DvrRuntime::QueryRestoreToFactory(int* flags, int* asyncId) {
    if (flags) *flags = 0;
    if (asyncId) *asyncId = 0;
}

void DvrRuntime::Subscribe() {
    Core::EventManager* events = Core::ServiceLocator::GetEventManager();
    if (!events) return;
    events->RegisterForEvent(kComponent, WM_DEVICECHANGE, this);
    events->RegisterForEvent(kComponent, GameInfoForSettings, this);
}

void DvrRuntime::Unsubscribe() {
    Core::EventManager* events = Core::ServiceLocator::GetEventManager();
    if (!events) return;
    events->UnregisterForEvent(kComponent, WM_DEVICECHANGE, this);
    events->UnregisterForEvent(kComponent, GameInfoForSettings, this);
}

int DvrRuntime::OnEvent(const EventArgs* args) {
    if (!args) return 0;
    Core::ScopedLock guard(&lock_);
    if (args->eventId == WM_DEVICECHANGE && args->wParam == DBT_DEVICEREMOVECOMPLETE && args->lParam != 0) {
        const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(static_cast<intptr_t>(args->lParam));
        if (header->dbch_size >= sizeof(DEV_BROADCAST_HDR) && header->dbch_devicetype == kVolumeDeviceType)
            OnVolumeRemoved();
    } else if (args->eventId == GameInfoForSettings) {
        // Counting these belongs to the recording statistics, not built yet.
        Log(QStringLiteral("GameInfoForSettings kind %1 value %2 received; statistics are not kept yet.")
                .arg(args->wParam)
                .arg(args->lParam));
    }
    return 0;
}

void DvrRuntime::OnVolumeRemoved() {
    if (OutputFolderExists(outputFolder_)) return;
    QString location = sources_.desktopFolder();
    const QString videos = sources_.videosFolder();
    if (!videos.isEmpty() && OutputFolderExists(videos)) location = videos;
    const QString replacement = KinrecFolderIn(location);
    if (replacement.isEmpty()) return;
    if (!Utilities::WriteRegistryString(kDvrKey, kCaptureFileOutput, Wide(replacement).c_str())) return;
    Log(QStringLiteral("CaptureFileOutput drive removed [%1] reset to [%2].").arg(outputFolder_, replacement));
    outputFolder_ = replacement;
}

void DvrRuntime::SetDefaultOutputFolder() {
    QString location = sources_.videosFolder();
    if (location.isEmpty()) {
        // Without a videos folder the documents folder is the nearest place a
        // user looks for recordings.
        location = sources_.documentsFolder();
        Log(QStringLiteral("No videos folder; the default output folder is placed in the documents folder."));
    }
    const QString folder = KinrecFolderIn(location);
    if (folder.isEmpty() || folder.size() > kMaxOutputFolderLength) {
        Log(QStringLiteral("No default output folder can be set [%1].").arg(folder));
        return;
    }
    if (!CreateOutputFolder(folder)) Log(QStringLiteral("The output folder cannot be created [%1].").arg(folder));
    outputFolder_ = folder;
    Utilities::WriteRegistryString(kDvrKey, kCaptureFileOutput, Wide(folder).c_str());
    Log(QStringLiteral("DVR output path is set to default %1").arg(folder));
}

QString DvrRuntime::GetOutputFolder() {
    Core::ScopedLock guard(&lock_);
    return outputFolder_;
}

bool DvrRuntime::SetOutputFolder(const QString& folder) {
    if (folder.isEmpty() || folder.size() > kMaxOutputFolderLength) {
        Log(QStringLiteral("SetOutputFolder refused a folder of %1 characters.").arg(folder.size()));
        return false;
    }
    {
        Core::ScopedLock guard(&lock_);
        outputFolder_ = folder;
    }
    Log(QStringLiteral("SetOutputFolder: the gallery has no folder scan yet."));
    return true;
}

void DvrRuntime::ResetOutputFolder() {
    Core::ScopedLock guard(&lock_);
    SetDefaultOutputFolder();
}

bool DvrRuntime::GetOverrideSOption() {
    DWORD value = 0;
    if (Utilities::ReadRegistryDwordMachine(kDvrKey, u"OverrideSOption", &value, sizeof value, false))
        return value == 1;
    return Core::ServiceLocator::GetRegistryConfig()->GetProductType() != kWorkstationProduct;
}

QString DvrRuntime::GetStreamingServiceName(int serviceType) {
    switch (serviceType) {
    case 0: return QStringLiteral("youtube");
    case 1: return QStringLiteral("twitch");
    case 2: return QStringLiteral("stageten");
    case 3: return QStringLiteral("facebook");
    case 5: return QStringLiteral("sinaWeibo");
    case 7: return QStringLiteral("mixer");
    case 8: return QStringLiteral("quanminTV");
    default: return QString();
    }
}

void DvrRuntime::ClearStreamKey(int serviceType) {
    if (const char16_t* key = StreamKeyValue(serviceType)) Utilities::WriteRegistryQString(kDvrKey, key, QString());
    QString service;
    if (!Utilities::ReadRegistryQString(kDvrKey, kStreamingService, &service)) return;
    if (!service.isEmpty() && service == GetStreamingServiceName(serviceType))
        Utilities::WriteRegistryQString(kDvrKey, kStreamingService, QString());
}

bool DvrRuntime::IsDvrInstalled() {
    if (installed_.load()) return true;
    const QString path = ApplicationFile("avcodec-57.dll");
    const bool found = FileExistsAt(path);
    if (found) installed_.store(true);
    Log(QStringLiteral("IsDvrInstalled? %1, Path: %2").arg(found ? 1 : 0).arg(path));
    return found;
}

bool DvrRuntime::FindDvrMsi() {
    const QString path = ApplicationFile(sources_.is64BitOs() ? "qvxdvr64.msi" : "qvxdvr.msi");
    if (!FileExistsAt(path)) return false;
    Core::ScopedLock guard(&lock_);
    msiPath_ = path;
    return true;
}

QString DvrRuntime::GetDvrMsiPath() {
    Core::ScopedLock guard(&lock_);
    return msiPath_;
}

bool DvrRuntime::InstallDvr() {
    Log(QStringLiteral("InstallDvr is called."));
    if (installation_.IsRunning()) return true;
    if (!FindDvrMsi()) {
        Log(QStringLiteral("DVR msi file not found."));
        return false;
    }
    return installation_.Start(GetDvrMsiPath());
}

bool DvrRuntime::StartRecordingHost() {
    if (sources_.hostRunning()) {
        Log(QStringLiteral("The recording host runs already; start is not sent."));
        return true;
    }
    return SendDvrCommand(QStringLiteral("start"));
}

bool DvrRuntime::ExitRecordingHost() { return SendDvrCommand(QStringLiteral("exit")); }

bool DvrRuntime::IsDvrCommandWord(const QString& word) { return CommandWords().contains(word); }

bool DvrRuntime::SendDvrCommand(const QString& word) {
    if (!IsDvrCommandWord(word)) {
        Log(QStringLiteral("Refused a command word the recording host does not know [%1].").arg(word.left(64)));
        return false;
    }
    return sources_.runCommand(word);
}

QString DvrRuntime::IngestCacheFile(IngestService service) const {
    const QString folder = sources_.userDataDir();
    if (folder.isEmpty()) return QString();
    return folder + QLatin1Char('/') + IngestCacheBaseName(service) + QStringLiteral(".json");
}

namespace {

// The body of one fetch: the list into `cache` when it names servers.
bool FetchIngestList(IngestService service, const QString& url, const QString& cache,
                     const std::function<long(const QString&, const QString&)>& download) {
    // The fetched list replaces the cache only when it names servers, so a
    // list of another shape never leaves the page without its built-in row.
    const QString fetched = cache + QStringLiteral(".download");
    if (download(url, fetched) != 0) return false;
    QFile file(fetched);
    const bool read = file.open(QIODevice::ReadOnly);
    const IngestServerMap servers = read ? ParseIngestServers(service, file.readAll()) : IngestServerMap();
    file.close();
    if (servers.isEmpty()) {
        QFile::remove(fetched);
        Log(QStringLiteral("The %1 ingest list names no server; the known ones stay.")
                .arg(QLatin1String(ServiceName(service))));
        return false;
    }
    std::error_code error;
    std::filesystem::rename(fetched.toStdString(), cache.toStdString(), error);
    if (error) {
        QFile::remove(fetched);
        return false;
    }
    Log(QStringLiteral("%1 server json downloaded").arg(QLatin1String(ServiceName(service))));
    return true;
}

} // namespace

void DvrRuntime::PopulateIngestServers() {
    Core::ScopedLock guard(&lock_);
    ingestServers_[0] = BuiltInIngestServers(IngestService::Twitch);
    ingestServers_[1] = BuiltInIngestServers(IngestService::Mixer);
    if (!IsDvrInstalled()) return;
    for (IngestService service : {IngestService::Twitch, IngestService::Mixer}) {
        const int i = Index(service);
        Log(QStringLiteral("Attempting to populate %1 Servers").arg(QLatin1String(ServiceName(service))));
        QString clientId;
        if (service == IngestService::Twitch) {
            clientId = sources_.twitchClientId();
            if (clientId.isEmpty()) {
                Log(QStringLiteral("No Twitch client; its ingest list is not fetched."));
                continue;
            }
        }
        const QString cache = IngestCacheFile(service);
        if (cache.isEmpty()) continue;
        bool idle = false;
        // A fetch still under way from an earlier page serves this one too.
        if (!fetches_->running[i].compare_exchange_strong(idle, true)) continue;
        std::thread([state = fetches_, service, i, url = sources_.ingestListUrl(service, clientId), cache,
                     download = sources_.download] {
            if (FetchIngestList(service, url, cache, download)) {
                state->fetched[i].store(true);
                std::lock_guard<std::mutex> alive(state->mutex);
                if (state->runtimeAlive)
                    if (Core::EventManager* events = Core::ServiceLocator::GetEventManager())
                        events->PostEvent(service == IngestService::Twitch ? QK_EVENT_DVR_TWITCH_INGEST_READY
                                                                           : QK_EVENT_DVR_MIXER_INGEST_READY,
                                          0, 0);
            }
            {
                std::lock_guard<std::mutex> guard(state->mutex);
                state->running[i].store(false);
            }
            state->ended.notify_all();
        }).detach();
    }
}

IngestServerMap DvrRuntime::GetIngestServers(IngestService service) {
    Core::ScopedLock guard(&lock_);
    IngestServerMap& map = ingestServers_[Index(service)];
    if (fetches_->fetched[Index(service)].exchange(false)) map.clear();
    if (!map.isEmpty()) return map;
    QFile file(IngestCacheFile(service));
    if (!file.open(QIODevice::ReadOnly)) return map;
    const QByteArray document = file.readAll();
    if (document.isEmpty()) return map;
    map = ParseIngestServers(service, document);
    for (auto row = map.cbegin(); row != map.cend(); ++row)
        Core::Logger::LogDebugString(Core::dvr_ui_component, row.key() + QLatin1Char(' ') + row.value());
    return map;
}

} // namespace Runtime
