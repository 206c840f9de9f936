#include "NewsFeed.h"

#include <QCoreApplication>
#include <QDir>
#include <QRandomGenerator>
#include <QSysInfo>
#include <QUuid>

#include <algorithm>

#include "ComponentId.h"
#include "EventManager.h"
#include "Localization.h"
#include "Logger.h"
#include "RegistryConfig.h"
#include "RegistryUtils.h"
#include "ServiceLocator.h"
#include "SystemServices.h"
#include "SystemUtils.h"

namespace Runtime {
namespace {

constexpr int kComponent = Core::news_feed_runtime_component;
constexpr int64_t kShownCheckMs = 2 * 3600 * 1000;
constexpr int64_t kLongestTimerMs = INT32_MAX;

Core::RegistryConfig* Config() { return Core::ServiceLocator::GetRegistryConfig(); }
Core::EventManager* Events() { return Core::ServiceLocator::GetEventManager(); }

// The anonymous id the impression reports of this user carry: made once,
// then kept with the user's settings.
QString AnalyticsClientId() {
    const auto key = reinterpret_cast<LPCWSTR>(u"SOFTWARE\\Qvx\\Qk");
    const auto name = reinterpret_cast<LPCWSTR>(u"AnalyticsClientId");
    QString id;
    if (Utilities::ReadRegistryQString(key, name, &id) && !id.isEmpty()) return id;
    id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    Utilities::WriteRegistryQString(key, name, id);
    return id;
}

} // namespace

NewsFeed::NewsFeed() { qRegisterMetaType<UI_NewsFeed::NewsFeedElement>("NewsFeedElement"); }

NewsFeed::~NewsFeed() {
    uploadStop_->Stop();
    JoinDownload();
    JoinUpload();
}

uint32_t NewsFeed::TimerPeriodMs(int64_t waitMs) {
    return static_cast<uint32_t>(std::clamp<int64_t>(waitMs, 1, kLongestTimerMs));
}

int64_t NewsFeed::NextCheckWaitMs(bool hiding, int64_t pollingMs, const QDateTime& lastCheck, const QDateTime& now) {
    if (!lastCheck.isValid()) return 0;
    const int64_t elapsed = lastCheck.msecsTo(now);
    if (elapsed < 0 || elapsed >= pollingMs) return 0;
    const int64_t remaining = pollingMs - elapsed;
    return !hiding && remaining > kShownCheckMs ? kShownCheckMs : remaining;
}

int NewsFeed::Initialize() {
    if (Config() && !Config()->IsComponentAvailable(kComponent)) {
        Core::Logger::LogError(kComponent, L"Initialize (NEWS FEED NOT SUPPORTED)");
        return 1;
    }
    const int minutes = Config() ? Config()->GetNewsFeedPollingInterval() : 0;
    pollingMs_ = minutes > 0 ? static_cast<int64_t>(minutes) * 60000 : 86400000;
    int delay = 0;
    if (Config() && Config()->GetPreloadDelay(&delay) && delay < 0) {
        startAtPreload_ = false;
        StartDownload();
    } else {
        startAtPreload_ = true;
    }
    return 0;
}

bool NewsFeed::Preload() {
    if (!startAtPreload_) return true;
    StartDownload();
    ArmCheckTimer(pollingMs_);
    return true;
}

void NewsFeed::Unload() {
    Core::Logger::LogDebug(kComponent, L"Unload");
    JoinDownload();
}

void NewsFeed::Destroy() {
    Core::Logger::LogDebug(kComponent, L"Destroy");
    KillCheckTimer();
    uploadStop_->Stop();
    JoinDownload();
    JoinUpload();
}

void NewsFeed::Pause() { Core::Logger::LogDebug(kComponent, L"Pause"); }
void NewsFeed::Unpause() { Core::Logger::LogDebug(kComponent, L"Unpause"); }
int NewsFeed::GetId() { return kComponent; }

void NewsFeed::QueryRestoreToFactory(int* flags, int* asyncId) {
    if (flags) *flags = 0;
    if (asyncId) *asyncId = 0;
}

int NewsFeed::OnEvent(const EventArgs* args) {
    if (!args) return 0;
    int analyticsTimer = 0;
    {
        std::lock_guard<std::mutex> guard(analyticsMutex_);
        analyticsTimer = analyticsTimerId_;
    }
    if (analyticsTimer > 0 && args->eventId == static_cast<uint32_t>(analyticsTimer)) {
        OnAnalyticsDelayTimer();
        return 0;
    }
    if (checkTimerId_ == 0 || args->eventId != static_cast<uint32_t>(checkTimerId_)) return 0;
    const int64_t left = QDateTime::currentDateTimeUtc().msecsTo(checkDue_);
    KillCheckTimer();
    if (left > 0) {
        ArmCheckTimer(left);
        return 0;
    }
    StartDownload();
    ArmCheckTimer(pollingMs_);
    return 0;
}

void NewsFeed::ScheduleJsonCheck(bool hiding) {
    if (Config() && !Config()->IsWebContentAllowed()) return;
    const int64_t wait = NextCheckWaitMs(hiding, pollingMs_, GetLastCheckTime(), QDateTime::currentDateTime());
    if (wait == 0) {
        StartDownload();
        return;
    }
    KillCheckTimer();
    ArmCheckTimer(wait);
}

void NewsFeed::ArmCheckTimer(int64_t waitMs) {
    Core::EventManager* events = Events();
    if (!events) return;
    checkDue_ = QDateTime::currentDateTimeUtc().addMSecs(waitMs);
    int id = 0;
    if (events->CreateTimerEvent(TimerPeriodMs(waitMs), &id) != 0) return;
    checkTimerId_ = id;
    events->RegisterForEvent(kComponent, static_cast<uint32_t>(id), this);
}

void NewsFeed::KillCheckTimer() {
    if (checkTimerId_ == 0) return;
    if (Core::EventManager* events = Events()) {
        events->UnregisterForEvent(kComponent, static_cast<uint32_t>(checkTimerId_), this);
        events->KillTimerEvent(checkTimerId_);
    }
    checkTimerId_ = 0;
}

void NewsFeed::StartDownload() {
    if (Config() && !Config()->IsWebContentAllowed()) return;
    if (running_.exchange(true)) return;
    if (worker_.joinable()) worker_.join();
    worker_ = std::thread([this] { RunCheck(); });
}

void NewsFeed::JoinDownload() {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (current_) current_->RequestStop();
    }
    if (worker_.joinable()) worker_.join();
}

