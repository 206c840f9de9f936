#include "BaseUiModel.h"
#include "FakeShellServices.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using UI_Common::BaseUiModel;

class BaseUiModelTest : public ::testing::Test {
protected:
    FakeShellServices services;
    void SetUp() override { UI_Common::ShellServices::Install(&services); }
    void TearDown() override { UI_Common::ShellServices::Install(nullptr); }
};

TEST_F(BaseUiModelTest, VisibleNotifiesOnlyOnChange) {
    BaseUiModel model;
    QSignalSpy spy(&model, &BaseUiModel::visibleChanged);
    EXPECT_FALSE(model.visible());
    model.setProperty("visible", true);
    model.setProperty("visible", true);
    model.setVisible(false);
    EXPECT_EQ(spy.count(), 2);
}

TEST_F(BaseUiModelTest, UsageIsReportedOnlyWhileShown) {
    BaseUiModel model;
    model.updateAnalyticsData(QStringLiteral("12"), QString(), QStringLiteral("Skin"), QStringLiteral("dark"));
    EXPECT_TRUE(services.analytics.empty()) << "a hidden page reports nothing";

    model.setVisible(true);
    struct Case {
        QString component, key, name;
        int expectedComponent;
        std::optional<std::string> expectedContext;
    };
    const Case cases[] = {
        {QStringLiteral("12"), QString(), QStringLiteral("Skin"), 12, std::nullopt},
        {QStringLiteral("abc"), QStringLiteral("game.exe"), QStringLiteral("Fps"), 0, std::string("game.exe")},
        {QStringLiteral("61"), QString::fromUtf8("caf\xc3\xa9"), QString::fromUtf8("N\xc3\xa4me"), 61,
         std::string("caf\xe9")},
    };
    for (const Case& c : cases) {
        services.analytics.clear();
        model.updateAnalyticsData(c.component, c.key, c.name, QStringLiteral("v"));
        model.updateAnalyticsSupportedState(c.component, c.key, c.name, 3);
        ASSERT_EQ(services.analytics.size(), 2u);
        for (const auto& value : services.analytics) {
            EXPECT_EQ(value.componentId, c.expectedComponent);
            EXPECT_EQ(value.name, c.name.toUtf8().toStdString());
            EXPECT_EQ(value.context, c.expectedContext);
        }
        EXPECT_EQ(services.analytics[0].value, QStringLiteral("v"));
        EXPECT_EQ(services.analytics[1].value, QStringLiteral("3"));
    }
}

} // namespace
