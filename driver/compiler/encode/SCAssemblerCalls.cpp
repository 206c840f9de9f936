// Calls and returns that go through a register: a call whose target address
// a register pair already holds swaps the program counter with that pair,
// leaving the return address in it; a subroutine returns by setting the
// program counter from the pair its call left. (A call of a block is laid
// out with the branches, SCAssemblerBranches.cpp.)
//
// Both need an aligned scalar pair: anything else would jump through the
// wrong registers, so the encoding fails instead. A return whose source is
// still the number of a dynamic return was never lowered to its address.
#include "SCAssembler.h"

#include "SCEmitter.h"
#include "SCInst.h"
#include "SCOperand.h"

namespace sc {

namespace {

constexpr uint32_t kOpSetPc = 479;
constexpr uint32_t kOpSwapPc = 495;

const SCOperand* AlignedScalarPair(const SCOperand* op) {
    if (op == nullptr || op->kind != OPERAND_SCALAR_REG || op->size != 8 || op->number % 2 != 0) return nullptr;
    return op;
}

} // namespace

void SCAssembler::EncodeRegisterCall(SCInst& inst) {
    const SCOperand* pair = AlignedScalarPair(inst.GetDstCount() > 0 ? inst.GetDst(0) : nullptr);
    if (pair == nullptr) {
        SetEncodeFailed();
        return;
    }
    const uint32_t r = static_cast<uint32_t>(pair->number);
    emitter->EncodeSOP1(static_cast<uint32_t>(emitter->GetHwOpcode(kOpSwapPc)), r, r);
}

void SCAssembler::EncodeReturn(SCInst& inst) {
    const SCOperand* pair = AlignedScalarPair(inst.SrcSlotCount() > 0 ? inst.GetSrcOperand(0) : nullptr);
    if (pair == nullptr) {
        SetEncodeFailed();
        return;
    }
    emitter->EncodeSOP1(static_cast<uint32_t>(emitter->GetHwOpcode(kOpSetPc)), 0, static_cast<uint32_t>(pair->number));
}

} // namespace sc
