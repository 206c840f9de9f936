#pragma once
#include "core/AllocCallbacks.h"

#include <cstdint>
#include <cstdlib>
#include <random>

namespace TestDoubles {

// Allocator that refuses on demand: the next few requests, or each request
// with a given chance from a fixed seed. Counts what is live so a test can
// check nothing leaked.
class FlakyAllocator {
public:
    explicit FlakyAllocator(uint32_t seed = 1) : rng_(seed) {}

    Platform::AllocCallbacks Callbacks() { return {this, &Alloc, &Free}; }
    void FailNext(uint32_t count) { failNext_ = count; }
    void FailOneIn(uint32_t n) { oneIn_ = n; }
    // Grants count more requests, then refuses every one after them.
    void FailAfter(uint32_t count) { grant_ = count; }
    uint64_t Allocations() const { return allocations_; }
    uint64_t Refusals() const { return refusals_; }
    int64_t Live() const { return live_; }
    uint32_t LastKind() const { return lastKind_; }

private:
    static void* Alloc(void* user, uint64_t size, uint64_t alignment, uint32_t kind) {
        auto* self = static_cast<FlakyAllocator*>(user);
        self->lastKind_ = kind;
        const bool exhausted = self->grant_ != NoLimit && self->grant_-- == 0;
        if (exhausted || self->failNext_ > 0 || (self->oneIn_ != 0 && self->rng_() % self->oneIn_ == 0)) {
            if (exhausted) {
                self->grant_ = 0;
            }
            if (self->failNext_ > 0) {
                --self->failNext_;
            }
            ++self->refusals_;
            return nullptr;
        }
        const uint64_t align = alignment < 16 ? 16 : alignment;
        void* p = std::aligned_alloc(align, (size + align - 1) / align * align);
        if (p != nullptr) {
            ++self->allocations_;
            ++self->live_;
        }
        return p;
    }
    static void Free(void* user, void* memory) {
        --static_cast<FlakyAllocator*>(user)->live_;
        std::free(memory);
    }

    static constexpr uint32_t NoLimit = ~uint32_t{0};
    std::mt19937 rng_;
    uint32_t grant_ = NoLimit;
    uint32_t failNext_ = 0;
    uint32_t oneIn_ = 0;
    uint64_t allocations_ = 0;
    uint64_t refusals_ = 0;
    int64_t live_ = 0;
    uint32_t lastKind_ = 0;
};

} // namespace TestDoubles
