#include "Durnok.h"

#include "FrontEndSession.h"
#include "IROpcodes.h"

namespace sc {

namespace {

constexpr uint32_t kZero = 0x00000000u;
constexpr uint32_t kOne = 0x3f800000u;
constexpr uint32_t kOneAndHalf = 0x3fc00000u;
constexpr int32_t kNoCode = -1;
constexpr int32_t kGeneralCode = 4;

int32_t SpecialCode(uint32_t value) {
    switch (value) {
    case kZero: return 0;
    case kOne: return 1;
    case kOneAndHalf: return 2;
    default: return kNoCode;
    }
}

constexpr int32_t kOpcodeFusedMulAdd = 428;
constexpr int32_t kOpcodeMulAddIEEE = 209;

} // namespace

bool Durnok::IsOpcodeEnabled(int32_t value, int32_t opcode, FrontEndSession* compiler) const {
    // No generation keeps per-opcode enable flags yet, so only the fixed
    // refusals and the value range decide.
    if (opcode == kOpcodeFusedMulAdd) return false;
    if (compiler->TestOption(22) && (opcode == IrMulAddFloat || opcode == kOpcodeMulAddIEEE)) return false;
    return value >= LimitWord(10) && value <= LimitWord(11);
}

bool Durnok::MatchLiteralSelector(LiteralComponents* literal, int32_t* code, uint32_t selector) {
    int32_t found = kNoCode;
    uint32_t common = 0;
    bool any = false;
    for (int c = 0; c < 4; ++c) {
        const uint32_t component = (selector >> (8 * c)) & 0xFF;
        if (component == 4) continue;
        if (component > 3 || (literal->flags[component] & 1u)) return false;
        const uint32_t value = literal->value[component];
        const int32_t special = SpecialCode(value);
        if (!any) {
            any = true;
            found = special == kNoCode ? kGeneralCode : special;
            common = value;
            continue;
        }
        // A code stands for every named component: one that differs makes
        // the literal general, whose shared value only a run of equal
        // values keeps.
        if (value != common) {
            found = kGeneralCode;
            common = 0;
        }
    }
    if (!any) return false;
    for (int c = 0; c < 4; ++c) {
        bool named = false;
        for (int k = 0; k < 4; ++k) named |= ((selector >> (8 * k)) & 0xFF) == static_cast<uint32_t>(c);
        if (named) continue;
        literal->value[c] = common;
        literal->flags[c] &= static_cast<uint8_t>(~1u);
    }
    *code = found;
    return true;
}

} // namespace sc
