#pragma once
// The register words of the stage that exports vertices to the rasteriser
// (the vertex stage, or the copy program or single merged stage of the
// geometry slot), with the export table the pixel stage's inputs link to.
#include "api/bridge/CompileInputs.h"

#include <cstdint>

namespace sc {
struct ShaderOutput;
}

namespace Gr {

struct StageProgram;

struct VertexExportWords {
    static constexpr uint32_t MaxExports = 32;

    uint32_t rsrc1 = 0; // 0x2C4A
    uint32_t rsrc2 = 0; // 0x2C4B
    uint32_t a207 = 0;
    uint32_t a1c3 = 0;
    uint32_t a1b1 = 0;
    uint32_t a2e5 = 0;
    uint32_t a2e6 = 0;
    uint32_t strides[4] = {}; // 0xA2B5-0xA2B8
    uint8_t exports[MaxExports][8] = {};
    uint32_t exportCount = 0;
    // Bit 0 output flag, bit 1 export-slot flag, bit 2 a further output flag.
    uint32_t mode = 0;
};

// The stream-out part a stage's compile state carries: the buffers' strides
// in dwords and the declarations.
struct StreamOutState {
    uint32_t strides[4];
    uint32_t declarationCount;
    const StreamOutDeclaration* declarations;
};

// What the vertex-export words read of a compile: the vertex stage's own
// record, or the copy program's part of a geometry record (which keeps the
// float modes and the stream-out configuration in the geometry record).
struct VertexExportSource {
    uint32_t floatMode;
    uint32_t ieeeMode;
    uint32_t vgprCompCnt;
    uint32_t rsrc2;
    uint32_t a207;
    uint32_t a1c3;
    uint32_t a1b1;
    uint32_t a2e5;
    uint32_t exportCount;
    const uint8_t (*exports)[8];

    static VertexExportSource Of(const sc::ShaderOutput& output);
    static VertexExportSource OfCopyProgram(const sc::ShaderOutput& output);
};

// Fills `words` from the vertex-export program. The trap and debug flags
// come from the second binding when there is one.
void SetVertexExportWords(VertexExportWords* words, const StageProgram& program, const ShaderBinding& first,
                          const ShaderBinding* second, const VertexExportSource& source, const StreamOutState& state);

} // namespace Gr
