#pragma once
// The UI thread's QML side as the shell provides it: the shared controls' and
// the launcher's resource packages, the skin, the root-context objects
// "appConfig" and "branding", and the shell's QML types.
#include "UIThreadSetup.h"

namespace Core {

class QmlUIThreadSetup final : public UIThreadSetup {
public:
    // The one instance, for the whole process.
    static QmlUIThreadSetup& Instance();

    void PrepareApplication() override;
    void PublishRootContext(QQmlEngine& engine, Order order) override;
    void RegisterPreloadWindowType() override;
};

} // namespace Core
