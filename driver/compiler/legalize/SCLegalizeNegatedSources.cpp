// A float add or subtract with one negated source is the other operation
// without the negation, which the one-word form encodes (it has no source
// modifiers):
//
//   t2 = v_add_f32 t0, -t1   =>  t2 = v_sub_f32 t0, t1
//   t2 = v_add_f32 -t0, t1   =>  t2 = v_subrev_f32 t0, t1
//
// a + (-b) and a - b are the same operation in every rounding mode, signed
// zeros included.
#include "IRContext.h"
#include "SCInst.h"
#include "SCInstVectorAlu.h"
#include "SCLegalizer.h"
#include "SCTargetInfo.h"

#include <cstdint>

namespace sc {

namespace {

struct NegationTwin {
    uint32_t a, b;
};

// Each pair exchanges into the other when source 1 alone is negated
// (add and subtract) or source 0 alone (add and reversed subtract); 16-bit
// forms first.
constexpr NegationTwin kSource1Negated[] = {{539, 961}, {540, 962}};
constexpr NegationTwin kSource0Negated[] = {{539, 954}, {540, 955}};

uint32_t TwinIn(const NegationTwin (&pairs)[2], uint32_t opcode) {
    for (const NegationTwin& p : pairs) {
        if (p.a == opcode) return p.b;
        if (p.b == opcode) return p.a;
    }
    return 0;
}

} // namespace

bool SCLegalizer::FoldNegationIntoOpcode(SCInst& inst) {
    SCInstVectorAlu* alu = inst.AsVectorAlu();
    if (alu == nullptr || inst.GetNumSrcs() != 2 || (alu->absMask & 3u) != 0 || alu->Clamp() || alu->omod != 0 ||
        HasNarrowRead(compiler_, inst))
        return false;
    const uint32_t negated = alu->negMask & 3u;
    if (negated != 1u && negated != 2u) return false;
    const uint32_t twin = TwinIn(negated == 2u ? kSource1Negated : kSource0Negated, inst.opcode);
    if (twin == 0 || !ir::Target(compiler_).HasOpcode(twin)) return false;
    inst.opcode = twin;
    alu->negMask = static_cast<uint8_t>(alu->negMask & ~negated);
    return true;
}

} // namespace sc
