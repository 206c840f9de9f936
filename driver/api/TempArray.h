#pragma once
#include "api/HostCallbacks.h"

#include <cstddef>
#include <cstdint>

namespace Gr {

// The per-call array that entries convert API structures into: N elements in
// place, a host block of exactly the asked count when a call brings more.
// When that block cannot be had the array stays on its inline storage, and
// the user must check Capacity() before writing.
template <typename T, size_t N> class TempArray {
public:
    explicit TempArray(size_t count) {
        if (count > N) {
            void* block = HostAlloc(count * sizeof(T), alignof(T) < 4 ? 4 : alignof(T), GR_ALLOC_TYPE_TEMP);
            if (block != nullptr) {
                data_ = static_cast<T*>(block);
                capacity_ = count;
            }
        }
    }
    ~TempArray() {
        if (data_ != inline_) {
            HostFree(data_);
            data_ = nullptr;
        }
    }
    TempArray(const TempArray&) = delete;
    TempArray& operator=(const TempArray&) = delete;

    uint64_t Capacity() const { return capacity_; }
    bool Holds(size_t count) const { return count <= capacity_; }
    bool IsInline() const { return data_ == inline_; }
    T* Data() { return data_; }
    T& operator[](size_t i) { return data_[i]; }

private:
    uint64_t capacity_ = N;
    T* data_ = inline_;
    T inline_[N];
};

} // namespace Gr
