// The resource-validity skip: a buffer or image access whose resource may
// be of the wrong type for it runs in skip mode on bit 31 of the
// descriptor's fourth dword, so that an invalid descriptor makes the vector
// memory instruction do nothing; skip mode ends after it, with a wait for
// vector memory (the skipped access still counts on the counter).
//
//   (images) s_not_b32 d3, d3   ; an image's validity bit is the inverse
//            s_setvskip d3, 31
//   (images) s_not_b32 d3, d3   ; the descriptor back as it was
//            (the access)
//            s_setvskip 0, 0
//            s_waitcnt vmcnt(0)
#include "SCAssembler.h"

#include "IRContext.h"
#include "SCEmitter.h"
#include "SCInst.h"
#include "SCOperand.h"
#include "SCRegisterCodes.h"
#include "SCTargetInfo.h"

namespace sc {

namespace {

constexpr uint32_t kOpNot32 = 461;
constexpr uint32_t kOpSetSkip = 483;
constexpr uint32_t kOpWaitcnt = 497;
// A load marked for the check, unless option 111 turns the indexed check off.
constexpr uint32_t kFlagResourceTypeChecked = 0x100;
constexpr uint32_t kOptionNoIndexedTypeCheck = 111;
constexpr uint32_t kOptionResourceTypeCheck = 139;
// The memory state a resource read of unknown type carries.
constexpr uint32_t kKindUncheckedResource = 21;
// The descriptor's dword whose top bit says whether it is valid for the access.
constexpr uint32_t kValidityDword = 3;
constexpr uint32_t kValidityBit = 31;

bool ReadsUncheckedResource(const SCInst& inst) {
    for (uint32_t i = 0; i < inst.SrcSlotCount(); ++i)
        if (inst.GetSrcKind(i) == kKindUncheckedResource) return true;
    return false;
}

} // namespace

bool NeedsResourceSkip(const SCInst& inst, MachineSession& compiler) {
    if (!inst.IsBufferMemory() && !inst.IsImage()) return false;
    const int resource = inst.GetResourceSrcIndex();
    if (resource < 0 || static_cast<uint32_t>(resource) >= inst.SrcSlotCount() ||
        const_cast<SCInst&>(inst).GetSrcOperand(static_cast<uint32_t>(resource)) == nullptr)
        return false;
    const int sampler = inst.GetSamplerSrcIndex();
    if (sampler >= 0 && static_cast<uint32_t>(sampler) < inst.SrcSlotCount() &&
        const_cast<SCInst&>(inst).GetSrcOperand(static_cast<uint32_t>(sampler)) != nullptr)
        return false;
    if (inst.IsLoad() && (inst.flags & kFlagResourceTypeChecked) != 0 &&
        !ir::TestOption(compiler, kOptionNoIndexedTypeCheck))
        return true;
    if (!ir::TestOption(compiler, kOptionResourceTypeCheck)) return false;
    if (inst.IsStore())
        return inst.GetDstCount() > 0 && const_cast<SCInst&>(inst).GetDst(0) != nullptr &&
               const_cast<SCInst&>(inst).GetDst(0)->kind == kKindUncheckedResource;
    return (inst.IsLoad() || inst.IsAtomic()) && ReadsUncheckedResource(inst);
}

bool SCAssembler::BeginResourceSkip(const SCInst& inst) {
    if (!NeedsResourceSkip(inst, *compiler)) return false;
    const auto slot = static_cast<uint32_t>(inst.GetResourceSrcIndex());
    const SCOperand* resource = const_cast<SCInst&>(inst).GetSrcOperand(slot);
    if (resource->kind != OPERAND_SCALAR_REG) {
        SetEncodeFailed();
        return false;
    }
    const uint32_t r = static_cast<uint32_t>(resource->number) + inst.SrcSubLoc(slot) / 4u + kValidityDword;
    const uint32_t bit = static_cast<uint32_t>(target->InlineConstantCode32(kValidityBit));
    if (inst.IsImage()) emitter->EncodeSOP1(Hw(kOpNot32), r, r);
    emitter->EncodeSOPC(Hw(kOpSetSkip), r, bit);
    if (inst.IsImage()) emitter->EncodeSOP1(Hw(kOpNot32), r, r);
    return true;
}

void SCAssembler::EndResourceSkip(bool started) {
    if (!started) return;
    emitter->EncodeSOPC(Hw(kOpSetSkip), kInlineZeroCode, kInlineZeroCode);
    emitter->EncodeSOPP(Hw(kOpWaitcnt),
                        emitter->GetWaitCntImmediate(0, static_cast<uint32_t>(-1), static_cast<uint32_t>(-1)));
}

} // namespace sc
