// Data-parallel moves and operations read their first source (and the
// two-source forms their second, in slot 5) through the lane pattern, which
// reaches only vector registers; the value kept in the lanes the pattern
// does not write (slot 4) is tied to the destination, so it too lives in a
// vector register, unless every lane is written (bounds ignored and every
// row and bank enabled).
#include "SCBlock.h"
#include "SCInst.h"
#include "SCInstVectorAlu.h"
#include "SCLegalizer.h"
#include "SCOperand.h"

namespace sc {

namespace {

constexpr uint32_t kKeptSlot = 4, kSecondSourceSlot = 5;
constexpr uint64_t kAllRowsOrBanks = 15;

bool IsVectorKind(uint32_t kind) { return kind == OPERAND_VECTOR_REG || kind == OPERAND_VECTOR_TEMP; }

bool TwoSources(const SCInst& inst) { return inst.opcode == 551 || inst.opcode == 552; }

bool IsMask(const SCInst& inst, uint32_t slot) {
    const SCOperand* op = slot < inst.SrcSlotCount() ? inst.GetSrcOperand(slot) : nullptr;
    return op != nullptr && op->IsImmediate() && op->payload == kAllRowsOrBanks;
}

// A slot read through a vector register that holds something else.
bool NeedsVectorRegister(const SCInst& inst, uint32_t slot) {
    const SCOperand* op = slot < inst.SrcSlotCount() ? inst.GetSrcOperand(slot) : nullptr;
    return op != nullptr && !IsVectorKind(op->kind) && op->kind != OPERAND_UNDEFINED && op->kind != OPERAND_KIND_42;
}

bool KeptValueNeedsRegister(const SCInst& inst) {
    const auto& dpp = static_cast<const SCInstVectorAluDPP&>(inst);
    return !(dpp.dppBoundKeep == 0 && IsMask(inst, 1) && IsMask(inst, 2)) && NeedsVectorRegister(inst, kKeptSlot);
}

} // namespace

const char* SCLegalizer::IllegalDataParallelOperand(const SCInst& inst) {
    if (NeedsVectorRegister(inst, 0) || (TwoSources(inst) && NeedsVectorRegister(inst, kSecondSourceSlot)))
        return "data-parallel source";
    return nullptr;
}

void SCLegalizer::LegaliseDataParallel(SCBlock* block, SCInst* inst) {
    if (NeedsVectorRegister(*inst, 0)) CopyToVector(block, inst, 0);
    if (TwoSources(*inst) && NeedsVectorRegister(*inst, kSecondSourceSlot))
        CopyToVector(block, inst, kSecondSourceSlot);
    if (KeptValueNeedsRegister(*inst)) CopyToVector(block, inst, kKeptSlot);
}

} // namespace sc
