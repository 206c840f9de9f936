#include "GeometryStageRecord.h"

#include "frontend/HwLimits.h"
#include "frontend/StageDeclarations.h"
#include "ir/IRContext.h"
#include "ir/MachineSession.h"
#include "ir/SCInst.h"
#include "ir/SCInterfaceTable.h"
#include "ir/SCShaderInfoGS.h"
#include "ir/SCStageDescriptor.h"

namespace sc {

namespace {

constexpr uint32_t kStreams = 4;
constexpr uint32_t kOpcodeInterfaceRead = 280;
// The driver's global table's interface kind.
constexpr uint32_t kKindGlobalTable = 13;

} // namespace

void RecordGeometryStage(MachineSession* compiler, const StageDeclarations& decl, uint32_t streamsUsed) {
    auto* info = static_cast<SCShaderInfoGS*>(compiler->ShaderInfo());
    if (!info) return;
    info->maxOutputVertexCount = decl.maxOutputVertices;
    for (uint32_t s = 0; s < kStreams; ++s) info->outPrimType[s] = decl.outputTopology[s];
    // Stream 0 reaches the rasteriser; the others are kept apart when a
    // message names one.
    info->streamMask = streamsUsed != 0 ? streamsUsed : 1u;
    info->multiStream = (streamsUsed & ~1u) != 0 ? 1 : 0;
    info->rasterStream = 0;
    // With stream output the driver says which stream the rasteriser takes:
    // none unless it names one the shader writes; in its mask form those of
    // the streams it names that the shader writes.
    if (HwLimits* hw = compiler->HardwareObject(); hw->StreamOutEnabled()) {
        const int32_t named = hw->RasterizedStream();
        if (hw->StreamModeIs2()) {
            info->descriptor->rasterizedStreamMode = SCStageDescriptor::kRasterizedStreamMask;
            const uint32_t mask = static_cast<uint32_t>(named) & info->streamMask & 0xFu;
            info->rasterStream = mask != 0 ? static_cast<int32_t>(mask) : -1;
        } else {
            const bool written =
                named >= 0 && named < static_cast<int32_t>(kStreams) && (info->streamMask >> named & 1u);
            info->rasterStream = hw->StreamModeNonZero() && written ? named : -1;
        }
    }
    // The wave's vertex offsets are in its first vector registers.
    if (decl.inputPrimitive != 0) info->gsVgprCompCnt = 3;
}

SCInst* NewGlobalTableRead(MachineSession* compiler, uint32_t dword) {
    SCInst* read = SCInst::Create(*compiler, kOpcodeInterfaceRead);
    if (!read) compiler->Fail(CompileSession::kErrorGeneric, kOpcodeInterfaceRead);
    read->SetSrcImmed(0, kKindGlobalTable);
    read->SetSrcImmed(1, dword);
    read->SetSrcImmed(2, 0);
    read->SetDst(0, OPERAND_SCALAR_TEMP, static_cast<int32_t>(compiler->RegisterCounter(OPERAND_SCALAR_TEMP)++), 16);
    if (SCInterfaceTable* table = compiler->InterfaceTable()) {
        SCInterfaceKindDescriptor* global = table->GetKindDescriptor(kKindGlobalTable);
        if (global->GetElementKind() == 0) {
            global->AssignKind(SCInterfaceTable::DirectElementKind(kKindGlobalTable));
            global->dwords = 2;
        }
    }
    return read;
}

} // namespace sc
