#include "QmlTestSetup.h"

#include "AppConfigModel.h"
#include "BrandingModel.h"
#include "FakeAppModels.h"
#include "FakeMobileModel.h"
#include "IconSheetProvider.h"
#include "QkQmlTypes.h"
#include "QmlCommonResources.h"
#include "ReferenceImage.h"
#include "TestProgram.h"

#include <QQmlContext>
#include <QtQml>

#include <cstdlib>
#include <filesystem>
#include <utility>

// The controls' windows register with the Windows layer: the runner works in
// a machine root of its own (as every test program does) unless one was
// named, so parallel runners and the user's own root stay apart.
OwnMachineRoot::OwnMachineRoot() {
    const char* given = std::getenv("VALTOR_ROOT");
    if (given && *given) return;
    std::string tmpl = (std::filesystem::temp_directory_path() / "valtor-qmltest-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) return;
    owned = tmpl;
    ::setenv("VALTOR_ROOT", owned.c_str(), 1);
}

OwnMachineRoot::~OwnMachineRoot() {
    std::error_code ec;
    if (!owned.empty()) std::filesystem::remove_all(owned, ec);
}

QmlTestSetup::QmlTestSetup(QString artefactDir, QString referenceDir)
    : m_artefactDir(std::move(artefactDir)), m_referenceDir(std::move(referenceDir)) {
    // The skin recolours the hover colour; every other colour keeps its
    // built-in default, so tests see both paths of branding.GetColor.
    const QString skins = QStringLiteral("SOFTWARE\\Qvx\\Qk\\Skins");
    m_registry.SetMachine(skins, QStringLiteral("CurrentSkin"), QStringLiteral("test"));
    SetSkinValue(QStringLiteral("HoverColor"), QStringLiteral("#ff00ff00"));
    SetSkinValue(QStringLiteral("HoverColor_3"), QStringLiteral("#ff0000ff"));
}

void QmlTestSetup::SetSkinValue(const QString& name, const QString& value) {
    m_registry.SetMachine(QStringLiteral("SOFTWARE\\Qvx\\Qk\\Skins\\test"), name, value);
}

void QmlTestSetup::applicationAvailable() {
    UI_Common::QmlCommonResources::Init();
    UI_Common::ShellServices::Install(&m_services);
    m_resources = std::make_unique<Core::BrandingResources>(m_registry, m_services);
    UI_Common::QkQmlTypes::RegisterShellTypes();
    UI_Common::QkQmlTypes::RegisterApplicationItemType();
    UI_Common::QkQmlTypes::RegisterHiddenPreloadWindowType();
    qmlRegisterType<FakeAppViewModel>("QkTest", 1, 0, "FakeAppViewModel");
    qmlRegisterType<FakeMobileModel>("QkTest", 1, 0, "FakeMobileModel");
}

void QmlTestSetup::qmlEngineAvailable(QQmlEngine* engine) {
    QQmlContext* root = engine->rootContext();
    root->setContextProperty(QStringLiteral("appConfig"), new UI_Common::AppConfigModel(m_services, engine));
    root->setContextProperty(QStringLiteral("branding"), new Branding::BrandingModel(*m_resources, m_services, engine));
    root->setContextProperty(QStringLiteral("referenceImage"),
                             new ReferenceImage(m_artefactDir, m_referenceDir, engine));
    root->setContextProperty(QStringLiteral("testProgram"), new TestProgram(engine));
    engine->addImageProvider(QStringLiteral("iconsheet"), new UI_Common::IconSheetProvider());
}

void QmlTestSetup::cleanupTestCase() { UI_Common::ShellServices::Install(nullptr); }
