#pragma once

#include <cstdint>

namespace sc {

// Opcode families whose instructions carry extra words after the opcode token
// by their own rules; every reader of IL streams walks them the same way.
namespace ILOpcodeFamilies {

// Resource loads and sampling: extension, offset and extra-word forms.
inline bool IsSampling(uint32_t op) {
    return op == 134 || (op >= 136 && op <= 141) || op == 199 || op == 201 || (op >= 292 && op <= 294) ||
           (op >= 318 && op <= 321) || op == 351 || (op >= 664 && op <= 669) || (op >= 783 && op <= 791) ||
           (op >= 936 && op <= 938);
}

// Unordered-access memory and append-buffer operations.
inline bool IsMemory(uint32_t op) {
    return (op >= 224 && op <= 229) || (op >= 233 && op <= 257) || op == 390 || op == 391 || op == 394 || op == 395 ||
           (op >= 402 && op <= 407) || op == 675 || op == 699 || op == 700 || (op >= 705 && op <= 709);
}

} // namespace ILOpcodeFamilies

} // namespace sc