NewsFeedPlaces NewsFeed::Places() {
    const QString geo = QString::number(Utilities::GetUserGeoId());
    const QString data = Config() ? Config()->GetUserDataDir() : QString();
    const QString folder = data + QStringLiteral("/NewsFeed/") + geo;
    const QString path = Config() ? Config()->GetAdsJsonFilePath() : QStringLiteral("zvvads");
    return {Config() ? Config()->GetAdsServer() : QString(),
            QStringLiteral("/%1/zvvad-%2.json").arg(path.isEmpty() ? QStringLiteral("zvvads") : path, geo),
            folder + QStringLiteral("/zvvad-") + geo + QStringLiteral(".json"),
            folder + QStringLiteral("/NewsFeedImages/")};
}

NewsDocumentFacts NewsFeed::Facts() {
    NewsDocumentFacts facts;
    facts.now = QDateTime::currentDateTime();
    if (Core::RegistryConfig* config = Config()) {
        facts.brand = config->GetProductTypeName().toLower();
        facts.parentalControls = config->IsParentalControlsActive();
        facts.reporting = config->IsReportAnalyticsEnabled();
        facts.productType = config->GetProductType();
    }
    if (Core::Localization* language = Core::ServiceLocator::Get<Core::Localization>())
        facts.language = language->GetLanguage();
    return facts;
}

void NewsFeed::RunCheck() {
    NewsFeedDownload download(Places());
    {
        std::lock_guard<std::mutex> guard(mutex_);
        current_ = &download;
        lastCheck_ = QDateTime::currentDateTime();
    }
    bool upToDate = false;
    const bool fresh = download.CheckForNewDocument(&upToDate);
    if ((fresh || upToDate) && download.ParseAndDownload(Facts(), fresh)) {
        {
            std::lock_guard<std::mutex> guard(mutex_);
            elements_.clear();
            order_.clear();
            for (const UI_NewsFeed::NewsFeedElement& e : download.Elements()) {
                elements_.insert(e.id, e);
                order_.append(e.id);
            }
        }
        if (fresh) emit NewsFeedOldImagesRemoved();
        emit NewsFeedElementsCreated();
    }
    {
        std::lock_guard<std::mutex> guard(mutex_);
        current_ = nullptr;
    }
    running_ = false;
}

QVector<UI_NewsFeed::NewsFeedElement> NewsFeed::GetElements() {
    std::lock_guard<std::mutex> guard(mutex_);
    QVector<UI_NewsFeed::NewsFeedElement> list;
    for (const QString& id : order_) list.append(elements_.value(id));
    return list;
}

void NewsFeed::AddImpressions(const QString& id, int count) {
    std::lock_guard<std::mutex> guard(mutex_);
    auto it = elements_.find(id);
    if (it == elements_.end()) return;
    it->impressions += count;
    Core::Logger::LogError(kComponent, L"NewsFeed %s Impression Count :%d", id.toUtf8().constData(), it->impressions);
}

double NewsFeed::AnalyticsDelaySeconds(double configured) {
    return configured > 0 && configured <= 30 ? configured : 30;
}

