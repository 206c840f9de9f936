#pragma once
// What pattern conditions know of memory instruction forms.
#include <cstdint>

namespace sc {
namespace patterns {

// A data-share instruction of this opcode takes an added constant into its
// one offset field: not the two-offset forms (loads 108-111, stores
// 128-131, atomics 106 and 142-145), nor 72, 95 and 126.
bool IsDsOffsetFoldable(uint32_t opcode);

} // namespace patterns
} // namespace sc
