#pragma once
// The table of numbered values by the hash of their key, in one flat array:
// a probe reads adjacent slots instead of chasing list nodes, nothing is
// allocated per entry, and a stamp per slot empties the table at once, so a
// loop's optimistic rounds reuse one table without touching its memory
// between rounds. At most half the slots are full. A filter of a few bits
// per slot says when no entry can have a hash, so a look into a second
// table usually reads none of its slots.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace sc {

struct SC_CurrentValue;

// Values by the hash of their key; several may share a hash.
class SCValueTable {
public:
    SCValueTable() { Resize(16); }

    void Reserve(size_t entries);
    // Empties the table in constant time.
    void Clear();
    size_t Size() const { return count_; }

    // The newest entry of the hash that match accepts, else null. The probe
    // ends at the slot where Insert places an entry of the same hash next.
    template <class Match> SC_CurrentValue* FindNewest(uint32_t hash, Match match) {
        SC_CurrentValue* found = nullptr;
        uint32_t i = hash & mask_;
        for (; slots_[i].stamp == stamp_; i = (i + 1) & mask_)
            if (slots_[i].hash == hash && match(slots_[i].value)) found = slots_[i].value;
        hint_ = {hash, i, count_, true};
        return found;
    }
    void Insert(uint32_t hash, SC_CurrentValue* value);
    // False when no entry has the hash (entries cleared away may still
    // answer true).
    bool MayHold(uint32_t hash) const {
        const uint32_t bit = FilterBit(hash);
        return ((filter_[bit >> 6] >> (bit & 63)) & 1) != 0;
    }

private:
    struct Slot {
        uint32_t hash = 0;
        uint32_t stamp = 0; // live when equal to the table's stamp
        SC_CurrentValue* value = nullptr;
    };
    // Where the last probe ended, valid while nothing was inserted since.
    struct Hint {
        uint32_t hash = 0;
        uint32_t slot = 0;
        size_t count = 0;
        bool valid = false;
    };
    void Resize(size_t slots);
    uint32_t FilterBit(uint32_t hash) const { return (hash * 0x2545F491u) >> filterShift_; }
    void NoteInFilter(uint32_t hash) {
        const uint32_t bit = FilterBit(hash);
        filter_[bit >> 6] |= uint64_t{1} << (bit & 63);
    }
    uint32_t FreeSlot(uint32_t hash) const;

    std::vector<Slot> slots_;
    std::vector<uint64_t> filter_; // four bits a slot
    uint32_t filterShift_ = 0;
    uint32_t mask_ = 0;
    uint32_t stamp_ = 1;
    size_t count_ = 0;
    Hint hint_;
};

} // namespace sc
