#pragma once
#include "SCShaderInfo.h"

namespace sc {

// Stage information of a pixel shader.
class SCShaderInfoPS : public SCShaderInfo {
public:
    SCShaderInfoPS(MachineSession& compiler, SCStageDescriptor& descriptor);

    int FillStageOutput(ShaderOutput* record) override;
    bool CheckTargetQuery(uint32_t a, uint32_t b, uint32_t c) const override;

    // The colour exports the IL expansion kept, numbered densely, and the
    // render target each of them writes.
    uint32_t colorExportCount = 0;
    uint8_t renderTargetMap[8] = {};

    // What the depth export carries beside depth; together they pick its
    // export format.
    bool exportsDepth = false;
    bool exportsStencilValue = false;
    bool exportsStencilOp = false;
    bool exportsSampleMask = false;
    bool exportsCoverageAlpha = false;
    // The shader discards pixels.
    bool kills = false;

    // What the inputs ask of the hardware: the barycentric pairs the
    // interpolated inputs read (perspective sample, center, centroid 0x1,
    // 0x2, 0x4; the same without perspective 0x8, 0x10, 0x20), the position
    // components read, how position is sampled (1 at pixel centres with the
    // declaration's flag, 2 per sample), and the system values.
    uint32_t interpolationModes = 0;
    uint8_t positionComponents = 0;
    uint8_t sampleMode = 0;
    bool frontFace = false;
    bool sampleIndex = false;
    bool systemValues = false;
    // System values the wave receives beside position and front face; the
    // register placement records every one a definition reads.
    bool lineStipple = false;
    bool ancillaryData = false;
    bool sampleCoverage = false;

    // What the depth unit and the input control are told beyond the
    // exports: parameter generation, the input control's second count (-1
    // none), a depth export that comes late, the early-depth flag, the
    // depth-control extra bit, the conservative depth mode (1 or 2),
    // primitive ordering, and the three extra pixel inputs of the newest
    // generation.
    bool paramGen = false;
    int32_t inControlExtra = -1;
    bool depthExportLate = false;
    bool depthFlagA = false;
    uint32_t depthControlExtra = 0;
    uint32_t depthMode = 0;
    bool primitiveOrdered = false;
    bool extraInputs = false;

    // The depth export's format (the hardware's 0-9 export formats) from
    // what it carries.
    uint32_t DepthExportFormat() const;
    // The highest interpolated input slot, -1 when none.
    int32_t MaxInputSlot() const;

    // The colour-export patch record: per colour target, where its patchable
    // export sequence lies in the code and the sequence of every export
    // format, so the driver can switch a target's format without compiling
    // again. Every variant has the patch size; the export is its last two words.
    static constexpr uint32_t kExportFormats = 10;
    static constexpr uint32_t kVariantWords = 10;
    struct ColorExportPatchEntry {
        int32_t codeOffset;
        uint32_t variants[kExportFormats][kVariantWords];
    };
    struct ColorExportPatch {
        int32_t patchSize;
        int32_t part2Size;
        ColorExportPatchEntry entries[8];
        ColorExportPatchEntry compacted[8];
    };
    ColorExportPatch colorExportPatch;

protected:
    // The hardware record's pixel words: input control and address, depth
    // control and format, colour mask, resource word.
    void FillPixelWords(ShaderOutput* record);
    // The interpolated inputs, two words each, sorted by usage and usage index.
    void FillIoMappings(ShaderOutput* record);
};

} // namespace sc
