#pragma once

#include "support/ArenaAllocator.h"

#include <cstdint>
#include <functional>
#include <map>

namespace sc {

struct DbgMapInput {
    int32_t kind; // 4 front-end component, 2 two parts, 3 four parts, 0 and 1 single part
    int32_t reg;
    int32_t part;
    int32_t component;
    int32_t ilOffset; // bytes
};

struct DbgMachinePosition {
    int32_t words[5];
};

// The debug map: per instruction number the IL positions and register
// components it computes, kept attached through cloning, splitting and
// renumbering, and finally the machine positions of each entry.
class DbgMap {
public:
    DbgMap(Arena* arena, Arena* positionArena, bool enabled);

    bool Enabled() const { return enabled_; }
    bool AddComponentEntry(int32_t inst, int32_t reg, int32_t component, int32_t ilOffset);
    bool TransferEntries(int32_t from, int32_t to, bool dropOld);
    bool CopyEntriesFrom(const DbgMap& other, int32_t from, int32_t to, int32_t component);
    bool RemapEntries(int32_t inst, int32_t lowInst, int32_t highInst);
    bool AddOrUpdateEntry(int32_t from, int32_t to, int32_t part);
    bool RemoveMaskedEntries(int32_t inst, const char mask[4]);
    uint32_t CountEntries(int32_t inst) const;
    bool RecordMachinePositions(int32_t inst, int32_t a, int32_t b, int32_t c, int32_t d, int32_t dwords);

    // Entries of an instruction in insertion order (for tests and dumps).
    template <class Visit> void ForEachEntry(int32_t inst, Visit&& visit) const {
        auto range = entries_.equal_range(inst);
        for (auto it = range.first; it != range.second; ++it) visit(it->second);
    }
    uint32_t PositionCount() const { return static_cast<uint32_t>(positions_.size()); }

private:
    struct ByOffset {
        bool operator()(const DbgMapInput& a, const DbgMapInput& b) const { return a.ilOffset < b.ilOffset; }
    };
    using Entries =
        std::multimap<int32_t, DbgMapInput, std::less<int32_t>, ArenaAllocator<std::pair<const int32_t, DbgMapInput>>>;
    using Positions = std::multimap<DbgMapInput, DbgMachinePosition, ByOffset,
                                    ArenaAllocator<std::pair<const DbgMapInput, DbgMachinePosition>>>;

    void InsertReversed(int32_t to, const DbgMapInput* collected, uint32_t count);

    bool enabled_;
    Entries entries_;
    Positions positions_;
};

} // namespace sc
