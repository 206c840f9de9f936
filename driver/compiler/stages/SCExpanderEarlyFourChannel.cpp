// The cube-map operation (616) writes four dwords from one 16-byte source;
// the hardware has one instruction per result, each reading the direction
// (x, y, z) from three sources. The direction is at dwords 2, 3 and 0 of the
// source (the expansion lays it out z, z, x, y):
//
//   d = op616 s                 =>   t = op620 s[8:4], s[12:4], s[0:4]
//                                    s' = op619 ...;  m = op618 ...;  f = op617 ...
//                                    d = op307 t, s', m, f
#include "IRContext.h"
#include "SCBlock.h"
#include "SCExpanderEarly.h"
#include "SCInst.h"
#include "SCInstBuilders.h"

namespace sc {

namespace {

constexpr uint32_t kCombine = 307;
// The results in the order of the destination's dwords: t, s, twice the
// major axis, the face id.
constexpr uint32_t kPerResult[4] = {620, 619, 618, 617};
constexpr int32_t kDirectionDwords[3] = {8, 12, 0};

} // namespace

bool SCExpanderEarly::SplitFourChannelOp(SCInst* inst) {
    SCInst* combine = Last(inst, kCombine);
    for (uint32_t k = 0; k < 4; ++k) {
        SCInst* result = VectorBefore(inst, kPerResult[k]);
        for (uint32_t slot = 0; slot < 3; ++slot)
            result->SetSrcOperandSub(slot, inst->GetSrcOperand(0), kDirectionDwords[slot], 4, *compiler, 0);
        SetSrcFromInst(combine, k, result);
    }
    return Complete(inst, combine);
}

} // namespace sc
