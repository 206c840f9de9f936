#pragma once
// An array of N inline entries that takes zeroed heap storage from the
// allocation callbacks when more are asked for; Data() is null when that
// storage cannot be had.
#include "core/AllocCallbacks.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

namespace Platform {

template <typename T, uint32_t N> class StackBuffer {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    StackBuffer(const AllocCallbacks& callbacks, uint32_t count, uint32_t kind = AllocTemp) : callbacks_(callbacks) {
        if (count > N) {
            data_ = static_cast<T*>(Allocate(callbacks_, sizeof(T) * count, alignof(T), kind));
            if (data_ != nullptr) {
                std::memset(static_cast<void*>(data_), 0, sizeof(T) * count);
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

    T* Data() { return data_; }
    T& operator[](uint32_t i) { return data_[i]; }

private:
    const AllocCallbacks& callbacks_;
    T inline_[N] = {};
    T* data_ = inline_;
};

} // namespace Platform
