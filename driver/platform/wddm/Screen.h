#pragma once
// A screen: one active path of the Windows display configuration, with its
// VidPn source and target, the adapter and the GPU that drives it. The
// platform lists screens into memory the caller provides
// (Platform::EnumerateScreens); a screen reports its properties, takes and
// gives up full-screen ownership of its source, waits for its vertical
// blank, reads its scan line and sets its gamma ramp. Mode lists and colour
// spaces are not built yet.
#include "core/Result.h"

#include <windows.h>

#include <cstdint>

namespace Platform {
class Device;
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
    // Without full-screen ownership both are "unavailable" while the desktop
    // is composed.
    ::Platform::Result WaitForVerticalBlank() const;
    // The line the scan-out is on, -1 inside the vertical blank.
    ::Platform::Result GetScanLine(int32_t* line) const;

    uint32_t SourceId() const { return sourceId_; }
    uint32_t TargetId() const { return targetId_; }
    const char* GdiName() const { return gdiName_; }
    Device* GetDevice() const { return device_; }
    bool OwnsFullscreen() const { return (state_ & 1u) != 0; }

private:
    bool Composed() const;
    ::Platform::Result CurrentMode(uint32_t* width, uint32_t* height, uint32_t* turn) const;
    ::Platform::Result EnterFullscreen(const ::Platform::Image& image);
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
};

} // namespace Wddm
