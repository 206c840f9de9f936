#pragma once
// One square cell of the in-game toolbar: a translucent background that
// follows the mouse, an icon that makes one turn when the pointer enters,
// the button's name above the icon and its hotkey (and, on the record
// button, the recording time) below. Pressing it posts the button's id to
// the host's event window; the controller decides what it means.
#include <cstdint>
#include <memory>
#include <string>

#include "control/base/ImageResources.h"
#include "core/EventManagerClient.h"
#include "overlays/ButtonText.h"
#include "overlays/Tween.h"

namespace Core {

class DVRToolBar;

// The second line of a button: its subtitle string for the instant-replay
// and status buttons, the hotkey of its command for the others (empty when
// the command has none).
std::u16string GetButtonSubtitle(int32_t id, int32_t subtitleId);
// The command whose hotkey text a button shows; -1 for none.
int32_t ButtonHotkeyCommand(int32_t id);

class DVRButton : public EventManagerClient {
public:
    static constexpr int32_t kNormal = 0;
    static constexpr int32_t kPressed = 1;
    static constexpr int32_t kHover = 2;
    // The label that marks the record button, which shows the record time.
    static constexpr int32_t kRecordLabel = 104;
    static constexpr uint64_t kTurnMs = 1000;

    DVRButton(DVRToolBar* toolbar, int32_t id, int32_t icon, int32_t label, int32_t subtitle, uint8_t state,
              bool animated);
    ~DVRButton();
    DVRButton(const DVRButton&) = delete;
    DVRButton& operator=(const DVRButton&) = delete;

    int32_t OnEvent(const EventArgs* args) override;
    // x, y in screen coordinates.
    void TrackMouse(int32_t x, int32_t y, bool down, bool up);
    void Draw();
    void RefreshTexts();

    void SetCell(int32_t x, int32_t y, int32_t width, int32_t height);
    int32_t Id() const { return id_; }
    int32_t MouseState() const { return mouseState_; }
    bool HasIcon() const { return icon_.bitmap != nullptr; }
    Tween* GetTween() { return tween_.get(); }
    double Angle() const { return angle_; }
    void SetAngle(double angle) { angle_ = angle; }
    const char16_t* Label() const { return labelText_.text; }
    const char16_t* Subtitle() const { return subtitleText_.text; }
    const char16_t* Timer() const { return timerText_.text; }

private:
    void DrawIcon(Gdiplus::Graphics& g, int32_t iconSize);
    // One text band: drawn into a bitmap of the cell's width and D high, then
    // onto the toolbar at (cell x, top).
    void DrawBand(Gdiplus::Graphics& g, const char16_t* text, const Gdiplus::Font& font, const Gdiplus::Brush& brush,
                  float band, int32_t top);

    int32_t id_;
    int32_t icon_id_;
    int32_t label_;
    int32_t subtitle_;
    int32_t mouseState_ = kNormal;
    uint8_t state_;
    std::unique_ptr<Gdiplus::SolidBrush> normalBrush_;
    std::unique_ptr<Gdiplus::SolidBrush> hoverBrush_;
    std::unique_ptr<Gdiplus::SolidBrush> pressedBrush_;
    PngResource icon_;
    ButtonText labelText_;
    ButtonText subtitleText_;
    ButtonText timerText_;
    int32_t cellX_ = 0;
    int32_t cellY_ = 0;
    int32_t cellWidth_ = 0;
    int32_t cellHeight_ = 0;
    DVRToolBar* toolbar_;
    double angle_ = 0;
    std::unique_ptr<Tween> tween_;
};

} // namespace Core
