// A screen's modes: the operating system's list of its source, then the
// kernel driver's own modes, with the sRGB twin of every format that has
// one; and the formats those modes are in.
#include "core/AllocCallbacks.h"
#include "core/DisplayFormats.h"
#include "core/KernelStatus.h"
#include "d3dkmthk.h"
#include "wddm/Adapter.h"
#include "wddm/AdapterInfo.h"
#include "wddm/Device.h"
#include "wddm/DisplayModes.h"
#include "wddm/Platform.h"
#include "wddm/Screen.h"

#include <cstring>

namespace Wddm {

namespace {

using ::Platform::Result;

bool SameFormat(const ::Platform::SwizzledFormat& a, const ::Platform::SwizzledFormat& b) {
    return a.format == b.format && std::memcmp(a.swizzle, b.swizzle, 4) == 0;
}

bool SameMode(const ScreenMode& a, const ScreenMode& b) {
    return SameFormat(a.format, b.format) && a.width == b.width && a.height == b.height && a.refreshHz == b.refreshHz;
}

// Appends the mode and, when its format has an sRGB form, its twin.
void AppendWithTwin(ScreenMode mode, ScreenMode* modes, uint32_t* count) {
    if (*count >= MaxScreenModes) {
        return;
    }
    modes[(*count)++] = mode;
    const uint32_t srgb = Formats::ToSrgb(mode.format.format);
    if (srgb != 0 && srgb != mode.format.format && *count < MaxScreenModes) {
        mode.format.format = srgb;
        modes[(*count)++] = mode;
    }
}

// The scratch arrays come from the platform's callbacks.
template <typename T> T* Scratch(const ::Platform::AllocCallbacks& cb, uint32_t count) {
    return static_cast<T*>(
        ::Platform::AllocateZeroed(cb, uint64_t(count) * sizeof(T), alignof(T), ::Platform::AllocInternal));
}

} // namespace

Result Screen::QueryKernelModes(ScreenMode* modes, uint32_t* count) const {
    const ::Platform::AllocCallbacks& cb = platform_->GetAllocCallbacks();
    auto* kernel = Scratch<D3DKMT_DISPLAYMODE>(cb, MaxScreenModes);
    if (kernel == nullptr) {
        return ::Platform::ErrorOutOfMemory;
    }
    D3DKMT_GETDISPLAYMODELIST list{hAdapter_, sourceId_, kernel, MaxScreenModes};
    const int32_t status = platform_->Thunks().Call(Thunk::GetDisplayModeList, &list);
    if (status != 0) {
        ::Platform::Release(cb, kernel);
        return ::Platform::MapKernelStatus(static_cast<uint32_t>(status));
    }
    const bool askDevice = device_ != nullptr && (adapter_->Flags() & Adapter::FlagCrossGpuPresent) != 0;
    const uint32_t first = *count;
    for (uint32_t i = 0; i < list.ModeCount && i < MaxScreenModes; ++i) {
        const D3DKMT_DISPLAYMODE& k = kernel[i];
        if ((k.Flags & (1u << 4)) != 0 || Formats::IsUnlistedDisplayFormat(k.Format)) {
            continue;
        }
        ScreenMode mode{0, k.Width, k.Height, Formats::FromDisplayFormat(k.Format), k.IntegerRefreshRate};
        bool kept = false;
        for (uint32_t j = first; j < *count && !kept; ++j) {
            kept = SameMode(modes[j], mode);
        }
        if (kept) {
            continue;
        }
        if (askDevice) {
            ModeSupport support{};
            const ModeSupportQuery query{sourceId_, mode.width, mode.height, mode.format, {0, 0}, 0};
            if (device_->QueryModeSupport(query, &support) == ::Platform::Success &&
                (support.capabilities & (ModeCapability::DisplayState | ModeCapability::AuxDisplayBuffer)) != 0) {
                mode.flags |= ScreenModeFlag::NeedsDisplayState;
            }
        }
        AppendWithTwin(mode, modes, count);
    }
    ::Platform::Release(cb, kernel);
    return ::Platform::Success;
}

Result Screen::QueryDriverModes(ScreenMode* modes, uint32_t* count) const {
    if (device_ == nullptr || !device_->ListsKmdModes()) {
        return ::Platform::Success;
    }
    uint8_t counted[KmdModeHeaderSize] = {};
    uint32_t total = 0;
    Result r = device_->QueryKmdModePage(0, 0, counted, &total);
    if (r != ::Platform::Success) {
        return r;
    }
    const ::Platform::AllocCallbacks& cb = platform_->GetAllocCallbacks();
    auto* packet = Scratch<uint8_t>(cb, KmdModePacketSize(KmdModePage));
    if (packet == nullptr) {
        return ::Platform::ErrorOutOfMemory;
    }
    const uint32_t firstDriver = *count;
    for (uint32_t start = 0; start < total && r == ::Platform::Success; start += KmdModePage) {
        const uint32_t n = total - start < KmdModePage ? total - start : KmdModePage;
        std::memset(packet, 0, KmdModePacketSize(n));
        uint32_t got = 0;
        r = device_->QueryKmdModePage(start, n, packet, &got);
        for (uint32_t i = 0; i < got && i < n; ++i) {
            const uint8_t* record = packet + KmdModeHeaderSize + KmdModeRecordSize * i;
            const uint32_t code = ReadAt<uint32_t>(record, 16);
            const uint32_t denominator = ReadAt<uint32_t>(record, 24);
            if (code == 31 || Formats::IsUnlistedDisplayFormat(code) || denominator == 0) {
                continue;
            }
            const ScreenMode mode{ScreenModeFlag::DriverMode, ReadAt<uint32_t>(record, 4), ReadAt<uint32_t>(record, 8),
                                  Formats::FromDisplayFormat(code), ReadAt<uint32_t>(record, 20) / denominator};
            bool kept = false;
            for (uint32_t j = firstDriver; j < *count && !kept; ++j) {
                kept = (modes[j].flags & ScreenModeFlag::DriverMode) != 0 && SameMode(modes[j], mode);
            }
            if (!kept) {
                AppendWithTwin(mode, modes, count);
            }
        }
    }
    ::Platform::Release(cb, packet);
    return r;
}

Result Screen::GetModeList(uint32_t* count, ScreenMode* modes) const {
    if (count == nullptr) {
        return ::Platform::ErrorInvalidPointer;
    }
    const ::Platform::AllocCallbacks& cb = platform_->GetAllocCallbacks();
    auto* scratch = Scratch<ScreenMode>(cb, MaxScreenModes);
    if (scratch == nullptr) {
        return ::Platform::ErrorOutOfMemory;
    }
    uint32_t found = 0;
    Result r = QueryKernelModes(scratch, &found);
    if (r == ::Platform::Success) {
        r = QueryDriverModes(scratch, &found);
    }
    if (r == ::Platform::Success) {
        const uint32_t room = *count;
        *count = found;
        if (modes != nullptr && room < found) {
            r = ::Platform::ErrorInvalidMemorySize;
        } else if (modes != nullptr) {
            std::memcpy(modes, scratch, sizeof(ScreenMode) * found);
        }
    }
    ::Platform::Release(cb, scratch);
    return r;
}

Result Screen::GetSupportedFormats(uint32_t* count, ::Platform::SwizzledFormat* formats) const {
    constexpr Result ErrorFormatListTooSmall = -96;
    if (count == nullptr) {
        return ::Platform::ErrorInvalidPointer;
    }
    // The modes are gathered once, as GetModeList gathers them: each query
    // asks the kernel and the kernel driver again.
    const ::Platform::AllocCallbacks& cb = platform_->GetAllocCallbacks();
    auto* modes = Scratch<ScreenMode>(cb, MaxScreenModes);
    if (modes == nullptr) {
        return ::Platform::ErrorOutOfMemory;
    }
    uint32_t modeCount = 0;
    Result r = QueryKernelModes(modes, &modeCount);
    if (r == ::Platform::Success) {
        r = QueryDriverModes(modes, &modeCount);
    }
    if (r != ::Platform::Success) {
        ::Platform::Release(cb, modes);
        return r;
    }
    // Platform format numbers stay below 192.
    uint64_t seen[3] = {};
    const uint32_t room = *count;
    uint32_t found = 0;
    for (uint32_t i = 0; i < modeCount && r == ::Platform::Success; ++i) {
        const uint32_t f = modes[i].format.format;
        if (f == 0 || f >= 192 || (seen[f / 64] >> (f % 64) & 1u) != 0) {
            continue;
        }
        seen[f / 64] |= uint64_t{1} << (f % 64);
        if (formats != nullptr && found >= room) {
            r = ErrorFormatListTooSmall;
            break;
        }
        if (formats != nullptr) {
            formats[found] = modes[i].format;
        }
        ++found;
    }
    *count = found;
    ::Platform::Release(cb, modes);
    return r;
}

Result Screen::CheckKmdMode(uint32_t modeClass, uint32_t width, uint32_t height,
                            const ::Platform::SwizzledFormat& format) const {
    if (modeClass != 0) {
        return ::Platform::ErrorScreenModeMismatch;
    }
    D3DKMT_CURRENTDISPLAYMODE current{};
    current.VidPnSourceId = sourceId_;
    D3DKMT_QUERYADAPTERINFO query{hAdapter_, KMTQAITYPE_CURRENTDISPLAYMODE, &current, sizeof current};
    const int32_t status = platform_->Thunks().Call(Thunk::QueryAdapterInfo, &query);
    if (status != 0) {
        return ::Platform::MapKernelStatus(static_cast<uint32_t>(status));
    }
    const uint32_t denominator = current.DisplayMode.RefreshRate.Denominator;
    const uint32_t refresh = denominator != 0 ? current.DisplayMode.RefreshRate.Numerator / denominator : 0;
    const ::Platform::AllocCallbacks& cb = platform_->GetAllocCallbacks();
    auto* modes = Scratch<ScreenMode>(cb, MaxScreenModes);
    if (modes == nullptr) {
        return ::Platform::ErrorOutOfMemory;
    }
    uint32_t count = 0;
    Result r = QueryDriverModes(modes, &count);
    const ScreenMode wanted{ScreenModeFlag::DriverMode, width, height, format, refresh};
    for (uint32_t i = 0; i < count && r == ::Platform::Success; ++i) {
        if (SameMode(modes[i], wanted)) {
            r = ::Platform::ErrorScreenModeMismatch;
        }
    }
    ::Platform::Release(cb, modes);
    return r;
}

} // namespace Wddm
