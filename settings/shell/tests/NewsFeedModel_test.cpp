#include "NewsFeedItemModel.h"
#include "NewsFeedModel.h"
#include "NewsFeedRuntime.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using UI_NewsFeed::NewsFeedElement;
using UI_NewsFeed::NewsFeedModel;

QCoreApplication& App() {
    static int argc = 1;
    static char name[] = "NewsFeedModel_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// The runtime as the model sees it: items fed by the test, impressions kept.
class FakeRuntime : public UI_NewsFeed::NewsFeedRuntime {
public:
    QVector<NewsFeedElement> elements;
    std::vector<std::pair<QString, int>> added;
    int delays = 0;

    QVector<NewsFeedElement> GetElements() override { return elements; }
    void AddImpressions(const QString& id, int count) override { added.emplace_back(id, count); }
    void StartAnalyticsDelay() override { ++delays; }
};

class FakeSettings : public UI_NewsFeed::NewsFeedSettings {
public:
    bool reporting = true;
    int navigation = 6;
    bool collapsed = false;
    std::vector<bool> writes;

    bool IsReportAnalyticsEnabled() override { return reporting; }
    int GetNewsFeedNavigation() override { return navigation; }
    bool GetPartnerCollapseState() override { return collapsed; }
    void SetPartnerCollapseState(bool value) override { writes.push_back(value); }
};

NewsFeedElement Banner(const QString& id) {
    NewsFeedElement e;
    e.id = id;
    e.title = QStringLiteral("Title ") + id;
    e.text = QStringLiteral("Text ") + id;
    e.rawLink = QStringLiteral("https://example/raw/") + id;
    e.link = QStringLiteral("https://example/track/") + id;
    e.logoImage = QStringLiteral("/data/NewsFeed/us/NewsFeedImages/QK_SMALL_IMAGE_") + id + QStringLiteral(".png");
    e.backgroundImage =
        QStringLiteral("/data/NewsFeed/us/NewsFeedImages/QK_LARGE_IMAGE_") + id + QStringLiteral(".png");
    e.ready = true;
    return e;
}

NewsFeedElement Partner(const QString& id) {
    NewsFeedElement e = Banner(id);
    e.backgroundImage.clear();
    e.destination = QStringLiteral("store");
    return e;
}

class NewsFeedModelTest : public ::testing::Test {
protected:
    void SetUp() override { App(); }

    FakeRuntime runtime;
    FakeSettings settings;

    // Delivers what the model scheduled for later (deleteLater of old items).
    static void Settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
};

// How elements arriving from the runtime sort into the two lists.
TEST_F(NewsFeedModelTest, ElementsBecomeBannersOrPartnerLinks) {
    struct Case {
        const char* name;
        NewsFeedElement element;
        bool visible;
        int banners;
        int partners;
    };
    NewsFeedElement notReady = Banner("a");
    notReady.ready = false;
    NewsFeedElement noLogo = Banner("a");
    noLogo.logoImage.clear();
    NewsFeedElement noTitle = Banner("a");
    noTitle.title.clear();
    NewsFeedElement bannerWithDestination = Banner("a");
    bannerWithDestination.destination = QStringLiteral("store");
    NewsFeedElement partnerWithoutLink = Partner("a");
    partnerWithoutLink.rawLink.clear();
    NewsFeedElement partnerWithoutDestination = Partner("a");
    partnerWithoutDestination.destination.clear();
    const std::vector<Case> cases = {
        {"banner while shown", Banner("a"), true, 1, 0},
        {"banner with a destination stays a banner", bannerWithDestination, true, 1, 0},
        {"banner while hidden waits for the show", Banner("a"), false, 0, 0},
        {"partner link while shown", Partner("a"), true, 0, 1},
        {"partner link while hidden", Partner("a"), false, 0, 1},
        {"partner without raw link", partnerWithoutLink, true, 0, 0},
        {"partner without destination", partnerWithoutDestination, true, 0, 0},
        {"not ready", notReady, true, 0, 0},
        {"no logo", noLogo, true, 0, 0},
        {"no title", noTitle, true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NewsFeedModel model(runtime, settings);
        if (c.visible) model.setVisible(true);
        QSignalSpy partnerSignals(&model, &NewsFeedModel::partnerLinkListChanged);
        emit runtime.NewsFeedElementCreated(c.element);
        EXPECT_EQ(model.ListCount(), c.banners);
        EXPECT_EQ(model.partnerLinkList().size(), c.partners);
        EXPECT_EQ(partnerSignals.count(),
                  c.element.ready && !c.element.logoImage.isEmpty() && !c.element.title.isEmpty() ? 1 : 0);
    }
}

TEST_F(NewsFeedModelTest, DuplicatesAddOneItemAndIgnoredIdsStayOpen) {
    NewsFeedModel model(runtime, settings);
    model.setVisible(true);
    emit runtime.NewsFeedElementCreated(Banner("a"));
    emit runtime.NewsFeedElementCreated(Banner("a"));
    EXPECT_EQ(model.ListCount(), 1);
    NewsFeedElement incomplete = Banner("b");
    incomplete.logoImage.clear();
    emit runtime.NewsFeedElementCreated(incomplete);
    emit runtime.NewsFeedElementCreated(Banner("b"));
    EXPECT_EQ(model.ListCount(), 2) << "an ignored id is not recorded";
}

TEST_F(NewsFeedModelTest, ShowingFetchesAndRebuildsFromTheRuntime) {
    NewsFeedModel model(runtime, settings);
    runtime.elements = {Banner("a"), Partner("p"), Banner("b")};
    emit runtime.NewsFeedElementCreated(Banner("a"));
    EXPECT_EQ(model.ListCount(), 0) << "hidden: no banner";
    QSignalSpy listSignals(&model, &NewsFeedModel::newsfeedListChanged);
    model.setVisible(true);
    EXPECT_EQ(model.ListCount(), 2);
    EXPECT_EQ(model.GetTitle(1), QStringLiteral("Title b"));
    EXPECT_EQ(model.partnerLinkList().size(), 1);
    EXPECT_EQ(listSignals.count(), 3) << "one clear, two banners";
    model.setVisible(true);
    EXPECT_EQ(listSignals.count(), 3) << "the same visibility does nothing";
    model.setVisible(false);
    model.setVisible(true);
    EXPECT_EQ(listSignals.count(), 3) << "no fetch pending";
    emit runtime.NewsFeedElementsCreated();
    EXPECT_EQ(model.ListCount(), 2);
    Settle();
}

TEST_F(NewsFeedModelTest, IndexBoundsOfTheBannerInvokables) {
    NewsFeedModel model(runtime, settings);
    model.setVisible(true);
    emit runtime.NewsFeedElementCreated(Banner("a"));
    emit runtime.NewsFeedElementCreated(Banner("b"));
    struct Case {
        int index;
        bool inside;
    };
    for (const Case& c : {Case{-1, false}, Case{0, true}, Case{1, true}, Case{2, false}}) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(model.GetTitle(c.index).isEmpty(), !c.inside);
        EXPECT_EQ(model.GetDescription(c.index).isEmpty(), !c.inside);
        EXPECT_EQ(model.GetLink(c.index).isEmpty(), !c.inside);
        EXPECT_EQ(model.GetBackgroundImageSource(c.index).isEmpty(), !c.inside);
        EXPECT_EQ(model.GetLogoSource(c.index).isEmpty(), !c.inside);
    }
    EXPECT_EQ(model.GetDescription(1), QStringLiteral("Text b"));
    EXPECT_EQ(model.GetLink(0), QStringLiteral("https://example/track/a"));
}

TEST_F(NewsFeedModelTest, ImpressionsAreCountedAndHandedOver) {
    struct Case {
        const char* name;
        bool reporting;
        std::vector<std::pair<QString, int>> added;
        int delays;
    };
    const std::vector<Case> cases = {
        {"reporting on", true, {{QStringLiteral("a"), 3}, {QStringLiteral("b"), 1}}, 1},
        {"reporting off", false, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        runtime.added.clear();
        runtime.delays = 0;
        settings.reporting = c.reporting;
        NewsFeedModel model(runtime, settings);
        model.setVisible(true);
        emit runtime.NewsFeedElementCreated(Banner("a"));
        emit runtime.NewsFeedElementCreated(Banner("b"));
        emit runtime.NewsFeedElementCreated(Banner("c"));
        for (int i = 0; i < 3; ++i) model.GetLogoSource(0);
        model.GetLogoSource(1);
        model.GetLogoSource(7);
        model.ReportImpressions();
        EXPECT_EQ(runtime.added, c.added);
        EXPECT_EQ(runtime.delays, c.delays);
        model.ReportImpressions();
        EXPECT_EQ(runtime.delays, c.delays) << "counters were reset";
    }
}

TEST_F(NewsFeedModelTest, ClearingAndDestructionReportFirst) {
    {
        NewsFeedModel model(runtime, settings);
        model.setVisible(true);
        emit runtime.NewsFeedElementCreated(Banner("a"));
        model.GetLogoSource(0);
        emit runtime.NewsFeedOldImagesRemoved();
        EXPECT_EQ(model.ListCount(), 0);
        ASSERT_EQ(runtime.added.size(), 1u);
        emit runtime.NewsFeedElementCreated(Banner("a"));
        EXPECT_EQ(model.ListCount(), 1) << "the shown ids were cleared too";
        model.GetLogoSource(0);
        model.GetLogoSource(0);
    }
    ASSERT_EQ(runtime.added.size(), 2u);
    EXPECT_EQ(runtime.added[1], std::make_pair(QStringLiteral("a"), 2));
    Settle();
}

TEST_F(NewsFeedModelTest, SettingsAndTheWriteRule) {
    NewsFeedModel model(runtime, settings);
    settings.navigation = 9;
    EXPECT_EQ(model.GetNavigationTime(), 9);
    settings.collapsed = true;
    EXPECT_TRUE(model.GetPartnerCollapseState());
    model.setPartnerCollapseState(false);
    EXPECT_EQ(settings.writes, std::vector<bool>{false});

    QSignalSpy spy(&model, &NewsFeedModel::partnerLinkListChanged);
    model.setPartnerLinkList({});
    EXPECT_EQ(spy.count(), 0) << "an equal list emits nothing";
    QObject link;
    model.setPartnerLinkList({&link});
    EXPECT_EQ(spy.count(), 1);
    model.setPartnerLinkList({&link});
    EXPECT_EQ(spy.count(), 1);
    model.setPartnerLinkList({});
}

} // namespace
