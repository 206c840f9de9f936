#pragma once
#include "SCShaderInfoVS.h"

namespace sc {

// Stage information of a geometry shader; on the newest generation it runs
// merged with the vertex or domain shader that feeds it.
class SCShaderInfoGS : public SCShaderInfoVS {
public:
    SCShaderInfoGS(MachineSession& compiler, SCStageDescriptor& descriptor);

    SCStageDescriptor* GetMergedPartnerInput() const override;
    int FillStageOutput(ShaderOutput* record) override;
    // The user-data dwords the copy shader starts with: the driver's global
    // table, then, with stream output, the stream-output buffers' table.
    static constexpr uint32_t kCopyShaderUserData = 2;
    static constexpr uint32_t kCopyShaderStreamOutTable = 2;
    // The driver's kinds of the two tables' pointers.
    static constexpr uint32_t kDriverKindGlobalTable = 24;
    static constexpr uint32_t kDriverKindStreamOutTable = 22;
    static constexpr uint32_t kDriverKindExtendedUserData = 25;

    // A ring export of the components `mask` writes ("w" bytes) of output
    // register `reg` for the vertices of `stream`, whose kind in the ring
    // is `kind` (6 the position).
    void NoteRingOutput(uint32_t reg, uint32_t kind, uint64_t mask, uint32_t stream = 0);

    // A geometry stage's stream-output declarations, seven words each: the
    // output slot, the dword offset in the buffer's record, an unused word,
    // the buffer (0-3), the component mask, the stream (0-3) and an unused
    // word. Each names its buffer in the stream's `soBufferMasks`; false,
    // noting nothing, when one names a fifth buffer or stream, a slot past
    // the 32 outputs or components past the last dword a store's 12-bit
    // byte offset reaches.
    static constexpr uint32_t kDeclSlot = 0;
    static constexpr uint32_t kDeclOffset = 1;
    static constexpr uint32_t kDeclBuffer = 3;
    static constexpr uint32_t kDeclMask = 4;
    static constexpr uint32_t kDeclStream = 5;
    static constexpr uint32_t kLastDeclOffset = 1023;
    bool NoteStreamOutDeclarations(const uint32_t (*declarations)[7], uint32_t count);
    // The stream-output buffers each stream writes, and the declarations
    // (the driver's) the copy shader's stores follow.
    uint32_t soBufferMasks[4] = {};
    const uint32_t (*soDeclarations)[7] = nullptr;
    uint32_t soDeclarationCount = 0;

    uint32_t maxOutputVertexCount = 0;
    uint8_t multiStream = 0;
    uint32_t outPrimType[4] = {};
    int32_t gsInstanceCount = 0;
    uint8_t gsUseInstanceID = 0;
    uint32_t gsVgprCompCnt = 0;
    // The highest output slot each stream carries, with `multiStream`.
    int32_t streamMaxSlot[4] = {-1, -1, -1, -1};
    uint32_t streamMask = 0;
    // Dwords one lane's output vertices take in the ring (its item): every
    // stream's vertices, as many as the stage may emit. Known once the ring
    // exports are noted; the guard of the output writes records it.
    uint32_t RingItemDwords() const;
    uint32_t gsVsRingItemSize = 0;
    // Per output register: the channels the ring carries and its kind (0
    // when it is never exported).
    uint8_t ringChannels[32] = {};
    uint8_t ringKinds[32] = {};
    // The ring kinds of clip and cull distance vectors, which the copy
    // shader sends as position exports.
    static constexpr uint8_t kRingKindClipDistance = 14;
    static constexpr uint8_t kRingKindCullDistance = 15;
    // The point size's and the array indices', which go to the copy
    // shader's miscellaneous vector.
    static constexpr uint8_t kRingKindPointSize = 7;
    static constexpr uint8_t kRingKindRenderTargetIndex = 17;
    static constexpr uint8_t kRingKindViewportIndex = 18;
    // The channels each stream's vertices carry.
    uint8_t streamRingChannels[4][32] = {};
    // The copy shader behind the program in `code` (0: none), its
    // registers and exports.
    uint32_t copyShaderOffset = 0;
    uint32_t copyVgprs = 0;
    uint32_t copySgprs = 0;
    uint32_t copyPositionExports = 0;
    uint32_t copyParameterExports = 0;
    // The copy shader's user data: the registers the hardware fills and the
    // entries that name them (the driver's own under its layout); no
    // entries while no copy shader was generated.
    uint32_t copyUserSgprs = 0;
    uint32_t copyUserElementCount = 0;
    SCUserDataElement copyUserElements[CopyShaderRecord::kMaxUserElements] = {};

private:
    // The highest output register the ring carries, -1 for none.
    int32_t HighestRingSlot() const;
    // Four dwords for each output slot up to the highest, 0 for none (-1).
    static uint32_t SlotDwords(int32_t highestSlot);
    void FillStreamWords(ShaderOutput* record, uint32_t vertexDwords) const;
    // The copy shader's own record inside the geometry record.
    void FillCopyShaderRecord(ShaderOutput* record, uint32_t vertexDwords) const;

protected:
    void FillIoMappings(ShaderOutput* record) override;
};

} // namespace sc
