/*
 * Checks how the application's QML surroundings are set up from skin data held in a fake registry.
 * Publish puts two models into an engine's root context under fixed names, and a small QML object
 * then reads through them. PrepareApplication works on the application itself, setting its font
 * from the current skin and trying to load the resource packages. The fakes are declared before
 * the resources object, which is built on them.
 */
#include "AppConfigModel.h"
#include "BrandingModel.h"
#include "BrandingResources.h"
#include "FakeShellServices.h"
#include "FakeSkinRegistry.h"
#include "QmlRootContext.h"
#include "TestApp.h"

#include <QFont>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

using UI_Common::QmlRootContext;

const QString kSkins = QStringLiteral("SOFTWARE\\Qvx\\Qk\\Skins");

TEST(QmlRootContext, PublishesBothObjectsOwnedByTheEngine) {
    TestApp();
    FakeShellServices services;
    FakeSkinRegistry registry;
    registry.SetMachine(kSkins, QStringLiteral("CurrentSkin"), QStringLiteral("blue"));
    // A skin's values sit in a subkey named after it, so CurrentSkin decides which subkey is read.
    registry.SetMachine(kSkins + QStringLiteral("\\blue"), QStringLiteral("ThemeColor"), QStringLiteral("#ff0000ff"));
    Core::BrandingResources resources(registry, services);

    // Each order gets a fresh engine. The models are children of that engine and are deleted with
    // it at the end of the turn, while services and resources outlive both engines.
    for (auto order : {QmlRootContext::Order::AppConfigFirst, QmlRootContext::Order::BrandingFirst}) {
        QQmlEngine engine;
        QmlRootContext::Publish(engine, services, resources, order);
        auto* appConfig = qvariant_cast<QObject*>(engine.rootContext()->contextProperty(QStringLiteral("appConfig")));
        auto* branding = qvariant_cast<QObject*>(engine.rootContext()->contextProperty(QStringLiteral("branding")));
        ASSERT_TRUE(qobject_cast<UI_Common::AppConfigModel*>(appConfig));
        ASSERT_TRUE(qobject_cast<Branding::BrandingModel*>(branding));
        EXPECT_EQ(appConfig->parent(), &engine);
        EXPECT_EQ(branding->parent(), &engine);

        QQmlComponent component(&engine);
        // The fallback colour differs from the stored one, so getting #ff0000ff shows that the
        // script reached the registry value.
        component.setData(
            "import QtQml 2.2\nQtObject { property string theme: branding.GetColor('ThemeColor', '#e0ea3d1b');"
            " property bool bench: appConfig.benchmarkMode }",
            QUrl());
        std::unique_ptr<QObject> object(component.create());
        ASSERT_TRUE(object) << component.errorString().toStdString();
        EXPECT_EQ(object->property("theme").toString(), QStringLiteral("#ff0000ff"));
        EXPECT_FALSE(object->property("bench").toBool());
    }
}

TEST(QmlRootContext, PrepareSetsSkinFontAndRegistersPackages) {
    TestApp();
    FakeShellServices services;
    QTemporaryDir dir;
    // The directory is new and empty, so no package can load and each attempt leaves a log line to
    // count.
    services.applicationDir = dir.path();
    services.brandingInstallDir = dir.path() + QLatin1Char('/');
    FakeSkinRegistry registry;
    registry.SetMachine(kSkins, QStringLiteral("CurrentSkin"), QStringLiteral("blue"));
    registry.SetMachine(kSkins + QStringLiteral("\\blue"), QStringLiteral("font_name"), QStringLiteral("DejaVu Serif"));
    Core::BrandingResources resources(registry, services);
    QmlRootContext::PrepareApplication(resources);
    EXPECT_EQ(QGuiApplication::font().family(), QStringLiteral("DejaVu Serif"));
    EXPECT_EQ(services.debugLines.filter(QStringLiteral("loading failed")).size(), 3) << "every package was tried";

    // The application font is shared by the whole process, so the family set by the first call is
    // still there. An empty registry must not reset it.
    FakeSkinRegistry plain;
    Core::BrandingResources noFont(plain, services);
    QmlRootContext::PrepareApplication(noFont);
    EXPECT_EQ(QGuiApplication::font().family(), QStringLiteral("DejaVu Serif")) << "no skin font leaves the font alone";
}

} // namespace
