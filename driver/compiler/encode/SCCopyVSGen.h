#pragma once
#include "SCHwOpcodes.h"
#include "session/ShaderOutput.h"
#include "support/ArenaVector.h"

#include <cstdint>

namespace sc {

class MachineSession;
class SCEmitter;
class SCShaderInfoGS;

// The copy shader of a geometry stage that runs alone: the hardware vertex
// program that reads each vertex the geometry shader wrote to its output
// ring and sends it on as position and parameter exports and, with stream
// output, as stores to the stream-output buffers. It is written straight
// in machine words. Its registers are laid out as the hardware fills them,
// each taken as the first free run at or after where its kind starts:
//
//   s[0:1]   the driver's global table (user data)
//   s[2:3]   with stream output: the stream-output buffers' table (user data)
//   (where the driver lays the user data out, its registers instead, each
//   table's pointer copied to an even pair when it is not in one)
//   then, with stream output or several streams, the stream-output
//   configuration and the first record the wave writes; with stream output
//   each written buffer's offset in dwords (turned into bytes)
//   s[4n:4n+3] the ring's read view (dword 32 of the global table), then
//   each written buffer's descriptor, the mask of the lanes that write (a
//   pair), the wave's stream (several streams) and, from the high-water
//   mark, the part of an offset the 12-bit field cannot hold
//
//   v0       the vertex's offset in the ring, in dwords; then in bytes
//   v1, v2   with stream output: the lane's index and its record
//   then     the channels read, in the order they are exported
//
// Channel i of output slot L of a vertex lies 256V(4L + i) bytes after the
// vertex's first dword of its stream (V the declared maximum vertex count):
// the geometry shader wrote each lane's dwords 64 lanes apart. With several
// streams each stream's vertices follow those of the streams below it that
// the shader uses, four dwords for each slot up to the stream's highest.
class SCCopyVSGen {
public:
    static constexpr uint32_t kRingReadEntry = 32;

    SCCopyVSGen(MachineSession& compiler, SCShaderInfoGS& info);

    // The layout the driver gives is refused with this error: an entry
    // missing, too small, misaligned or on a register already placed.
    static constexpr int kErrorUserDataLayout = 30;

    // Encodes the program; false when a part of it has no encoding on the
    // generation or the driver's user data cannot be placed (Error()).
    bool Generate(ArenaVector<uint32_t>* code);
    int Error() const { return error_; }

    uint32_t VectorRegisterCount() const { return vectorRegisters_; }
    uint32_t ScalarRegisterCount() const { return scalarRegisters_; }
    uint32_t PositionExports() const { return positions_; }
    uint32_t ParameterExports() const { return parameters_; }
    uint32_t UserSgprs() const { return userEnd_; }
    uint32_t UserElementCount() const { return userElementCount_; }

private:
    static constexpr uint32_t kSlots = 32;
    static constexpr uint32_t kScalarSet = 128;
    static constexpr uint32_t kVectorSet = 256;
    static constexpr uint32_t kNone = ~0u;

    int32_t Hw(uint32_t opcode);
    SCHwFormat FormatOf(uint32_t opcode) const;
    // The first run of `count` free registers aligned to `alignment` at or
    // after `start`, marked taken; the high-water mark follows it.
    uint32_t Allocate(bool vector, uint32_t count, uint32_t alignment, uint32_t start);
    void Release(uint32_t scalar);
    void AssignRegisters();
    bool DriverLayout() const;
    // The index of the first entry of `kind` and `subIndex`, kNone for
    // none; one with fewer than `minCount` registers or off `alignment` is
    // refused.
    uint32_t FindUserDataEntry(const SCUserDataElement* entries, uint32_t count, uint32_t kind, uint32_t subIndex,
                               uint32_t minCount, uint32_t alignment);
    // Marks the driver's registers of an entry taken; false (refused) when
    // one already is or they lie past the registers.
    bool TakeDriverRegisters(uint32_t first, uint32_t count);
    // The even pair that holds the pointer of a table the driver passes:
    // its own registers, a copy, or the pointer read from the extended
    // user-data table.
    uint32_t PlaceTablePointer(uint32_t kind);
    uint32_t Refuse();
    bool EmitPrologue();
    // A two-source vector instruction in its short form where the
    // generation has one and the second source is a vector register.
    void EmitVector2(uint32_t opcode, uint32_t dst, uint32_t src0, uint32_t src1, bool src1Vector);
    void WaitFor(uint32_t vectorMemory, uint32_t scalarMemory);
    // The vertices of one stream: read, exported when the rasteriser takes
    // the stream, stored to the buffers its declarations name.
    bool EmitStream(uint32_t stream, bool rasterized, bool guarded);
    // Loads the channels of `channels` of output slot `reg` into
    // registers[c]: the next ones in channel order, or, with `wide`, four
    // starting at the next.
    void LoadSlot(uint32_t reg, uint32_t channels, uint32_t base, bool wide, uint32_t registers[4]);
    // Fills `registers` for the declared slots the stream does not carry.
    bool EmitStreamOutStores(uint32_t stream, uint32_t (*registers)[4]);
    uint32_t PackViewportIndex(uint32_t viewport, uint32_t layer);
    bool StreamOutOn() const;
    // The rasteriser takes the streams of a mask (the shader information's
    // raster stream) instead of one.
    bool RasterMask() const;

    MachineSession& compiler_;
    SCShaderInfoGS& info_;
    SCEmitter* emitter_ = nullptr;
    ArenaVector<uint32_t>* code_ = nullptr;
    bool failed_ = false;
    int error_ = 0;
    // The registers the hardware fills with user data.
    uint32_t userEnd_ = 0;
    uint32_t userElementCount_ = 0;
    bool scalarTaken_[kScalarSet] = {};
    bool vectorTaken_[kVectorSet] = {};
    uint32_t vectorRegisters_ = 0;
    uint32_t scalarRegisters_ = 0;
    uint32_t positions_ = 0;
    uint32_t parameters_ = 0;
    uint32_t buffersWritten_ = 0;
    // Scalar registers, kNone where the program has none.
    uint32_t globalTable_ = kNone;
    uint32_t streamOutTable_ = kNone;
    uint32_t streamOutConfig_ = kNone;
    uint32_t writeIndex_ = kNone;
    uint32_t bufferOffsets_[4] = {kNone, kNone, kNone, kNone};
    uint32_t ringDescriptor_ = kNone;
    uint32_t bufferDescriptors_[4] = {kNone, kNone, kNone, kNone};
    uint32_t writeMask_ = kNone;
    uint32_t streamId_ = kNone;
    uint32_t offsetRegister_ = kNone;
    // The offset part the offset register holds, 0 before it was written.
    uint32_t highOffset_ = 0;
    // Vector registers.
    uint32_t threadIndex_ = kNone;
    uint32_t recordIndex_ = kNone;
    uint32_t dataStart_ = 0;
    // The next data register of the stream being written.
    uint32_t cursor_ = 0;
};

// Generates the copy shader of the current geometry stage behind its
// program: the shader information's code then holds both, the copy shader
// starting at its `copyShaderOffset`. 0 when done, else the compile's
// error: the driver's user-data layout refused, or 1 when the program could
// not be encoded.
int GenerateCopyShader(MachineSession& compiler);

} // namespace sc
