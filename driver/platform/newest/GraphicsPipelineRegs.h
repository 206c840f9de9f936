#pragma once
// The graphics pipeline's register values that follow from its code object,
// its create record and the chip by rule rather than by copy: the user-data
// layout, the wave limit of 0x2C47, the colour-output registers, the two
// candidates of 0xC258 and the draw-time decision on bit 27 of 0xA293.
#include "core/CodeObjectReader.h"
#include "core/Result.h"

#include <cstdint>

namespace Ardo4 {

// Stages of the layout, in this order.
enum GraphicsUserDataStage : uint32_t { UserDataHs = 0, UserDataGs = 1, UserDataVs = 2, UserDataPs = 3 };

struct GraphicsUserDataLayout {
    struct Stage {
        uint16_t regs[16];
        uint16_t spillTableReg;
        uint64_t hash;
    } stage[4];
    uint16_t entry76;
    uint16_t entry75;
    uint16_t vertexOffsetReg;
    uint16_t reg10000005;
    uint16_t drawIndexReg;
    uint16_t reg10000009;
    uint16_t gsReg1000000A;
    uint16_t vsReg1000000A;
    uint16_t spillThreshold;
    uint16_t userDataLimit;
    uint16_t viewIdRegs[4];
};

// Which stages a pipeline uses and where their user-data registers start.
struct UserDataStages {
    bool hs;
    bool gs;
    bool vs;
    uint16_t hsBase; // 0x2D0C on this generation
    uint16_t gsBase; // 0x2CCC
};

// Looks up the 32 user-data registers of each used stage (PS always): a
// value 0-15 maps that entry to the register, the markers fill the named
// fields; then the per-stage hashes, the metadata entries and the view-index
// registers moved to the front.
void BuildGraphicsUserDataLayout(Platform::CodeObjectReader* reader, const UserDataStages& stages,
                                 GraphicsUserDataLayout* layout);

// Bits 0-5 of 0x2C47 from the VS program registers (0x2C4A, 0x2C4B), the
// PS 0x2C0B and the limit in force.
struct WaveLimitInput {
    uint32_t vsRsrc1; // 0x2C4A
    uint32_t vsRsrc2; // 0x2C4B
    uint32_t psRsrc2; // 0x2C0B
    uint32_t limit; // the create record's override, else the device's default
    bool force; // the device's force flag: the default limit as it stands
    uint32_t defaultLimit;
    uint32_t cuPerShaderArray;
    uint32_t clientWaves; // the client setting that caps waves with both bits 0 set
};
uint32_t WaveLimit2C47(const WaveLimitInput& in);

// Colour output: 0xA202, 0xA08E, 0xA08F and the export formats of packet 18.
struct ColorOutputInput {
    uint32_t internalOptions; // bits 0-3 of the internal option word
    uint32_t targetMask; // 0xA08F as the code object gives it
    uint8_t writeMasks[8];
    uint32_t formats[8]; // channel formats of the targets
    bool optA2A6Bit0;
    bool dualSourceBlend;
    uint32_t logicOp; // 0-15
    bool exportFormatsSetting; // "#639180784"
    bool exportPacket; // the image carries the export-format packet
    bool internalPipeline;
    uint32_t coreSetting440136999;
};
struct ColorOutput {
    uint32_t a202;
    uint32_t a08e;
    uint32_t a08f;
    uint32_t exportFormat[3]; // 0xA1D5-0xA1D7
};
ColorOutput ComputeColorOutput(const ColorOutputInput& in);

// The two candidate values of 0xC258. -89 with tessellation and a vertex
// count of 0 in 0xA2D6 (no count could ever be reached).
struct C258Input {
    uint32_t codeValue; // 0xC258 of the code object, 0 when absent
    uint32_t a2d6;
    uint32_t a2d5;
    uint32_t a2db;
    uint32_t a2a6;
    bool hasGs;
    bool hasTess;
    bool streamOut;
    uint32_t shaderEngines;
    uint32_t hwLevel;
    uint32_t setting3279973116;
};
Platform::Result ComputeC258Values(const C258Input& in, uint32_t out[2]);

// View instancing at level 5 without view-index registers: the 0xA210 bits
// that the view words give.
uint32_t ViewInstancingA210(uint32_t a210, uint32_t viewCount, const uint32_t (&viewWords)[17], bool stageHasViewIndex);

// The draw-time decision on bit 27 of 0xA293 (mode: bits 15-16 of the
// command buffer's cached settings).
struct A293Bit27Input {
    uint32_t mode;
    bool entry29; // the pipeline's flag-word bit 5
    bool depthStencilBound;
    uint32_t depthStencilFlags; // the state's flags word
    bool depthViewBound;
    bool viewReadOnlyDepth;
    bool viewReadOnlyStencil;
    bool nestedOrOcclusion;
    bool colorBlendBound;
    uint32_t blendMaskA; // the blend state's first per-target mask
    uint32_t blendMaskB; // its second
    uint32_t a08e; // the pipeline's target write masks
};
bool ComputeA293Bit27(const A293Bit27Input& in);

} // namespace Ardo4
