#pragma once
// The news feed runtime: it decides when the news check is due (every polling
// period, within two hours while the launcher is shown), runs the download
// worker on a thread of its own, and keeps the finished records for the
// launcher's banner.
#include <QDateTime>
#include <QMap>
#include <QString>
#include <QVector>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "AnalyticsQueue.h"
#include "EventManagerClient.h"
#include "IRuntimeLifecycleParticipant.h"
#include "NewsFeedDownload.h"
#include "NewsFeedRuntime.h"
#include "InternetRequestStop.h"

namespace Runtime {

class NewsFeed final : public UI_NewsFeed::NewsFeedRuntime,
                       public Foundations::IRuntimeLifecycleParticipant,
                       public Core::EventManagerClient {
    Q_OBJECT

public:
    NewsFeed();
    ~NewsFeed() override;

    int Initialize() override;
    bool Preload() override;
    void Unload() override;
    void Destroy() override;
    void NotifyUIChange(int, int, int, int) override {}
    void Pause() override;
    void Unpause() override;
    int GetId() override;
    void QueryRestoreToFactory(int* flags, int* asyncId) override;
    void RestoreToFactory() override {}
    int OnEvent(const EventArgs* args) override;

    QVector<UI_NewsFeed::NewsFeedElement> GetElements() override;
    void AddImpressions(const QString& id, int count) override;
    void StartAnalyticsDelay() override { StartAnalyticsDelayTimer(); }

    // The banner impression reports wait this long (the analytics delay,
    // 30 s at most) so that counts gathered meanwhile go out together.
    void StartAnalyticsDelayTimer();
    void StopAnalyticsDelayTimer();
    // Stops the delay timer and, on the upload thread, sends the counted
    // impressions (a report that cannot be sent is queued), then the queue.
    void OnAnalyticsDelayTimer();
    // Waits for a running upload; for tests.
    void JoinUpload();
    // Breaks off the upload (the request in flight is given up, nothing more
    // is sent; what is left stays queued) and waits for its thread: shutdown
    // does not wait for the network.
    void StopUpload();
    void ReplayAnalyticsFile();
    // Replaces the usage analytics' sender (null: the service the settings
    // name); for tests.
    void SetAnalyticsSender(AnalyticsSender sender) { sender_ = std::move(sender); }
    int GetAnalyticsDelayTimerId() const { return analyticsTimerId_; }

    // Starts a check unless one runs.
    void StartDownload();
    // The next check one polling period after the last, and while the
    // launcher is shown within two hours; a check is started at once when
    // none ran or the period has passed.
    void ScheduleJsonCheck(bool hiding);
    QDateTime GetLastCheckTime();
    // Waits for a running check; for shutdown and tests.
    void JoinDownload();

    // The timer period for a wait, clamped to what a timer event takes.
    static uint32_t TimerPeriodMs(int64_t waitMs);
    // The analytics delay in seconds: 0 or above 30 (or unreadable) is 30.
    static double AnalyticsDelaySeconds(double configured);
    // The wait until the next check; 0: check now.
    static int64_t NextCheckWaitMs(bool hiding, int64_t pollingMs, const QDateTime& lastCheck, const QDateTime& now);

private:
    void RunCheck();
    void ArmCheckTimer(int64_t waitMs);
    void KillCheckTimer();
    NewsFeedPlaces Places();
    NewsDocumentFacts Facts();
    ImpressionFacts SharedImpressionFacts();
    QString AnalyticsQueue();
    double ReadAnalyticsDelay();
    // The sender the upload thread uses: nothing goes out once stopped.
    AnalyticsSender UploadSender();

    std::mutex mutex_;
    QMap<QString, UI_NewsFeed::NewsFeedElement> elements_;
    QVector<QString> order_;
    std::thread worker_;
    std::atomic<bool> running_{false};
    NewsFeedDownload* current_ = nullptr; // under mutex_
    QDateTime lastCheck_;
    int64_t pollingMs_ = 86400000;
    int checkTimerId_ = 0;
    bool startAtPreload_ = true;
    // An overlong wait is made of several timer events.
    QDateTime checkDue_;
    // The delay timer is started from the UI thread (the page model) and
    // stopped on the main thread; above 0 it is live, -1 after a stop.
    std::mutex analyticsMutex_;
    int analyticsTimerId_ = 0;
    double analyticsDelay_ = 0;
    bool analyticsDelayRead_ = false;
    AnalyticsSender sender_;
    // Reports go out over the network, never on the thread that handles
    // the application's events.
    std::thread uploader_;
    std::shared_ptr<InternetRequestStop> uploadStop_ = std::make_shared<InternetRequestStop>();
};

} // namespace Runtime
