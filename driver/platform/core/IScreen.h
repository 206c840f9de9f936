#pragma once
// A desktop screen as the API core and the debug layers see it: one active
// display path of the operating system, listed by IPlatform::GetScreens
// into storage the caller provides. The operating-system layer's screen
// derives from it, so a layer can stand a decorator in front of each.
#include "core/Formats.h"
#include "core/Result.h"

#include <windows.h>

#include <cstdint>

namespace Platform {

class IDevice;
class IImage;

// Further GPUs that may present to one screen's source.
inline constexpr uint32_t MaxScreenGpus = 15;
inline constexpr uint32_t ScreenGammaPoints = 1024;

namespace ScreenModeFlag {
// From the kernel driver's own list rather than the operating system's.
inline constexpr uint32_t DriverMode = 1u << 0;
// Scanning the mode out needs a display state of the source's own.
inline constexpr uint32_t NeedsDisplayState = 1u << 1;
} // namespace ScreenModeFlag

struct ScreenDisplayMode {
    uint32_t flags;
    uint32_t width;
    uint32_t height;
    SwizzledFormat format;
    uint32_t refreshHz;
};

// Room for the modes of one listing.
inline constexpr uint32_t MaxScreenModes = 32768;

// The devices are those of the layer the screen was listed through: a
// layer replaces each by its own wrapper of it (null when it has none).
struct ScreenProperties {
    uint32_t sourceId;
    uint32_t targetId;
    IDevice* device;
    IDevice* otherDevices[MaxScreenGpus];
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

// What a display tells of its colour.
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

// The operations in their binding order. The client-data word belongs to
// the layer above: a decorator keeps its own address there.
class IScreen {
public:
    // Tears the screen down without freeing its storage, which is the
    // caller's.
    virtual void Destroy() = 0;
    virtual ~IScreen() = default;
    virtual Result GetProperties(ScreenProperties* out) const = 0;
    // Without an array count receives the number; an array of fewer entries
    // gives -11 and the number.
    virtual Result GetModeList(uint32_t* count, ScreenDisplayMode* modes) const = 0;
    // Each format of the mode list once, in the order met; an array of fewer
    // entries gives -96 with the count so far.
    virtual Result GetSupportedFormats(uint32_t* count, SwizzledFormat* formats) const = 0;
    // The image must have the size of the source's current mode (-38); -33
    // when ownership is held already or another process owns full screen.
    virtual Result TakeFullscreenOwnership(const IImage& image) = 0;
    // -33 without ownership.
    virtual Result ReleaseFullscreenOwnership() = 0;
    // The floating-point control (scale, offset and 1,025 points of three
    // colours); "unavailable" without ownership.
    virtual Result SetGammaRamp(const void* control) const = 0;
    virtual Result CheckKmdMode(uint32_t modeClass, uint32_t width, uint32_t height,
                                const SwizzledFormat& format) const = 0;
    virtual Result GetColorSpaceProperties(ColorSpaceProperties* out) = 0;
    virtual Result SetColorSpace(const ColorSpaceRequest& request) = 0;
    virtual Result WaitForVerticalBlank() const = 0;
    // The line the scan-out is on, -1 inside the vertical blank.
    virtual Result GetScanLine(int32_t* line) const = 0;
    // The screen below every debug layer, which the operating-system layer
    // reads.
    virtual IScreen* BaseScreen() = 0;
    virtual const IScreen* BaseScreen() const = 0;

    void* ClientData() const { return clientData_; }
    void SetClientData(void* data) { clientData_ = data; }

private:
    void* clientData_ = nullptr;
};

} // namespace Platform
