#pragma once
// A display the desktop does not own, as the application holds it. A device
// keeps six of them for its whole life; each gains and loses the platform's
// private screen of its index as the screens come and go. A display whose
// screen was replaced counts as removed, and refuses every operation, until
// the application lists the displays again.
#include "api/Dispatch.h"
#include "api/HostCallbacks.h"
#include "api/Object.h"
#include "core/PrivateScreen.h"
#include "core/TreeMap.h"
#include "gr/GrApi.h"

#include <atomic>
#include <cstddef>
#include <mutex>

namespace Gr {

class Device;

inline constexpr uint32_t PrivateDisplayObjectType = 0x310900;

// A performance (0.0-1.0) in percent: -1 below the range (and for what is
// no number), 100 above it, else rounded.
inline int32_t PerformancePercent(float performance) {
    if (!(performance >= 0.0f)) {
        return -1;
    }
    if (performance > 1.0f) {
        return 100;
    }
    return static_cast<int32_t>(performance * 100.0f + 0.5f);
}
// A percentage back as a performance; -1 reads as 0.0.
inline float PercentPerformance(int32_t percent) { return percent < 0 ? 0.0f : static_cast<float>(percent) / 100.0f; }

// A frame holds at most this many power regions.
inline constexpr uint32_t MaxPowerRegions = 5;

class PrivateDisplay final : public Object {
public:
    static constexpr uint32_t GammaTableSize = 12300;

    PrivateDisplay(Device* device, GR_OBJECT handle)
        : device_(device), handle_(handle), regionTree_(&PlatformAdapterCallbacks(), Platform::AllocInternal) {}

    // The display behind a handle the application gave; null when the
    // handle is null or names an object of another kind.
    static PrivateDisplay* FromHandle(GR_OBJECT handle);

    // A removed display answers nothing, not even the common information.
    // The present statistics are the screen's 48-byte state record; the
    // properties a 72-byte record followed by the screen's formats (API
    // format words) and its name.
    static constexpr uint32_t PropertiesHeaderSize = 72;
    static constexpr GR_ENUM PropertiesKind = 0x300C01;
    GR_RESULT GetInfo(uint32_t infoIndex, GR_SIZE* pDataSize, void* pData) override;
    GR_OBJECT GetHandle() const override { return handle_; }
    uint32_t GetType() const override { return PrivateDisplayObjectType; }
    Object* GetDevice() const override;
    Device* OwningDevice() const { return device_; }
    // Only the device ends its displays: grDestroyObject is refused by the
    // display's table before it gets here.
    GR_RESULT Destroy(uint32_t* keepAllocation) override;
    GR_RESULT BindMemory(Object*, GR_UINT64, GR_GPU_MEMORY) override { return GR_RESULT_ERROR_UNAVAILABLE; }

    // A display that had a screen before is removed; null detaches. The new
    // screen names the display as its owner, so its removal marks the
    // display removed before the screen goes. A screen of the kind without
    // controls makes the display refuse blanking, power modes and settings
    // (unavailable) for as long as it is attached.
    void AttachScreen(Platform::IPrivateScreen* screen);
    // The platform takes the screen away.
    void MarkRemoved();
    // The device is ending: the screen, while it is still there, no longer
    // names the display as its owner.
    void ReleaseScreen();
    // The screen now attached. Written only under the GPU's lock, which
    // every reader of this accessor holds.
    Platform::IPrivateScreen* Screen() const { return screen_; }
    // Whether `screen` is the one attached. A screen that went may leave its
    // address to its successor, so the screen's id decides as well, and a
    // screen that went is never read.
    bool Shows(const Platform::IPrivateScreen* screen) const {
        return screen == screen_ && (screen == nullptr || screen->ScreenId() == screenId_);
    }
    // The application lists the display: it is no longer removed. False
    // when it has no screen to list.
    bool List();

    // Runs operation(screen) under the display's lock and answers its
    // result; a removed display reports that `function` cannot use it and
    // answers 0x310000 without running it.
    template <typename F> GR_RESULT Operate(const char* function, F&& operation) {
        std::lock_guard guard(lock_);
        if (removed_ != 0 || screen_ == nullptr) {
            return ReportRemoved(function);
        }
        return operation(screen_);
    }

    // The display operations. A screen that answers -71 is gone: that is
    // answered as a removed display; -74 is reported as a display not
    // enabled before its result.
    GR_RESULT Enable(GR_UINT32 mode);
    GR_RESULT Disable();
    GR_RESULT Blank();
    GR_RESULT GetScanLine(GR_UINT32* scanLine);
    // Modes 0x300901 and 0x300900 (the platform's 1 and 2); any other mode
    // is refused before the lock.
    GR_RESULT SetPowerMode(GR_ENUM mode);
    GR_RESULT EnableAudio(GR_BOOL enable);
    // The screen sets the application's event (an operating-system event
    // handle, passed on as given) after vertical blanks; only flag bit 0 is
    // known, and the screen's -71 and -74 are answered as any result.
    GR_RESULT SetEventAfterVsync(GR_UINT64 event, GR_UINT32 count, GR_FLAGS flags);
    // Kind 0x300600 is the 88-byte display record, 0x300601 the gamma table
    // (12,300 bytes, or none), 0x300602 the colour matrix (48 bytes).
    GR_RESULT SetSettings(GR_ENUM kind, GR_SIZE dataSize, const void* pData);

