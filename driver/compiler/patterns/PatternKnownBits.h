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

// The result, read as a signed 32-bit value, equals its own sign extension
// from `bits` bits.
bool ResultFitsSigned(const SCInst& inst, int bits);
// An immediate's 32-bit value equals its sign extension from `bits` bits (is
// 0 for no bits); a computed value is asked of its definition.
bool FitsSigned(const SCOperand* operand, int bits);
// The same with zero extension: every bit from `bits` upward is clear.
bool FitsUnsigned(const SCOperand* operand, int bits);

} // namespace patterns
} // namespace sc
