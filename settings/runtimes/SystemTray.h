#pragma once
// The settings application's icon in the notification area: added once the
// event window exists (when the SystemTray setting allows it), a double
// click opens the launcher, a right click opens the menu of pages and
// profiles, balloons stand in for toasts, and the user can hide the icon
// (event 0x8079 with lParam 0; lParam 1 brings it back).
#include <QString>

#include <functional>

#include <windows.h>

#include "EventManagerClient.h"

namespace Runtime {

class SystemTray final : public Core::EventManagerClient {
public:
    static constexpr UINT kIconId = 34783;
    static constexpr UINT kCommandOpen = 34785;
    static constexpr UINT kCommandSeparator = 34786;
    static constexpr UINT kCommandGraphicsProfile = 34778; // + profile 0 to 3
    static constexpr UINT kCommandVideoPreset = 34768; // + preset 0 to 7
    static constexpr UINT kCommandHide = 34782;

    // The 3D settings runtime's global graphics profile, as far as it is
    // built: without it the graphics profile menu is left out.
    struct GraphicsProfiles {
        std::function<int()> current;
        std::function<void(int)> set;
    };

    SystemTray();
    ~SystemTray();

    bool Show();
    void Hide();
    int OnEvent(const EventArgs* args) override;
    bool AddIcon();
    void ShowBalloon(const QString& title, const QString& text);
    void OpenSettingsWindow();
    bool ShowContextMenu();
    bool HandleCommand(UINT command);

    void SetGraphicsProfiles(GraphicsProfiles profiles);

private:
    void DeleteIcon();
    void DestroyMenus();
    QString Translate(const char* text) const;

    HWND eventWindow_ = nullptr;
    HMENU menu_ = nullptr;
    HMENU graphicsMenu_ = nullptr;
    HMENU videoMenu_ = nullptr;
    POINT cursor_{};
    NOTIFYICONDATAW data_{};
    HICON icon_ = nullptr;
    int retryTimerId_ = -1;
    bool shown_ = false;
    GraphicsProfiles profiles_;
};

} // namespace Runtime
