// Vertical blanks of the simulated displays. Each desktop's scan-out runs at
// the refresh rate of its (first) display from the moment the kernel
// started, so blanks fall on whole periods of that clock; a wait returns at
// the next one and the scan line is where the period stands now.
#include "Desktops.h"
#include "Injection.h"
#include "Kernel.h"

#include <chrono>
#include <thread>

namespace kmt {

namespace {

using Clock = std::chrono::steady_clock;

const Clock::time_point& ScanOutStart() {
    static const Clock::time_point start = Clock::now();
    return start;
}

struct Timing {
    uint32_t refreshHz;
    uint32_t height; // visible lines
};

// A rate the display cannot have is read as 60 Hz.
uint32_t UsableRate(int hz) { return hz >= 1 && hz <= 1000 ? static_cast<uint32_t>(hz) : 60; }

// False when the GPU drives no desktop of that source.
bool TimingOf(size_t gpu, UINT source, Timing* timing) {
    valtor::machine::Topology topology;
    valtor::machine::ReadTopology(&topology);
    const std::vector<int> desktops = DesktopsOfGpu(topology, static_cast<int>(gpu));
    if (source >= desktops.size()) {
        return false;
    }
    const valtor::machine::TopologyDesktop& desktop = topology.desktops[static_cast<size_t>(desktops[source])];
    const bool shown = !desktop.displays.empty() && static_cast<size_t>(desktop.displays[0]) < topology.displays.size();
    timing->refreshHz = UsableRate(shown ? topology.displays[static_cast<size_t>(desktop.displays[0])].refreshHz : 0);
    timing->height = desktop.height > 0 ? static_cast<uint32_t>(desktop.height) : 1;
    return true;
}

std::chrono::nanoseconds Period(uint32_t refreshHz) { return std::chrono::nanoseconds(1'000'000'000 / refreshHz); }

} // namespace

// The timing of a source of an open adapter; hDevice is 0 or a device of
// that adapter.
NTSTATUS Kernel::SourceTiming(D3DKMT_HANDLE hAdapter, D3DKMT_HANDLE hDevice, UINT source, uint32_t* refreshHz,
                              uint32_t* height) {
    size_t gpu = 0;
    {
        std::lock_guard g(lock_);
        auto adapter = adapters_.find(hAdapter);
        if (adapter == adapters_.end()) {
            return KMT_STATUS_INVALID_PARAMETER;
        }
        if (hDevice != 0) {
            auto device = devices_.find(hDevice);
            if (device == devices_.end() || device->second.adapter != hAdapter) {
                return KMT_STATUS_INVALID_PARAMETER;
            }
        }
        gpu = adapter->second.desc;
    }
    Timing timing{};
    if (!TimingOf(gpu, source, &timing)) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    *refreshHz = timing.refreshHz;
    *height = timing.height;
    return KMT_STATUS_SUCCESS;
}

NTSTATUS Kernel::WaitForVerticalBlank(const D3DKMT_WAITFORVERTICALBLANKEVENT* a) {
    uint32_t refreshHz = 0, height = 0;
    const NTSTATUS status = a == nullptr ? KMT_STATUS_INVALID_PARAMETER
                                         : SourceTiming(a->hAdapter, a->hDevice, a->VidPnSourceId, &refreshHz, &height);
    if (status != KMT_STATUS_SUCCESS) {
        return status;
    }
    // Waited without the lock, so other threads' calls go on meanwhile.
    const std::chrono::nanoseconds period = Period(refreshHz);
    const auto since = Clock::now() - ScanOutStart();
    std::this_thread::sleep_until(ScanOutStart() + (since / period + 1) * period);
    std::lock_guard g(lock_);
    vblankWaits_.push_back({a->hAdapter, a->hDevice, a->VidPnSourceId, refreshHz});
    return KMT_STATUS_SUCCESS;
}

void Kernel::WaitBlanks(D3DKMT_HANDLE adapter, UINT source, uint32_t count) {
    uint32_t refreshHz = 0, height = 0;
    if (SourceTiming(adapter, 0, source, &refreshHz, &height) != KMT_STATUS_SUCCESS) {
        return;
    }
    const std::chrono::nanoseconds period = Period(refreshHz);
    const auto since = Clock::now() - ScanOutStart();
    std::this_thread::sleep_until(ScanOutStart() + (since / period + count) * period);
}

NTSTATUS Kernel::GetScanLine(D3DKMT_GETSCANLINE* a) {
    uint32_t refreshHz = 0, height = 0;
    const NTSTATUS status = a == nullptr ? KMT_STATUS_INVALID_PARAMETER
                                         : SourceTiming(a->hAdapter, 0, a->VidPnSourceId, &refreshHz, &height);
    if (status != KMT_STATUS_SUCCESS) {
        return status;
    }
    // A frame of 1080 visible lines has 1125, as the common timings have.
    const uint64_t total = height + (height + 23) / 24;
    const uint64_t period = static_cast<uint64_t>(Period(refreshHz).count());
    const uint64_t phase = static_cast<uint64_t>((Clock::now() - ScanOutStart()).count()) % period;
    const uint64_t line = phase * total / period;
    a->InVerticalBlank = line >= height ? TRUE : FALSE;
    a->ScanLine = static_cast<UINT>(a->InVerticalBlank ? line - height : line);
    return KMT_STATUS_SUCCESS;
}

uint32_t Kernel::VerticalBlankWaitCount() {
    std::lock_guard g(lock_);
    return static_cast<uint32_t>(vblankWaits_.size());
}

bool Kernel::GetVerticalBlankWait(uint32_t index, KmtVerticalBlankWait* out) {
    std::lock_guard g(lock_);
    if (out == nullptr || index >= vblankWaits_.size()) {
        return false;
    }
    *out = vblankWaits_[index];
    return true;
}

} // namespace kmt

using kmt::Kernel;

extern "C" {

NTSTATUS APIENTRY D3DKMTWaitForVerticalBlankEvent(const D3DKMT_WAITFORVERTICALBLANKEVENT* a) {
    KMT_INJECT(D3DKMTWaitForVerticalBlankEvent);
    return Kernel::Instance().WaitForVerticalBlank(a);
}

NTSTATUS APIENTRY D3DKMTGetScanLine(D3DKMT_GETSCANLINE* a) {
    KMT_INJECT(D3DKMTGetScanLine);
    return Kernel::Instance().GetScanLine(a);
}

uint32_t KmtVerticalBlankWaitCount() { return Kernel::Instance().VerticalBlankWaitCount(); }
bool KmtGetVerticalBlankWait(uint32_t index, KmtVerticalBlankWait* out) {
    return Kernel::Instance().GetVerticalBlankWait(index, out);
}

} // extern "C"
