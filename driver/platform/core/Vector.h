#pragma once
#include "core/AllocCallbacks.h"
#include "core/Result.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

namespace Platform {

// Growable array of trivially copyable elements with inline room for N;
// heap storage comes from the platform's callbacks and doubles when full.
template <typename T, uint32_t N> class Vector {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    explicit Vector(const AllocCallbacks* callbacks) : callbacks_(callbacks) {}
    Vector(const Vector&) = delete;
    Vector& operator=(const Vector&) = delete;
    ~Vector() { FreeStorage(); }

    uint32_t Size() const { return size_; }
    bool IsEmpty() const { return size_ == 0; }
    T& operator[](uint32_t i) { return data_[i]; }
    const T& operator[](uint32_t i) const { return data_[i]; }
    T& Back() { return data_[size_ - 1]; }
    T* Data() { return data_; }

    // A failed growth leaves the vector as it was.
    Result PushBack(const T& value) {
        if (size_ == capacity_) {
            const uint32_t newCapacity = capacity_ * 2;
            auto* grown = static_cast<T*>(Allocate(*callbacks_, uint64_t{sizeof(T)} * newCapacity, 8, AllocInternal));
            if (grown == nullptr) {
                return ErrorOutOfMemory;
            }
            std::memcpy(static_cast<void*>(grown), data_, sizeof(T) * size_);
            if (data_ != inline_) {
                Release(*callbacks_, data_);
            }
            data_ = grown;
            capacity_ = newCapacity;
        }
        data_[size_++] = value;
        return Success;
    }

    T PopBack() { return data_[--size_]; }
    void Clear() { size_ = 0; }

    void FreeStorage() {
        if (data_ != inline_) {
            Release(*callbacks_, data_);
            data_ = inline_;
            capacity_ = N;
        }
        size_ = 0;
    }

private:
    const AllocCallbacks* callbacks_;
    T inline_[N] = {};
    T* data_ = inline_;
    uint32_t size_ = 0;
    uint32_t capacity_ = N;
};

} // namespace Platform
