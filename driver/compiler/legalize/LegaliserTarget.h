#pragma once
// What the legaliser asks of a generation beyond its opcode tables: how far
// a scalar memory offset reaches, where a literal offset is taken, which
// data-share addresses stay folded, and whether a multiply-add may become
// a fused one. Families are numbered as the target gives them (1 the
// oldest, 7 the newest).
#include <cstdint>

namespace sc::legalise {

// An immediate byte offset of a scalar memory instruction the encoding's
// offset field holds.
bool ScalarMemOffsetFits(int family, int64_t value);
// The generations whose scalar loads, and stores, carry an offset the
// field does not hold as a literal behind the instruction.
bool ScalarLoadTakesLiteralOffset(int family);
bool ScalarStoreTakesLiteralOffset(int family);
// Whether a data-share instruction keeps its address as computed (the
// generation folds a constant part into the offset itself); flag: the
// instruction's first address-mode flag.
bool KeepsDataShareAddress(int family, uint32_t opcode, bool flag);
// Whether a multiply-add may be replaced by a fused one instead of a
// multiply and an add.
bool HasFusedMadSubstitute(int family);

} // namespace sc::legalise
