#include "overlays/DVRButton.h"

#include <windows.h>

#include "core/HotKeyManager.h"
#include "core/LocalizationServices.h"
#include "core/ServiceLocator.h"
#include "core/base/EventIds.h"
#include "overlays/AlphaBlendElement.h"
#include "overlays/DVRToolBar.h"
#include "overlays/EventWindowPost.h"
#include "overlays/RecordTimeText.h"

namespace Core {
namespace {

constexpr const char16_t* kFontFamily = u"Segoe UI";

std::u16string LocalString(int32_t id) {
    LocalizationServices* strings = ServiceLocator::GetLocalizationServices();
    if (!strings || id < 0) return {};
    char16_t buffer[LocalizationServices::kStringBufferSize] = {};
    strings->GetStringBuffer(uint32_t(id), buffer);
    buffer[LocalizationServices::kStringBufferSize - 1] = 0;
    return buffer;
}

Gdiplus::StringFormat Centred() {
    Gdiplus::StringFormat format;
    format.SetAlignment(Gdiplus::StringAlignmentCenter);
    format.SetLineAlignment(Gdiplus::StringAlignmentCenter);
    return format;
}

} // namespace

int32_t ButtonHotkeyCommand(int32_t id) {
    switch (id) {
    case 3: return int32_t(DVR_CMD_SAVE_IR);
    case 4: return int32_t(DVR_CMD_TOGGLE_REC);
    case 5: return int32_t(DVR_CMD_TOGGLE_STREAM);
    case 6: return int32_t(DVR_CMD_STILL_CAP);
    case 7: return int32_t(DVR_CMD_TOGGLE_MIC);
    case 8: return int32_t(DVR_CMD_TOGGLE_CAMERA);
    case 12: return int32_t(DVR_CMD_TOGGLE_TOOLBAR);
    default: return -1;
    }
}

std::u16string GetButtonSubtitle(int32_t id, int32_t subtitleId) {
    std::u16string text;
    if (id == 2 || id == 10) {
        if (LocalizationServices* strings = ServiceLocator::GetLocalizationServices())
            if (subtitleId >= 0) text = strings->GetString(uint32_t(subtitleId));
    } else if (const int32_t command = ButtonHotkeyCommand(id); command >= 0) {
        if (HotKeyManager* hotkeys = ServiceLocator::GetHotKeyManager())
            text = hotkeys->GetHotkeyName(uint32_t(command));
    }
    if (text.size() > ButtonText::kCapacity - 1) text.resize(ButtonText::kCapacity - 1);
    return text;
}

DVRButton::DVRButton(DVRToolBar* toolbar, int32_t id, int32_t icon, int32_t label, int32_t subtitle, uint8_t state,
                     bool animated)
    : id_(id), icon_id_(icon), label_(label), subtitle_(subtitle), state_(state), toolbar_(toolbar) {
    RefreshTexts();
    labelText_.brush.SetColor(Gdiplus::Color(255, 255, 255, 255));
    subtitleText_.brush.SetColor(Gdiplus::Color(255, 200, 200, 200));
    timerText_.brush.SetColor(Gdiplus::Color(255, 200, 200, 200));
    if (icon >= 0 && icon <= 0xFFFF) {
        icon_ = LoadPngResource(uint16_t(icon));
        // A picture that did not decode draws nothing: keep none.
        if (icon_.bitmap && icon_.bitmap->GetLastStatus() != Gdiplus::Ok) FreePngResource(icon_);
    }
    normalBrush_ = std::make_unique<Gdiplus::SolidBrush>(Gdiplus::Color(180, 0, 0, 0));
    hoverBrush_ = std::make_unique<Gdiplus::SolidBrush>(Gdiplus::Color(180, 20, 20, 20));
    pressedBrush_ = std::make_unique<Gdiplus::SolidBrush>(Gdiplus::Color(180, 10, 10, 10));
    if (animated) {
        tween_ = std::make_unique<Tween>();
        tween_->easing = Tween::kCubic;
        tween_->duration = kTurnMs;
    }
}

DVRButton::~DVRButton() { FreePngResource(icon_); }

void DVRButton::SetCell(int32_t x, int32_t y, int32_t width, int32_t height) {
    cellX_ = x;
    cellY_ = y;
    cellWidth_ = width;
    cellHeight_ = height;
}

int32_t DVRButton::OnEvent(const EventArgs* args) {
    if (!normalBrush_ || !hoverBrush_ || !pressedBrush_) return -1;
    if (!args) return 0;
    switch (args->id) {
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
        TrackMouse(int32_t(args->lParam), int32_t(args->wParam), args->id == WM_LBUTTONDOWN, args->id == WM_LBUTTONUP);
        break;
    case DVR_EVENT_RAW_MOUSE: {
        const auto* record = reinterpret_cast<const RAWINPUT*>(args->lParam);
        if (!record) break;
        const USHORT flags = record->data.mouse.usButtonFlags;
        const bool down = flags & RI_MOUSE_LEFT_BUTTON_DOWN;
        const bool up = !down && (flags & RI_MOUSE_LEFT_BUTTON_UP);
        TrackMouse(record->data.mouse.lLastX, record->data.mouse.lLastY, down, up);
        break;
    }
    default: break;
    }
    return 0;
}

void DVRButton::TrackMouse(int32_t x, int32_t y, bool down, bool up) {
    const DesktopInfo desktop = toolbar_->GetDesktop();
    const int64_t left = int64_t(toolbar_->X()) + desktop.x + cellX_;
    const int64_t top = int64_t(toolbar_->Y()) + desktop.y + cellY_;
    const bool inside = left < x && x < left + cellWidth_ && top < y && y < top + cellHeight_;
    int32_t state = kNormal;
    if (inside) {
        if (down) {
            state = kPressed;
        } else if (up) {
            Pipelines::PostToEventWindow(DVR_EVENT_TOOLBAR_BUTTON_PRESSED, WPARAM(id_), 0);
            state = kNormal;
        } else {
            state = mouseState_ == kPressed ? kPressed : kHover;
        }
    }
    if (state == mouseState_) return;
    mouseState_ = state;
    if (state == kHover && tween_ && !tween_->running) tween_->Start(GetTickCount64(), 0, 360);
    toolbar_->SetDirty(true);
}

void DVRButton::RefreshTexts() {
    labelText_.Set(LocalString(label_));
    subtitleText_.Set(GetButtonSubtitle(id_, subtitle_));
    timerText_.Set(u"");
    if (label_ == kRecordLabel) timerText_.Set(Pipelines::CurrentRecordTimeText());
}

void DVRButton::DrawIcon(Gdiplus::Graphics& g, int32_t iconSize) {
    if (!icon_.bitmap) return;
    g.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
    if (angle_ == 0 || angle_ == 360) {
        g.DrawImage(icon_.bitmap, cellX_ + (cellWidth_ - iconSize) / 2, cellY_ + (cellHeight_ - iconSize) / 2, iconSize,
                    iconSize);
        return;
    }
    Gdiplus::Bitmap turned(cellWidth_, cellHeight_, Gdiplus::PixelFormat32bppARGB);
    if (turned.GetLastStatus() != Gdiplus::Ok) return;
    {
        Gdiplus::Graphics canvas(&turned);
        canvas.Clear(Gdiplus::Color(0, 0, 0, 0));
        canvas.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
        canvas.TranslateTransform(Gdiplus::REAL(cellWidth_ / 2) - 0.5f, Gdiplus::REAL(cellHeight_ / 2) - 0.5f);
        canvas.RotateTransform(Gdiplus::REAL(angle_));
        canvas.TranslateTransform(-Gdiplus::REAL(cellWidth_ / 2) + 0.5f, -Gdiplus::REAL(cellHeight_ / 2) + 0.5f);
        canvas.DrawImage(icon_.bitmap, (cellWidth_ - iconSize) / 2, (cellHeight_ - iconSize) / 2, iconSize, iconSize);
    }
    g.DrawImage(&turned, cellX_, cellY_, cellWidth_, cellHeight_);
}

void DVRButton::DrawBand(Gdiplus::Graphics& g, const char16_t* text, const Gdiplus::Font& font,
                         const Gdiplus::Brush& brush, float band, int32_t top) {
    if (int32_t(band) <= 0 || cellWidth_ <= 0) return;
    Gdiplus::Bitmap strip(cellWidth_, int32_t(band), Gdiplus::PixelFormat32bppARGB);
    if (strip.GetLastStatus() != Gdiplus::Ok) return;
    {
        Gdiplus::Graphics canvas(&strip);
        canvas.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
        canvas.SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAliasGridFit);
        canvas.Clear(Gdiplus::Color(0, 255, 255, 255));
        const Gdiplus::StringFormat format = Centred();
        canvas.DrawString(text, -1, &font, Gdiplus::RectF(0, 0, Gdiplus::REAL(cellWidth_), band), &format, &brush);
    }
    g.DrawImage(&strip, cellX_, top);
}

