#pragma once
// The rows of a key's subkeys or values as one read saw them, so enumerating
// a key by index costs one read in all rather than one walk to the index per
// call. A snapshot is served only while the hive's write generation is still
// the even value noted before it was read (the rule of ReadCache), so a
// write from any process makes the next call read again.
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "registry/KeyChange.h"

namespace win32::registry {

template <class Row> class EnumSnapshots {
public:
    // Below this index a snapshot holds at most the first kFirstSnapshotIndex
    // + 1 rows (all of a small key, or the head of a large one); past it, all
    // rows. Loops that enumerate index 0 and delete what they find, making
    // the key read again each time, then stay cheap in a key of any size.
    static constexpr uint32_t kFirstSnapshotIndex = 32;
    // Snapshots of this many keys are kept; more drops them all.
    static constexpr size_t kMaxKeys = 16;

    // The rows of `key` read at `generation`, or null when none is valid.
    // `complete`: whether they are all the key's rows or only its first ones.
    const std::vector<Row>* Find(KeyId key, uint64_t generation, bool* complete) const {
        if (generation & 1) return nullptr;
        auto it = snapshots_.find(key);
        if (it == snapshots_.end() || it->second.generation != generation) return nullptr;
        *complete = it->second.complete;
        return &it->second.rows;
    }

    // Keeps `rows`, read after noting `generation` (rows noted at an odd one
    // are handed back but never served again).
    const std::vector<Row>& Store(KeyId key, uint64_t generation, std::vector<Row> rows, bool complete) {
        if (snapshots_.size() >= kMaxKeys && !snapshots_.count(key)) snapshots_.clear();
        Snapshot& s = snapshots_[key];
        s.generation = generation;
        s.complete = complete;
        s.rows = std::move(rows);
        return s.rows;
    }

private:
    struct Snapshot {
        uint64_t generation = 1;
        bool complete = false;
        std::vector<Row> rows;
    };
    std::unordered_map<KeyId, Snapshot> snapshots_;
};

} // namespace win32::registry
