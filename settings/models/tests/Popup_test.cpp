// The in-game popup shell: the context it builds, the panel sized by the
// game's desktop when it shows, the navigation signals, the recording
// host's toolbar closed when it hides, and a fresh set of models after an
// unload.
#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSignalSpy>

#include <memory>
#include <optional>
#include <vector>

#include "ComponentId.h"
#include "GameInfo.h"
#include "Popup.h"
#include "TestApp.h"

namespace {

using UI_Popup::Popup;
using UI_Popup::PopupModel;

class PopupTest : public ::testing::Test {
protected:
    void SetUp() override {
        UI_Popup::PopupParts parts;
        parts.model.shellUIMode = [this](int shell) {
            modeAsked_.push_back(shell);
            return uiMode_;
        };
        parts.model.postShowRequest = [this](int shell, int app) { shown_.push_back({shell, app}); };
        parts.applications = [](int, bool) { return std::vector<Foundations::IApplication*>(); };
        parts.gameInfo = [this](Core::GameInfo* out) {
            if (!game_) return false;
            *out = *game_;
            return true;
        };
        parts.runDvrCommand = [this](const QString& word) {
            commands_.push_back(word);
            return commandResult_;
        };
        parts.productType = [this] { return productType_; };
        popup_ = std::make_unique<Popup>(parts);
    }

    PopupModel* Connect() {
        QQmlContext* context = nullptr;
        EXPECT_EQ(popup_->ConnectModel(&engine_, &context), 0);
        EXPECT_EQ(context, popup_->GetContext());
        return popup_->GetPopupModel();
    }

    void ShowWithDesktop(int width, int height) {
        Core::GameInfo game;
        game.desktopWidth = width;
        game.desktopHeight = height;
        game_ = game;
        popup_->OnShow();
    }

