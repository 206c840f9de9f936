#include "VertexAttributeFetch.h"

#include "ir/MachineSession.h"
#include "ir/SCInst.h"
#include "ir/SCInterfaceTable.h"
#include "ir/SCShaderInfoVS.h"
#include "ir/SCTargetInfo.h"

#include <algorithm>

namespace sc {

namespace {

// Interface kinds of a vertex shader's fetched inputs, and the stage
// descriptor's flag for 32-bit table pointers.
constexpr uint32_t kKindVertexBuffers = 4;
constexpr uint32_t kKindFetchShader = 8;
constexpr uint32_t kDescriptorDwordPointers = 0x1000;

void SetUpVertexBufferKinds(MachineSession* compiler) {
    if (compiler->CurrentStage() != kStageVertex) return;
    auto* info = static_cast<SCShaderInfoVS*>(compiler->ShaderInfo());
    SCInterfaceTable* table = compiler->InterfaceTable();
    if (info->vertexBufferKindsSet || !table) return;
    // The fetched inputs arrive through the fetch shader, whose pointer the
    // driver passes, and the vertex buffers' table it reads; the table's
    // pointer takes one register where the stage passes 32-bit pointers.
    SCInterfaceKindDescriptor* fetchShader = table->GetKindDescriptor(kKindFetchShader);
    fetchShader->AssignKind(SCInterfaceTable::DirectElementKind(kKindFetchShader));
    fetchShader->dwords = 2;
    SCInterfaceKindDescriptor* buffers = table->GetKindDescriptor(kKindVertexBuffers);
    buffers->AssignKind(SCInterfaceTable::TableElementKind(kKindVertexBuffers));
    buffers->dwords = (info->descriptor->flags & kDescriptorDwordPointers) ? 1 : 2;
    info->vertexBufferKindsSet = true;
}

} // namespace

int32_t VertexIdRegister(const MachineSession* compiler) {
    const SCTargetInfo* target = compiler->TargetInfo();
    return target ? std::max(0, target->SystemValueInputSlot(3, target->CurrentEntryStage()).input) : 0;
}

void FetchVertexAttribute(MachineSession* compiler, SCInst* fetch, SCInst* gather, uint32_t index, int32_t number) {
    SetUpVertexBufferKinds(compiler);
    const int32_t slot = VertexIdRegister(compiler) + static_cast<int32_t>((index + 1) * 4);
    fetch->SetDst(0, OPERAND_VECTOR_REG, slot, 16);
    for (uint32_t c = 0; c < 4; ++c)
        gather->SetSrcOperandSub(c, fetch->GetDst(0), static_cast<int32_t>(4 * c), 4, *compiler, 0);
    SCShaderInfo* info = compiler->ShaderInfo();
    info->inputsUsed = 1;
    // The fetched attribute's entry in the input table: a generic
    // attribute, all four components, read from its slot.
    if (info->inputCount < SCShaderInfo::kMaxInputs) {
        SCShaderIoRecord& record = info->inputs[info->inputCount++];
        record = SCShaderIoRecord{};
        record.usage = 6;
        record.usageIndex = static_cast<uint32_t>(number);
        record.inputSlot = static_cast<uint32_t>(slot);
        record.componentCount = 3;
        record.channelFlags = 0xF;
        record.valid = 1;
    }
}

} // namespace sc
