/*
 * Lays out a centred row of square buttons, keeps the one bitmap they share and turns events into
 * redraws, presses or a request to close. Construction and SetButtonStates both go through
 * BuildButtons, which replaces bitmap, graphics and buttons together. The animation and record
 * timers draw nothing themselves: they mark the picture dirty and post an image-changed message,
 * and the buttons are drawn when a consumer calls GetBitmap.
 */
#include "overlays/DVRToolBar.h"

#include <windows.h>

#include "core/EventManager.h"
#include "core/ServiceLocator.h"
#include "core/base/EventIds.h"
#include "overlays/AlphaBlendElement.h"
#include "overlays/EventWindowPost.h"

namespace Core {

int32_t ButtonForCommand(int32_t command) {
    switch (uint32_t(command)) {
    case DVR_CMD_TOGGLE_IR: return 2;
    case DVR_CMD_SAVE_IR: return 3;
    case DVR_CMD_TOGGLE_REC: return 4;
    case DVR_CMD_TOGGLE_STREAM: return 5;
    case DVR_CMD_STILL_CAP: return 6;
    case DVR_CMD_TOGGLE_MIC: return 7;
    case DVR_CMD_TOGGLE_CAMERA: return 8;
    case DVR_CMD_HIDE_TOOLBAR: return 12;
    default: return -1;
    }
}

DVRToolBar::DVRToolBar(const DesktopInfo& desktop, int32_t mode, int32_t positionType,
                       std::vector<ToolbarButtonDesc> buttons, int32_t animationTimerId)
    : desktop_(desktop), mode_(mode), animationTimerId_(animationTimerId) {
    // The buttons exist before the first event can arrive, because subscribing comes last.
    BuildButtons(std::move(buttons), positionType);
    Subscribe(true);
}

DVRToolBar::~DVRToolBar() {
    // Unsubscribing comes first, so that no event reaches a toolbar whose buttons are gone.
    Subscribe(false);
    buttons_.clear();
    graphics_.reset();
    bitmap_.reset();
}

void DVRToolBar::Subscribe(bool on) {
    EventManager* events = ServiceLocator::GetEventManager();
    if (!events) return;
    // The list depends only on the mode and the timer id, which stay as constructed, so the
    // destructor unregisters exactly what was registered.
    std::vector<uint32_t> ids = {uint32_t(animationTimerId_), DVR_EVENT_RECORD_TIMER_UPDATE};
    if (mode_ == kInGame)
        ids.push_back(DVR_EVENT_RAW_MOUSE);
    else
        ids.insert(ids.end(), {WM_LBUTTONUP, WM_LBUTTONDOWN, WM_MOUSEMOVE});
    for (uint32_t id : ids) {
        if (on)
            events->RegisterForEvent(kComponentId, id, this);
        else
            events->UnregisterForEvent(kComponentId, id, this);
    }
}

void DVRToolBar::Layout(size_t count, int32_t positionType) {
    const double s = Pipelines::AlphaBlendElement::ScaleFactor(desktop_.width, desktop_.height);
    // With a scale of 1.0, five buttons on a 1920 by 1080 desktop are 128 pixels square: the row
    // is 640 wide, x_ is (1920 - 640) / 2 = 640, and position type 2 gives y_ = 1080 - 40 - 128 =
    // 912.
    buttonWidth_ = buttonHeight_ = int32_t(s * 128);
    width_ = int32_t(count) * buttonWidth_;
    height_ = buttonHeight_;
    x_ = (desktop_.width - width_) / 2;
    switch (positionType) {
    case 0: y_ = int32_t(s * 40); break;
    case 1: y_ = desktop_.height / 2; break;
    case 2: y_ = desktop_.height - int32_t(s * 40) - buttonHeight_; break;
    default: break;
    }
}

void DVRToolBar::BuildButtons(std::vector<ToolbarButtonDesc> buttons, int32_t positionType) {
    buttons_.clear();
    // The graphics object draws into the bitmap, so it has to go before the bitmap does.
    graphics_.reset();
    bitmap_.reset();
    Layout(buttons.size(), positionType);
    bitmap_ = std::make_unique<Gdiplus::Bitmap>(width_, height_, Gdiplus::PixelFormat32bppARGB);
    graphics_ = std::make_unique<Gdiplus::Graphics>(bitmap_.get());
    // Source copy replaces pixels along with their alpha, so redrawing a translucent button does
    // not build up over its last picture.
    graphics_->SetCompositingMode(Gdiplus::CompositingModeSourceCopy);
    for (size_t i = 0; i < buttons.size(); ++i) {
        const ToolbarButtonDesc& d = buttons[i];
        AddButton(std::make_unique<DVRButton>(this, d.id, d.icon, d.label, d.subtitle, d.state, d.animated != 0),
                  buttonWidth_, buttonHeight_, i);
    }
    // A button under the cursor starts in the hover state.
    POINT cursor{};
    GetCursorPos(&cursor);
    // Each coordinate travels whole in a field of its own, not packed into 16-bit halves.
    const EventArgs move{WM_MOUSEMOVE, uintptr_t(intptr_t(cursor.y)), intptr_t(cursor.x)};
    PassToButtons(&move);
    hasBitmap_ = true;
    dirty_ = true;
}

void DVRToolBar::AddButton(std::unique_ptr<DVRButton> button, int32_t w, int32_t h, size_t index) {
    // The first button with an id wins. A dropped duplicate still uses up its index: with ids 2,
    // 4, 2, 5 the third cell stays empty and 5 sits in the fourth.
    for (const auto& existing : buttons_)
        if (existing->Id() == button->Id()) return;
    button->SetCell(int32_t(index) * buttonWidth_, 0, w, h);
    dirty_ = true;
    buttons_.push_back(std::move(button));
}

void DVRToolBar::PassToButtons(const EventArgs* args) {
    for (const auto& button : buttons_) button->OnEvent(args);
}

void DVRToolBar::RedrawButtons() {
    if (!dirty_) return;
    dirty_ = false;
    for (const auto& button : buttons_) button->Draw();
}

Gdiplus::Bitmap* DVRToolBar::GetBitmap(Gdiplus::Rect* image, Gdiplus::Rect* placement) {
    if (!hasBitmap_ || !bitmap_) return nullptr;
    RedrawButtons();
    dirty_ = false;
    if (image) *image = Gdiplus::Rect(0, 0, width_, height_);
    if (placement) {
        // x_ and y_ are relative to the desktop's corner. On a second monitor starting at 1920, an
        // x_ of 640 becomes 2560 in desktop mode and stays 640 in a game.
        const int32_t left = mode_ == kDesktop ? desktop_.x : 0, top = mode_ == kDesktop ? desktop_.y : 0;
        *placement = Gdiplus::Rect(x_ + left, y_ + top, width_, height_);
    }
    return bitmap_.get();
}

ToolbarImage* DVRToolBar::GetBitmap(POINT* position, SIZE* size) {
    Gdiplus::Rect placement;
    if (!GetBitmap(nullptr, &placement)) return nullptr;
    if (position) *position = POINT{placement.X, placement.Y};
    if (size) *size = SIZE{placement.Width, placement.Height};
    return &image_;
}

// Returns 0 or the GDI+ status, which is also kept in lastStatus. The rows point into the locked
// bitmap and are valid only until Unlock.
int DVRToolBar::Image::LockArgb(int32_t width, int32_t height, const uint8_t** rows, int32_t* stride) {
    Gdiplus::Bitmap* bitmap = owner_->bitmap_.get();
    if (!bitmap) return lastStatus = Gdiplus::InvalidParameter;
    // GDI+ refuses to lock a bitmap that is already locked, so a lock still held is released
    // first.
    if (locked_) Unlock();
    const Gdiplus::Rect whole(0, 0, width, height);
    const Gdiplus::Status status =
        bitmap->LockBits(&whole, Gdiplus::ImageLockModeRead, Gdiplus::PixelFormat32bppARGB, &data_);
    if (status != Gdiplus::Ok) return lastStatus = status;
    locked_ = true;
    *rows = static_cast<const uint8_t*>(data_.Scan0);
    *stride = data_.Stride;
    return 0;
}

void DVRToolBar::Image::Unlock() {
    if (!locked_) return;
    owner_->bitmap_->UnlockBits(&data_);
    locked_ = false;
}

void DVRToolBar::SetButtonStates(std::vector<ToolbarButtonDesc> buttons, int32_t positionType) {
    // Unlock works on the toolbar's current bitmap, so it must run before BuildButtons replaces
    // the one that was locked.
    image_.Unlock();
    BuildButtons(std::move(buttons), positionType);
    dirty_ = true;
    // The first parameter is 1 after a rebuild and 0 when only the contents changed.
    Pipelines::PostToEventWindow(DVR_EVENT_TOOLBAR_IMAGE_CHANGED, 1, 0);
}

int32_t DVRToolBar::OnEvent(const EventArgs* args) {
    if (!args) return 0;
    if (args->id == uint32_t(animationTimerId_)) {
        for (const auto& button : buttons_) {
            Tween* tween = button->GetTween();
            // Only a running tween makes the picture dirty, so a tick with nothing moving and
            // nothing left to fetch posts no message.
            if (tween && tween->running) {
                button->SetAngle(tween->Value());
                dirty_ = true;
            }
        }
        if (dirty_) Pipelines::PostToEventWindow(DVR_EVENT_TOOLBAR_IMAGE_CHANGED, 0, 0);
        return 0;
    }
    if (args->id == DVR_EVENT_RECORD_TIMER_UPDATE) {
        dirty_ = true;
        Pipelines::PostToEventWindow(DVR_EVENT_TOOLBAR_IMAGE_CHANGED, 0, 0);
        PassToButtons(args);
        return 0;
    }
    if (args->id == DVR_EVENT_RAW_MOUSE) {
        if (const auto* record = reinterpret_cast<const RAWINPUT*>(args->lParam)) {
            // Both values are compared as screen positions, not as movements. The 64-bit sums
            // cannot overflow, and the right and bottom edges count as outside.
            const int64_t px = record->data.mouse.lLastX, py = record->data.mouse.lLastY;
            const int64_t left = int64_t(x_) + desktop_.x, top = int64_t(y_) + desktop_.y;
            const bool inside = left <= px && px < left + width_ && top <= py && py < top + height_;
            // Only letting go of the left button outside the row asks to close; pressing it there
            // does not.
            if ((record->data.mouse.usButtonFlags & RI_MOUSE_LEFT_BUTTON_UP) && !inside)
                Pipelines::PostToEventWindow(DVR_CMD_HIDE_TOOLBAR, 0, 0);
        }
        PassToButtons(args);
        return 0;
    }
    PassToButtons(args);
    return 0;
}

} // namespace Core
