/*
 * Lays out and paints one toast into a bitmap of its own. Build must come first: it derives all
 * sizes from the desktop's scale, measures the text, makes the bitmap and loads the icon. Render
 * then paints in one of two styles chosen by the package version, and the owner reads the bitmap
 * and position. Both calls should get the same version, because Build decides by it whether an
 * icon is loaded.
 */
#include "overlays/ToastCard.h"

#include <algorithm>

#include "overlays/AlphaBlendElement.h"

namespace Pipelines {
namespace {

// Near, centred on the line, trimmed at a word.
Gdiplus::StringFormat CardFormat() {
    Gdiplus::StringFormat format;
    format.SetAlignment(Gdiplus::StringAlignmentNear);
    format.SetLineAlignment(Gdiplus::StringAlignmentCenter);
    format.SetTrimming(Gdiplus::StringTrimmingWord);
    return format;
}

} // namespace

ToastCard::~ToastCard() {
    graphics_.reset();
    FreePngResource(icon_);
}

bool ToastCard::Build(const Core::DesktopInfo& desktop, uint64_t identity, const std::u16string& message,
                      const std::u16string& extra, int32_t packageVersion) {
    desktop_ = desktop;
    scale_ = float(AlphaBlendElement::ScaleFactor(desktop.width, desktop.height));
    iconSize_ = int32_t(scale_ * 32);
    iconArea_ = int32_t(scale_ * 64);
    textWidth_ = int32_t(scale_ * 250);
    kind_ = int32_t(uint32_t(identity));
    messageId_ = int32_t(uint32_t(identity >> 32));
    // The extra text goes on a line of its own; when it is empty no line break is added, so the
    // card does not grow for it.
    text_.Set(extra.empty() ? message : message + u"\n" + extra);
    text_.brush.SetColor(Gdiplus::Color(255, 255, 255, 255));
    // Sized in pixels, so the text follows scale_ like the rest of the card and not the display's
    // DPI.
    font_ = std::make_unique<Gdiplus::Font>(u"Segoe UI", scale_ * 11, Gdiplus::FontStyleBold, Gdiplus::UnitPixel);

    height_ = int32_t(scale_ * 64);
    {
        // Exists only to measure on; the real bitmap needs the height found here. The sizes are
        // kept at 1 or more because GDI+ cannot make an empty bitmap.
        Gdiplus::Bitmap scratch(std::max(textWidth_, 1), std::max(height_, 1), Gdiplus::PixelFormat32bppARGB);
        Gdiplus::Graphics measure(&scratch);
        const Gdiplus::StringFormat format = CardFormat();
        Gdiplus::RectF box;
        // The zero height leaves the box open downwards, so wrapped lines count. At scale 1 a text
        // 60 high makes the card 60 + 20 = 80 high, while one 30 high keeps the minimum of 64. A
        // failed measurement keeps the minimum too.
        if (measure.MeasureString(text_.text, -1, font_.get(), Gdiplus::RectF(0, 0, Gdiplus::REAL(textWidth_), 0),
                                  &format, &box) == Gdiplus::Ok)
            height_ = std::max(height_, int32_t(scale_ * 20 + box.Height));
    }
    width_ = iconArea_ + textWidth_ + 20;
    // At scale 1 the card is 64 + 250 + 20 = 334 wide, so on a 1920 wide desktop it starts at 1920
    // - 334 - 20 = 1566.
    x_ = int32_t(desktop.width - width_ - scale_ * 20);
    y_ = int32_t(scale_ * 50);

    bitmap_ = std::make_unique<Gdiplus::Bitmap>(width_, height_, Gdiplus::PixelFormat32bppARGB);
    if (bitmap_->GetLastStatus() != Gdiplus::Ok) return false;
    graphics_ = std::make_unique<Gdiplus::Graphics>(bitmap_.get());
    graphics_->SetCompositingMode(Gdiplus::CompositingModeSourceCopy);
    graphics_->SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAliasGridFit);

    const bool stateKind = kind_ == 107 || kind_ == 108 || kind_ == 111 || kind_ == 115;
    // Build may run again on the same card, so the previous icon is released before another is
    // loaded or left out.
    FreePngResource(icon_);
    if (!(packageVersion >= kImageStyleVersion && stateKind)) icon_ = LoadPngResource(uint16_t(kind_));
    ready_ = true;
    return true;
}

// Uses the width and format Build measured with, so the lines break as they did there and fit the
// height.
void ToastCard::DrawText(Gdiplus::Graphics& graphics) {
    const Gdiplus::StringFormat format = CardFormat();
    graphics.DrawString(
        text_.text, -1, font_.get(),
        Gdiplus::RectF(Gdiplus::REAL(iconArea_ + 10), 0, Gdiplus::REAL(textWidth_), Gdiplus::REAL(height_)), &format,
        &text_.brush);
}

void ToastCard::Render(int32_t packageVersion, bool overrideS) {
    if (!ready_ || !graphics_) return;
    Gdiplus::Graphics& g = *graphics_;
    const INT iconX = (iconArea_ - iconSize_) / 2, iconY = (height_ - iconSize_) / 2;
    if (packageVersion < kImageStyleVersion) {
        // Source copy writes the translucent background as it is, replacing what the bitmap held;
        // icon and text are then blended over it.
        g.SetCompositingMode(Gdiplus::CompositingModeSourceCopy);
        Gdiplus::SolidBrush background(background_);
        g.FillRectangle(&background, 0, 0, width_, height_);
        g.SetCompositingMode(Gdiplus::CompositingModeSourceOver);
        if (icon_.bitmap) {
            g.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
            g.DrawImage(icon_.bitmap, iconX, iconY, iconSize_, iconSize_);
        }
        DrawText(g);
        return;
    }
    PngResource card = LoadPngResource(155);
    PngResource stripe = LoadPngResource(overrideS ? 156 : 157);
    g.SetCompositingMode(Gdiplus::CompositingModeSourceOver);
    g.SetInterpolationMode(Gdiplus::InterpolationModeNearestNeighbor);
    if (card.bitmap) g.DrawImage(card.bitmap, 0, 0, width_, height_);
    if (stripe.bitmap) g.DrawImage(stripe.bitmap, 0, 0, int32_t(scale_ * 4), height_);
    g.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
    if (icon_.bitmap)
        g.DrawImage(icon_.bitmap, iconX, iconY, iconSize_, iconSize_);
    else
        iconArea_ = 16;
    DrawText(g);
    FreePngResource(card);
    FreePngResource(stripe);
}

} // namespace Pipelines
