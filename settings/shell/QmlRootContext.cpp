#include "QmlRootContext.h"

#include "AppConfigModel.h"
#include "BrandingModel.h"
#include "BrandingResources.h"

#include <QFont>
#include <QGuiApplication>
#include <QQmlContext>
#include <QQmlEngine>

namespace UI_Common {

void QmlRootContext::PrepareApplication(Core::BrandingResources& resources) {
    const QString fontName = resources.GetFontName();
    if (!fontName.isEmpty()) {
        QFont font = QGuiApplication::font();
        font.setFamily(fontName);
        QGuiApplication::setFont(font);
    }
    resources.RegisterResources();
}

void QmlRootContext::Publish(QQmlEngine& engine, ShellServices& services, Core::BrandingResources& resources,
                             Order order) {
    QQmlContext* root = engine.rootContext();
    auto publishAppConfig = [&] {
        root->setContextProperty(QStringLiteral("appConfig"), new AppConfigModel(services, &engine));
    };
    auto publishBranding = [&] {
        root->setContextProperty(QStringLiteral("branding"), new Branding::BrandingModel(resources, services, &engine));
    };
    if (order == Order::AppConfigFirst) {
        publishAppConfig();
        publishBranding();
    } else {
        publishBranding();
        publishAppConfig();
    }
}

} // namespace UI_Common
