#pragma once

#include "ArenaHost.h"

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

namespace sc {

// Bump allocator of the shader compiler. Blocks come from the client's
// allocation callback and go back only as a whole (ReleaseAll), so nothing
// placed in an arena may own memory elsewhere: destructors of arena objects
// free nothing.
class Arena {
public:
    static constexpr int32_t kBlockSize = 0x7F00;
    static constexpr size_t kBlockHeader = 16;
    // A block whose payload reaches this many bytes is carved on whole 2 MB
    // pages: its payload is rounded up to them and starts on one, and the
    // client is asked for one page more than payload and header, so that
    // wherever it places the block no page of the payload falls short of
    // being huge (at a block's edges that cost a quarter of an 8 MB block's
    // pages). The slack in front is never touched.
    static constexpr size_t kOnHugePages = size_t{3} << 19;

    explicit Arena(ArenaHost* owner);
    virtual ~Arena();

    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;

    // Never returns null: exhaustion records internal error 2 on the owner and
    // unwinds to the compile entry. Alloc's memory is not cleared (whoever
    // carves it writes it before reading); AllocZeroed's reads as zero. New
    // constructs its object, so a type without a constructor of its own is
    // value-initialised (zeroed) there.
    void* Alloc(size_t n);
    void* AllocZeroed(size_t count, size_t size);
    // Reserves an owner word in front of the object so that it can later find
    // its arena (OwnerOf).
    void* AllocObject(size_t n);
    void* AllocObject40() { return AllocObject(40); }

    template <class T, class... Args> T* New(Args&&... args) {
        return new (AllocObject(sizeof(T))) T(std::forward<Args>(args)...);
    }
    // Runs the destructor of an object made by New; its memory stays in the arena.
    template <class T> static void Delete(T* object) {
        if (object) object->~T();
    }

    static Arena* OwnerOf(const void* object) { return *(static_cast<Arena* const*>(object) - 1); }

    void ReleaseAll();
    // Whether `address` lies in one of the arena's blocks: for checks that
    // nothing outside an arena about to be released still points into it.
    // Walks the blocks.
    bool Holds(const void* address) const;

    ArenaHost* Owner() const { return owner_; }
    int32_t BlockSize() const { return blockSize_; }
    // Every block the arena takes doubles the size of the next one, from the
    // standard size up to `largest` bytes (ReleaseAll starts again from the
    // standard size). For an arena of many records that walks read one
    // after another: blocks of a few huge pages hold them in few translation
    // entries, and a small compile still takes small blocks.
    void GrowBlocksUpTo(int32_t largest) { largestBlock_ = largest; }
    // Bytes left in the current block (0 before the first block).
    size_t Remaining() const { return static_cast<size_t>(end_ - cursor_); }
    bool HasBlocks() const { return blocks_ != nullptr; }
    // Asks for the lines `from` to `from + bytes` past the cursor, to be
    // written: a step that carves many records one after another from
    // blocks a cache no longer holds otherwise waits on each line it first
    // writes. Nothing past the current block is asked for.
    void PrefetchForWrite(size_t from, size_t bytes) const {
        const size_t left = Remaining();
        if (from >= left) return;
        const size_t end = from + bytes < left ? from + bytes : left;
        for (size_t at = from; at < end; at += 64) __builtin_prefetch(cursor_ + at, 1);
    }

    static size_t Round8(size_t n) { return (n + 7) & ~static_cast<size_t>(7); }

private:
    struct BlockHeader {
        BlockHeader* previous;
        uint32_t totalSize;
    };
    static_assert(sizeof(BlockHeader) <= kBlockHeader);

    void Grow(size_t n);

    ArenaHost* owner_;
    BlockHeader* blocks_ = nullptr;
    char* cursor_ = nullptr;
    void* spare_ = nullptr;
    char* end_ = nullptr;
    int32_t blockSize_ = kBlockSize;
    int32_t largestBlock_ = kBlockSize;
};

} // namespace sc
