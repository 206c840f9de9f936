#pragma once
// Which shader outputs each instruction writes, by instruction id: records
// made as output writes are expanded, carried to an instruction's
// replacement, and marked once the assembler really encoded the instruction,
// so that the stages' output-usage tables count only code that exists.
#include "support/ArenaAllocator.h"
#include "support/ArenaVector.h"

#include <cstdint>
#include <functional>
#include <unordered_map>

namespace sc {

class Arena;

struct SCDebugMapEntry {
    int32_t kind = 0; // output kind 0-3
    uint8_t outOfRange = 0; // an index past the readers' tables of 32
    int32_t first = 0;
    int32_t second = 0; // not read for kind 0
    uint32_t mask = 0; // components; the readers use the low four bits
    uint8_t emitted = 0; // the instruction was encoded
};

class SCDebugMap {
public:
    static SCDebugMap* Create(Arena& arena);

    // A record of an output write, not emitted yet.
    void AddOutput(int32_t id, int32_t kind, int32_t first, int32_t second, uint32_t mask);
    // A copy of a whole record, its emitted flag included, under `id`.
    void Add(int32_t id, const SCDebugMapEntry& record);
    // The records of `id` in the order they were added, replacing what the
    // vector held; their count.
    uint32_t GetEntries(int32_t id, ArenaVector<SCDebugMapEntry>& out) const;
    void MarkEmitted(int32_t id);
    // Every record, an id's records together in their order.
    template <typename F> void ForEach(F&& f) const {
        for (const auto& [id, records] : records_)
            for (uint32_t i = 0; i < records->Size(); ++i) f(id, records->At(i));
    }

    explicit SCDebugMap(Arena& arena);

private:
    using Records = ArenaVector<SCDebugMapEntry>;
    Records* RecordsOf(int32_t id);

    Arena* arena_;
    std::unordered_map<int32_t, Records*, std::hash<int32_t>, std::equal_to<int32_t>,
                       ArenaAllocator<std::pair<const int32_t, Records*>>>
        records_;
};

} // namespace sc
