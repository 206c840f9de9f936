// An image read that returns singles, asked for as packed halves where the
// client accepts the lost precision: the image returns two halves a dword
// and each is widened back into the dword the shader reads.
//
//   d = sample(...)            ->  h = sample.d16(...)   (half the dwords)
//                                  d = (f32(h.half_0), ..., f32(h.half_n-1))
#include "SCExpander.h"

#include "IRContext.h"
#include "SCBlock.h"
#include "SCInst.h"
#include "SCInstBuilders.h"
#include "SCInstImage.h"
#include "SCOperand.h"
#include "SCTargetInfo.h"

namespace sc {

namespace {

constexpr uint32_t kPackedHalfGuard = 770, kToSingle = 624, kCombine = 307;
constexpr uint8_t kImageHalfData = 0x8;

} // namespace

bool SCExpander::ExpandPackedHalfImageResult(SCInst* inst) {
    if (!target->IsOpcodeSupported(kPackedHalfGuard)) return false;
    MachineSession& c = *compiler;
    const int dwords = (inst->GetDst(0)->size + 3) / 4;
    SCInst* combine = NewInstOfOpcode(c, kCombine);
    combine->SetDstOperand(0, inst->GetDst(0));
    SCBlock::InsertAfter(inst->block, inst, combine);
    inst->SetDst(0, OPERAND_VECTOR_TEMP, static_cast<int32_t>(ir::NextRegNumber(c, OPERAND_VECTOR_TEMP)),
                 4 * ((dwords + 1) / 2));
    static_cast<SCInstImage*>(inst)->imageControl |= kImageHalfData;
    SCOperand* halves = inst->GetDst(0);
    for (int i = 0; i < dwords; ++i) {
        SCInst* single = NewVectorInst(kToSingle);
        single->SetSrcOperandSub(0, halves, 2 * i, 2, c, 0);
        InsertBefore(combine, single);
        combine->SetSrcOperandSub(static_cast<uint32_t>(i), single->GetDst(0), 0, 4, c, 0);
    }
    return true;
}

} // namespace sc
