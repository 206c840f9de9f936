// Display modes: the current mode of each source, the modes it may be set
// to, and mode sets as far as the driver's retry rules need them (a display
// may want a private format attribute first, or take interlaced scan-out
// only).
#include "Desktops.h"
#include "Injection.h"
#include "Kernel.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace kmt {

namespace {

// The displays of a device: its adapter's sources 0 to 15.
constexpr UINT kSourceCount = 16;

// Sizes a display offers besides its current one, when they fit in it.
constexpr UINT kCommonSizes[][2] = {{1920, 1080}, {1680, 1050}, {1280, 1024}, {1280, 720},
                                    {1024, 768},  {800, 600},   {640, 480}};
// A8R8G8B8 and A2R10G10B10 at every size; palettised P8 at 640 x 480 only.
constexpr UINT kFormatArgb8 = 21;
constexpr UINT kFormatArgb10 = 35;
constexpr UINT kFormatP8 = 41;

} // namespace

bool CurrentDisplayMode(size_t gpu, D3DKMT_CURRENTDISPLAYMODE* mode) {
    valtor::machine::Topology topology;
    valtor::machine::ReadTopology(&topology);
    const std::vector<int> desktops = DesktopsOfGpu(topology, static_cast<int>(gpu));
    if (mode->VidPnSourceId >= desktops.size()) {
        return false;
    }
    const valtor::machine::TopologyDesktop& desktop =
        topology.desktops[static_cast<size_t>(desktops[mode->VidPnSourceId])];
    const bool shown = !desktop.displays.empty() && static_cast<size_t>(desktop.displays[0]) < topology.displays.size();
    const int hz = shown ? topology.displays[static_cast<size_t>(desktop.displays[0])].refreshHz : 60;
    // The source's size, as the display configuration reports it.
    const bool sideways = desktop.orientation == 90 || desktop.orientation == 270;
    D3DKMT_DISPLAYMODE& m = mode->DisplayMode;
    m = {};
    m.Width = static_cast<UINT>(sideways ? desktop.height : desktop.width);
    m.Height = static_cast<UINT>(sideways ? desktop.width : desktop.height);
    m.Format = 21;
    m.IntegerRefreshRate = static_cast<UINT>(hz);
    m.RefreshRate = {static_cast<UINT>(hz), 1};
    m.ScanLineOrdering = 1;
    m.DisplayOrientation = static_cast<UINT>((desktop.orientation / 90 % 4 + 4) % 4 + 1);
    return true;
}

// Every size at the display's own rate and at 60 Hz in both formats, the
// current size first; then the palettised mode, and the current size at half
// the rate, which the monitor's description does not list.
std::vector<D3DKMT_DISPLAYMODE> ModesOfSource(size_t gpu, UINT source) {
    D3DKMT_CURRENTDISPLAYMODE current{};
    current.VidPnSourceId = source;
    if (!CurrentDisplayMode(gpu, &current)) {
        return {};
    }
    const D3DKMT_DISPLAYMODE& now = current.DisplayMode;
    std::vector<std::pair<UINT, UINT>> sizes{{now.Width, now.Height}};
    for (const auto& s : kCommonSizes) {
        if (s[0] <= now.Width && s[1] <= now.Height && (s[0] != now.Width || s[1] != now.Height)) {
            sizes.emplace_back(s[0], s[1]);
        }
    }
    std::vector<UINT> rates{now.IntegerRefreshRate};
    if (now.IntegerRefreshRate != 60) {
        rates.push_back(60);
    }
    const auto mode = [&](UINT w, UINT h, UINT format, UINT hz, UINT flags) {
        D3DKMT_DISPLAYMODE m = now;
        m.Width = w;
        m.Height = h;
        m.Format = format;
        m.IntegerRefreshRate = hz;
        m.RefreshRate = {hz, 1};
        m.Flags = flags;
        return m;
    };
    std::vector<D3DKMT_DISPLAYMODE> modes;
    for (const auto& [w, h] : sizes) {
        for (const UINT hz : rates) {
            modes.push_back(mode(w, h, kFormatArgb8, hz, 0));
            modes.push_back(mode(w, h, kFormatArgb10, hz, 0));
        }
    }
    if (now.Width >= 640 && now.Height >= 480) {
        modes.push_back(mode(640, 480, kFormatP8, 60, 0));
    }
    if (now.IntegerRefreshRate >= 2) {
        modes.push_back(
            mode(now.Width, now.Height, kFormatArgb8, now.IntegerRefreshRate / 2, KMT_DISPLAYMODE_FLAG_UNVALIDATED));
    }
    return modes;
}

