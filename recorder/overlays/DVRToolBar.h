#pragma once
// The in-game toolbar: one centred row of square buttons drawn into one
// 32-bit ARGB bitmap. The controller makes it when the user opens the
// toolbar and hands it the buttons to show; the toolbar turns the mouse into
// button presses and a request to close, and asks for a new picture when
// something it shows changed. In a game the toolbar overlay composes the
// picture into the frames; on the desktop the full-screen window hands it to
// its peer. Only the event window's thread touches it.
#include <cstdint>
#include <memory>
#include <vector>

#include "core/DesktopInfo.h"
#include "core/EventManagerClient.h"
#include "core/ToolbarImageSource.h"
#include "gfx/gdiplus.h"
#include "overlays/DVRButton.h"

namespace Core {

struct ToolbarButtonDesc {
    int32_t id = 0;
    int32_t icon = 0;
    int32_t label = 0;
    int32_t subtitle = -1;
    uint8_t state = 1;
    uint8_t animated = 0;
};

// The button a hotkey command stands for, so that both take one path; -1
// for none.
int32_t ButtonForCommand(int32_t command);

class DVRToolBar : public EventManagerClient, public ToolbarImageSource {
public:
    static constexpr int32_t kComponentId = 6;
    static constexpr int32_t kInGame = 1;
    static constexpr int32_t kDesktop = 0;

    DVRToolBar(const DesktopInfo& desktop, int32_t mode, int32_t positionType, std::vector<ToolbarButtonDesc> buttons,
               int32_t animationTimerId);
    ~DVRToolBar();
    DVRToolBar(const DVRToolBar&) = delete;
    DVRToolBar& operator=(const DVRToolBar&) = delete;

    int32_t OnEvent(const EventArgs* args) override;
    // Redraws what changed; null before the buttons were built. The image
    // rectangle is the whole bitmap, the placement its place on the desktop
    // (on the screen in desktop mode). The bitmap stays the toolbar's.
    Gdiplus::Bitmap* GetBitmap(Gdiplus::Rect* image, Gdiplus::Rect* placement);
    // The full-screen window's view of the same picture.
    ToolbarImage* GetBitmap(POINT* position, SIZE* size) override;
    void SetButtonStates(std::vector<ToolbarButtonDesc> buttons, int32_t positionType);
    void RedrawButtons();
    DesktopInfo GetDesktop() const { return desktop_; }

    // For the buttons and the toolbar overlay.
    int32_t X() const { return x_; }
    int32_t Y() const { return y_; }
    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    int32_t Mode() const { return mode_; }
    int32_t ButtonWidth() const { return buttonWidth_; }
    bool HasBitmap() const { return hasBitmap_; }
    bool IsDirty() const { return dirty_; }
    void SetDirty(bool dirty) { dirty_ = dirty; }
    Gdiplus::Graphics* GetGraphics() { return graphics_.get(); }
    Gdiplus::Bitmap* Bitmap() { return bitmap_.get(); }
    const std::vector<std::unique_ptr<DVRButton>>& Buttons() const { return buttons_; }

private:
    class Image final : public ToolbarImage {
    public:
        explicit Image(DVRToolBar* owner) : owner_(owner) {}
        int LockArgb(int32_t width, int32_t height, const uint8_t** rows, int32_t* stride) override;
        void Unlock() override;

    private:
        DVRToolBar* owner_;
        Gdiplus::BitmapData data_{};
        bool locked_ = false;
    };

    void Layout(size_t count, int32_t positionType);
    void BuildButtons(std::vector<ToolbarButtonDesc> buttons, int32_t positionType);
    void AddButton(std::unique_ptr<DVRButton> button, int32_t w, int32_t h, size_t index);
    void Subscribe(bool on);
    void PassToButtons(const EventArgs* args);

    DesktopInfo desktop_;
    int32_t mode_;
    int32_t x_ = 0;
    int32_t y_ = 0;
    int32_t width_ = 0;
    int32_t height_ = 0;
    std::unique_ptr<Gdiplus::Bitmap> bitmap_;
    std::vector<std::unique_ptr<DVRButton>> buttons_;
    std::unique_ptr<Gdiplus::Graphics> graphics_;
    int32_t buttonWidth_ = 0;
    int32_t buttonHeight_ = 0;
    bool hasBitmap_ = false;
    bool dirty_ = false;
    int32_t animationTimerId_;
    Image image_{this};
};

} // namespace Core
