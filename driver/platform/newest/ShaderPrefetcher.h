#pragma once
// Warms the caches with a pipeline's code and data when it is bound: per
// prefetch kind, a method (0 a cache-only copy, 1 a cache-prime packet,
// others nothing), a minimum size below which nothing is prefetched and a
// size the prefetch is clamped to (0: none).
#include <cstdint>

namespace Ardo4 {

struct PrefetchRecord {
    uint32_t method;
    uint64_t minSize;
    uint64_t clampSize;
};

class ShaderPrefetcher {
public:
    static constexpr uint32_t KindCount = 7;
    static constexpr uint32_t MethodCopy = 0;
    static constexpr uint32_t MethodPrime = 1;

    // Kinds 0-5 take the device's settings; kind 6 keeps method 0 with no
    // minimum and no clamp.
    explicit ShaderPrefetcher(const PrefetchRecord& settings);

    // Writes at most one packet at out and returns the new write pointer.
    uint32_t* Prefetch(uint32_t kind, uint64_t address, uint64_t size, uint32_t* out) const;

    void SetEnableMask(uint32_t mask) { enableMask_ = mask; }
    uint32_t EnableMask() const { return enableMask_; }
    const PrefetchRecord& Record(uint32_t kind) const { return records_[kind]; }

private:
    uint32_t enableMask_ = 127;
    PrefetchRecord records_[KindCount] = {};
};

} // namespace Ardo4
