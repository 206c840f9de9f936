/*
 * Reads a literal operand as four packed kind-and-value words: the operand is traced to its
 * defining instruction, whose descriptor words are paired up and then reordered by the reader's
 * swizzle.
 */
#include "Literals.h"

#include "IRInst.h"
#include "IROpcodes.h"
#include "VRegInfo.h"

namespace sc {

namespace {

constexpr int32_t kTypeLiteral = 13;
constexpr int32_t kValueWord = 4;
constexpr int32_t kKindWord = 8;

} // namespace

IRInst* Literals::Definition(const IRInst* inst, int32_t operand) {
    const Operand* record = inst->GetOperand(operand);
    if (!record) return nullptr;
    if (record->def) return record->def;
    return record->vreg ? record->vreg->FirstDef() : nullptr;
}

bool Literals::Components(const IRInst* literal, uint64_t words[4]) {
    if (!literal || literal->Opcode() != IrLoadConst || literal->GetOperand(0)->regType != kTypeLiteral) return false;
    auto* data = const_cast<IRInst*>(literal);
    // Component 1 pairs kind word 9 with value word 5: kind 2 with bits 0x3F800000 packs to
    // 0x3F80000000000002.
    for (int32_t c = 0; c < 4; ++c) words[c] = Word(data->KindData(kKindWord + c), data->KindData(kValueWord + c));
    return true;
}

bool Literals::SourceComponents(const IRInst* inst, int32_t operand, uint64_t words[4]) {
    uint64_t literal[4];
    // A failure here leaves the caller's `words` unwritten.
    if (!Components(Definition(inst, operand), literal)) return false;
    for (int32_t channel = 0; channel < 4; ++channel) {
        uint8_t component = inst->SwizzleComponent(operand, channel);
        // `literal` has four entries, so a larger selector must not index it.
        words[channel] = component < 4 ? literal[component] : 0;
    }
    return true;
}

} // namespace sc
