#pragma once

#include <cstdint>

namespace sc {

class MachineSession;
class SCInst;
class SCOperand;
class VRegInfo;

// The dword of the driver's global table that holds the descriptor of the
// ring a geometry stage reads, and the key of the input definition of its
// vertices' offsets (above every register table type, which key the other
// system values): both paths read the ring through them.
inline constexpr uint32_t kGeometryRingEntry = 12;
inline constexpr uint32_t kKeyVertexOffsets = 0x1000 | 48;

// A geometry stage's read of one attribute of an input vertex from the ring
// the stage before it wrote: component i of attribute a lies at byte
// 4 x (the vertex's offset) + 1024a + 256i. The attribute's part goes in the
// loads' 12-bit offset field; what lies above it the caller adds to the
// address first.
uint32_t GeometryRingBytesAbove(uint32_t attribute);

// The copy of dword `dword` of the wave's vertex offsets (`offsets`, the
// input definition's register) into `offset`, and the byte address of an
// offset (component `component` of `offset`), which counts dwords, into
// `bytes`: the steps both paths take before the loads, for the caller to
// place in that order.
SCInst* NewVertexOffsetCopy(MachineSession* compiler, SCOperand* offsets, uint32_t dword, VRegInfo* offset);
SCInst* NewVertexOffsetBytes(MachineSession* compiler, VRegInfo* offset, VRegInfo* bytes, uint32_t component = 0);

// The four loads at `address` through `ring` and the combine of their
// results, for the caller to place in that order and give the combine its
// value.
struct GeometryRingRead {
    SCInst* loads[4];
    SCInst* combine;
};
GeometryRingRead NewGeometryRingRead(MachineSession* compiler, VRegInfo* address, uint32_t attribute, SCOperand* ring);

} // namespace sc
