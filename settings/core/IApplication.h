#pragma once
// How a feature is offered as a tile in a shell.
#include <QString>

namespace Foundations {

class IApplication {
public:
    virtual bool IsAvailable(int /*shellId*/) { return IsSupported(); }
    virtual bool IsSupported() = 0;
    virtual QString GetIconUrl() = 0;
    virtual QString GetTitle() = 0;
    virtual QString GetTitleShort() { return GetTitlePopup(); }
    virtual QString GetTitlePopup() { return GetTitle(); }
    virtual QString GetTileColor() { return QString(); }
    virtual int GetApplicationId() = 0;
    virtual QString GetDescription() = 0;
    // True for a placeholder whose page is still to come: it is never offered,
    // and while one is registered an empty list of supported applications
    // does not mean the driver is unusable.
    virtual bool IsPlaceholder() { return false; }

protected:
    ~IApplication() = default;
};

} // namespace Foundations
