#pragma once
// The operations shared by shell and application UIs.
#include <vector>

namespace Foundations {

class IUILifecycleParticipant {
public:
    virtual void RegisterQmlTypes() = 0;
    virtual void UnregisterEvents() = 0;
    virtual void RegisterEvents() = 0;
    virtual void GetPrerequisiteRuntimes(std::vector<int>* runtimeIds) = 0;

protected:
    ~IUILifecycleParticipant() = default;
};

} // namespace Foundations
