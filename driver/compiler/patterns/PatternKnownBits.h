#pragma once
// What pattern conditions know of a value's high bits from the instruction
// that computes it.
#include <cstdint>

namespace sc {

class SCInst;
class SCOperand;

namespace patterns {

// Every result bit from position `bits` upward is zero.
bool ResultBitsKnownZeroFrom(const SCInst& inst, int bits);
// The same of an operand: an immediate's 32-bit value, or what its
// definition computes; an operand without one is not known.
bool BitsKnownZeroFrom(const SCOperand* operand, int bits);

} // namespace patterns
} // namespace sc
