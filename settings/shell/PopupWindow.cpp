#include "PopupWindow.h"

#include <windows.h>

#include <QtQml>

#include <algorithm>
#include <mutex>

#include "QkQmlTypes.h"
#include "ShellServices.h"

namespace UI_Popup {
namespace {

// The recording host marks its event window with this property.
constexpr char16_t kRecordingHostProperty[] = u"{4E0714A7-D68E-48EF-B92B-D7B7E8DFCF7E}";
constexpr UINT DVR_CMD_TOGGLE_TOOLBAR = 0x80D0;

BOOL CALLBACK FindRecordingHostWindow(HWND window, LPARAM found) {
    if (!GetPropW(window, kRecordingHostProperty)) return TRUE;
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
}

} // namespace

PopupWindow::PopupWindow(QWindow* parent) : QkApplicationWindow(Popup, parent) {}

double PopupWindow::ScaleForGameDesktop(int width, int height) {
    // Only a reported size counts; the record says -1 while no game runs.
    if (width <= 0 || height <= 0) return 1.0;
    const int side = std::min(width, height);
    if (side <= 768) return 0.875;
    if (side < 1440) return 1.0;
    if (side < 2160) return 1.25;
    return 2.0;
}

void PopupWindow::NotifyLifecycleClose() {
    HWND host = nullptr;
    EnumWindows(FindRecordingHostWindow, reinterpret_cast<LPARAM>(&host));
    if (host) PostMessageW(host, DVR_CMD_TOGGLE_TOOLBAR, 0, 0);
}

void PopupWindow::GetInitialPositionAnchors(double& horizontal, double& vertical) {
    horizontal = 0;
    vertical = 0;
}

// The in-game pages draw the tooltip from tooltipText; every call tells them,
// also when the text is the same.
void PopupWindow::ShowTooltipText(QString text) {
    if (tooltipText() == text)
        emit tooltipChanged();
    else
        setTooltipText(text);
}

void PopupWindow::hideTooltip() { ShowTooltipText(QString()); }

double PopupWindow::GetDpiScale() {
    int width = -1;
    int height = -1;
    if (UI_Common::ShellServices* services = UI_Common::ShellServices::Current())
        services->GetGameDesktopSize(width, height);
    return ScaleForGameDesktop(width, height);
}

bool PopupWindow::HandleDpiChanged(UINT, WPARAM, LPARAM) { return true; }

void RegisterInGameWindowType() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (qmlRegisterType<PopupWindow>(UI_Common::QkQmlTypes::ModuleName, 1, 0, "QkInGameWindow") < 0) {
            if (UI_Common::ShellServices* services = UI_Common::ShellServices::Current())
                services->LogError(UI_Common::ui_controls_component,
                                   QStringLiteral("Failed to register QkInGameWindow."));
        }
    });
}

} // namespace UI_Popup
