#pragma once
// What the UI thread needs of the composition that the lifecycle does not
// know itself: the resource packages and shell objects of the QML side. The
// lifecycle calls it on the UI thread at each step of a UI-thread start.
class QQmlEngine;

namespace Core {

class UIThreadSetup {
public:
    enum class Order {
        AppConfigFirst, // the full UI-thread start
        BrandingFirst, // the start for a single UI
    };

    // Once the application object exists, before the QML engine does.
    virtual void PrepareApplication() = 0;
    // On the new engine, before any QML file is loaded.
    virtual void PublishRootContext(QQmlEngine& engine, Order order) = 0;
    // Before the hidden preload window is loaded.
    virtual void RegisterPreloadWindowType() = 0;

protected:
    ~UIThreadSetup() = default;
};

} // namespace Core
