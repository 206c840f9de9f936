/*
 * Prepares the UI thread's QML: translation, resource packages and branding for the application,
 * then the shell's objects for an engine. Localization and BrandingResources are dereferenced
 * directly, so the locator must provide them before these calls.
 */
#include "QmlUIThreadSetup.h"

#include "BrandingResources.h"
#include "CoreShellServices.h"
#include <QCoreApplication>

#include "Localization.h"
#include "QkQmlTypes.h"
#include "QmlCommonResources.h"
#include "QmlDvrResources.h"
#include "QmlLauncherResources.h"
#include "QmlRootContext.h"
#include "ServiceLocator.h"

namespace Core {

QmlUIThreadSetup& QmlUIThreadSetup::Instance() {
    static QmlUIThreadSetup setup;
    return setup;
}

void QmlUIThreadSetup::PrepareApplication() {
    // The language's translator and font first; a branding font replaces the
    // font afterwards.
    ServiceLocator::Get<Localization>()->InstallTranslator(QCoreApplication::instance());
    UI_Common::QmlCommonResources::Init();
    UI_Common::QmlLauncherResources::Init();
    UI_Common::QmlDvrResources::Init();
    UI_Common::QmlRootContext::PrepareApplication(*ServiceLocator::Get<BrandingResources>());
}

// Instance() creates and installs the shell services if nothing has used them yet. The two Order
// enums are separate types, so the value is mapped by hand; anything other than AppConfigFirst
// becomes BrandingFirst.
void QmlUIThreadSetup::PublishRootContext(QQmlEngine& engine, Order order) {
    UI_Common::QmlRootContext::Publish(
        engine, *CoreShellServices::Instance(), *ServiceLocator::Get<BrandingResources>(),
        order == Order::AppConfigFirst ? UI_Common::QmlRootContext::Order::AppConfigFirst
                                       : UI_Common::QmlRootContext::Order::BrandingFirst);
}

void QmlUIThreadSetup::RegisterPreloadWindowType() { UI_Common::QkQmlTypes::RegisterHiddenPreloadWindowType(); }

} // namespace Core
