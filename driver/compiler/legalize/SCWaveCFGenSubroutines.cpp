// A subroutine ends where its exit returns: the wave goes on after its call
// through the address the call left, which the entry's return-address
// pseudo received. The return is the exit's last instruction, after the
// results are in their registers.
#include "SCWaveCFGen.h"

#include "CFRegion.h"
#include "IRContext.h"
#include "SCBlock.h"
#include "SCCFG.h"
#include "SCInst.h"
#include "SCOperand.h"

namespace sc {

namespace {

constexpr uint32_t kOpReturnAddress = 298;
constexpr uint32_t kOpReturn = 316;

} // namespace

void SCWaveCFGen::LowerSubroutineEnd(FuncRegion* function) {
    SCBlock* exit = function->closing;
    const SCInst* last = exit->LastInst();
    if (last != nullptr && last->opcode == kOpReturn) return;
    SCInst* address = nullptr;
    for (SCInst* inst = function->header->FirstInst(); inst != nullptr && address == nullptr;
         inst = inst->NextInBlock())
        if (inst->opcode == kOpReturnAddress) address = inst;
    // A body without its return address could not go back to its caller.
    if (address == nullptr || address->GetDst(0) == nullptr) ir::RaiseError(compiler_, CompileSession::kErrorGeneric);
    SCInst* ret = SCInst::Create(compiler_, kOpReturn);
    ret->SetDst(0, OPERAND_NONE, 0, 4);
    ret->SetSrcOperandSub(0, address->GetDst(0), 0, address->GetDst(0)->size, compiler_, 0);
    ret->sourceLocation[0] = exit->sourceLocation[0];
    ret->sourceLocation[1] = exit->sourceLocation[1];
    exit->Append(ret);
    cfg_.FindOrAddInstById(ret);
}

} // namespace sc