void DVRButton::Draw() {
    Gdiplus::Graphics* graphics = toolbar_->GetGraphics();
    if (!graphics) return;
    Gdiplus::Graphics& g = *graphics;
    RefreshTexts();
    g.SetCompositingMode(Gdiplus::CompositingModeSourceCopy);
    const Gdiplus::SolidBrush* background = mouseState_ == kPressed ? pressedBrush_.get()
                                            : mouseState_ == kHover ? hoverBrush_.get()
                                                                    : normalBrush_.get();
    g.FillRectangle(background, cellX_, cellY_, cellWidth_, cellHeight_);
    g.SetCompositingMode(Gdiplus::CompositingModeSourceOver);
    g.SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAliasGridFit);
    const DesktopInfo desktop = toolbar_->GetDesktop();
    const double s = Pipelines::AlphaBlendElement::ScaleFactor(desktop.width, desktop.height);
    const int32_t iconSize = int32_t(s * 48);
    DrawIcon(g, iconSize);

    const Gdiplus::Font labelFont(kFontFamily, Gdiplus::REAL(s * 12), Gdiplus::FontStyleBold, Gdiplus::UnitPixel);
    const Gdiplus::Font lineFont(kFontFamily, Gdiplus::REAL(s * 11), Gdiplus::FontStyleBold, Gdiplus::UnitPixel);
    const float band = float(cellHeight_ - iconSize) * 0.5f;
    const int32_t bottom = int32_t(float(cellHeight_) - band);
    const bool timer = std::char_traits<char16_t>::length(timerText_.text) > 2;
    if (mouseState_ == kPressed || mouseState_ == kHover) {
        DrawBand(g, labelText_.text, labelFont, labelText_.brush, band, 0);
        const std::u16string second =
            timer ? std::u16string(timerText_.text) + u"\n" + subtitleText_.text : std::u16string(subtitleText_.text);
        DrawBand(g, second.c_str(), lineFont, subtitleText_.brush, band, bottom);
    } else if (timer) {
        const std::u16string second = std::u16string(timerText_.text) + u"\n ";
        DrawBand(g, second.c_str(), lineFont, subtitleText_.brush, band, bottom);
    }
}

} // namespace Core
