#pragma once
#include "SCShaderInfo.h"
#include "SCTargetInfo.h"

namespace sc {

class SCInstExport;

// Stage information of a vertex shader, which runs as the hardware VS, as LS
// ahead of tessellation or as ES ahead of a geometry shader (and, on the
// newest generation, inside the merged LS-HS and ES-GS programs).
class SCShaderInfoVS : public SCShaderInfo {
public:
    SCShaderInfoVS(MachineSession& compiler, uint32_t stage, SCStageDescriptor& descriptor);

    int FillStageOutput(ShaderOutput* record) override;
    SCStageDescriptor* GetMergedPartnerInput() const override;

    bool IsVertexStageOfOtherType() const;
    bool UsesNewestTargetStagePath() const;
    bool UsesExplicitParamSlots() const;
    uint32_t NewestTargetStageParamC() const;

    // The fetch-shader pointer and vertex-buffer table kinds of the
    // interface are set up (at the first fetched input).
    bool vertexBufferKindsSet = false;
    // The stage's attributes come from a separately compiled fetch shader
    // it calls at its start.
    bool callsFetchShader = false;
    // The vertex stage's preloaded inputs start on multiples of four
    // registers.
    uint8_t vsFlag = 0;

    // Stream output: the exports whose outputs go to the driver's buffers,
    // with their output register, in program order (the stores are made
    // last first); the buffers the wave receives an offset for.
    struct PendingStreamOut {
        SCInstExport* exp;
        uint32_t slot;
    };
    ArenaVector<PendingStreamOut> pendingStreamOut;
    uint32_t streamBufferMask = 0;

    // The vector registers the hardware preloads that the shader reads, as
    // the highest register's number (the instance id's, the primitive id's,
    // a domain stage's location, relative patch and primitive id; 0 for the
    // vertex id alone), counted from the wave's first vector register.
    uint32_t PreloadedVectorInputs() const;

    // Exports the program ends with: parameter exports and position
    // exports (the position, then the miscellaneous vector and the clip and
    // cull distances).
    uint32_t CountExports(uint32_t kind) const;

    // The clip and cull distances the position exports send (bit n:
    // distance n) and the miscellaneous vector's fields; the clipper's word
    // is made of them.
    uint8_t clipDistanceMask = 0;
    uint8_t cullDistanceMask = 0;
    uint32_t miscVectorExport = 0;
    bool writesPointSize = false;
    bool writesRenderTargetIndex = false;
    bool writesViewportIndex = false;
    SCTargetInfo::VertexOutputControl OutputControl() const;
    // The position, the miscellaneous vector when sent, and one export for
    // each output record of clip or cull distances.
    uint32_t PositionExportCount() const;
    // Asked for: whether the viewport index the program exports is the same
    // in every lane once the instance's inputs are taken as uniform, and
    // the answer.
    uint8_t uniformExportTest = 0;
    uint8_t uniformExport = 0;

protected:
    virtual void FillIoMappings(ShaderOutput* record);
    // One word per fetched input: usage, usage index, channel mask, first
    // vector register, register count - 1.
    void WriteInputMappings(ShaderOutput* record) const;
    // The register words of the hardware VS record (also LS and ES on
    // generations that do not merge them).
    void FillVertexWords(ShaderOutput* record);
};

} // namespace sc
