/*
 * Builds instruction 469 and its operands; the result is not placed in a block here, which is left
 * to the caller.
 */
#include "SCSaveExec.h"

#include "IRContext.h"
#include "SCInst.h"
#include "SCOperand.h"
#include "SCTargetInfo.h"

namespace sc {

namespace {

constexpr uint32_t kSaveExecEnableAll = 469;

} // namespace

SCInst* CreateSaveExecEnableAll(MachineSession& compiler, uint32_t dwords, SCOperand* operand) {
    SCInst* inst = SCInst::Create(compiler, kSaveExecEnableAll);
    AddSaveExecOperands(compiler, inst, dwords, operand);
    return inst;
}

void AddSaveExecOperands(MachineSession& compiler, SCInst* inst, uint32_t dwords, SCOperand* operand) {
    // Read before anything is appended: on an instruction with 1 destination and 2 sources, the
    // new destinations are 1 and 2, the new sources 2 and 3.
    const uint32_t d = inst->GetDstCount();
    const uint32_t s = inst->SrcSlotCount();
    inst->SetDst(d, OPERAND_SCALAR_TEMP, static_cast<int32_t>(ir::NextRegNumber(compiler, OPERAND_SCALAR_TEMP)),
                 static_cast<int>(dwords * 4));
    inst->SetDst(d + 1, OPERAND_EXEC, 0, ir::Target(compiler).GetRegKindSize(OPERAND_EXEC));
    inst->SetSrcImmed64(s, ~uint64_t{0});
    inst->SetSrcOperand(s + 1, operand);
}

} // namespace sc
