#pragma once
// Compare algebra and constant evaluation for pattern conditions: what a
// vector compare gives for known operand bits, by its opcode's type and its
// own condition code.
#include <cstdint>

namespace sc {

class SCInst;

namespace patterns {

// The condition that holds with the two operands exchanged.
uint32_t SwapCompareCondition(uint32_t code);

// The negated condition of a compare of opcode `opcode`: a float compare's
// inverse also turns the treatment of unordered operands over (LT becomes
// NLT), an integer compare's is the plain one (LT becomes GE). A code
// without an inverse is returned unchanged.
uint32_t InverseCompareCondition(uint32_t opcode, uint32_t code);
// The same of the compare instruction's own condition.
uint32_t GetInverseCompareCondition(const SCInst& compare);

// The compare of opcode `opcode` under condition `code` on the operand bits
// a and b. `flush`: denormal float operands count as zeros of their sign;
// `quiet`: signaling NaNs are made quiet first. False for an opcode or code
// that is not a compare.
bool EvaluateCompareCode(uint32_t opcode, uint32_t code, uint64_t a, uint64_t b, bool flush, bool quiet);

// As the compare instruction would evaluate a and b under `code`, with its
// own float mode's denormal handling.
bool EvaluateCompare(const SCInst& compare, uint32_t code, uint64_t a, uint64_t b);

// Bit 0: cond(p, r), bit 1: cond(p, s), bit 2: cond(q, r), bit 3: cond(q, s),
// each under the compare's own condition.
uint32_t EvaluateCompareTruthTable(const SCInst& compare, uint64_t p, uint64_t q, uint64_t r, uint64_t s);

// cond(p, r) is false and cond(q, r) is true.
bool EvaluateComparePair(const SCInst& compare, uint64_t p, uint64_t q, uint64_t r);

} // namespace patterns
} // namespace sc