NTSTATUS Kernel::GetDisplayModeList(D3DKMT_GETDISPLAYMODELIST* a) {
    if (a == nullptr) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    size_t gpu = 0;
    {
        std::lock_guard g(lock_);
        const AdapterDesc* desc = DescOf(a->hAdapter);
        if (desc == nullptr) {
            return KMT_STATUS_INVALID_PARAMETER;
        }
        gpu = adapters_.at(a->hAdapter).desc;
    }
    const std::vector<D3DKMT_DISPLAYMODE> modes = ModesOfSource(gpu, a->VidPnSourceId);
    if (modes.empty()) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    const UINT room = a->ModeCount;
    a->ModeCount = static_cast<UINT>(modes.size());
    if (a->pModeList == nullptr) {
        return KMT_STATUS_SUCCESS;
    }
    if (room < modes.size()) {
        return KMT_STATUS_BUFFER_TOO_SMALL;
    }
    std::copy(modes.begin(), modes.end(), a->pModeList);
    return KMT_STATUS_SUCCESS;
}

NTSTATUS Kernel::SetDisplayMode(D3DKMT_SETDISPLAYMODE* a) {
    if (a == nullptr) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    std::lock_guard g(lock_);
    ++displayModeCalls_;
    auto device = devices_.find(a->hDevice);
    auto primary = allocations_.find(a->hPrimaryAllocation);
    if (device == devices_.end() || primary == allocations_.end() || primary->second.device != a->hDevice) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    const AdapterDesc& desc = catalogue_.adapters[adapters_.at(device->second.adapter).desc];
    if (desc.displayFormat != 0 && device->second.displayFormat != desc.displayFormat) {
        a->PrivateDriverFormatAttribute = desc.displayFormat;
        return KMT_STATUS_PRIVATE_FORMAT_NEEDED;
    }
    if (desc.interlacedOnly && a->ScanLineOrdering != KMT_SCANLINE_INTERLACED_UPPERFIRST) {
        return KMT_STATUS_MODE_NOT_PROGRESSIVE;
    }
    ScanOutOwnedSources(a->hDevice, a->hPrimaryAllocation);
    return KMT_STATUS_SUCCESS;
}

NTSTATUS Kernel::SetDisplayPrivateDriverFormat(const D3DKMT_SETDISPLAYPRIVATEDRIVERFORMAT* a) {
    if (a == nullptr) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    std::lock_guard g(lock_);
    auto device = devices_.find(a->hDevice);
    if (device == devices_.end() || a->VidPnSourceId >= kSourceCount) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    device->second.displayFormat = a->PrivateDriverFormatAttribute;
    return KMT_STATUS_SUCCESS;
}

uint32_t Kernel::DisplayModeCalls() {
    std::lock_guard g(lock_);
    return displayModeCalls_;
}

} // namespace kmt

using kmt::Kernel;

extern "C" {

NTSTATUS APIENTRY D3DKMTSetDisplayMode(D3DKMT_SETDISPLAYMODE* a) {
    KMT_INJECT(D3DKMTSetDisplayMode);
    return Kernel::Instance().SetDisplayMode(a);
}
NTSTATUS APIENTRY D3DKMTGetDisplayModeList(D3DKMT_GETDISPLAYMODELIST* a) {
    KMT_INJECT(D3DKMTGetDisplayModeList);
    return Kernel::Instance().GetDisplayModeList(a);
}
NTSTATUS APIENTRY D3DKMTSetDisplayPrivateDriverFormat(const D3DKMT_SETDISPLAYPRIVATEDRIVERFORMAT* a) {
    KMT_INJECT(D3DKMTSetDisplayPrivateDriverFormat);
    return Kernel::Instance().SetDisplayPrivateDriverFormat(a);
}
uint32_t KmtDisplayModeCalls() { return Kernel::Instance().DisplayModeCalls(); }

} // extern "C"
