#pragma once

#include "Arena.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

namespace sc {

// Growable array carved from an arena. Growth doubles the capacity and
// abandons the old storage in the arena; nothing is freed piecemeal.
// Elements are plain data: they are copied bytewise and never destroyed.
template <class T> class ArenaVector {
    static_assert(std::is_trivially_copyable_v<T>, "arena vectors hold plain data");

public:
    explicit ArenaVector(Arena* arena, bool zeroFill = false) : arena_(arena), zeroFill_(zeroFill) {
        capacity_ = 2;
        data_ = static_cast<T*>(arena_->Alloc(StorageBytes(capacity_)));
        // With zero fill the first room reads as zero too, as every later one
        // does: an element reached through Grow there was arena garbage.
        if (zeroFill_) std::memset(static_cast<void*>(data_), 0, sizeof(T) * capacity_);
    }

    uint32_t Size() const { return size_; }
    uint32_t Capacity() const { return capacity_; }
    bool Empty() const { return size_ == 0; }
    T* Data() { return data_; }
    const T* Data() const { return data_; }
    Arena* GetArena() const { return arena_; }
    bool ZeroFill() const { return zeroFill_; }
    void SetZeroFill(bool on) { zeroFill_ = on; }

    // Reading past the size extends the vector: the gap reads as zero.
    T& operator[](uint32_t i) {
        if (i >= capacity_) return Grow(i);
        if (i >= size_) {
            std::memset(static_cast<void*>(data_ + size_), 0, sizeof(T) * (i + 1 - size_));
            size_ = i + 1;
        }
        return data_[i];
    }

    // Bounds-free read of an element already in use.
    const T& At(uint32_t i) const { return data_[i]; }
    T& At(uint32_t i) { return data_[i]; }
    T& Back() { return data_[size_ - 1]; }

    void PushBack(const T& value) {
        if (size_ < capacity_) {
            data_[size_++] = value;
            return;
        }
        T copy = value; // value may live in the storage about to be abandoned
        Grow(size_) = copy;
    }

    // An empty vector answers a zero value and stays unchanged.
    T PopBack() {
        if (size_ == 0) return T{};
        --size_;
        T value = data_[size_];
        std::memset(static_cast<void*>(data_ + size_), 0, sizeof(T));
        return value;
    }

    T& Grow(uint32_t i) {
        if (i >= capacity_) {
            uint64_t capacity = capacity_ ? capacity_ : 1;
            while (capacity <= i) capacity *= 2;
            if (capacity > UINT32_MAX / sizeof(T)) arena_->Owner()->Fail(ArenaHost::kErrorOutOfMemory, -1);
            T* storage = static_cast<T*>(arena_->Alloc(StorageBytes(static_cast<uint32_t>(capacity))));
            std::memcpy(static_cast<void*>(storage), data_, sizeof(T) * size_);
            // Fresh arena memory is not cleared: the gap up to i reads as zero
            // (the whole new room with zero fill on).
            const uint64_t cleared = zeroFill_ ? capacity : static_cast<uint64_t>(i) + 1;
            std::memset(static_cast<void*>(storage + size_), 0, sizeof(T) * (cleared - size_));
            data_ = storage;
            capacity_ = static_cast<uint32_t>(capacity);
        }
        if (size_ < i + 1) size_ = i + 1;
        return data_[i];
    }

    T& InsertAt(uint32_t i) {
        uint32_t n = size_ > i ? size_ : i;
        uint32_t oldSize = size_;
        if (capacity_ < n + 1)
            Grow(n);
        else
            size_ = n + 1;
        if (i < oldSize) std::memmove(static_cast<void*>(data_ + i + 1), data_ + i, sizeof(T) * (oldSize - i));
        std::memset(static_cast<void*>(data_ + i), 0, sizeof(T));
        return data_[i];
    }

    // Removes element i; later elements move down.
    void RemoveAt(uint32_t i) {
        if (i >= size_) return;
        std::memmove(static_cast<void*>(data_ + i), data_ + i + 1, sizeof(T) * (size_ - i - 1));
        --size_;
    }

    void Clear() { size_ = 0; }
    // Keeps the first `n` elements; a larger `n` changes nothing.
    void Truncate(uint32_t n) {
        if (n < size_) size_ = n;
    }

    // Room for `n` elements in storage of exactly that size, for a vector
    // whose size is known ahead: growing to it would round the capacity up
    // to a power of two and leave each smaller storage behind in the arena.
    // Size and elements stay; a smaller `n` changes nothing.
    void Reserve(uint32_t n) {
        if (n <= capacity_) return;
        T* storage = static_cast<T*>(arena_->Alloc(StorageBytes(n)));
        std::memcpy(static_cast<void*>(storage), data_, sizeof(T) * size_);
        if (zeroFill_) std::memset(static_cast<void*>(storage + size_), 0, sizeof(T) * (n - size_));
        data_ = storage;
        capacity_ = n;
    }

    T* begin() { return data_; }
    T* end() { return data_ + size_; }
    const T* begin() const { return data_; }
    const T* end() const { return data_ + size_; }

private:
    static size_t StorageBytes(uint32_t capacity) { return Arena::Round8(static_cast<size_t>(capacity) * sizeof(T)); }

    uint32_t capacity_ = 0;
    uint32_t size_ = 0;
    T* data_ = nullptr;
    Arena* arena_;
    bool zeroFill_;
};

} // namespace sc
