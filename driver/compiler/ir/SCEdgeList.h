#pragma once
#include <cstdint>

namespace sc {

class Arena;
class SCBlock;

// One of a block's ordered edge lists. Two blocks fit inside the list, so
// the edges of nearly every block lie in the block's own lines; a longer
// list grows into the arena the block was made in, doubling. The list keeps
// no arena pointer: it finds its block from its own address (the byte
// distance recorded when the block made it) and the block's arena from the
// block, and only when it grows past its room.
class SCEdgeList {
public:
    // The farthest a list may lie from the start of its block.
    static constexpr unsigned kMaxOwnerDistance = UINT8_MAX;

    explicit SCEdgeList(const SCBlock* owner)
        : offset_(static_cast<uint8_t>(reinterpret_cast<const char*>(this) - reinterpret_cast<const char*>(owner))) {}
    SCEdgeList(const SCEdgeList&) = delete;
    SCEdgeList& operator=(const SCEdgeList&) = delete;

    uint32_t Size() const { return size_; }
    uint32_t Capacity() const { return uint32_t{1} << capacityLog_; }
    bool Empty() const { return size_ == 0; }
    SCBlock** Data() { return OnHeap() ? room_.heap : room_.inline_; }
    SCBlock* const* Data() const { return OnHeap() ? room_.heap : room_.inline_; }
    SCBlock*& At(uint32_t i) { return Data()[i]; }
    SCBlock* At(uint32_t i) const { return Data()[i]; }

    void PushBack(SCBlock* block) {
        if (size_ == Capacity()) Grow();
        Data()[size_++] = block;
    }
    // Removes entry i; later entries move down.
    void RemoveAt(uint32_t i);
    void Clear() { size_ = 0; }

    SCBlock** begin() { return Data(); }
    SCBlock** end() { return Data() + size_; }
    SCBlock* const* begin() const { return Data(); }
    SCBlock* const* end() const { return Data() + size_; }

private:
    static constexpr uint8_t kInlineLog = 1;
    bool OnHeap() const { return capacityLog_ > kInlineLog; }
    // Doubles the room, in the owning block's arena; the old arena storage
    // is abandoned there, as every arena array's is.
    void Grow();

    union Room {
        SCBlock* inline_[uint32_t{1} << kInlineLog];
        SCBlock** heap;
    } room_ = {};
    uint32_t size_ = 0;
    uint8_t capacityLog_ = kInlineLog;
    uint8_t offset_;
};

} // namespace sc
