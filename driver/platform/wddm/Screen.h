#pragma once
// A screen: one active path of the Windows display configuration, with its
// VidPn source and target, the adapter and the GPU that drives it. The
// platform lists screens into memory the caller provides
// (Platform::EnumerateScreens); a screen reports its properties, takes and
// gives up full-screen ownership of its source, waits for its vertical
// blank, reads its scan line, lists its modes and formats, sets its gamma
// ramp and reads and sets the colour space of its display.
#include "core/Formats.h"
#include "core/IScreen.h"
#include "core/Result.h"

#include <windows.h>

#include <cstdint>

namespace Platform {
class GpuMemory;
class Image;
} // namespace Platform

namespace Wddm {

class Adapter;
class Device;
class Platform;

// The screen's records are the platform's, which the layers see too.
using ::Platform::ColorSpaceProperties;
using ::Platform::ColorSpaceRequest;
using ::Platform::MaxScreenGpus;
using ::Platform::MaxScreenModes;
using ::Platform::ScreenGammaPoints;
using ::Platform::ScreenProperties;
namespace ScreenModeFlag = ::Platform::ScreenModeFlag;
namespace ColorSpaceFlag = ::Platform::ColorSpaceFlag;
using ScreenMode = ::Platform::ScreenDisplayMode;

// Which GPU drives a display path, and which others may present to it.
struct ScreenGpuInfo {
    Adapter* adapter; // null for a display of another maker's adapter
    uint32_t gpuIndex;
    uint32_t otherGpus[MaxScreenGpus];
    uint32_t otherCount;
};

inline constexpr uint32_t ColorCapsSize = 425;

class Screen final : public ::Platform::IScreen {
public:
    Screen(Platform* platform, const ScreenGpuInfo& gpus, uint64_t adapterLuid, uint32_t sourceId, uint32_t targetId);
    ~Screen() override;
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    // The source's GDI name and the adapter handle the queries use: the
    // adapter's own, or one opened from a display context of the name
    // (closed again with the screen).
    ::Platform::Result Init();

    // The screen below every layer of one handed through its interface;
    // null stays null. Every screen of this platform is of this kind.
    static Screen* Of(::Platform::IScreen* screen) {
        return screen == nullptr ? nullptr : static_cast<Screen*>(screen->BaseScreen());
    }
    static const Screen* Of(const ::Platform::IScreen* screen) {
        return screen == nullptr ? nullptr : static_cast<const Screen*>(screen->BaseScreen());
    }
    ::Platform::IScreen* BaseScreen() override { return this; }
    const ::Platform::IScreen* BaseScreen() const override { return this; }
    // Runs the teardown; the storage is the caller's.
    void Destroy() override { this->~Screen(); }

    ::Platform::Result GetProperties(ScreenProperties* out) const override;
    // The image must have the size of the source's current mode (-38); -33
    // when ownership is held already, the desktop is being switched or
    // another process owns full screen. Any later failure gives the source
    // back.
    ::Platform::Result TakeFullscreenOwnership(const ::Platform::IImage& image) override;
    // -33 without ownership.
    ::Platform::Result ReleaseFullscreenOwnership() override;
    // The floating-point control (scale, offset and 1,025 points of three
    // colours: 12,324 bytes); "unavailable" without ownership.
    ::Platform::Result SetGammaRamp(const void* control) const override;
    // The operating system's modes of the source, then the kernel driver's
    // own (on devices that list them). Without an array count receives the
    // number; an array of fewer entries gives -11 and the number.
    ::Platform::Result GetModeList(uint32_t* count, ScreenMode* modes) const override;
    // Each format of the mode list once, in the order met; an array of
    // fewer entries gives -96 with the count so far.
    ::Platform::Result GetSupportedFormats(uint32_t* count, ::Platform::SwizzledFormat* formats) const override;
    // A stereo full-screen mode of the class the mode-support query gave:
    // -38 unless the class is 0 and the kernel driver does not list the mode
    // itself at the source's current rate.
    ::Platform::Result CheckKmdMode(uint32_t modeClass, uint32_t width, uint32_t height,
                                    const ::Platform::SwizzledFormat& format) const override;
    // From the display's colour record, fetched from the kernel driver once;
    // -1 when the display has none.
    ::Platform::Result GetColorSpaceProperties(ColorSpaceProperties* out) override;
    // -1 without a colour record or when the kernel driver refuses; on
    // success the device keeps the request's flags.
    ::Platform::Result SetColorSpace(const ColorSpaceRequest& request) override;
    // Without full-screen ownership both are "unavailable" while the desktop
    // is composed.
    ::Platform::Result WaitForVerticalBlank() const override;
    // The line the scan-out is on, -1 inside the vertical blank.
    ::Platform::Result GetScanLine(int32_t* line) const override;

    uint32_t SourceId() const { return sourceId_; }
    uint32_t TargetId() const { return targetId_; }
    const char* GdiName() const { return gdiName_; }
    Device* GetDevice() const { return device_; }
    // The further GPUs' devices that may present to the source.
    uint32_t OtherDeviceCount() const { return otherCount_; }
    Device* OtherDevice(uint32_t i) const { return i < otherCount_ ? otherDevices_[i] : nullptr; }
    bool OwnsFullscreen() const { return (state_ & 1u) != 0; }
    const ::Platform::GpuMemory* AuxDisplayBuffer() const { return auxBuffer_; }

private:
    bool Composed() const;
    ::Platform::Result CurrentMode(uint32_t* width, uint32_t* height, uint32_t* turn) const;
    ::Platform::Result EnterFullscreen(const ::Platform::Image& image);
    // The display state the image's mode needs, sent when it changes.
    ::Platform::Result ApplyModeState(const ::Platform::Image& image);
    // Internal memory of the size the kernel driver asks for, held while
    // full screen is; freed with ownership.
    ::Platform::Result AllocateAuxDisplayBuffer(const ::Platform::Image& image);
    ::Platform::Result FreeAuxDisplayBuffer();
    // ScreenModes.cpp: the two halves of the mode list, appended to modes
    // (room for MaxScreenModes) after the count already there.
    ::Platform::Result QueryKernelModes(ScreenMode* modes, uint32_t* count) const;
    ::Platform::Result QueryDriverModes(ScreenMode* modes, uint32_t* count) const;
    ::Platform::Result SetSourceOwner(uint32_t type) const;
    // The adapter's kernel device for a wait, 0 without one.
    uint32_t WaitDevice() const;

    Adapter* adapter_;
    uint32_t gpuIndex_;
    Device* device_ = nullptr;
    Device* otherDevices_[MaxScreenGpus] = {};
    uint32_t otherCount_ = 0;
    Platform* platform_;
    uint64_t adapterLuid_;
    uint32_t sourceId_;
    uint32_t targetId_;
    char gdiName_[256] = {};
    uint32_t hAdapter_ = 0;
    bool ownAdapterHandle_ = false;
    uint32_t state_ = 0;
    uint32_t displayState_ = 0;
    ::Platform::GpuMemory* auxBuffer_ = nullptr;
    uint64_t auxOffset_ = 0;
    // ScreenColor.cpp: the display index (-1 until known) and the colour
    // record (null until fetched), freed with the screen.
    ::Platform::Result FetchColorCapabilities();
    int32_t displayIndex_ = -1;
    uint8_t* colorCaps_ = nullptr;
};

} // namespace Wddm
