#pragma once
// An array of N inline entries that takes zeroed heap storage from the
// allocation callbacks when more are asked for. When that storage cannot be
// had the array keeps its inline room: Holds(count) is false and Data() is
// null, so a caller can neither miss the failure nor write past the room.
// A caller that writes every entry before it reads one can leave the
// storage uncleared (Cleared false): a large inline room then costs
// nothing to set up.
#include "core/AllocCallbacks.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

namespace Platform {

template <typename T, uint64_t N, bool Cleared = true> class StackBuffer {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    StackBuffer(const AllocCallbacks& callbacks, uint64_t count, uint32_t kind = AllocTemp)
        : callbacks_(callbacks), requested_(count) {
        if constexpr (Cleared) {
            std::memset(static_cast<void*>(inline_), 0, sizeof(inline_));
        }
        // A count whose byte size does not fit 64 bits is refused like a
        // block the callbacks cannot give.
        if (count > N && count <= UINT64_MAX / sizeof(T)) {
            void* block = Allocate(callbacks_, sizeof(T) * count, alignof(T) < 4 ? 4 : alignof(T), kind);
            if (block != nullptr) {
                if constexpr (Cleared) {
                    std::memset(block, 0, sizeof(T) * count);
                }
                data_ = static_cast<T*>(block);
                capacity_ = count;
            }
        }
    }
    ~StackBuffer() {
        if (data_ != inline_) {
            Release(callbacks_, data_);
        }
    }
    StackBuffer(const StackBuffer&) = delete;
    StackBuffer& operator=(const StackBuffer&) = delete;

    // The storage for the count asked for, or null when it is not there.
    T* Data() { return Holds(requested_) ? data_ : nullptr; }
    T& operator[](uint64_t i) { return data_[i]; }
    // Elements the storage in use holds: N, or the count asked for once a
    // heap block was taken.
    uint64_t Capacity() const { return capacity_; }
    bool Holds(uint64_t count) const { return count <= capacity_; }
    bool IsInline() const { return data_ == inline_; }

private:
    const AllocCallbacks& callbacks_;
    uint64_t requested_;
    uint64_t capacity_ = N;
    T inline_[N];
    T* data_ = inline_;
};

} // namespace Platform
