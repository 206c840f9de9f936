// Exchanging the two sources of a vector instruction: the one-word form
// reads a scalar value or a literal in its first source only. An operation
// that is not commutative exchanges them through its reversed-operand twin
// (a - b as subrev(b, a), x << n as lshlrev(n, x)).
#include "SCLegalizer.h"

#include "SCInst.h"
#include "SCInstVectorAlu.h"

#include <utility>

namespace sc {

namespace {

// Each pair reads the same two operands in the opposite order.
constexpr std::pair<uint32_t, uint32_t> kReversedTwins[] = {
    {559, 556}, {741, 737}, {748, 745}, {953, 959}, {954, 961}, {955, 962}, {956, 965}, {957, 966}, {958, 952},
};

// Bits 0 and 1 of a per-slot mask exchanged.
uint8_t SwapBits01(uint8_t mask) {
    return static_cast<uint8_t>((mask & ~3u) | ((mask & 1u) << 1) | ((mask >> 1) & 1u));
}

} // namespace

bool SCLegalizer::ReversedTwin(uint32_t opcode, uint32_t& twin) {
    for (const auto& [a, b] : kReversedTwins) {
        if (opcode == a) {
            twin = b;
            return true;
        }
        // 952 has no twin of its own: its reverse is the carry-in form 958
        // only one way.
        if (opcode == b && b != 952) {
            twin = a;
            return true;
        }
    }
    return false;
}

void SCLegalizer::SwapSources01(SCInst* inst) {
    std::swap(inst->srcs[0], inst->srcs[1]);
    inst->NoteLabelSlot(1);
    if (SCInstVectorAlu* alu = inst->AsVectorAlu()) {
        alu->negMask = SwapBits01(alu->negMask);
        alu->absMask = SwapBits01(alu->absMask);
        alu->sextMask = SwapBits01(alu->sextMask);
        alu->zextMask = SwapBits01(alu->zextMask);
    }
}

} // namespace sc
