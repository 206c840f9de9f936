// Qt Quick Test runner of the main window's pages: the shared controls'
// set-up with the launcher family's pages and the test stand-ins of the
// launcher shell's models.
#include "FakeLauncherModels.h"
#include "PopupWindow.h"
#include "QmlLauncherResources.h"
#include "QmlTestSetup.h"

#include <QtQml>
#include <QtQuickTest>

class QmlLauncherTestSetup : public QmlTestSetup {
    Q_OBJECT
public:
    QmlLauncherTestSetup()
        : QmlTestSetup(QStringLiteral(VALTOR_QML_ARTEFACT_DIR), QStringLiteral(VALTOR_QML_REFERENCE_DIR)) {
        // A key in mixed letter case: the skin table matches keys in any case.
        SetSkinValue(QStringLiteral("hOVERcOLORaLT"), QStringLiteral("#ff123456"));
    }

public slots:
    void applicationAvailable() {
        QmlTestSetup::applicationAvailable();
        UI_Common::QmlLauncherResources::Init();
        UI_Popup::RegisterInGameWindowType();
        qmlRegisterType<FakeLauncherModel>("QkTest", 1, 0, "FakeLauncherModel");
        qmlRegisterType<FakeNotificationModel>("QkTest", 1, 0, "FakeNotificationModel");
        qmlRegisterType<FakeNewsFeedModel>("QkTest", 1, 0, "FakeNewsFeedModel");
        qmlRegisterType<FakeDriverUpdateModel>("QkTest", 1, 0, "FakeDriverUpdateModel");
    }
};

QUICK_TEST_MAIN_WITH_SETUP(qml_launcher, QmlLauncherTestSetup)

#include "LauncherTestMain.moc"
