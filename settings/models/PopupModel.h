#pragma once
// The in-game popup's model (context property "shell" of shell 32): the
// panel's size, the workstation flag and the shell's UI mode, and the
// navigation signals the popup window follows.
#include <functional>

#include "BaseUiModel.h"

namespace UI_Popup {

class PopupModel : public UI_Common::BaseUiModel {
    Q_OBJECT
    Q_PROPERTY(int uiMode READ uiMode CONSTANT)
    Q_PROPERTY(int width READ width WRITE setWidth NOTIFY widthChanged)
    Q_PROPERTY(int height READ height WRITE setHeight NOTIFY heightChanged)
    Q_PROPERTY(bool isWorkstation READ isWorkstation WRITE setIsWorkstation NOTIFY isWorkstationChanged)

public:
    struct Services {
        // The lifecycle's UI mode of a shell (1 window, 2 in the game).
        std::function<int(int shellId)> shellUIMode;
        // Posts a show request for a shell and one of its applications.
        std::function<void(int shellId, int applicationId)> postShowRequest;
    };

    explicit PopupModel(Services services, QObject* parent = nullptr);

    int uiMode() const;
    int width() const { return m_width; }
    int height() const { return m_height; }
    bool isWorkstation() const { return m_isWorkstation; }
    void setWidth(int value);
    void setHeight(int value);
    void setIsWorkstation(bool value);

signals:
    void navigateToDefault();
    void navigateToApp(int appId);
    void widthChanged();
    void heightChanged();
    void isWorkstationChanged(bool value);

public slots:
    // The popup without an application page.
    void goHome();

private:
    Services services_;
    int m_width = 720;
    int m_height = 720;
    bool m_isWorkstation = false;
};

} // namespace UI_Popup
