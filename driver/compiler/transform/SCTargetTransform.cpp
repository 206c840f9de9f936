/*
 * Creates the transform class that matches the session's family and answers two lookups over the
 * input declarations of the main function's entry block. Both walk that block from its first
 * instruction, so the earliest match wins, and both return null when there is no entry block or
 * nothing matches.
 */
#include "SCTargetTransform.h"
#include "SCArdo4Transform.h"

#include "IRContext.h"
#include "SCBlock.h"
#include "SCCFG.h"
#include "SCInst.h"
#include "SCInstInternal.h"

namespace sc {

namespace {

constexpr uint32_t kInputDecl = 297;
constexpr int32_t kErrorNoTarget = 12;

} // namespace

SCTargetTransform* SCTargetTransform::Create(MachineSession& c) {
    Arena& arena = ir::InstArena(c);
    switch (c.Family()) {
    case 1: return arena.New<SCDurnokTransform>(c);
    case 2:
    case 3: return arena.New<SCKilmaroTransform>(c);
    case 4:
    case 5: return arena.New<SCLostramTransform>(c);
    case 6: return arena.New<SCArdo31Transform>(c);
    case 7: return arena.New<SCArdo4Transform>(c);
    default: c.Fail(kErrorNoTarget, static_cast<int32_t>(c.Family()));
    }
}

SCInst* SCTargetTransform::FindInputDeclByKey(uint32_t keyA, uint32_t keyB) {
    SCBlock* entry = ir::CurrentCFG(*compiler)->MainFuncEntry();
    if (entry == nullptr) return nullptr;
    for (SCInst* inst = entry->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) {
        if (inst->opcode != kInputDecl) continue;
        // The cast yields null for an instruction of another class, which is then passed over
        // before its keys are read.
        const auto* decl = dynamic_cast<const SCInstInternalOp0*>(inst);
        if (decl != nullptr && decl->op0ArgA == keyA && decl->op0ArgB == keyB) return inst;
    }
    return nullptr;
}

SCInst* SCTargetTransform::FindInputDeclCovering(int32_t first, uint32_t count, bool scalar, int32_t* offset) {
    SCBlock* entry = ir::CurrentCFG(*compiler)->MainFuncEntry();
    if (entry == nullptr) return nullptr;
    const uint32_t kind = scalar ? OPERAND_SCALAR_REG : OPERAND_VECTOR_REG;
    for (SCInst* inst = entry->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) {
        if (inst->opcode != kInputDecl || inst->GetDstCount() == 0) continue;
        const SCOperand* d = inst->GetDst(0);
        if (d == nullptr || d->kind != kind || d->number > first) continue;
        if (d->size < static_cast<int64_t>(count) * 4) continue;
        // Sizes are in bytes and registers are dwords. A 16-byte declaration at register 2 ends
        // before 6: first 4 with count 2 fits and gives offset 2, while count 3 would need 7 and
        // is passed over.
        if (static_cast<int64_t>(d->number) + (d->size + 3) / 4 < static_cast<int64_t>(first) + count) continue;
        if (offset != nullptr) *offset = first - d->number;
        return inst;
    }
    return nullptr;
}

} // namespace sc
