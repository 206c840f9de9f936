// Display modes as far as the driver's retry rules need them: a display may
// want a private format attribute first, or take interlaced scan-out only.
#include "Injection.h"
#include "Kernel.h"

namespace kmt {

namespace {

// The displays of a device: its adapter's sources 0 to 15.
constexpr UINT kSourceCount = 16;

} // namespace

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
