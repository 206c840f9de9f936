/*
 * Carries user data from a caller's values to the shader by two routes: registers for the first 16
 * entries and constant-engine RAM for entries at or above the spill threshold. The shadow records
 * what each entry last held, so trimming has to run before the new values are stored, or
 * everything would look unchanged. Rewriting at bind fills just the part of the spill range that
 * the previous layout did not cover.
 */
#include "newest/UserDataWriters.h"

#include "newest/CmdStream.h"

#include <algorithm>
#include <cstring>

namespace Ardo4 {

namespace {

constexpr uint16_t NoSpill = 0xFFFF;

bool Written(const UserDataShadow& shadow, uint32_t entry) {
    return ((shadow.written[entry / 32] >> (entry % 32)) & 1u) != 0;
}

bool Unchanged(const UserDataShadow& shadow, uint32_t entry, uint32_t value) {
    // The bounds test comes first because the other two index the shadow. An entry not yet written
    // counts as changed even if its stored number happens to match.
    return entry < UserDataShadow::EntryCount && Written(shadow, entry) && shadow.values[entry] == value;
}

// RAM writes of entries [begin, end) of a table, in pieces the stream's
// reservation holds.
uint32_t* WriteEntries(CeRamTable* table, const uint32_t* values, uint32_t begin, uint32_t end, uint32_t limit,
                       uint32_t* ce) {
    // Here values is indexed by absolute entry number. An empty or reversed range writes nothing,
    // which also keeps end - begin from wrapping.
    if (begin < end) {
        ce = CeTables::WriteCeRamEntries(table, begin, end - begin, values + begin, limit, ce);
    }
    return ce;
}

} // namespace

uint32_t UserDataStagesOf(bool hasGs, bool hasTess, bool vertexOnGs) {
    if (vertexOnGs) {
        return hasTess ? StagesGsVertexTessellation : StagesGsVertex;
    }
    if (hasGs) {
        return hasTess ? StagesFull : StagesGeometry;
    }
    return hasTess ? StagesTessellation : StagesVertex;
}

bool TrimUnchangedUserData(const UserDataShadow& shadow, uint32_t* first, uint32_t* count, const uint32_t** values) {
    // Only the ends are trimmed. If entries 4 to 7 come in and 4 and 6 are unchanged, 5 to 7
    // remain, with values moved on by one.
    while (*count != 0 && Unchanged(shadow, *first, (*values)[0])) {
        ++*first;
        --*count;
        ++*values;
    }
    while (*count != 0 && Unchanged(shadow, *first + *count - 1, (*values)[*count - 1])) {
        --*count;
    }
    return *count != 0;
}

void StoreUserData(UserDataShadow* shadow, uint32_t first, uint32_t count, const uint32_t* values) {
    for (uint32_t i = 0; i < count && first + i < UserDataShadow::EntryCount; ++i) {
        const uint32_t entry = first + i;
        shadow->values[entry] = values[i];
        shadow->written[entry / 32] |= 1u << (entry % 32);
    }
}

uint32_t* WriteUserDataRegisters(CmdStream& stream, const GraphicsUserDataLayout& layout, uint32_t stageMask,
                                 uint32_t first, uint32_t count, const uint32_t* values, uint32_t* space) {
    // Only the first 16 entries have registers.
    if (first >= 16) {
        return space;
    }
    // With first = 14 and count = 6, two entries have registers.
    const uint32_t mapped = std::min(count, 16 - first);
    for (uint32_t s = 0; s < 4; ++s) {
        if ((stageMask & (1u << s)) == 0) {
            continue;
        }
        const uint16_t* regs = layout.stage[s].regs;
        if (mapped == 1) {
            if (regs[first] != 0) {
                space = stream.WriteSetOneShReg(regs[first], values[0], space);
            }
        } else {
            space = stream.WriteSetShRegsMapped(regs, first, mapped, values, 0, space);
        }
    }
    return space;
}

uint32_t* WriteGraphicsSpill(CeTables& tables, const GraphicsUserDataLayout& layout, uint32_t first, uint32_t count,
                             const uint32_t* values, uint32_t* ce) {
    const uint32_t threshold = layout.spillThreshold;
    // Entries past the table have no RAM of their own: a layout that names
    // more is cut there rather than writing into the tables behind it.
    const uint32_t limit = std::min<uint32_t>(layout.userDataLimit, tables.GraphicsSpill().size);
    // The zero count is ruled out before first + count - 1, which would wrap for first = 0.
    if (threshold == NoSpill || count == 0 || first + count - 1 < threshold || first >= limit) {
        return ce;
    }
    // values starts at first, not at entry 0. For first = 10, count = 8, threshold 12 and limit
    // 16, entries 12 to 15 are written from values + 2.
    const uint32_t begin = std::max(first, threshold);
    const uint32_t end = std::min(first + count, limit);
    if (begin < end) {
        ce = CeTables::WriteCeRamEntries(&tables.GraphicsSpill(), begin, end - begin, values + (begin - first), limit,
                                         ce);
    }
    tables.ComputeSpill().address |= CeRamTable::ContentsChanged;
    return ce;
}

uint32_t* RewriteSpill(CeRamTable* table, const uint32_t* values, uint32_t oldThreshold, uint32_t oldLimit,
                       uint32_t newThreshold, uint32_t newLimit, uint32_t* ce) {
    const bool oldSpills = oldThreshold != NoSpill;
    if (newThreshold == NoSpill || !(newThreshold < oldThreshold || oldLimit < newLimit)) {
        return ce;
    }
    // The range may grow at both ends: from [20, 40) to [16, 48) writes 16 to 19, then 40 to 47.
    if (oldSpills && oldLimit < newLimit) {
        if (newThreshold < oldThreshold) {
            ce = WriteEntries(table, values, newThreshold, oldThreshold, newLimit, ce);
        }
        return WriteEntries(table, values, oldLimit, newLimit, newLimit, ce);
    }
    // If the old layout spilled, only the lower end grew. If it did not, the whole new range is
    // written.
    return WriteEntries(table, values, newThreshold, oldSpills ? oldThreshold : newLimit, newLimit, ce);
}

} // namespace Ardo4
