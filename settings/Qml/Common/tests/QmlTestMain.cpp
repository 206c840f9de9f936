// Qt Quick Test runner of the shared controls: a plain QML engine with the
// root-context objects that the UI thread start provides (appConfig, branding,
// the QkQml types and the icon sheet), over test doubles of the core services.
// Shell context properties (launcherWindow, shell) are declared by each test.
#include "AppConfigModel.h"
#include "FakeAppModels.h"
#include "BrandingModel.h"
#include "BrandingResources.h"
#include "FakeShellServices.h"
#include "FakeSkinRegistry.h"
#include "IconSheetProvider.h"
#include "QkQmlTypes.h"
#include "QmlCommonResources.h"
#include "ReferenceImage.h"
#include "TestProgram.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QtQml>
#include <QtQuickTest>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

// The controls' windows register with the Windows layer: the runner works in
// a machine root of its own (as every test program does) unless one was
// named, so parallel runners and the user's own root stay apart.
struct OwnMachineRoot {
    std::string owned;

    OwnMachineRoot() {
        const char* given = std::getenv("VALTOR_ROOT");
        if (given && *given) return;
        std::string tmpl = (std::filesystem::temp_directory_path() / "valtor-qmltest-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) return;
        owned = tmpl;
        ::setenv("VALTOR_ROOT", owned.c_str(), 1);
    }
    ~OwnMachineRoot() {
        std::error_code ec;
        if (!owned.empty()) std::filesystem::remove_all(owned, ec);
    }
};

class QmlTestSetup : public QObject {
    Q_OBJECT
public:
    QmlTestSetup() {
        // The skin recolours the hover colour; every other colour keeps its
        // built-in default, so tests see both paths of branding.GetColor.
        const QString skins = QStringLiteral("SOFTWARE\\Qvx\\Qk\\Skins");
        m_registry.SetMachine(skins, QStringLiteral("CurrentSkin"), QStringLiteral("test"));
        m_registry.SetMachine(skins + QStringLiteral("\\test"), QStringLiteral("HoverColor"),
                              QStringLiteral("#ff00ff00"));
        m_registry.SetMachine(skins + QStringLiteral("\\test"), QStringLiteral("HoverColor_3"),
                              QStringLiteral("#ff0000ff"));
    }

public slots:
    void applicationAvailable() {
        UI_Common::QmlCommonResources::Init();
        UI_Common::ShellServices::Install(&m_services);
        m_resources = std::make_unique<Core::BrandingResources>(m_registry, m_services);
        UI_Common::QkQmlTypes::RegisterShellTypes();
        UI_Common::QkQmlTypes::RegisterApplicationItemType();
        qmlRegisterType<FakeAppViewModel>("QkTest", 1, 0, "FakeAppViewModel");
    }

    void qmlEngineAvailable(QQmlEngine* engine) {
        QQmlContext* root = engine->rootContext();
        root->setContextProperty(QStringLiteral("appConfig"), new UI_Common::AppConfigModel(m_services, engine));
        root->setContextProperty(QStringLiteral("branding"),
                                 new Branding::BrandingModel(*m_resources, m_services, engine));
        root->setContextProperty(QStringLiteral("referenceImage"), new ReferenceImage(engine));
        root->setContextProperty(QStringLiteral("testProgram"), new TestProgram(engine));
        engine->addImageProvider(QStringLiteral("iconsheet"), new UI_Common::IconSheetProvider());
    }

    void cleanupTestCase() { UI_Common::ShellServices::Install(nullptr); }

private:
    OwnMachineRoot m_root;
    FakeShellServices m_services;
    FakeSkinRegistry m_registry;
    std::unique_ptr<Core::BrandingResources> m_resources;
};

QUICK_TEST_MAIN_WITH_SETUP(qml_common, QmlTestSetup)

#include "QmlTestMain.moc"
