#pragma once
// The shader-ring sizes the pipelines of a device ask for: each size only
// grows, and a generation count rises once for every offer that grew one, so
// engines know to rebuild their rings before the next submission.
#include <atomic>
#include <cstdint>
#include <mutex>

namespace GfxIp {

class RingSizeRecord {
public:
    // Compute scratch, two unused, graphics scratch (dwords), GS ring,
    // tessellation flag, tessellation factor ring.
    static constexpr uint32_t SizeCount = 6;

    // Answers whether any size grew.
    bool Offer(const uint64_t sizes[SizeCount]) {
        std::lock_guard guard(lock_);
        bool grew = false;
        for (uint32_t i = 0; i < SizeCount; ++i) {
            if (sizes[i] > sizes_[i]) {
                sizes_[i] = sizes[i];
                grew = true;
            }
        }
        if (grew) {
            generation_.fetch_add(1);
        }
        return grew;
    }
    uint32_t Generation() const { return generation_.load(); }
    // The sizes and their generation, copied together.
    uint32_t Copy(uint64_t sizes[SizeCount]) const {
        std::lock_guard guard(lock_);
        for (uint32_t i = 0; i < SizeCount; ++i) {
            sizes[i] = sizes_[i];
        }
        return generation_.load();
    }

private:
    mutable std::mutex lock_;
    uint64_t sizes_[SizeCount] = {};
    std::atomic<uint32_t> generation_{0};
};

} // namespace GfxIp
