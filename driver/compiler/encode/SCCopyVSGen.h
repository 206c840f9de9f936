#pragma once
#include "support/ArenaVector.h"

#include <cstdint>

namespace sc {

class MachineSession;
class SCEmitter;
class SCShaderInfoGS;

// The copy shader of a geometry stage that runs alone: the hardware vertex
// program that reads each vertex the geometry shader wrote to its output
// ring and sends it on as position and parameter exports. It is written
// straight in machine words, in fixed registers:
//
//   s[0:1]   the driver's global table (the program's two user-data dwords)
//   s[4:7]   the ring's descriptor for reading, dword 32 of the table
//   s8       the part of an offset the 12-bit field cannot hold
//
// With several streams the hardware puts the stream-output configuration in
// s2 (s3 the write index), s8 takes the wave's stream and s9 the offset
// part; the waves of the streams the rasteriser does not take branch to the
// end.
//   v0       the vertex's offset in the ring, in dwords; then in bytes
//   v1...    the channels read, in the order they are exported
//
// Channel i of output slot L of a vertex lies 256V(4L + i) bytes after the
// vertex's first dword (V the declared maximum vertex count): the geometry
// shader wrote each lane's dwords 64 lanes apart.
class SCCopyVSGen {
public:
    static constexpr uint32_t kUserDataDwords = 2;
    static constexpr uint32_t kRingReadEntry = 32;

    SCCopyVSGen(MachineSession& compiler, SCShaderInfoGS& info);

    // Encodes the program; false when a part of it has no encoding on the
    // generation.
    bool Generate(ArenaVector<uint32_t>* code);

    uint32_t VectorRegisterCount() const { return vectorRegisters_; }
    uint32_t ScalarRegisterCount() const { return scalarRegisters_; }
    uint32_t PositionExports() const { return positions_; }
    uint32_t ParameterExports() const { return parameters_; }

private:
    int32_t Hw(uint32_t opcode) const;
    void WaitFor(uint32_t vectorMemory, uint32_t scalarMemory);
    // Loads the channels of `channels` of output register `reg` into the
    // next vector registers; their first register.
    uint32_t LoadSlot(uint32_t reg, uint32_t channels);

    MachineSession& compiler_;
    SCShaderInfoGS& info_;
    SCEmitter* emitter_ = nullptr;
    bool failed_ = false;
    uint32_t vectorRegisters_ = 1;
    uint32_t scalarRegisters_ = 8;
    uint32_t positions_ = 0;
    uint32_t parameters_ = 0;
    // The offset part the offset register holds, 0 before it was written.
    uint32_t highOffset_ = 0;
    uint32_t offsetRegister_ = 8;
};

// Generates the copy shader of the current geometry stage behind its
// program: the shader information's code then holds both, the copy shader
// starting at its `copyShaderOffset`. False when it could not be encoded.
bool GenerateCopyShader(MachineSession& compiler);

} // namespace sc
