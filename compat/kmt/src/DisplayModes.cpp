// Display modes as far as the driver's retry rules need them: a display may
// want a private format attribute first, or take interlaced scan-out only.
#include "Desktops.h"
#include "Injection.h"
#include "Kernel.h"

namespace kmt {

namespace {

// The displays of a device: its adapter's sources 0 to 15.
constexpr UINT kSourceCount = 16;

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
NTSTATUS APIENTRY D3DKMTSetDisplayPrivateDriverFormat(const D3DKMT_SETDISPLAYPRIVATEDRIVERFORMAT* a) {
    KMT_INJECT(D3DKMTSetDisplayPrivateDriverFormat);
    return Kernel::Instance().SetDisplayPrivateDriverFormat(a);
}
uint32_t KmtDisplayModeCalls() { return Kernel::Instance().DisplayModeCalls(); }

} // extern "C"
