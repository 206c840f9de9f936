#pragma once

#include <cstdint>

namespace sc {

class CFG;
class IRInst;

// Literal components of the front end: 64-bit words with the literal kind
// in the low half and the 32-bit value in the high half. A literal value is
// an `IrLoadConst` of a `K` register whose descriptor words 4-7 hold the
// four values and words 8-11 their kinds.
class Literals {
public:
    static constexpr uint32_t kSmall = 1;
    static constexpr uint32_t kFloat = 2;
    static constexpr uint32_t kInteger = 3;

    static uint64_t Word(uint32_t kind, uint32_t value) { return (static_cast<uint64_t>(value) << 32) | kind; }
    static uint32_t Kind(uint64_t word) { return static_cast<uint32_t>(word); }
    static uint32_t Value(uint64_t word) { return static_cast<uint32_t>(word >> 32); }

    // The instruction that defines operand `operand` of `inst`: its value
    // link, else the register's first definition.
    static IRInst* Definition(const IRInst* inst, int32_t operand);
    // The four component words of a literal value; false for any other
    // instruction.
    static bool Components(const IRInst* literal, uint64_t words[4]);
    // The words operand `operand` reads, channel by channel through its
    // swizzle (a channel that reads nothing gets 0); false when the operand
    // is not defined by a literal value.
    static bool SourceComponents(const IRInst* inst, int32_t operand, uint64_t words[4]);
};

} // namespace sc
