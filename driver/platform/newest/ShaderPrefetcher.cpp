#include "newest/ShaderPrefetcher.h"

#include "newest/PacketBuilder.h"

namespace Ardo4 {

namespace {

constexpr uint32_t CachePrimeHeader = 0xC0035D00u;
constexpr uint32_t CachePrimeControl = 0x40000002u;
constexpr uint64_t PageSize = 4096;
// The packet's page count is a 14-bit field.
constexpr uint64_t MaxPages = (1u << 14) - 1;
constexpr uint32_t KindCacheOnly = 3;

} // namespace

ShaderPrefetcher::ShaderPrefetcher(const PrefetchRecord& settings, ::Platform::PrefetchControl* control)
    : control_(control != nullptr ? control : &own_) {
    for (uint32_t k = 0; k + 1 < KindCount; ++k) {
        records_[k] = settings;
    }
}

uint32_t* ShaderPrefetcher::Prefetch(uint32_t kind, uint64_t address, uint64_t size, uint32_t* out) const {
    // Nothing to warm for an empty range.
    if (kind >= KindCount || (control_->enabledMask & (1u << kind)) == 0 || size == 0) {
        return out;
    }
    const PrefetchRecord& r = records_[kind];
    if (size < r.minSize) {
        return out;
    }
    const uint64_t bytes = r.clampSize != 0 && r.clampSize < size ? r.clampSize : size;
    if (r.method == MethodPrime) {
        const uint64_t first = address / PageSize;
        const uint64_t last = (address + bytes - 1) / PageSize;
        // A range past what the field holds primes as many pages as it can
        // name, never a wrapped few.
        const uint64_t pages = last - first + 1 < MaxPages ? last - first + 1 : MaxPages;
        out[0] = CachePrimeHeader;
        out[1] = CachePrimeControl;
        out[2] = static_cast<uint32_t>(address) & ~0xFFFu;
        out[3] = static_cast<uint32_t>(address >> 32);
        out[4] = static_cast<uint32_t>(pages);
        return out + 5;
    }
    if (r.method == MethodCopy) {
        MemoryTransferInfo info{};
        info.dstSel = KindCacheOnly;
        info.dstAddr = address;
        info.srcSel = KindCacheOnly;
        info.srcAddr = address;
        info.numBytes = static_cast<uint32_t>(bytes);
        return out + PacketBuilder::BuildMemoryTransfer(info, out);
    }
    return out;
}

} // namespace Ardo4
