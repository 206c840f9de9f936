// The news feed runtime: when the next check comes (hidden, shown, overlong
// polling periods), and a check against a local advertising server handing
// its records to the banner.
#include <gtest/gtest.h>
#include <windows.h>

#include <QFile>
#include <QSaveFile>
#include <QSignalSpy>

#include <chrono>
#include <memory>
#include <utility>
#include <vector>

#include "AnalyticsQueue.h"
#include "NewsFeed.h"
#include "RegistryConfig.h"
#include "ServiceLocator.h"
#include "SystemUtils.h"
#include "machine/MachineRoot.h"
#include "testsupport/HttpTestServer.h"
#include "testsupport/SilentServer.h"
#include "testsupport/WaitFor.h"

namespace {

using valtor::test::HttpTestServer;

TEST(NewsFeed, NextCheckTimings) {
    const QDateTime now(QDate(2026, 12, 18), QTime(12, 0));
    // The polling period in milliseconds used by all the cases.
    const int64_t day = 86400000;
    struct Case {
        const char* name;
        bool hiding;
        QDateTime last;
        int64_t wait;
    } cases[] = {
        {"hidden, checked an hour ago: the rest of the period", true, now.addSecs(-3600), day - 3600000},
        {"shown, checked an hour ago: within two hours", false, now.addSecs(-3600), 7200000},
        {"shown, 23 hours ago: the last hour of the period", false, now.addSecs(-23 * 3600), 3600000},
        {"period just passed: at once", true, now.addMSecs(-day), 0},
        {"last check in the future: at once", false, now.addSecs(60), 0},
        {"never checked: at once", false, QDateTime(), 0},
    };
    // While hidden, the wait is what remains of the period: 86400000 - 3600000 = 82800000. While
    // shown it is capped at 7200000, so 23 remaining hours become two, but one remaining hour
    // stays 3600000. A missing or future last check can't be measured against, so the check is due
    // at once.
    for (const Case& c : cases)
        EXPECT_EQ(Runtime::NewsFeed::NextCheckWaitMs(c.hiding, day, c.last, now), c.wait) << c.name;
    // 35,791 minutes is the last whole-minute period a timer event takes.
    EXPECT_EQ(Runtime::NewsFeed::TimerPeriodMs(35791LL * 60000), 35791u * 60000);
    // 35792 * 60000 is 2147520000, above INT32_MAX (2147483647), so the period is clamped; one
    // minute less gives 2147460000 and passes unchanged.
    EXPECT_EQ(Runtime::NewsFeed::TimerPeriodMs(35792LL * 60000), static_cast<uint32_t>(INT32_MAX));
    // A wait of zero still has to give a usable timer period, so it is raised to 1 ms.
    EXPECT_EQ(Runtime::NewsFeed::TimerPeriodMs(0), 1u);
    // Thirty seconds is both the upper limit and the value used when the setting is zero or
    // negative; 12 lies in between and is kept.
    for (const auto& [configured, seconds] :
         {std::pair{0.0, 30.0}, {45.0, 30.0}, {30.0, 30.0}, {30.5, 30.0}, {12.0, 12.0}, {-1.0, 30.0}})
        EXPECT_EQ(Runtime::NewsFeed::AnalyticsDelaySeconds(configured), seconds) << configured;
}

// The queue keeps exactly the reports not yet sent, in order.
TEST(AnalyticsQueue, ReplayKeepsOnlyTheUnsent) {
    const QString queue = Runtime::AnalyticsQueuePath(QString::fromStdString(valtor::machine::Root().string()));
    struct Case {
        const char* name;
        QByteArray file;
        int failAt; // the send that fails; -1: none
        // The lines handed to the sender, including the one that failed. Nothing after a failure
        // is tried, which keeps the reports in order.
        std::vector<QString> attempted;
        bool kept;
        QByteArray left;
    } cases[] = {
        {"second send fails", "a\nb\nc\n", 1, {"a", "b"}, true, "b\nc\n"},
        {"first send fails", "a\nb\n", 0, {"a"}, true, "a\nb\n"},
        {"all sent", "a\nb", -1, {"a", "b"}, false, {}},
        {"no lines", "", -1, {}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Committing replaces the whole file, so each case starts with exactly its own content,
        // whatever the previous one left.
        QSaveFile write(queue);
        ASSERT_TRUE(write.open(QIODevice::WriteOnly));
        write.write(c.file);
        ASSERT_TRUE(write.commit());
        std::vector<QString> attempted;
        Runtime::ReplayAnalyticsFile(queue, [&](const QString& line) {
            attempted.push_back(line);
            // The line has just been added, so size - 1 is the index of the current send. With
            // failAt 1 the sends return true for "a" and false for "b", leaving "b\nc\n"; -1
            // matches no index.
            return static_cast<int>(attempted.size()) - 1 != c.failAt;
        });
        EXPECT_EQ(attempted, c.attempted);
        // A queue with nothing left is deleted, not kept as an empty file; that holds for a file
        // that was empty from the start too. A last line without a newline is still sent.
        ASSERT_EQ(QFile::exists(queue), c.kept);
        if (!c.kept) continue;
        QFile read(queue);
        ASSERT_TRUE(read.open(QIODevice::ReadOnly));
        EXPECT_EQ(read.readAll(), c.left);
    }
    // No queue: nothing is sent.
    int sends = 0;
    // The sender would succeed if it were called, so the zero below comes from the missing file.
    Runtime::ReplayAnalyticsFile(queue + ".none", [&](const QString&) { return ++sends > 0; });
    EXPECT_EQ(sends, 0);
}

// A queue past 102,399 bytes starts afresh; one at the limit grows.
// A report is one GET of its path and query on the analytics server; only
// a 200 counts as sent.
TEST(AnalyticsUpload, OnlyAnAnswerOf200CountsAsSent) {
    HttpTestServer server;
    ASSERT_TRUE(server.Started());
    server.Serve("/r/collect", {200, {}, ""});
    server.Serve("/r/busy", {503, {}, ""});
    const QString at = "127.0.0.1:" + QString::number(server.Port());
    int closedPort = 0;
    {
        // Starting a server and letting it go yields a port number that was valid a moment ago and
        // has no listener now.
        HttpTestServer gone;
        ASSERT_TRUE(gone.Started());
        closedPort = gone.Port();
    }
    const struct {
        const char* name;
        QString server;
        QString report;
        bool sent;
        // Whether a request arrives at the server at all. It separates a report the server turned
        // down from one that was not sent because the server name or the report has the wrong
        // form.
        bool reached;
    } cases[] = {
        {"answered 200", at, "/r/collect?v=1&ea=Impression", true, true},
        {"answered 503", at, "/r/busy?v=1", false, true},
        {"unknown path", at, "/r/other?v=1", false, true},
        {"nobody listening", "127.0.0.1:" + QString::number(closedPort), "/r/collect?v=1", false, false},
        {"no server named", "", "/r/collect?v=1", false, false},
        {"server with a path", at + "/x", "/r/collect?v=1", false, false},
        {"report not a path", at, "r/collect?v=1", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The server's record grows over all the cases, so each one is judged by the difference.
        const size_t before = server.Requests().size();
        EXPECT_EQ(Runtime::SendAnalyticsRequestTo(c.server, c.report), c.sent);
        const auto requests = server.Requests();
        ASSERT_EQ(requests.size(), before + (c.reached ? 1 : 0));
        if (!c.reached) continue;
        EXPECT_EQ(requests.back().method, "GET");
        // The recorded path includes the query, although the answer was registered for the bare
        // path "/r/collect".
        EXPECT_EQ(requests.back().path, c.report.toStdString());
        EXPECT_EQ(requests.back().headers.at("accept"), "*/*");
    }
}

// The queue goes out through the real sender, in order, and is then gone;
// reports the server refuses stay queued.
TEST(AnalyticsUpload, QueueIsReplayedToTheServer) {
    HttpTestServer server;
    ASSERT_TRUE(server.Started());
    server.Serve("/r/collect", {200, {}, ""});
    const QString at = "127.0.0.1:" + QString::number(server.Port());
    const QString queue = Runtime::AnalyticsQueuePath(QString::fromStdString(valtor::machine::Root().string()));
    // Appending adds to whatever is there, so a queue left by another test must go first.
    QFile::remove(queue);
    // No answer is registered for "/r/refused" yet, so the third report fails and the fourth waits
    // behind it.
    for (const char* report : {"/r/collect?n=1", "/r/collect?n=2", "/r/refused?n=3", "/r/collect?n=4"})
        ASSERT_TRUE(Runtime::AppendAnalyticsReport(queue, report));
    const auto send = [&](const QString& report) { return Runtime::SendAnalyticsRequestTo(at, report); };

    Runtime::ReplayAnalyticsFile(queue, send);
    auto requests = server.Requests();
    // Three and not four: after the refusal of n=3 the replay stops, even though n=4 would have
    // been accepted.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].path, "/r/collect?n=1");
    EXPECT_EQ(requests[1].path, "/r/collect?n=2");
    QFile file(queue);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "/r/refused?n=3\n/r/collect?n=4\n");
    // Closed before the next replay, which removes the file; Windows may refuse that while a
    // handle is open.
    file.close();

    server.Serve("/r/refused", {200, {}, ""});
    Runtime::ReplayAnalyticsFile(queue, send);
    requests = server.Requests();
    // The three earlier requests plus the two that were left, so the reports already accepted are
    // not sent twice.
    ASSERT_EQ(requests.size(), 5u);
    EXPECT_EQ(requests[3].path, "/r/refused?n=3");
    EXPECT_EQ(requests[4].path, "/r/collect?n=4");
    EXPECT_FALSE(QFile::exists(queue));
}

// Ending the application while a report waits for a service that never
// answers: the request is given up at once instead of after the network's
// limits, nothing more is sent, and every report stays queued in order.
TEST(AnalyticsUpload, ShutdownBreaksOffTheUploadAndKeepsTheQueue) {
    valtor::test::SilentServer server;
    ASSERT_TRUE(server.Started());
    const std::u16string host = u"127.0.0.1:" + QString::number(server.Port()).toStdU16String();
    // The size is in bytes and includes the terminating zero: a host text of 15 characters is
    // stored as 32 bytes. The value must be in place before a feed looks up its server.
    ASSERT_EQ(RegSetKeyValueW(HKEY_LOCAL_MACHINE, reinterpret_cast<LPCWSTR>(u"SOFTWARE\\Qvx\\Qk"),
                              reinterpret_cast<LPCWSTR>(u"AnalyticsServer"), REG_SZ, host.c_str(),
                              static_cast<DWORD>((host.size() + 1) * sizeof(char16_t))),
              ERROR_SUCCESS);
    // The feed finds its queue through the user data folder of the registry configuration, so the
    // test must build the path the same way to fill the file the feed will read.
    const QString queue = Runtime::AnalyticsQueuePath(Core::ServiceLocator::GetRegistryConfig()->GetUserDataDir());
    QFile::remove(queue);
    for (const char* report : {"/r/collect?n=1", "/r/collect?n=2", "/r/collect?n=3"})
        ASSERT_TRUE(Runtime::AppendAnalyticsReport(queue, report));
    const struct {
        const char* name;
        bool destroy; // the lifecycle's Destroy, or only the destructor
    } ways[] = {{"Destroy", true}, {"destructor", false}};
    // Not reset between the two rounds, since the one server counts the requests of both.
    int seen = 0;
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        auto feed = std::make_unique<Runtime::NewsFeed>();
        // Called directly, so the upload starts now without waiting for the delay timer.
        feed->OnAnalyticsDelayTimer();
        ++seen;
        // The shutdown has to meet a request that is already waiting. Without this wait the feed
        // could be gone before it had sent anything, and the test would prove nothing.
        ASSERT_TRUE(valtor::test::WaitFor(10000, [&] { return server.RequestsSeen() == seen; }));
        const auto start = std::chrono::steady_clock::now();
        if (way.destroy) feed->Destroy();
        // In the first round this destroys a feed that has already been through Destroy; in the
        // second the destructor has to break off the upload alone. Both fall within the measured
        // time.
        feed.reset();
        const auto took = std::chrono::steady_clock::now() - start;
        // A generous bound, far below the 30 s connect and 60 s stall limits
        // the send would otherwise wait out.
        EXPECT_LT(took, std::chrono::seconds(20));
        // No further request means that the two remaining reports were not tried after the
        // break-off.
        EXPECT_EQ(server.RequestsSeen(), seen);
        QFile file(queue);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // The queue is untouched, which also gives the second round the same three reports to
        // start from.
        EXPECT_EQ(file.readAll(), "/r/collect?n=1\n/r/collect?n=2\n/r/collect?n=3\n");
    }
    Core::ServiceLocator::Teardown();
}

TEST(AnalyticsQueue, AppendStartsAfreshPastTheLimit) {
    const QString queue = Runtime::AnalyticsQueuePath(QString::fromStdString(valtor::machine::Root().string()));
    // The size of the existing file and whether its content survives the append: 102399 bytes is
    // the last size that is still added to.
    for (const auto& [size, kept] : {std::pair{102399, true}, {102400, false}}) {
        QSaveFile write(queue);
        ASSERT_TRUE(write.open(QIODevice::WriteOnly));
        // size - 1 characters and the newline make a file of exactly the wanted size.
        write.write(QByteArray(size - 1, 'x') + '\n');
        ASSERT_TRUE(write.commit());
        // The newline inside the report is dropped, since one line is one report and it would
        // otherwise be replayed as two.
        ASSERT_TRUE(Runtime::AppendAnalyticsReport(queue, "/r/collect?new\nline"));
        QFile read(queue);
        ASSERT_TRUE(read.open(QIODevice::ReadOnly));
        const QByteArray all = read.readAll();
        // "/r/collect?newline" has 18 characters and its newline makes 19, so the result is 102418
        // bytes when the old content is kept and 19 when the queue starts afresh.
        EXPECT_EQ(all.size(), (kept ? size : 0) + 19) << size;
        EXPECT_TRUE(all.endsWith("/r/collect?newline\n"));
    }
}

TEST(AnalyticsQueue, ImpressionReportFillsTheTemplate) {
    Runtime::ImpressionFacts facts;
    facts.language = "en_US";
    facts.bannerDetails = "Fast & new";
    facts.count = 3;
    facts.link = "https://h/a?b=c";
    const QString report = Runtime::BannerImpressionReport(facts);
    EXPECT_TRUE(report.startsWith("/r/collect?v=1&_v=j33&aip=0&a=")) << report.toStdString();
    // The surrounding "&" make each part match a whole key and value, so "&cm1=3&" can't be
    // satisfied by 30. The title and the link contain "&", "?" and "=" and must appear encoded.
    for (const char* part : {"&ul=en_US&", "&ea=Impression&", "&cd45=en_US&", "&cd48=en_US&", "&cm1=3&",
                             "&cd46=Fast%20%26%20new&", "&cd17=https%3A%2F%2Fh%2Fa%3Fb%3Dc&", "&cd24=0&"})
        EXPECT_TRUE(report.contains(QLatin1String(part))) << part;
    // Splitting at "&" yields the true keys only because the values are encoded; a bare "&" from
    // "Fast & new" would add a false key and upset the count of 35.
    const QStringList keys = [&] {
        QStringList k;
        for (const QString& pair : report.mid(report.indexOf('?') + 1).split('&')) k << pair.section('=', 0, 0);
        return k;
    }();
    EXPECT_EQ(keys.size(), 35);
    EXPECT_EQ(keys.first(), "v");
    EXPECT_EQ(keys.last(), "z");
}

// Unloading while the news check waits for a server that never answers
// gives the request up at once instead of after the network's limits.
TEST(NewsFeed, UnloadBreaksOffACheckWaitingForTheServer) {
    valtor::test::SilentServer server;
    ASSERT_TRUE(server.Started());
    const std::u16string host = u"127.0.0.1:" + QString::number(server.Port()).toStdU16String();
    ASSERT_EQ(RegSetKeyValueW(HKEY_LOCAL_MACHINE, reinterpret_cast<LPCWSTR>(u"SOFTWARE\\Qvx\\Qk"),
                              reinterpret_cast<LPCWSTR>(u"AdsServer"), REG_SZ, host.c_str(),
                              static_cast<DWORD>((host.size() + 1) * sizeof(char16_t))),
              ERROR_SUCCESS);
    {
        // The inner scope ends the feed before Teardown takes the services away.
        Runtime::NewsFeed feed;
        feed.StartDownload();
        // Makes sure the check is really waiting for the server before the clock starts and Unload
        // is called.
        ASSERT_TRUE(valtor::test::WaitFor(10000, [&] { return server.RequestsSeen() == 1; }));
        const auto start = std::chrono::steady_clock::now();
        feed.Unload();
        // A generous bound, far below the 60 s stall limit.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
        // A check that was broken off hands over no records.
        EXPECT_TRUE(feed.GetElements().isEmpty());
        EXPECT_EQ(server.RequestsSeen(), 1);
    }
    Core::ServiceLocator::Teardown();
}

TEST(NewsFeed, CheckHandsTheReadyRecordsToTheBanner) {
    HttpTestServer server;
    ASSERT_TRUE(server.Started());
    const std::string base = server.Url("");
    // The feed asks for the document of the user's region, so the server has to offer it under the
    // same geo id.
    const std::string geo = std::to_string(Utilities::GetUserGeoId());
    server.Serve("/zvvads/zvvad-" + geo + ".json",
                 {200,
                  {{"Last-Modified", "Tue, 15 Dec 2026 10:00:00 GMT"}},
                  R"([{"id":"31","title":"Banner","tag":"valtor","expires":"1/5/2099 10:00","logo_img":")" + base +
                      R"(/l.png","background_img":")" + base + R"(/b.png"}])"});
    server.Serve("/l.png", {200, {}, "l"});
    server.Serve("/b.png", {200, {}, "b"});
    const std::u16string host = u"127.0.0.1:" + QString::number(server.Port()).toStdU16String();
    ASSERT_EQ(RegSetKeyValueW(HKEY_LOCAL_MACHINE, reinterpret_cast<LPCWSTR>(u"SOFTWARE\\Qvx\\Qk"),
                              reinterpret_cast<LPCWSTR>(u"AdsServer"), REG_SZ, host.c_str(),
                              static_cast<DWORD>((host.size() + 1) * sizeof(char16_t))),
              ERROR_SUCCESS);
    {
        Runtime::NewsFeed feed;
        // Attached before the download starts, so a signal from a very fast check is counted as
        // well.
        QSignalSpy created(&feed, &UI_NewsFeed::NewsFeedRuntime::NewsFeedElementsCreated);
        feed.StartDownload();
        // JoinDownload breaks a running download off: wait for the records
        // first (the signal comes right after them, before the join ends).
        ASSERT_TRUE(valtor::test::WaitFor(10000, [&] { return !feed.GetElements().isEmpty(); }));
        feed.JoinDownload();
        EXPECT_EQ(created.count(), 1);
        const QVector<UI_NewsFeed::NewsFeedElement> elements = feed.GetElements();
        ASSERT_EQ(elements.size(), 1);
        EXPECT_EQ(elements[0].id, "31");
        EXPECT_TRUE(elements[0].ready);
        EXPECT_TRUE(feed.GetLastCheckTime().isValid());
        // Impressions are counted by entry id. The vector taken above is a snapshot, so the new
        // count is read through a fresh GetElements call.
        feed.AddImpressions("31", 2);
        EXPECT_EQ(feed.GetElements()[0].impressions, 2);

        // The service is away: the report waits in the queue, behind the one
        // already there; once the service answers, both go out in order and
        // the queue is gone. Counted impressions are reported once.
        const QString queue = Runtime::AnalyticsQueuePath(Core::ServiceLocator::GetRegistryConfig()->GetUserDataDir());
        ASSERT_TRUE(Runtime::AppendAnalyticsReport(queue, "/r/collect?earlier"));
        std::vector<QString> sent;
        bool online = false;
        // The sender works on the test's own variables through references. They are read or
        // changed only after JoinUpload, when no upload is using them any more.
        feed.SetAnalyticsSender([&](const QString& report) {
            if (online) sent.push_back(report);
            return online;
        });
        feed.OnAnalyticsDelayTimer();
        feed.JoinUpload();
        // The failed sends leave no trace here; the queue file below shows what was kept.
        EXPECT_TRUE(sent.empty());
        QFile file(queue);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = file.readAll().split('\n');
        file.close();
        // Two reports, each ended by a newline, split into three pieces, the last of them empty.
        ASSERT_EQ(lines.size(), 3);
        EXPECT_EQ(lines[0], "/r/collect?earlier");
        EXPECT_TRUE(lines[1].contains("&cm1=2&")) << lines[1].toStdString();
        EXPECT_TRUE(lines[1].contains("&cd46=Banner&"));
        // The count is cleared once its report is in the queue, not once it is sent, so the next
        // timer call has no new impressions to report.
        EXPECT_EQ(feed.GetElements()[0].impressions, 0);
        online = true;
        feed.OnAnalyticsDelayTimer();
        feed.JoinUpload();
        // Two and not three: the queued line alone carries the impressions, and the second run
        // adds no duplicate.
        ASSERT_EQ(sent.size(), 2u);
        EXPECT_EQ(sent[0], "/r/collect?earlier");
        EXPECT_EQ(sent[1], QString::fromUtf8(lines[1]));
        EXPECT_FALSE(QFile::exists(queue));
    }
    Core::ServiceLocator::Teardown();
}

} // namespace
