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

protected:
    ~IApplication() = default;
};

} // namespace Foundations
