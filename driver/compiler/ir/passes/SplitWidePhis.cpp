// A four-dword phi whose two incoming values are both built from four
// single dwords becomes four one-dword phis joined after the phis:
//
//   c0 = combine a0, a1, a2, a3        c0, c1 as before (dead once unread)
//   c1 = combine b0, b1, b2, b3   ->   p0 = phi a0, b0  ...  p3 = phi a3, b3
//   p  = phi c0, c1                    p  = combine p0, p1, p2, p3
//
// The passes after it then see one value per dword and fold through it.
#include "IRContext.h"
#include "SCBlock.h"
#include "SCBlockLayout.h"
#include "SCCFG.h"
#include "SCInst.h"
#include "SCOpcodes.h"
#include "SCOperand.h"

namespace sc {

namespace {

constexpr int kWideSize = 16;
constexpr uint32_t kParts = 4;

bool IsVectorRegister(uint32_t kind) { return kind == OPERAND_VECTOR_REG || kind == OPERAND_VECTOR_TEMP; }

// The four-part combine defining a phi source, or null.
SCInst* FourPartCombine(const SCInst* phi, uint32_t slot) {
    const SCOperand* op = phi->GetSrcOperand(slot);
    if (op == nullptr || SCOperand::IsNonRegisterKind(op->kind)) return nullptr;
    SCInst* def = op->Definer();
    if (def == nullptr || def->opcode != SCOpCombine || def->SrcSlotCount() != kParts) return nullptr;
    return def;
}

SCOperand* NewDwordTemp(SCInst* inst, MachineSession& compiler) {
    inst->SetDst(0, OPERAND_VECTOR_TEMP, static_cast<int32_t>(ir::NextRegNumber(compiler, OPERAND_VECTOR_TEMP)), 4);
    return inst->GetDst(0);
}

} // namespace

bool SCCFG::SplitWidePhis() {
    bool changed = false;
    for (bool again = true; again;) {
        again = false;
        Layout().Forward([&](SCBlock* block) {
            for (SCInst* phi = block->FirstInst(); phi != nullptr && phi->opcode == SCOpPhi;) {
                SCInst* next = phi->NextInBlock();
                const SCOperand* dst = phi->GetDstCount() > 0 ? phi->GetDst(0) : nullptr;
                SCInst* c0 = phi->SrcSlotCount() == 2 ? FourPartCombine(phi, 0) : nullptr;
                SCInst* c1 = c0 != nullptr ? FourPartCombine(phi, 1) : nullptr;
                if (dst == nullptr || !IsVectorRegister(dst->kind) || dst->size != kWideSize || c1 == nullptr) {
                    phi = next;
                    continue;
                }
                // The join takes over the phi's operand, so its readers now
                // read the joined dwords.
                SCInst* join = SCInst::Create(*compiler, SCOpCombine);
                join->SetDstOperand(0, phi->GetDst(0));
                block->InsertAfterPhis(join);
                join->SetSrcOperand(3, NewDwordTemp(phi, *compiler));
                for (uint32_t k = 0; k + 1 < kParts; ++k) {
                    SCInst* part = phi->Clone(ir::InstArena(*compiler), *compiler);
                    join->SetSrcOperand(k, NewDwordTemp(part, *compiler));
                    part->CopySrcFrom(0, k, c0, *compiler);
                    part->CopySrcFrom(1, k, c1, *compiler);
                    SCBlock::InsertBefore(block, phi, part);
                }
                phi->CopySrcFrom(0, kParts - 1, c0, *compiler);
                phi->CopySrcFrom(1, kParts - 1, c1, *compiler);
                changed = again = true;
                phi = next;
            }
        });
    }
    return changed;
}

} // namespace sc
