#pragma once

#include <algorithm>
#include <cstdint>

namespace sc {

class Arena;

// A set of temporary ids out of a universe of `BitCount()`, kept as its
// members in ascending order: a block's liveness names the few temporaries
// that cross it, so its size follows them and not the program's count.
class LiveSet {
public:
    // A set of the `count` ascending ids at `ids`, copied into `arena`.
    static LiveSet* Create(Arena* arena, uint32_t universe, const uint32_t* ids, uint32_t count);
    // A set of the `count` ascending ids at `ids`, left where they are: they
    // must live in `arena` (or longer) unchanged.
    static LiveSet* Over(Arena* arena, uint32_t universe, const uint32_t* ids, uint32_t count);

    uint64_t BitCount() const { return universe_; }
    uint32_t Count() const { return count_; }
    bool IsEmpty() const { return count_ == 0; }
    uint32_t At(uint32_t i) const { return ids_[i]; }
    uint32_t Test(uint64_t id) const {
        const uint32_t* end = ids_ + count_;
        const uint32_t* at = std::lower_bound(ids_, end, id, [](uint32_t a, uint64_t b) { return a < b; });
        return at != end && *at == id ? 1u : 0u;
    }

private:
    // Liveness makes a block's use and def sets before it knows the
    // universe, and sets it on them once its walk is over.
    friend class CFG;
    LiveSet() = default;

    // Sixteen bytes: four sets a block. The universe is a temporary count,
    // which a 32-bit id bounds.
    const uint32_t* ids_ = nullptr;
    uint32_t count_ = 0;
    uint32_t universe_ = 0;
};

} // namespace sc
