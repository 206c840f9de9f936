// The news feed runtime: when the next check comes (hidden, shown, overlong
// polling periods), and a check against a local advertising server handing
// its records to the banner.
#include <gtest/gtest.h>
#include <windows.h>

#include <QSignalSpy>

#include "NewsFeed.h"
#include "ServiceLocator.h"
#include "SystemUtils.h"
#include "testsupport/HttpTestServer.h"

namespace {

using valtor::test::HttpTestServer;

TEST(NewsFeed, NextCheckTimings) {
    const QDateTime now(QDate(2026, 12, 18), QTime(12, 0));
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
    for (const Case& c : cases)
        EXPECT_EQ(Runtime::NewsFeed::NextCheckWaitMs(c.hiding, day, c.last, now), c.wait) << c.name;
    // 35,791 minutes is the last whole-minute period a timer event takes.
    EXPECT_EQ(Runtime::NewsFeed::TimerPeriodMs(35791LL * 60000), 35791u * 60000);
    EXPECT_EQ(Runtime::NewsFeed::TimerPeriodMs(35792LL * 60000), static_cast<uint32_t>(INT32_MAX));
    EXPECT_EQ(Runtime::NewsFeed::TimerPeriodMs(0), 1u);
}

TEST(NewsFeed, CheckHandsTheReadyRecordsToTheBanner) {
    HttpTestServer server;
    ASSERT_TRUE(server.Started());
    const std::string base = server.Url("");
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
        QSignalSpy created(&feed, &UI_NewsFeed::NewsFeedRuntime::NewsFeedElementsCreated);
        feed.StartDownload();
        feed.JoinDownload();
        EXPECT_EQ(created.count(), 1);
        const QVector<UI_NewsFeed::NewsFeedElement> elements = feed.GetElements();
        ASSERT_EQ(elements.size(), 1);
        EXPECT_EQ(elements[0].id, "31");
        EXPECT_TRUE(elements[0].ready);
        EXPECT_TRUE(feed.GetLastCheckTime().isValid());
        feed.AddImpressions("31", 2);
        EXPECT_EQ(feed.GetElements()[0].impressions, 2);
    }
    Core::ServiceLocator::Teardown();
}

} // namespace
