#pragma once

#include <cstdint>

namespace sc {

class MachineSession;
class SCInst;
struct StageDeclarations;

// What a geometry stage's record keeps of its declarations and of the
// streams its messages name (a mask): the output vertices, the topologies,
// the streams written and the one the rasteriser takes, and the vertex
// offsets the wave receives. Both paths record the stage through this.
void RecordGeometryStage(MachineSession* compiler, const StageDeclarations& declarations, uint32_t streamsUsed);

// A new read of the descriptor at dword `dword` of the driver's global table
// (the rings' descriptors), for the caller to place in the entry block; the
// user-data layout gives the table its registers.
SCInst* NewGlobalTableRead(MachineSession* compiler, uint32_t dword);

} // namespace sc
