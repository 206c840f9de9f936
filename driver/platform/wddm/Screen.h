#pragma once
// A screen: one active path of the Windows display configuration, with its
// VidPn source and target, the adapter and the GPU that drives it. The
// platform lists screens into memory the caller provides
// (Platform::EnumerateScreens); a screen reports its properties, takes and
// gives up full-screen ownership of its source, waits for its vertical
// blank, reads its scan line, lists its modes and formats, sets its gamma
// ramp and reads and sets the colour space of its display.
#include "core/Formats.h"
#include "core/Result.h"

#include <windows.h>

#include <cstdint>

namespace Platform {
class Device;
class GpuMemory;
class Image;
} // namespace Platform

namespace Wddm {

class Adapter;
class Device;
class Platform;

inline constexpr uint32_t MaxScreenGpus = 15;

// Which GPU drives a display path, and which others may present to it.
struct ScreenGpuInfo {
    Adapter* adapter; // null for a display of another maker's adapter
    uint32_t gpuIndex;
    uint32_t otherGpus[MaxScreenGpus];
    uint32_t otherCount;
};

inline constexpr uint32_t ScreenGammaPoints = 1024;

namespace ScreenModeFlag {
// From the kernel driver's own list rather than the operating system's.
inline constexpr uint32_t DriverMode = 1u << 0;
// Scanning the mode out needs a display state of the source's own.
inline constexpr uint32_t NeedsDisplayState = 1u << 1;
} // namespace ScreenModeFlag

struct ScreenMode {
    uint32_t flags;
    uint32_t width;
    uint32_t height;
    ::Platform::SwizzledFormat format;
    uint32_t refreshHz;
};

// Room for the modes of one listing.
inline constexpr uint32_t MaxScreenModes = 32768;

struct ScreenProperties {
    uint32_t sourceId;
    uint32_t targetId;
    ::Platform::Device* device;
    ::Platform::Device* otherDevices[MaxScreenGpus];
    uint32_t otherCount;
    char gdiName[256];
    HMONITOR monitor;
    int32_t left;
    int32_t top;
    uint32_t width;
    uint32_t height;
    // Gamma ramps: no scale or offset, outputs 0.0 to 1.0 at control points
    // i / 1023.
    bool gammaScaleSupported;
    bool gammaOffsetSupported;
    float gammaMinOutput;
    float gammaMaxOutput;
    uint32_t gammaPointCount;
    float gammaPoints[ScreenGammaPoints];
    // 0 none, 1 a quarter turn, 2 half, 3 three quarters.
    uint32_t rotation;
    // Both set when desktop composition is off.
    bool compositionOffFlags[2];
};

// What a display tells of its colour (GetColorSpaceProperties).
struct ColorSpaceProperties {
    uint32_t featureFlags;
    uint32_t colorSpaceFlags;
    // Red x, y, green x, y, blue x, y, white x, y.
    uint32_t chromaticities[8];
    uint32_t minLuminance;
    uint32_t maxLuminance;
    uint32_t avgLuminance;
};

namespace ColorSpaceFlag {
// Bit 19 also says the request's chromaticities and luminances are given.
inline constexpr uint32_t CustomValues = 1u << 19;
} // namespace ColorSpaceFlag

// What SetColorSpace asks for: one of flag bits 0-6 the colour space, one of
// 12-19 the transfer mode.
struct ColorSpaceRequest {
    bool localDimmingOff;
    uint32_t format;
    uint32_t flags;
    uint32_t chromaticities[8];
    uint32_t minLuminance;
    uint32_t maxLuminance;
    uint32_t avgLuminance;
};

inline constexpr uint32_t ColorCapsSize = 425;

class Screen {
public:
    Screen(Platform* platform, const ScreenGpuInfo& gpus, uint64_t adapterLuid, uint32_t sourceId, uint32_t targetId);
    ~Screen();
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    // The source's GDI name and the adapter handle the queries use: the
    // adapter's own, or one opened from a display context of the name
    // (closed again with the screen).
    ::Platform::Result Init();
    ::Platform::Result GetProperties(ScreenProperties* out) const;
    // The image must have the size of the source's current mode (-38); -33
    // when ownership is held already, the desktop is being switched or
    // another process owns full screen. Any later failure gives the source
    // back.
    ::Platform::Result TakeFullscreenOwnership(const ::Platform::Image& image);
    // -33 without ownership.
    ::Platform::Result ReleaseFullscreenOwnership();
    // The floating-point control (scale, offset and 1,025 points of three
    // colours: 12,324 bytes); "unavailable" without ownership.
    ::Platform::Result SetGammaRamp(const void* control) const;
    // The operating system's modes of the source, then the kernel driver's
    // own (on devices that list them). Without an array count receives the
    // number; an array of fewer entries gives -11 and the number.
    ::Platform::Result GetModeList(uint32_t* count, ScreenMode* modes) const;
    // Each format of the mode list once, in the order met; an array of
    // fewer entries gives -96 with the count so far.
    ::Platform::Result GetSupportedFormats(uint32_t* count, ::Platform::SwizzledFormat* formats) const;
    // A stereo full-screen mode of the class the mode-support query gave:
    // -38 unless the class is 0 and the kernel driver does not list the mode
    // itself at the source's current rate.
    ::Platform::Result CheckKmdMode(uint32_t modeClass, uint32_t width, uint32_t height,
                                    const ::Platform::SwizzledFormat& format) const;
    // From the display's colour record, fetched from the kernel driver once;
    // -1 when the display has none.
    ::Platform::Result GetColorSpaceProperties(ColorSpaceProperties* out);
    // -1 without a colour record or when the kernel driver refuses; on
    // success the device keeps the request's flags.
    ::Platform::Result SetColorSpace(const ColorSpaceRequest& request);
    // Without full-screen ownership both are "unavailable" while the desktop
    // is composed.
    ::Platform::Result WaitForVerticalBlank() const;
    // The line the scan-out is on, -1 inside the vertical blank.
    ::Platform::Result GetScanLine(int32_t* line) const;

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
