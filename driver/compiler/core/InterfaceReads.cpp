// The direct path's interface reads (machine opcode 280) stand for what the
// driver passes the program; the machine code has no instruction for them.
// Each constant-buffer descriptor read with an immediate id becomes a value
// the wave receives in user-data registers: four registers after the ones
// the target reserves, one run per buffer in id order, and a user-data
// element that tells the driver to put the descriptor there. Without this the
// allocator would give the descriptor whatever registers it likes, which no
// one fills.
#include "Compiler.h"

#include "ir/CFRegion.h"
#include "ir/SCBlock.h"
#include "ir/SCCFG.h"
#include "ir/SCInst.h"
#include "ir/SCInterfaceTable.h"
#include "ir/SCOperand.h"
#include "ir/SCShaderInfo.h"
#include "ir/SCTargetInfo.h"

namespace sc {

namespace {

constexpr uint32_t kOpcodeInterfaceRead = 280;
constexpr uint32_t kKindConstantBuffer = 5;
constexpr uint32_t kDescriptorDwords = 4;

bool ImmediateSource(const SCInst* inst, uint32_t slot, uint32_t& value) {
    if (slot >= inst->SrcSlotCount()) return false;
    const SCOperand* op = inst->GetSrcOperand(slot);
    if (op == nullptr || op->kind != OPERAND_IMMEDIATE) return false;
    value = static_cast<uint32_t>(op->payload);
    return true;
}

} // namespace

void Compiler::ResolveInterfaceReads(const ShaderInput* input) {
    SCCFG* cfg = MachineCFG();
    SCShaderInfo* info = ShaderInfo();
    if (cfg == nullptr || info == nullptr) return;
    const uint32_t hwStage = input && input->params ? input->params->hwStage : 5;
    const uint32_t reserved = TargetInfo()->ReservedUserDataRegisters(currentStage_, hwStage);
    // The driver's own user data fills the registers before the compiler's.
    const uint32_t given = input && input->params ? input->params->userDataRegisterCount : reserved;
    const uint32_t first = given > reserved ? given : reserved;
    const uint32_t limit = reserved + TargetInfo()->UserDataSlotCount();
    uint32_t next = first;
    for (SCBlock* b = cfg->FirstBlock(); b != nullptr; b = b->NextBlock())
        for (SCInst* read = b->FirstInst(); read != nullptr; read = read->NextInBlock()) {
            if (read->opcode != kOpcodeInterfaceRead || read->GetDstCount() == 0) continue;
            uint32_t kind = 0, id = 0, index = 0;
            // Anything else (an index register, other interface kinds) needs
            // the layout's tables.
            if (!ImmediateSource(read, 0, kind) || !ImmediateSource(read, 1, id) || !ImmediateSource(read, 2, index) ||
                kind != kKindConstantBuffer || index != 0)
                Refuse("interface-read resolution");
            SCOperand* dst = read->GetDst(0);
            if (dst == nullptr || !SCOperand::IsScalarSideKind(dst->kind) || dst->size != 4 * kDescriptorDwords)
                Refuse("interface-read resolution");
            // Descriptors are read four registers at a time from an aligned
            // first register.
            next = (next + 3) & ~3u;
            if (next + kDescriptorDwords > limit) Fail(kErrorGeneric, static_cast<int32_t>(id));
            dst->kind = OPERAND_SCALAR_REG;
            dst->number = static_cast<int32_t>(next);
            auto* element = EnsureArena(kArenaMachineIR)->New<SCUserElementRecord>();
            element->element = SCUserDataElement{
                SCInterfaceTable::DriverKindOfCompilerKind(SCInterfaceTable::DirectElementKind(kKindConstantBuffer)),
                id, next, kDescriptorDwords, 0};
            element->reported = 1;
            info->userElements.PushBack(element);
            next += kDescriptorDwords;
        }
    // The registers the wave starts with after the user data (the pixel
    // stage's primitive mask) follow the last one used.
    if (next > first && next > info->userSgprCount) info->userSgprCount = next;
}

} // namespace sc
