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
    const T* Data() const { return data_; }
    uint32_t Capacity() const { return capacity_; }
    T* begin() { return data_; }
    T* end() { return data_ + size_; }
    const T* begin() const { return data_; }
    const T* end() const { return data_ + size_; }

    // A failed growth leaves the vector as it was.
    Result PushBack(const T& value) {
        if (size_ == capacity_) {
            const Result result = Grow(capacity_ * 2);
            if (result != Success) {
                return result;
            }
        }
        data_[size_++] = value;
        return Success;
    }

    // Room for count elements without another allocation.
    Result Reserve(uint32_t count) { return count <= capacity_ ? Success : Grow(count); }

    // New elements are zeroed; a shrink keeps the storage.
    Result Resize(uint32_t count) {
        const Result result = Reserve(count);
        if (result != Success) {
            return result;
        }
        if (count > size_) {
            std::memset(static_cast<void*>(data_ + size_), 0, sizeof(T) * (count - size_));
        }
        size_ = count;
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
    Result Grow(uint32_t newCapacity) {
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
        return Success;
    }

    const AllocCallbacks* callbacks_;
    T inline_[N] = {};
    T* data_ = inline_;
    uint32_t size_ = 0;
    uint32_t capacity_ = N;
};

} // namespace Platform
