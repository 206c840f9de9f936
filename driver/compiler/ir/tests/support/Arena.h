/*
 * Hands out memory by moving a cursor through calloc'd blocks and frees it all at once. When the
 * current block is too full, Grow links a new one in front, and the rest of the old one goes
 * unused. No destructors run for what is stored, and every pointer dies with ReleaseAll.
 */
#pragma once
// Minimal bump arena for the machine-IR tests until the compiler core's
// arena is available on this branch.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

class Arena {
public:
    Arena() = default;
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;
    virtual ~Arena() { ReleaseAll(); }

    void* Alloc(size_t n)
    {
        // Rounds up to a multiple of 8, keeping the cursor aligned: 13 becomes 16.
        n = (n + 7) & ~size_t(7);
        if (cursor_ == nullptr || cursor_ + n > end_)
            Grow(n);
        char* p = cursor_;
        cursor_ += n;
        return p;
    }
    void* AllocZeroed(size_t count, size_t size)
    {
        void* p = Alloc(count * size);
        std::memset(p, 0, count * size);
        return p;
    }
    void* AllocObject(size_t n)
    {
        // Eight extra bytes in front of the object hold its arena's address.
        char* p = static_cast<char*>(Alloc(n + 8));
        *reinterpret_cast<Arena**>(p) = this;
        return p + 8;
    }
    void ReleaseAll()
    {
        while (blocks_ != nullptr) {
            char* prev = *reinterpret_cast<char**>(blocks_);
            std::free(blocks_);
            blocks_ = prev;
        }
        cursor_ = end_ = nullptr;
    }

private:
    void Grow(size_t n)
    {
        size_t payload = n > blockSize_ ? n : blockSize_;
        // The header's first bytes link to the previous block.
        size_t total = payload + 16;
        char* block = static_cast<char*>(std::calloc(1, total));
        if (block == nullptr)
            throw std::bad_alloc();
        *reinterpret_cast<char**>(block) = blocks_;
        blocks_ = block;
        cursor_ = block + 16;
        end_ = block + total;
    }

    char* blocks_ = nullptr;
    char* cursor_ = nullptr;
    char* end_ = nullptr;
    size_t blockSize_ = 0x7F00;
};
