#pragma once
// A toast's card: an icon on the left and one or more lines of text on a dark
// card in the desktop's top-right corner, drawn once into a 32-bit bitmap.
// Packages from 201750 on draw it on the card background picture with an
// accent stripe and leave the recording-state kinds without an icon.
#include <cstdint>
#include <memory>
#include <string>

#include "control/base/ImageResources.h"
#include "core/DesktopInfo.h"
#include "overlays/ButtonText.h"

namespace Pipelines {

class ToastCard {
public:
    static constexpr int32_t kImageStyleVersion = 201750;

    ToastCard() = default;
    ~ToastCard();
    ToastCard(const ToastCard&) = delete;
    ToastCard& operator=(const ToastCard&) = delete;

    // identity: the kind (also its icon's picture id) in the low 32 bits, the
    // message's string id in the high ones. message is the message's text,
    // extra a second text for a line of its own (may be empty). False when
    // the card's bitmap cannot be made.
    bool Build(const Core::DesktopInfo& desktop, uint64_t identity, const std::u16string& message,
               const std::u16string& extra, int32_t packageVersion);
    // overrideS picks the red accent stripe over the blue one.
    void Render(int32_t packageVersion, bool overrideS);

    bool IsReady() const { return ready_; }
    int32_t X() const { return x_; }
    int32_t Y() const { return y_; }
    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    bool HasIcon() const { return icon_.bitmap != nullptr; }
    // Where the text starts inside the card.
    int32_t TextLeft() const { return iconArea_ + 10; }
    Gdiplus::Bitmap* GetBitmap() { return bitmap_.get(); }

private:
    void DrawText(Gdiplus::Graphics& graphics);

    int32_t x_ = 0;
    int32_t y_ = 0;
    int32_t width_ = 0;
    int32_t height_ = 0;
    std::unique_ptr<Gdiplus::Bitmap> bitmap_;
    std::unique_ptr<Gdiplus::Graphics> graphics_;
    int32_t kind_ = 0;
    int32_t messageId_ = 0;
    bool ready_ = false;
    Gdiplus::Color background_{180, 0, 0, 0};
    PngResource icon_;
    ButtonText text_;
    std::unique_ptr<Gdiplus::Font> font_;
    Core::DesktopInfo desktop_;
    float scale_ = 1;
    int32_t iconSize_ = 0;
    int32_t iconArea_ = 0;
    int32_t textWidth_ = 0;
};

} // namespace Pipelines
