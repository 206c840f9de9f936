#pragma once

// The set-up of the Qt Quick test runners: a plain QML engine with the
// root-context objects that the UI thread start provides (appConfig, branding,
// the QkQml types and the icon sheet), over test doubles of the core services,
// in a machine root of the runner's own. Shell context properties
// (launcherWindow, shell) are declared by each test.
#include "BrandingResources.h"
#include "FakeShellServices.h"
#include "FakeSkinRegistry.h"

#include <QObject>
#include <QQmlEngine>
#include <QString>

#include <memory>
#include <string>

struct OwnMachineRoot {
    std::string owned;

    OwnMachineRoot();
    ~OwnMachineRoot();
};

class QmlTestSetup : public QObject {
    Q_OBJECT
public:
    // The runner's folders of grabbed and of kept reference pictures.
    QmlTestSetup(QString artefactDir, QString referenceDir);

public slots:
    void applicationAvailable();
    void qmlEngineAvailable(QQmlEngine* engine);
    void cleanupTestCase();

protected:
    // A colour of the current skin "test", for runners that need more of them.
    void SetSkinValue(const QString& name, const QString& value);

private:
    QString m_artefactDir;
    QString m_referenceDir;
    OwnMachineRoot m_root;
    FakeShellServices m_services;
    FakeSkinRegistry m_registry;
    std::unique_ptr<Core::BrandingResources> m_resources;
};
