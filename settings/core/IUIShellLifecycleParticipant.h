#pragma once
// A shell UI: a top-level window (launcher, in-game popup, metrics window)
// that hosts application pages.
#include <QString>

#include "IUILifecycleParticipant.h"

class QQmlEngine;
class QQmlContext;

namespace Foundations {

class IUIShellLifecycleParticipant : public IUILifecycleParticipant {
public:
    virtual int ConnectModel(QQmlEngine* engine, QQmlContext** context) = 0;
    virtual QQmlContext* GetContext() = 0;
    virtual void OnShow() = 0;
    virtual void OnHide() = 0;
    virtual QString GetQmlUrl() = 0;
    virtual void NavigateToDefault() = 0;
    virtual void NavigateToApplication(int applicationId) = 0;
    virtual int GetShellId() = 0;
    virtual void UnloadModels() = 0;

protected:
    ~IUIShellLifecycleParticipant() = default;
};

} // namespace Foundations
