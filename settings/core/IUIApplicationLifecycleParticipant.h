#pragma once
// An application UI: a feature page that may live in several shells at once.
#include <QString>

#include "IUILifecycleParticipant.h"

class QQmlContext;

namespace Foundations {

class IApplication;

class IUIApplicationLifecycleParticipant : public IUILifecycleParticipant {
public:
    virtual int ConnectModel(QQmlContext* shellContext, int shellId) = 0;
    virtual void OnShow(int shellId) = 0;
    virtual void OnHide(int shellId) = 0;
    virtual QString GetQmlUrl(int shellId) = 0;
    virtual IApplication* GetApplication() = 0;
    virtual int GetApplicationId() = 0;
    virtual void GetShellIds(std::vector<int>* shellIds) = 0;
    virtual void UnloadModels(int shellId) = 0;

protected:
    ~IUIApplicationLifecycleParticipant() = default;
};

} // namespace Foundations
