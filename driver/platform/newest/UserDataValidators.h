#pragma once
// What a dispatch needs of the compute user data before it runs: changed
// driver tables moved to a fresh place and dumped from constant-engine RAM,
// and their addresses sent to the shader.
#include "newest/CeTables.h"
#include "newest/ComputePipeline.h"
#include "newest/UserDataWriters.h"

#include <cstdint>

namespace Ardo4 {

class CmdStream;

// Embedded data of the command buffer: dwords at a GPU address. Null
// allocate: the tables move through their rings instead.
struct EmbeddedAllocator {
    uint32_t* (*allocate)(void* context, uint32_t dwords, uint64_t* gpuAddress);
    void* context;
};

// Moves a table into fresh embedded data so that a dump of [first, first +
// count) lands at its start; the address is then sent again.
void RelocateTableToEmbeddedData(CeRamTable* table, uint32_t first, uint32_t count, const EmbeddedAllocator& embedded);

// The compute bind point's view of the tables and its user data.
struct ComputeUserDataContext {
    CeTables* tables;
    const ComputeUserDataLayout* layout;
    UserDataShadow* values;
    CmdStream* ceStream;
    CmdStream* deStream;
    const EmbeddedAllocator* embedded; // null: the ring form
};

// Sends a table's address to the shader through user-data entry `entry`: a
// register write at w, or a RAM write over the compute spill table when the
// entry spills.
uint32_t* WriteComputeUserDataEntry(const ComputeUserDataContext& c, CeRamTable* table, uint32_t entry, uint32_t* w);

// The dispatch-time validator; answers the advanced draw-engine pointer.
uint32_t* ValidateComputeUserData(const ComputeUserDataContext& c, uint32_t* w);

// The graphics bind point's view of the tables and its user data.
struct GraphicsUserDataContext {
    CeTables* tables;
    const GraphicsUserDataLayout* layout;
    UserDataShadow* values;
    CmdStream* ceStream;
    CmdStream* deStream;
    const EmbeddedAllocator* embedded; // null: the ring form
};

// Sends a table's address through user-data entry `entry` to the stages of
// the mask that map it, or into the graphics spill table when it spills.
uint32_t* WriteGraphicsUserDataEntry(const GraphicsUserDataContext& c, CeRamTable* table, uint32_t entry,
                                     uint32_t stageMask, uint32_t* w);

// The draw-time validator: the stream-out, indirect user-data and graphics
// spill tables.
uint32_t* ValidateGraphicsUserData(const GraphicsUserDataContext& c, uint32_t* w);

} // namespace Ardo4
