#include "overlays/IndicatorBadge.h"

#include "control/base/ImageResources.h"
#include "overlays/AlphaBlendElement.h"

namespace Pipelines {
namespace {

constexpr int32_t kMicrophoneIcon = 129;
constexpr int32_t kCardPicture = 155;

// Owns a loaded picture for one drawing; empty when it did not load.
class Picture {
public:
    explicit Picture(int32_t id) {
        if (id <= 0) return;
        resource_ = LoadPngResource(uint16_t(id));
        if (resource_.bitmap && resource_.bitmap->GetLastStatus() != Gdiplus::Ok) FreePngResource(resource_);
    }
    ~Picture() { FreePngResource(resource_); }
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;
    Gdiplus::Bitmap* Get() const { return resource_.bitmap; }

private:
    PngResource resource_;
};

int32_t ServicePicture(int32_t service) {
    switch (service) {
    case 0: return 110;
    case 1: return 109;
    case 2: return 144;
    case 3: return 154;
    case 5: return 146;
    case 6: return 147;
    case 7: return 158;
    default: return 0;
    }
}

} // namespace

int32_t IndicatorBadge::StateIcon(const Inputs& in) {
    const bool older = in.packageVersion < kNewerStyleVersion;
    if (!in.haveState) return 0;
    if (in.recording) return older ? 107 : 0;
    if (in.streaming) {
        const int32_t picture = ServicePicture(in.service);
        return picture ? picture : older ? 108 : 0;
    }
    return in.instantReplay && older ? 115 : 0;
}

int32_t IndicatorBadge::CameraIcon(int32_t anchor) { return anchor >= 0 && anchor <= 3 ? 118 + anchor : 122; }

bool IndicatorBadge::Draw(const Inputs& in) {
    const bool older = in.packageVersion < kNewerStyleVersion;
    const bool timerOn = in.haveState && (in.recording || in.streaming);
    timer_ = timerOn ? in.recordTime.substr(0, 16) : std::u16string();
    const int32_t stateIcon = StateIcon(in);

    const double s = AlphaBlendElement::ScaleFactor(in.desktopWidth, in.desktopHeight);
    canvas_ = std::make_unique<Gdiplus::Bitmap>(int32_t(s * 200), int32_t(s * 28), Gdiplus::PixelFormat32bppARGB);
    if (canvas_->GetLastStatus() != Gdiplus::Ok) return false;
    Gdiplus::Graphics g(canvas_.get());
    g.SetCompositingMode(Gdiplus::CompositingModeSourceOver);
    g.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
    g.SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAliasGridFit);
    g.Clear(Gdiplus::Color(0x00FFFFFF));

    icon_ = int32_t(s * 20);
    const int32_t slot = !older && stateIcon == 0 ? int32_t(s * 4) : icon_;
    const int32_t pad = int32_t(s * 4);
    const Gdiplus::Font font(u"Segoe UI", Gdiplus::REAL(s * 11), Gdiplus::FontStyleBold, Gdiplus::UnitPixel);
    Gdiplus::REAL tw = 0;
    if (!timer_.empty()) {
        Gdiplus::RectF box;
        if (g.MeasureString(timer_.c_str(), -1, &font, Gdiplus::RectF(0, 0, 0, 0), nullptr, &box) == Gdiplus::Ok)
            tw = box.Width;
    }

    width_ = slot + 2 * pad;
    int32_t u = int32_t(tw) > 0 ? 2 * pad + int32_t(tw) : 0;
    if (in.camera) u += pad + icon_;
    if (in.microphone) u += pad + icon_;
    if (u > 0) width_ += pad + u;
    height_ = icon_ + 2 * pad;

    if (older) {
        Gdiplus::SolidBrush black(Gdiplus::Color(0xFF000000));
        g.FillRectangle(&black, 0, 0, width_, height_);
    } else {
        Picture card(kCardPicture);
        if (card.Get()) g.DrawImage(card.Get(), 0, 0, width_, height_);
        if (stateIcon == 0) {
            Picture bar(in.overrideS ? 156 : 157);
            if (bar.Get()) g.DrawImage(bar.Get(), 0, 0, pad, height_);
        }
    }

    int32_t x = slot;
    drawnStateIcon_ = 0;
    if (Picture state(stateIcon); state.Get()) {
        g.DrawImage(state.Get(), pad, pad, slot, icon_);
        x = pad + slot;
        drawnStateIcon_ = stateIcon;
    }
    drewMicrophone_ = false;
    if (in.microphone) {
        if (Picture microphone(kMicrophoneIcon); microphone.Get()) {
            x += pad;
            g.DrawImage(microphone.Get(), x, pad, icon_, icon_);
            x += icon_;
            drewMicrophone_ = true;
        }
    }
    drewCamera_ = false;
    if (in.camera) {
        if (Picture camera(CameraIcon(in.cameraAnchor)); camera.Get()) {
            x += pad;
            g.DrawImage(camera.Get(), x, pad, icon_, icon_);
            x += icon_;
            drewCamera_ = true;
        }
    }
    if (!timer_.empty()) {
        Gdiplus::StringFormat centred;
        centred.SetAlignment(Gdiplus::StringAlignmentCenter);
        centred.SetLineAlignment(Gdiplus::StringAlignmentCenter);
        Gdiplus::SolidBrush white(Gdiplus::Color(0xFFFFFFFF));
        g.DrawString(timer_.c_str(), -1, &font, Gdiplus::RectF(Gdiplus::REAL(x + pad), 0, tw, Gdiplus::REAL(height_)),
                     &centred, &white);
    }

    switch (in.position) {
    case 1: x_ = in.desktopWidth - width_, y_ = 0; break;
    case 2: x_ = 0, y_ = in.desktopHeight - height_; break;
    case 3: x_ = in.desktopWidth - width_, y_ = in.desktopHeight - height_; break;
    default: x_ = 0, y_ = 0; break;
    }
    return true;
}

} // namespace Pipelines
