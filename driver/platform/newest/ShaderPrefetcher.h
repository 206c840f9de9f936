#pragma once
// Warms the caches with a pipeline's code and data when it is bound: per
// prefetch kind, a method (0 a cache-only copy, 1 a cache-prime packet,
// others nothing), a minimum size below which nothing is prefetched and a
// size the prefetch is clamped to (0: none).
#include "core/GfxCmdBuffer.h"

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
    // The enable masks are the owner's when given (its command buffer's
    // Begin switches them), else the prefetcher's own.
    explicit ShaderPrefetcher(const PrefetchRecord& settings, ::Platform::PrefetchControl* control = nullptr);
    ShaderPrefetcher(const ShaderPrefetcher&) = delete;
    ShaderPrefetcher& operator=(const ShaderPrefetcher&) = delete;

    // Writes at most one packet at out and returns the new write pointer.
    uint32_t* Prefetch(uint32_t kind, uint64_t address, uint64_t size, uint32_t* out) const;

    void SetEnableMask(uint32_t mask) { control_->enabledMask = mask; }
    uint32_t EnableMask() const { return control_->enabledMask; }
    const PrefetchRecord& Record(uint32_t kind) const { return records_[kind]; }

private:
    ::Platform::PrefetchControl own_ = {127, 127};
    ::Platform::PrefetchControl* control_;
    PrefetchRecord records_[KindCount] = {};
};

} // namespace Ardo4