    QGuiApplication& app_ = TestApp();
    QQmlEngine engine_;
    std::unique_ptr<Popup> popup_;
    int uiMode_ = 2;
    int productType_ = 1;
    bool commandResult_ = true;
    std::optional<Core::GameInfo> game_;
    std::vector<int> modeAsked_;
    std::vector<std::pair<int, int>> shown_;
    std::vector<QString> commands_;
};

TEST_F(PopupTest, TheWindowsContextHoldsTheModelsByTheirNames) {
    productType_ = 2;
    PopupModel* model = Connect();
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(popup_->GetShellId(), 32);
    EXPECT_EQ(popup_->GetQmlUrl(), QStringLiteral("qrc:/Qml/Launcher/PopupWindow.qml"));
    std::vector<int> prerequisites{7};
    popup_->GetPrerequisiteRuntimes(&prerequisites);
    EXPECT_TRUE(prerequisites.empty());
    QQmlComponent component(&engine_);
    component.setData("import QtQuick 2.3\n"
                      "QtObject {\n"
                      "  property int shellNumber: shellId\n"
                      "  property int panelWidth: shell.width\n"
                      "  property int panelHeight: shell.height\n"
                      "  property bool workstation: shell.isWorkstation\n"
                      "  property int mode: shell.uiMode\n"
                      "  property bool hasApps: apps !== null && apps.appCount === 0\n"
                      "  property bool hasNotification: popupNotificationItem !== null\n"
                      "}\n",
                      QUrl());
    std::unique_ptr<QObject> object(component.create(popup_->GetContext()));
    ASSERT_TRUE(object) << component.errorString().toStdString();
    EXPECT_EQ(object->property("shellNumber").toInt(), 32);
    EXPECT_EQ(object->property("panelWidth").toInt(), 720);
    EXPECT_EQ(object->property("panelHeight").toInt(), 720);
    EXPECT_TRUE(object->property("workstation").toBool());
    EXPECT_EQ(object->property("mode").toInt(), 2);
    EXPECT_EQ(modeAsked_, std::vector<int>{32}) << "the mode is the lifecycle's, read each time";
    EXPECT_TRUE(object->property("hasApps").toBool());
    EXPECT_TRUE(object->property("hasNotification").toBool());
    EXPECT_NE(engine_.imageProvider(QStringLiteral("iconsheet")), nullptr);
}

TEST_F(PopupTest, ThePanelIsSizedByTheGamesDesktop) {
    PopupModel* model = Connect();
    ASSERT_NE(model, nullptr);
    const struct {
        int width;
        int height;
        int panelWidth;
        int panelHeight;
    } cases[] = {
        {1366, 768, 440, 768},   {1024, 769, 500, 769},   {1920, 1080, 500, 1080},
        {1439, 1439, 500, 1439}, {2560, 1440, 620, 1440}, {2159, 2159, 620, 2159},
        {3840, 2160, 980, 2160}, {-1, 1080, 980, 2160},   {1920, -1, 980, 2160},
    };
    for (const auto& c : cases) {
        ShowWithDesktop(c.width, c.height);
        EXPECT_EQ(model->width(), c.panelWidth) << c.width << " x " << c.height;
        EXPECT_EQ(model->height(), c.panelHeight) << c.width << " x " << c.height;
    }
    // No game known: the size stays.
    game_.reset();
    popup_->OnShow();
    EXPECT_EQ(model->width(), 980);

    QSignalSpy widths(model, &PopupModel::widthChanged);
    QSignalSpy heights(model, &PopupModel::heightChanged);
    ShowWithDesktop(1920, 1080);
    ShowWithDesktop(1920, 1080);
    EXPECT_EQ(widths.count(), 1) << "the second show with the same desktop signals nothing";
    EXPECT_EQ(heights.count(), 1);
}

TEST_F(PopupTest, ShowHideAndNavigation) {
    PopupModel* model = Connect();
    ASSERT_NE(model, nullptr);
    QSignalSpy shows(model, &PopupModel::show);
    QSignalSpy hides(model, &PopupModel::hide);
    popup_->OnShow();
    EXPECT_FALSE(model->visible()) << "rendered into the game, not a window of its own";
    EXPECT_EQ(shows.count(), 1);
    uiMode_ = 1;
    popup_->OnShow();
    EXPECT_TRUE(model->visible());

    popup_->OnHide();
    EXPECT_FALSE(model->visible());
    EXPECT_EQ(hides.count(), 1);
    EXPECT_EQ(commands_, std::vector<QString>{QStringLiteral("hide_toolbar")});
    commandResult_ = false;
    popup_->OnHide(); // a failed command is only logged
    EXPECT_EQ(commands_.size(), 2u);

    std::vector<QString> order;
    QObject::connect(model, &PopupModel::navigateToDefault, [&] { order.push_back(QStringLiteral("default")); });
    QObject::connect(model, &PopupModel::navigateToApp,
                     [&](int app) { order.push_back(QStringLiteral("app %1").arg(app)); });
    popup_->NavigateToApplication(70);
    popup_->NavigateToDefault();
    EXPECT_EQ(order,
              (std::vector<QString>{QStringLiteral("default"), QStringLiteral("app 70"), QStringLiteral("default")}));

    QMetaObject::invokeMethod(model, "goHome");
    EXPECT_EQ(shown_, (std::vector<std::pair<int, int>>{{32, 0}}));
}

TEST_F(PopupTest, UnloadForgetsTheModelsAndAReconnectBuildsFreshOnes) {
    PopupModel* first = Connect();
    ASSERT_NE(first, nullptr);
    QSignalSpy closes(first, &PopupModel::doClose);
    popup_->UnloadModels();
    EXPECT_EQ(closes.count(), 1);
    EXPECT_EQ(popup_->GetPopupModel(), nullptr);
    EXPECT_EQ(popup_->GetAppViewModel(), nullptr);
    EXPECT_EQ(popup_->GetPopupNotificationItem(), nullptr);
    EXPECT_EQ(popup_->GetContext(), nullptr);
    // The shell's calls find no model between the two.
    popup_->OnShow();
    popup_->OnHide();
    popup_->NavigateToApplication(70);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    PopupModel* second = Connect();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->width(), 720);
}

} // namespace
