#pragma once
// Graphics user data on their way to the shaders: the register writes of
// the stages a bound pipeline uses, the spilled entries in constant-engine
// RAM, and the rewrite of newly spilled entries when a pipeline with a
// larger spill range is bound.
#include "newest/CeTables.h"
#include "newest/GraphicsPipelineRegs.h"

#include <cstdint>

namespace Ardo4 {

class CmdStream;

// Stage masks of the writers, bits by GraphicsUserDataStage.
inline constexpr uint32_t StagesFull = 0xF;
inline constexpr uint32_t StagesTessellation = 1u << UserDataHs | 1u << UserDataVs | 1u << UserDataPs;
inline constexpr uint32_t StagesGeometry = 1u << UserDataGs | 1u << UserDataVs | 1u << UserDataPs;
inline constexpr uint32_t StagesVertex = 1u << UserDataVs | 1u << UserDataPs;
inline constexpr uint32_t StagesGsVertex = 1u << UserDataGs | 1u << UserDataPs;
inline constexpr uint32_t StagesGsVertexTessellation = 1u << UserDataHs | 1u << UserDataGs | 1u << UserDataPs;

// The stage mask of a pipeline's writer.
uint32_t UserDataStagesOf(bool hasGs, bool hasTess, bool vertexOnGs);

// What the command buffer holds of the graphics user data: a value and a
// written bit per entry.
struct UserDataShadow {
    static constexpr uint32_t EntryCount = 128;
    uint32_t values[EntryCount];
    uint32_t written[EntryCount / 32];
};

// Drops leading and trailing entries that hold their value already; false
// when nothing is left. Entries past the shadow are never trimmed.
bool TrimUnchangedUserData(const UserDataShadow& shadow, uint32_t* first, uint32_t* count, const uint32_t** values);
// Stores the values and marks them written.
void StoreUserData(UserDataShadow* shadow, uint32_t first, uint32_t count, const uint32_t* values);

// For each stage of the mask that maps any of the entries: one register
// write, or one run of consecutive registers ending at the last mapped one.
uint32_t* WriteUserDataRegisters(CmdStream& stream, const GraphicsUserDataLayout& layout, uint32_t stageMask,
                                 uint32_t first, uint32_t count, const uint32_t* values, uint32_t* space);

// The spilling writers' part: entries [max(first, T), min(first + count, L))
// into RAM over the graphics spill table, which also marks the compute spill
// table changed (the two share a ring).
uint32_t* WriteGraphicsSpill(CeTables& tables, const GraphicsUserDataLayout& layout, uint32_t first, uint32_t count,
                             const uint32_t* values, uint32_t* ce);

// At bind: the entries a new layout reads from the spill table that the old
// one did not keep there. values are the bind point's current values.
uint32_t* RewriteSpill(CeRamTable* table, const uint32_t* values, uint32_t oldThreshold, uint32_t oldLimit,
                       uint32_t newThreshold, uint32_t newLimit, uint32_t* ce);

} // namespace Ardo4
