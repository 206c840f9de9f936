/*
 * Classifies an opcode number by exclusion, so every number outside the listed ones, data-share or
 * not, answers true.
 */
#include "PatternMemoryFacts.h"

namespace sc {
namespace patterns {

bool IsDsOffsetFoldable(uint32_t opcode) {
    if (opcode == 72 || opcode == 95 || opcode == 106 || opcode == 126) return false;
    const bool twoOffsets =
        (opcode >= 108 && opcode <= 111) || (opcode >= 128 && opcode <= 131) || (opcode >= 142 && opcode <= 145);
    return !twoOffsets;
}

} // namespace patterns
} // namespace sc
