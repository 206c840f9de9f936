// The desktop topology of the system services: one desktop per display map
// of each GPU, its type (single, several displays, surround), and the
// questions the controller and the overlays ask about desktops.
#include <cstdlib>
#include <cstring>

#include <d3dkmthk.h>
#include <windows.h>

#include <mutex>

#include "core/Configurations.h"
#include "core/ServiceLocator.h"
#include "core/SystemServices.h"
#include "core/base/Logger.h"
#include "core/base/RecorderComponentId.h"
#include "core/base/RegistryAccess.h"
#include "core/base/WideText.h"

namespace Core {

namespace {

// Display-library records the refresh reads, by byte offset.
constexpr size_t kMapSize = 80;
constexpr size_t kMapIndex = 0;
constexpr size_t kMapAdapterIndex = 4;
constexpr size_t kMapDisplay = 8;
constexpr size_t kMapPhysicalAdapter = 20;
constexpr size_t kMapX = 24;
constexpr size_t kMapY = 28;
constexpr size_t kMapWidth = 32;
constexpr size_t kMapHeight = 36;
constexpr size_t kMapOrientation = 48;
constexpr size_t kMapTargetCount = 64;
constexpr size_t kTargetSize = 28;
constexpr size_t kTargetMapIndex = 16;
constexpr size_t kYkdTargetDisplay = 8;
constexpr size_t kNativeModeSize = 80;
constexpr size_t kBezelTransientModeSize = 88;
constexpr size_t kModeWidth = 40;
constexpr size_t kModeHeight = 44;
// Room for the library's surround-map record, which the host does not read.
constexpr size_t kYkdMapRoom = 512;
constexpr uint32_t kMiracast = 15;

typedef int (*IntOutFn)(void*, int, int*);
typedef int (*PrimaryFn)(void*, int*);
typedef int (*MapConfigFn)(void*, int, int*, void**, int*, void**, int);
typedef int (*ScalingFn)(void*, int, int, int*, int*, int*);
typedef int (*YkdListFn)(void*, int, int*, void**, int);
typedef int (*YkdConfigFn)(void*, int, int, void*, int*, void**, int*, void**, int*, void**, int*, void**, int*, void**,
                           int*, void**, int);
typedef int (*DeviceCreateFn)(void*, int, uint32_t*, int, int);

template <typename F> F Entry(DisplayLibrary::EntryPoint which) {
    return reinterpret_cast<F>(DisplayLibrary::GetEntryPoint(which));
}

int32_t At(const void* base, size_t offset) {
    int32_t v;
    std::memcpy(&v, static_cast<const uint8_t*>(base) + offset, 4);
    return v;
}

DisplayIdentity IdentityAt(const void* base, size_t offset) {
    DisplayIdentity id;
    std::memcpy(&id, static_cast<const uint8_t*>(base) + offset, sizeof(id));
    return id;
}

bool SameSize(const void* modes, int count, size_t stride, int32_t width, int32_t height) {
    for (int i = 0; modes && i < count; ++i) {
        const size_t base = static_cast<size_t>(i) * stride;
        if (At(modes, base + kModeWidth) == width && At(modes, base + kModeHeight) == height) return true;
    }
    return false;
}

// Whether a surround group of the adapter holds exactly these n displays,
// starting with one of the refresh's multi-display targets, at this size.
bool IsSurround(int adapterIndex, int n, int32_t width, int32_t height, const std::vector<DisplayIdentity>& targets) {
    void* list = nullptr;
    int listCount = 0;
    if (Entry<YkdListFn>(DisplayLibrary::kYkdMapIndexList)(DisplayLibrary::GetContext(), adapterIndex, &listCount,
                                                           &list, 1) != 0) {
        std::free(list);
        return false;
    }
    bool surround = false;
    for (int i = 0; i < listCount && list && !surround; ++i) {
        alignas(8) uint8_t map[kYkdMapRoom] = {};
        void *ykdTargets = nullptr, *native = nullptr, *nativeOffsets = nullptr, *bezel = nullptr, *transient = nullptr,
             *offsets = nullptr;
        int nt = 0, nn = 0, nno = 0, nb = 0, ntr = 0, no = 0;
        const int index = static_cast<int*>(list)[i];
        if (Entry<YkdConfigFn>(DisplayLibrary::kYkdMapConfig)(DisplayLibrary::GetContext(), adapterIndex, index, map,
                                                              &nt, &ykdTargets, &nn, &native, &nno, &nativeOffsets, &nb,
                                                              &bezel, &ntr, &transient, &no, &offsets, 2) == 0 &&
            nt == n && ykdTargets) {
            const DisplayIdentity first = IdentityAt(ykdTargets, kYkdTargetDisplay);
            bool known = false;
            for (const DisplayIdentity& t : targets) known = known || DisplayLibrary::IsSameDisplay(first, t);
            surround = known && (SameSize(native, nn, kNativeModeSize, width, height) ||
                                 SameSize(bezel, nb, kBezelTransientModeSize, width, height) ||
                                 SameSize(transient, ntr, kBezelTransientModeSize, width, height));
        }
        for (void* p : {ykdTargets, native, nativeOffsets, bezel, transient, offsets}) std::free(p);
    }
    std::free(list);
    return surround;
}

int32_t ScalingOf(const DisplayIdentity& target) {
    int supported = 0, current = 0, defaultValue = 0;
    void* context = DisplayLibrary::GetContext();
    if (Entry<ScalingFn>(DisplayLibrary::kImageExpansion)(context, target.logicalAdapter, target.logicalDisplay,
                                                          &supported, &current, &defaultValue) != 0 ||
        supported != 1 || current != 1) {
        return 0;
    }
    if (Entry<ScalingFn>(DisplayLibrary::kPreservedAspectRatio)(context, target.logicalAdapter, target.logicalDisplay,
                                                                &supported, &current, &defaultValue) != 0 ||
        supported != 1 || current != 1) {
        return 1;
    }
    return 2;
}

int32_t VidPnSourceOf(const std::u16string& name, int32_t adapterIndex) {
    D3DKMT_OPENADAPTERFROMGDIDISPLAYNAME open = {};
    std::memcpy(open.DeviceName, name.c_str(), std::min<size_t>(name.size(), 31) * sizeof(WCHAR));
    if (D3DKMTOpenAdapterFromGdiDisplayName(&open) != 0) return -1;
    Logger::LogDebug(kSystemServicesComponent, "%s AdapterIndex %d VidPnSourceId %d", ToUtf8(name).c_str(),
                     adapterIndex, static_cast<int>(open.VidPnSourceId));
    D3DKMT_CLOSEADAPTER close{open.hAdapter};
    D3DKMTCloseAdapter(&close);
    return static_cast<int32_t>(open.VidPnSourceId);
}

} // namespace

void SystemServices::QueryWirelessDisplays() {
    UINT32 pathCount = 0, modeCount = 0;
    if (GetDisplayConfigBufferSizes(QDC_ONLY_ACTIVE_PATHS, &pathCount, &modeCount) != ERROR_SUCCESS) return;
    std::vector<DISPLAYCONFIG_PATH_INFO> paths(pathCount);
    std::vector<DISPLAYCONFIG_MODE_INFO> modes(modeCount);
    if (pathCount == 0 || QueryDisplayConfig(QDC_ONLY_ACTIVE_PATHS, &pathCount, paths.data(), &modeCount, modes.data(),
                                             nullptr) != ERROR_SUCCESS) {
        return;
    }
    for (UINT32 i = 0; i < pathCount; ++i) {
        DISPLAYCONFIG_TARGET_BASE_TYPE base = {};
        base.header.type = DISPLAYCONFIG_DEVICE_INFO_GET_TARGET_BASE_TYPE;
        base.header.size = sizeof(base);
        base.header.adapterId = paths[i].targetInfo.adapterId;
        base.header.id = paths[i].targetInfo.id;
        if (DisplayConfigGetDeviceInfo(&base.header) == ERROR_SUCCESS && base.baseOutputTechnology == kMiracast) {
            wirelessDisplay_ = true;
            return;
        }
    }
}

void SystemServices::RefreshTopology() {
    ScopedLock guard(&lock_);
    if (!desktops_.empty() && !topologyDirty_) return;
    Logger::LogDebug(kSystemServicesComponent, "Topology is dirty");
    desktops_.clear();
    desktops_.reserve(24);
    wirelessDisplay_ = false;
    QueryWirelessDisplays();
    EnsureGPUCache();
    std::vector<DisplayIdentity> multiTargets;
    const std::vector<int32_t> order = gpuOrder_;
    for (int32_t bdf : order) {
        const GPUInfo gpu = gpus_[bdf];
        int active = 0;
        if (auto get = Entry<IntOutFn>(DisplayLibrary::kAdapterActive)) {
            get(DisplayLibrary::GetRefreshedContext(), gpu.adapterIndex, &active);
        }
        Logger::LogDebug(kSystemServicesComponent, "GPU %d active %d", bdf, active);
        if ((bdf >> 8) == 100 && !wirelessDisplay_) {
            if (active == 1) wirelessDisplay_ = true;
            continue;
        }
        auto mapConfig = Entry<MapConfigFn>(DisplayLibrary::kDisplayMapConfig);
        void *maps = nullptr, *targets = nullptr;
        int mapCount = 0, targetCount = 0;
        const int result = mapConfig ? mapConfig(DisplayLibrary::GetRefreshedContext(), gpu.adapterIndex, &mapCount,
                                                 &maps, &targetCount, &targets, 1)
                                     : -1;
        if (result != 0 && result != 1) {
            std::free(maps);
            std::free(targets);
            continue;
        }
        void* infos = nullptr;
        int infoCount = 0;
        int primary = -1;
        Entry<DisplayLibrary::AdapterInfoFn>(DisplayLibrary::kAdapterInfoX3)(DisplayLibrary::GetRefreshedContext(), -1,
                                                                             &infoCount, &infos);
        Entry<PrimaryFn>(DisplayLibrary::kAdapterPrimary)(DisplayLibrary::GetRefreshedContext(), &primary);
        for (int m = 0; m < mapCount && maps; ++m) {
            const uint8_t* map = static_cast<const uint8_t*>(maps) + static_cast<size_t>(m) * kMapSize;
            const int32_t mapIndex = At(map, kMapIndex);
            const int32_t adapterIndex = At(map, kMapAdapterIndex);
            const int32_t orientation = At(map, kMapOrientation);
            const int32_t modeWidth = At(map, kMapWidth), modeHeight = At(map, kMapHeight);
            const bool sideways = orientation == 90 || orientation == 270;
            DesktopInfo desk;
            desk.width = sideways ? modeHeight : modeWidth;
            desk.height = sideways ? modeWidth : modeHeight;
            desk.vidPnSource = -1;
            for (int i = 0; i < infoCount && infos; ++i) {
                const uint8_t* info = static_cast<const uint8_t*>(infos) + static_cast<size_t>(i) * kAdapterInfoSize;
                if (At(info, kAdapterInfoIndex) != adapterIndex) continue;
                char text[257] = {};
                std::memcpy(text, info + kAdapterInfoDisplayName, 256);
                for (const char* p = text; *p && desk.name.size() < 32; ++p) {
                    desk.name.push_back(static_cast<char16_t>(static_cast<unsigned char>(*p)));
                }
                desk.vidPnSource = VidPnSourceOf(desk.name, adapterIndex);
                break;
            }
            const int n = At(map, kMapTargetCount);
            for (int t = 0; t < targetCount && targets; ++t) {
                const uint8_t* target = static_cast<const uint8_t*>(targets) + static_cast<size_t>(t) * kTargetSize;
                if (At(target, kTargetMapIndex) != mapIndex) continue;
                desk.scaling = ScalingOf(IdentityAt(target, 0));
                break;
            }
            desk.type = DesktopInfo::kSingle;
            if (n >= 1) {
                for (int t = 0; t < targetCount && targets && static_cast<int>(desk.displays.size()) < n; ++t) {
                    const uint8_t* target = static_cast<const uint8_t*>(targets) + static_cast<size_t>(t) * kTargetSize;
                    if (At(target, kTargetMapIndex) != mapIndex) continue;
                    desk.displays.push_back(IdentityAt(target, 0));
                    if (n == 1) break;
                    multiTargets.push_back(desk.displays.back());
                }
            }
            if (n >= 2) {
                desk.type = IsSurround(gpu.adapterIndex, n, modeWidth, modeHeight, multiTargets)
                                ? DesktopInfo::kSurround
                                : DesktopInfo::kClone;
            }
            desk.gpu = bdf;
            if (GetJXType() != 0) {
                const int32_t physical = At(map, kMapPhysicalAdapter);
                const int32_t owner = GetPresentRarURIsBDFs(physical);
                if (owner == -1) {
                    Logger::LogWarning(kSystemServicesComponent,
                                       "Failed to find GPU BDF from desktop physical adapter index (%d)", physical);
                } else {
                    desk.gpu = owner;
                }
            }
            desk.primary = adapterIndex == primary;
            desk.adapterIndex = adapterIndex;
            uint32_t handle = 0;
            Entry<DeviceCreateFn>(DisplayLibrary::kDesktopDeviceCreate)(DisplayLibrary::GetContext(), adapterIndex,
                                                                        &handle, 0, 0);
            desk.device = std::make_shared<DesktopDevice>(handle);
            desk.x = At(map, kMapX);
            desk.y = At(map, kMapY);
            if (desk.type == DesktopInfo::kSurround) {
                DEVMODEW mode = {};
                mode.dmSize = sizeof(mode);
                desk.rotation = desk.width = desk.height = 0;
                if (EnumDisplaySettingsW(desk.name.c_str(), ENUM_CURRENT_SETTINGS, &mode)) {
                    static const int32_t kDegrees[4] = {0, 90, 180, 270};
                    desk.rotation = mode.dmDisplayOrientation < 4 ? kDegrees[mode.dmDisplayOrientation] : 0;
                    desk.width = static_cast<int32_t>(mode.dmPelsWidth);
                    desk.height = static_cast<int32_t>(mode.dmPelsHeight);
                }
            } else {
                desk.rotation = orientation;
            }
            desktops_.push_back(std::move(desk));
        }
        std::free(maps);
        std::free(targets);
        std::free(infos);
    }
    SubscribeSystemEvents();
    topologyDirty_ = false;
}

std::vector<DesktopInfo> SystemServices::GetDesktops() {
    ScopedLock guard(&lock_);
    RefreshTopology();
    return desktops_;
}

DesktopInfo SystemServices::GetDesktop(int32_t adapterIndex) {
    ScopedLock guard(&lock_);
    RefreshTopology();
    DesktopInfo result;
    for (const DesktopInfo& d : desktops_) {
        if (d.adapterIndex == adapterIndex) result = d;
    }
    return result;
}

std::vector<DesktopInfo> SystemServices::GetDVRCapableDesktops() {
    ScopedLock guard(&lock_);
    RefreshTopology();
    DWORD value = 0;
    const bool read = Utilities::ReadRegistryDwordFirstFound(Utilities::kRecorderKey, u"EnableOnYKD", &value);
    const bool dropSurround = read && value == 0;
    std::vector<DesktopInfo> kept;
    for (const DesktopInfo& d : desktops_) {
        if (dropSurround && d.type == DesktopInfo::kSurround) continue;
        if (GetGPUDVRSupport(d.gpu)) kept.push_back(d);
    }
    return kept;
}

bool SystemServices::IsCrossAdapterCloneMode(const DesktopInfo* desktop) {
    if (!desktop) {
        Logger::LogError(kSystemServicesComponent,
                         "SystemServices::IsCrossAdapterCloneMode() called with null desktop ptr");
        return false;
    }
    ScopedLock guard(&lock_);
    RefreshTopology();
    bool method1 = false;
    if (desktop->displays.size() > 1) {
        for (const DisplayIdentity& d : desktop->displays) method1 = method1 || d.logicalDisplay == -1;
    }
    std::vector<DisplayIdentity> all;
    for (const DesktopInfo& d : desktops_) all.insert(all.end(), d.displays.begin(), d.displays.end());
    bool method2 = false;
    for (const DisplayIdentity& d : desktop->displays) {
        for (const DisplayIdentity& other : all) {
            if (d.logicalDisplay == -1 ? other.logicalDisplay == d.physicalDisplay
                                       : other.logicalDisplay == -1 && other.physicalDisplay == d.logicalDisplay) {
                method2 = true;
            }
        }
        if (method2) break;
    }
    Logger::LogDebug(kSystemServicesComponent, "SystemServices::IsCrossAdapterCloneMode() Method1=%d, Method2=%d",
                     method1, method2);
    return method1 || method2;
}

bool SystemServices::IsWirelessDisplayEnabled() {
    ScopedLock guard(&lock_);
    RefreshTopology();
    return wirelessDisplay_;
}

namespace {

std::mutex g_pipProbeMutex;
PipProbe g_pipProbe;

PipProbe CurrentPipProbe() {
    std::lock_guard<std::mutex> guard(g_pipProbeMutex);
    return g_pipProbe;
}

} // namespace

void SetPipProbe(PipProbe probe) {
    std::lock_guard<std::mutex> guard(g_pipProbeMutex);
    g_pipProbe = std::move(probe);
}

bool IsPipSupported(const std::u16string& displayName) {
    if (ServiceLocator::GetConfigurations()->GetDvrPipSupportDisabled()) return false;
    const PipProbe probe = CurrentPipProbe();
    return probe.querySupport && probe.querySupport(displayName);
}

// With probe, a swap chain on the display decides; without, the state the
// overlay recorded for the display (0 usable), or usable when no desktop has
// that name. The topology is not refreshed for this.
bool SystemServices::IsPipSupportedOnDisplay(const std::u16string& name, bool probe) {
    ScopedLock guard(&lock_);
    if (ServiceLocator::GetConfigurations()->GetDvrPipSupportDisabled()) return false;
    if (!IsPipSupported(name)) return false;
    if (probe) {
        const PipProbe probes = CurrentPipProbe();
        return probes.checkForDisplay && probes.checkForDisplay(name);
    }
    for (const DesktopInfo& d : desktops_) {
        if (d.name == name) return d.pipState == 0;
    }
    return true;
}

void SystemServices::SetDisplayPipState(const std::u16string& name, uint8_t state) {
    ScopedLock guard(&lock_);
    for (DesktopInfo& d : desktops_) {
        if (d.name == name) {
            d.pipState = state;
            return;
        }
    }
}

uint8_t SystemServices::GetDisplayPipState(const std::u16string& name) {
    ScopedLock guard(&lock_);
    for (const DesktopInfo& d : desktops_) {
        if (d.name == name) return d.pipState;
    }
    return 0;
}

} // namespace Core
