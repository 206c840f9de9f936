#pragma once
// The in-game popup shell's window (QML type QkInGameWindow): an application
// window of UI id 32 that scales with the running game's resolution rather
// than the monitor, draws its tooltip itself (the pages read tooltipText),
// sits at the screen origin, and whose close asks the recording host to
// close its in-game toolbar.
#include "QkApplicationWindow.h"

namespace UI_Popup {

class PopupWindow : public UI_Common::QkApplicationWindow {
    Q_OBJECT

public:
    explicit PopupWindow(QWindow* parent = nullptr);

    // The scale for a game desktop of this size: by its smaller side, 1.0
    // while no game is known.
    static double ScaleForGameDesktop(int width, int height);

public slots:
    void NotifyLifecycleClose() override;

public:
    void hideTooltip() override;

protected:
    void GetInitialPositionAnchors(double& horizontal, double& vertical) override;
    void ShowTooltipText(QString text) override;
    double GetDpiScale() override;
    // The game's resolution decides the scale, not the monitor's.
    bool HandleDpiChanged(UINT message, WPARAM wParam, LPARAM lParam) override;
};

// Registers QkInGameWindow in the module QkQml 1.0, at most once per process.
void RegisterInGameWindowType();

} // namespace UI_Popup
