#pragma once

class QQmlEngine;

namespace Core {
class BrandingResources;
}

namespace UI_Common {

class ShellServices;

// What every UI-thread start does for the shared controls, in its order:
// before the QML engine exists, the skin's font and the resource packages;
// once it exists, the root-context objects "appConfig" and "branding", both
// owned by the engine, before any QML file is loaded.
class QmlRootContext {
public:
    enum class Order {
        AppConfigFirst, // the full UI-thread start
        BrandingFirst, // the start for a single UI
    };

    // Needs the application object; call before creating the engine.
    static void PrepareApplication(Core::BrandingResources& resources);
    static void Publish(QQmlEngine& engine, ShellServices& services, Core::BrandingResources& resources, Order order);
};

} // namespace UI_Common
