#pragma once
#include <cstdint>

namespace sc {

// Source and destination codes of the registers and constants every
// generation encodes the same way.
constexpr uint32_t kM0Code = 124;
constexpr uint32_t kExecCode = 126;
constexpr uint32_t kVccCode = 106;
constexpr uint32_t kSccCode = 253;
constexpr uint32_t kInlineZeroCode = 128;
// The source code of the literal word that follows the instruction.
constexpr uint32_t kLiteralCode = 255;

// The output-modifier byte (x2, x4, /2) as the two-bit field holds it.
constexpr uint32_t OutputModifierField(int8_t omod) { return omod == 1 ? 1u : omod == 2 ? 2u : omod == -1 ? 3u : 0u; }

} // namespace sc