double NewsFeed::ReadAnalyticsDelay() {
    std::lock_guard<std::mutex> guard(analyticsMutex_);
    if (!analyticsDelayRead_) {
        analyticsDelay_ = AnalyticsDelaySeconds(Config() ? Config()->GetAnalyticsDelay() : 0);
        analyticsDelayRead_ = true;
    }
    return analyticsDelay_;
}

void NewsFeed::StartAnalyticsDelayTimer() {
    const double delay = ReadAnalyticsDelay();
    std::lock_guard<std::mutex> guard(analyticsMutex_);
    if (analyticsTimerId_ > 0) return;
    Core::EventManager* events = Events();
    int id = 0;
    if (!events || events->CreateTimerEvent(static_cast<UINT>(delay * 1000), &id) != 0) {
        Core::Logger::LogError(kComponent, L"Failed to create AnalyticsDelay timer");
        return;
    }
    analyticsTimerId_ = id;
    events->RegisterForEvent(kComponent, static_cast<uint32_t>(id), this);
}

void NewsFeed::StopAnalyticsDelayTimer() {
    std::lock_guard<std::mutex> guard(analyticsMutex_);
    if (analyticsTimerId_ <= 0) return;
    if (Core::EventManager* events = Events()) {
        events->UnregisterForEvent(kComponent, static_cast<uint32_t>(analyticsTimerId_), this);
        events->KillTimerEvent(analyticsTimerId_);
    }
    analyticsTimerId_ = -1;
}

QString NewsFeed::AnalyticsQueue() { return AnalyticsQueuePath(Config() ? Config()->GetUserDataDir() : QString()); }

ImpressionFacts NewsFeed::SharedImpressionFacts() {
    ImpressionFacts facts;
    const NewsDocumentFacts document = Facts();
    facts.language = document.language;
    facts.parentalControls = document.parentalControls;
    if (Config()) facts.platform = Config()->GetProductTypeName();
    if (Core::SystemServices* system = Core::ServiceLocator::Get<Core::SystemServices>()) {
        QStringList devices, vendors;
        for (const Core::GPUInfo& gpu : system->GetGPUs()) {
            devices << QString::fromStdString(gpu.GetPnpString()).section(QLatin1String("DEV_"), 1).left(4);
            vendors << QString::number(gpu.vendorId, 16);
        }
        facts.deviceIds = devices.join(',');
        facts.vendorIds = vendors.join(',');
        facts.osBits = system->Is64bitOS() ? QStringLiteral("64") : QStringLiteral("32");
        facts.os = QString::number(system->GetOSType());
    }
    facts.cpu = QSysInfo::currentCpuArchitecture();
    facts.clientId = AnalyticsClientId();
    facts.version = QCoreApplication::applicationVersion();
    facts.cacheBuster = QString::number(QRandomGenerator::global()->generate());
    return facts;
}

void NewsFeed::OnAnalyticsDelayTimer() {
    QVector<UI_NewsFeed::NewsFeedElement> counted;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        for (UI_NewsFeed::NewsFeedElement& e : elements_) {
            if (e.impressions <= 0) continue;
            counted.append(e);
            e.impressions = 0;
        }
    }
    QStringList reports;
    if (!counted.isEmpty()) {
        const ImpressionFacts shared = SharedImpressionFacts();
        for (const UI_NewsFeed::NewsFeedElement& e : counted) {
            ImpressionFacts facts = shared;
            facts.link = e.rawLink;
            facts.bannerDetails = e.title;
            facts.partnerTag = e.partnerTag;
            facts.count = e.impressions;
            reports << BannerImpressionReport(facts);
        }
    }
    StopAnalyticsDelayTimer();
    // One upload at a time: the queue file has one writer.
    JoinUpload();
    uploader_ = std::thread([reports, queue = AnalyticsQueue(), send = UploadSender()] {
        for (const QString& report : reports)
            // A report the service did not take waits in the queue.
            if (!send(report)) AppendAnalyticsReport(queue, report);
        Runtime::ReplayAnalyticsFile(queue, send);
    });
}

void NewsFeed::JoinUpload() {
    if (uploader_.joinable()) uploader_.join();
}

void NewsFeed::StopUpload() {
    uploadStop_->Stop();
    JoinUpload();
}

AnalyticsSender NewsFeed::UploadSender() {
    return [send = sender_, stop = uploadStop_](const QString& report) {
        if (stop->Stopped()) return false;
        return send ? send(report) : SendAnalyticsRequest(report, stop.get());
    };
}

void NewsFeed::ReplayAnalyticsFile() { Runtime::ReplayAnalyticsFile(AnalyticsQueue(), UploadSender()); }

QDateTime NewsFeed::GetLastCheckTime() {
    std::lock_guard<std::mutex> guard(mutex_);
    return lastCheck_;
}

} // namespace Runtime
