#pragma once

#include <cstdint>

namespace sc {

class MachineSession;
struct StageDeclarations;

// What a geometry stage's record keeps of its declarations and of the
// streams its messages name (a mask): the output vertices, the topologies,
// the streams written and the one the rasteriser takes, and the vertex
// offsets the wave receives. Both paths record the stage through this.
void RecordGeometryStage(MachineSession* compiler, const StageDeclarations& declarations, uint32_t streamsUsed);

} // namespace sc
