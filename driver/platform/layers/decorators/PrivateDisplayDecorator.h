#pragma once
// The decorator of a private screen. Screens belong to their device, so the
// device decorator keeps these in a cache of six blocks of the platform's
// callbacks and hands out the same decorator whenever the layer below
// reports the same screen; every operation goes to the screen below.
#include "core/PrivateScreen.h"

namespace Layers {

class DeviceDecorator;

class PrivateDisplayDecorator final : public Platform::IPrivateScreen {
public:
    PrivateDisplayDecorator(Platform::IPrivateScreen* next, DeviceDecorator* device, uint32_t cacheIndex)
        : next_(next), device_(device), cacheIndex_(cacheIndex) {}

    // The screen below a decorated one; null stays null.
    static const Platform::IPrivateScreen* NextOf(const Platform::IPrivateScreen* screen) {
        return screen == nullptr ? nullptr : static_cast<const PrivateDisplayDecorator*>(screen)->next_;
    }

    // The owner belongs to the layer above and stays here: the screen below
    // names this decorator as its owner.
    void SetOwner(void* owner) override { owner_ = owner; }
    void* Owner() const { return owner_; }
    void SetEventHandle(uint64_t handle) override { next_->SetEventHandle(handle); }
    Platform::Result GetProperties(uint64_t* formatCount, uint64_t* modeCount,
                                   Platform::PrivateScreenClientProperties* out) override {
        return next_->GetProperties(formatCount, modeCount, out);
    }
    Platform::Result QueryState(void* out) override { return next_->QueryState(out); }
    Platform::Result Enable(const void* parameters) override { return next_->Enable(parameters); }
    Platform::Result Disable() override { return next_->Disable(); }
    Platform::Result Blank() override { return next_->Blank(); }
    // The present names the image below every layer, as command buffers do.
    Platform::Result Present(const void* presentInfo) override { return next_->Present(presentInfo); }
    Platform::Result GetScanLine(uint32_t* out) override { return next_->GetScanLine(out); }
    Platform::Result QueryExtendedInfo(void* out, const void* record) override {
        return next_->QueryExtendedInfo(out, record);
    }
    Platform::Result GetSettings(Platform::PrivateScreenSettings* out) override { return next_->GetSettings(out); }
    Platform::Result SetGammaRamp(const void* record) override { return next_->SetGammaRamp(record); }
    Platform::Result SetPowerMode(uint32_t mode) override { return next_->SetPowerMode(mode); }
    Platform::Result SetSettings(const Platform::PrivateScreenSettings& settings) override {
        return next_->SetSettings(settings);
    }
    Platform::Result SetColorParameters(const void* record) override { return next_->SetColorParameters(record); }
    Platform::Result SetEventAfterVsync(uint64_t event, uint32_t a, uint32_t b) override {
        return next_->SetEventAfterVsync(event, a, b);
    }
    Platform::Result SetScreenOption(const void* record) override { return next_->SetScreenOption(record); }
    Platform::Result EnableAudio(uint32_t enable) override { return next_->EnableAudio(enable); }
    uint32_t ScreenId() const override { return next_->ScreenId(); }
    Platform::PrivateScreen* BasePrivateScreen() override { return next_->BasePrivateScreen(); }
    const Platform::PrivateScreen* BasePrivateScreen() const override { return next_->BasePrivateScreen(); }

    Platform::IPrivateScreen* GetNext() const { return next_; }
    DeviceDecorator* GetDevice() const { return device_; }
    uint32_t CacheIndex() const { return cacheIndex_; }

private:
    Platform::IPrivateScreen* next_;
    DeviceDecorator* device_;
    uint32_t cacheIndex_;
    void* owner_ = nullptr;
};

} // namespace Layers
