// A byte permute whose constant selector puts one aligned half of a source
// in each half of the result (the selectors of the table below) is a pack
// of the two halves, where the generation has one:
//
//   t2 = v_perm_b32 t0, t1, #0x05040100   =>  t2 = v_pack_b32_f16 t1.lo, t0.lo
//   t2 = v_perm_b32 t0, t1, #0x03020706   =>  t2 = v_pack_b32_f16 t0.hi, t1.hi
//
// The pack is a half-precision operation, so it stands in only where both
// halves come from float operations (whose results it carries unchanged).
#include "IRContext.h"
#include "SCBlock.h"
#include "SCInst.h"
#include "SCLegalizer.h"
#include "SCOpcodeInfo.h"
#include "SCOperand.h"
#include "SCTargetInfo.h"

namespace sc {

namespace {

constexpr uint32_t kOpPack = 854;

// The selectors taken, with the permute source and half (0 low, 1 high)
// each result half takes.
struct PackForm {
    uint32_t selector;
    uint32_t slot[2], high[2];
};

constexpr PackForm kPackForms[] = {
    {0x01000100, {1, 1}, {0, 0}}, {0x01000302, {1, 1}, {1, 0}}, {0x03020302, {1, 1}, {1, 1}},
    {0x01000706, {0, 1}, {1, 0}}, {0x03020706, {0, 1}, {1, 1}}, {0x05040100, {1, 0}, {0, 0}},
    {0x07060100, {1, 0}, {0, 1}}, {0x05040504, {0, 0}, {0, 0}}, {0x05040706, {0, 0}, {1, 0}},
    {0x07060706, {0, 0}, {1, 1}},
};

bool DefinedByFloatOperation(const SCInst& inst, uint32_t slot) {
    const SCInst* definer = inst.GetSrcDefInst(slot);
    return definer != nullptr && SCOpcodeInfo::Row(definer->opcode).resultTypeClass == SCOpcodeInfo::TypeFloat;
}

} // namespace

SCInst* SCLegalizer::PackPermute(SCBlock* block, SCInst* inst, uint32_t selector) {
    if (!ir::Target(compiler_).HasOpcode(kOpPack)) return nullptr;
    const PackForm* form = nullptr;
    for (const PackForm& f : kPackForms)
        if (f.selector == selector) form = &f;
    if (form == nullptr) return nullptr;
    for (uint32_t slot : form->slot)
        if (inst->SrcSlotSize(slot) != 4 || inst->GetSrcExtend(slot) != 0 || !DefinedByFloatOperation(*inst, slot))
            return nullptr;
    if (inst->GetDstCount() != 1 || inst->GetDst(0) == nullptr || inst->GetDst(0)->size != 4) return nullptr;
    SCInst* pack = SCInst::Create(compiler_, kOpPack);
    pack->SetDstOperand(0, inst->GetDst(0));
    for (uint32_t half = 0; half < 2; ++half) {
        const uint32_t from = form->slot[half];
        pack->SetSrcOperandSub(half, inst->GetSrcOperand(from),
                               static_cast<int32_t>(inst->SrcSubLoc(from) + 2 * form->high[half]), 2, compiler_, 0);
    }
    return ReplaceByMade(block, inst, pack);
}

} // namespace sc