    // Power (PowerRegions.cpp). The regions of one frame become the
    // screen's power schedule: `defaultPercent` fills the time no region
    // asks for, and with `apply` (profile 1) the platform takes the
    // schedule at once. Each region's resulting performance goes to
    // pPerformances when it is given. Regions that overlap, or end before
    // they begin, are refused before the schedule changes.
    GR_RESULT SetPowerRegions(const GR_POWER_FRAME& frame, int32_t defaultPercent, bool apply, float* pPerformances);
    // The schedule's default entries take the new default; with `apply`
    // the platform takes the schedule again.
    GR_RESULT SetDefaultPerformance(int32_t percent, bool apply);
    // The platform takes the schedule for profile 1.
    GR_RESULT ApplyPowerSchedule(const char* function);
    // The schedule as the platform gets it, and the screen facts it is
    // built from (0 while no screen is attached).
    Platform::PowerSchedule PowerSchedule();
    uint64_t FrameTime() const { return frameTime_.load(); }

    static const DispatchBlock& Block();
    static const ExtensionTable& Table();

    GR_RESULT ReportRemoved(const char* function) const;
    // A screen operation's result as the display answers it; `examine`
    // false passes -71 and -74 on mapped like any other.
    GR_RESULT Answer(Platform::Result result, const char* function, bool examine) const;

private:
    GR_RESULT GetProperties(GR_SIZE* pDataSize, void* pData);

    Device* device_;
    GR_OBJECT handle_;
    Platform::IPrivateScreen* screen_ = nullptr;
    uint32_t screenId_ = 0;
    // Whether the attached screen's properties, read when it came, named
    // the kind that takes no controls (read without the lock by the
    // settings).
    std::atomic<uint32_t> noControls_{0};
    uint32_t removed_ = 0;
    std::mutex lock_;

    // Collects the frame's regions into the tree (no lock held).
    GR_RESULT CollectPowerRegions(const GR_POWER_FRAME& frame);
    // The schedule of the collected regions; the caller holds the lock.
    void BuildPowerSchedule(int32_t defaultPercent);

    // The screen's frame time (microseconds) and shortest power region.
    // Written under the lock when a screen comes; read by the collection,
    // which runs without it.
    std::atomic<uint64_t> frameTime_{0};
    std::atomic<uint32_t> minRegionLength_{0};
    Platform::PowerSchedule schedule_ = {};
    // Per region of the last frame: its percentage and the slot (the index
    // of the region whose interval it joined; MaxPowerRegions: none); per
    // slot its position in the schedule. Overrides of 200 are none. Bit i
    // of defaultMask_ marks entry i as the default performance.
    static constexpr int32_t NoOverride = 200;
    int32_t overrides_[MaxPowerRegions] = {};
    uint32_t regionCount_ = 0;
    int32_t regionPercent_[MaxPowerRegions] = {};
    uint32_t regionSlot_[MaxPowerRegions] = {};
    uint32_t schedulePosition_[MaxPowerRegions] = {};
    uint32_t defaultMask_ = 0;
    // The regions of the current frame by begin time (value: slot index).
    Platform::TreeMap regionTree_;
};

// What grCreatePrivateDisplayImage makes: an image the display scans out,
// of the display's own size, with memory of its own.
struct PrivateDisplayImageCreateInfo {
    GR_OBJECT display;
    GR_UINT32 format;
    GR_FLAGS usage;
    // Bit 0 invariant data, bit 3 view-format change; no others.
    GR_FLAGS flags;
    GR_UINT32 reserved;
};
static_assert(sizeof(PrivateDisplayImageCreateInfo) == sizeof(GR_PRIVATE_DISPLAY_IMAGE_CREATE_INFO) &&
                  offsetof(PrivateDisplayImageCreateInfo, flags) ==
                      offsetof(GR_PRIVATE_DISPLAY_IMAGE_CREATE_INFO, flags),
              "the API header's record");

// What grPrivateDisplayPresent shows: mode 0x300500 presents, 0x300501
// also signals the fence when the present is done; no flags are known.
struct PrivateDisplayPresentInfo {
    GR_OBJECT srcImage;
    GR_OBJECT presentDoneFence;
    GR_ENUM mode;
    GR_FLAGS flags;
};
static_assert(sizeof(PrivateDisplayPresentInfo) == sizeof(GR_PRIVATE_DISPLAY_PRESENT_INFO) &&
                  offsetof(PrivateDisplayPresentInfo, mode) == offsetof(GR_PRIVATE_DISPLAY_PRESENT_INFO, mode),
              "the API header's record");
inline constexpr GR_ENUM PrivateDisplayPresentMode = GR_PRIVATE_DISPLAY_PRESENT_MODE;
inline constexpr GR_ENUM PrivateDisplayPresentModeFence = GR_PRIVATE_DISPLAY_PRESENT_MODE_FENCE;

// The platform record of a private-display image: the format without the
// linear-tiling rule, the usage as images have it, the display's screen and
// its size. The screen must be attached (the caller holds the display's
// lock).
Platform::PrivateScreenImageCreateInfo ConvertPrivateDisplayImageInfo(const PrivateDisplayImageCreateInfo& info,
                                                                      Platform::IPrivateScreen* screen);

// The device's entries: listing the displays and registering for their
// change event.
GR_RESULT GetPrivateDisplaysEntry(GR_DEVICE device, GR_UINT32* pDisplayCount, GR_OBJECT* pDisplays);
GR_RESULT RegisterPrivateDisplayEventEntry(GR_DEVICE device, const GR_PRIVATE_DISPLAY_EVENT_INFO* pEventInfo);
// grPrivateDisplayPresent (display extension slot 31).
GR_RESULT PrivateDisplayPresentEntry(GR_OBJECT display, const PrivateDisplayPresentInfo* pPresentInfo);
// grCreatePrivateDisplayImage (device extension slot 30).
GR_RESULT CreatePrivateDisplayImageEntry(GR_DEVICE device, const PrivateDisplayImageCreateInfo* pCreateInfo,
                                         GR_OBJECT* pImage, GR_GPU_MEMORY* pMem);

} // namespace Gr
