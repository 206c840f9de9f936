#pragma once
// The pieces a blit operation splits its regions into when the destination
// lies behind the transfer window: 32 inline entries, heap storage beyond.
#include "core/AllocCallbacks.h"
#include "core/GpuMemory.h"
#include "gfxip/CopyRegionSplitting.h"

#include <cstdint>

namespace GfxIp {

// Memory the copy engines reach only through the transfer window.
inline bool NeedsTransferWindow(const ::Platform::GpuMemory& memory) {
    return (memory.PropertyFlags() & (1u << 1)) != 0 || (memory.KindFlags() & (1u << 30)) != 0;
}

template <typename Region> class SplitRegions {
public:
    static constexpr uint32_t Inline = 32;

    explicit SplitRegions(const ::Platform::AllocCallbacks& callbacks) : callbacks_(callbacks) {}
    ~SplitRegions() { Free(); }
    SplitRegions(const SplitRegions&) = delete;
    SplitRegions& operator=(const SplitRegions&) = delete;

    // Room for count pieces; false (inline storage kept) when it cannot grow.
    bool Reserve(uint32_t count) {
        if (count <= Inline) {
            return true;
        }
        regions_ = static_cast<Region*>(
            ::Platform::Allocate(callbacks_, sizeof(Region) * count, alignof(Region), ::Platform::AllocTemp));
        bases_ =
            static_cast<uint64_t*>(::Platform::Allocate(callbacks_, 8 * uint64_t{count}, 8, ::Platform::AllocTemp));
        if (regions_ == nullptr || bases_ == nullptr) {
            Free();
            return false;
        }
        return true;
    }
    Region* Regions() { return regions_; }
    uint64_t* Bases() { return bases_; }

    // Splits through split(output) (the two-call protocol) when the window
    // applies to dst. On success the regions become the pieces; when the
    // pieces cannot be held the status becomes -4 and the regions stay.
    template <typename Split, typename CmdBuffer>
    bool Apply(uint64_t windowSize, const ::Platform::GpuMemory* dst, CmdBuffer* cmdBuffer, Split&& split,
               uint32_t* regionCount, const Region** regions) {
        if (windowSize == 0 || dst == nullptr || !NeedsTransferWindow(*dst)) {
            return false;
        }
        uint32_t count = 0;
        if (split(SplitOutput<Region>{&count, nullptr, nullptr}) != ::Platform::Success || count == 0) {
            return false;
        }
        if (!Reserve(count) || split(SplitOutput<Region>{&count, regions_, bases_}) != ::Platform::Success) {
            // The operation still runs, unsplit; the failure is recorded.
            cmdBuffer->SetRecordedStatus(::Platform::ErrorOutOfMemory);
            return false;
        }
        *regionCount = count;
        *regions = regions_;
        cmdBuffer->BeginTransferWindows(dst, count, bases_);
        return true;
    }

private:
    void Free() {
        if (regions_ != inlineRegions_) {
            ::Platform::Release(callbacks_, regions_);
        }
        if (bases_ != inlineBases_) {
            ::Platform::Release(callbacks_, bases_);
        }
        regions_ = inlineRegions_;
        bases_ = inlineBases_;
    }

    const ::Platform::AllocCallbacks& callbacks_;
    Region inlineRegions_[Inline] = {};
    uint64_t inlineBases_[Inline] = {};
    Region* regions_ = inlineRegions_;
    uint64_t* bases_ = inlineBases_;
};

} // namespace GfxIp
