#pragma once
// The decorator of a desktop screen. It sits in the caller's storage right
// in front of the screen below, whose client-data word points back at it,
// and forwards every operation; what names devices or images is translated
// between this layer's objects and those of the layer below.
#include "core/IScreen.h"

namespace Layers {

class PlatformDecorator;

class ScreenDecorator final : public Platform::IScreen {
public:
    ScreenDecorator(Platform::IScreen* next, PlatformDecorator* platform) : next_(next), platform_(platform) {}

    // The screen below a decorated one; null stays null.
    static Platform::IScreen* NextOf(Platform::IScreen* screen) {
        return screen == nullptr ? nullptr : static_cast<ScreenDecorator*>(screen)->next_;
    }
    static const Platform::IScreen* NextOf(const Platform::IScreen* screen) {
        return screen == nullptr ? nullptr : static_cast<const ScreenDecorator*>(screen)->next_;
    }

    void Destroy() override;
    Platform::Result GetProperties(Platform::ScreenProperties* out) const override;
    Platform::Result GetModeList(uint32_t* count, Platform::ScreenDisplayMode* modes) const override {
        return next_->GetModeList(count, modes);
    }
    Platform::Result GetSupportedFormats(uint32_t* count, Platform::SwizzledFormat* formats) const override {
        return next_->GetSupportedFormats(count, formats);
    }
    Platform::Result TakeFullscreenOwnership(const Platform::IImage& image) override;
    Platform::Result ReleaseFullscreenOwnership() override { return next_->ReleaseFullscreenOwnership(); }
    Platform::Result SetGammaRamp(const void* control) const override { return next_->SetGammaRamp(control); }
    Platform::Result CheckKmdMode(uint32_t modeClass, uint32_t width, uint32_t height,
                                  const Platform::SwizzledFormat& format) const override {
        return next_->CheckKmdMode(modeClass, width, height, format);
    }
    Platform::Result GetColorSpaceProperties(Platform::ColorSpaceProperties* out) override {
        return next_->GetColorSpaceProperties(out);
    }
    Platform::Result SetColorSpace(const Platform::ColorSpaceRequest& request) override {
        return next_->SetColorSpace(request);
    }
    Platform::Result WaitForVerticalBlank() const override { return next_->WaitForVerticalBlank(); }
    Platform::Result GetScanLine(int32_t* line) const override { return next_->GetScanLine(line); }
    Platform::IScreen* BaseScreen() override { return next_->BaseScreen(); }
    const Platform::IScreen* BaseScreen() const override { return next_->BaseScreen(); }

    Platform::IScreen* GetNext() const { return next_; }
    PlatformDecorator* GetPlatform() const { return platform_; }

private:
    Platform::IScreen* next_;
    PlatformDecorator* platform_;
};

} // namespace Layers
