#pragma once

#include <bitset>
#include <cstdint>

namespace sc {

// The fixed tables that turn external option words into the compiler's
// internal option bits.
namespace OptionTables {

constexpr uint32_t kInternalOptionCount = 210;
constexpr uint32_t kExternalOptionCount = 194;
// Requirement 3: never on by default, whatever the optimisation level.
constexpr uint8_t kNeverByDefault = 3;

using OptionSet = std::bitset<kInternalOptionCount>;

// Lowest optimisation level (0-2) at which internal option n is on by default.
uint8_t Requirement(uint32_t option, uint32_t family);

// Internal options the family supports.
OptionSet GlobalMask(uint32_t family);

// Applies the effect of external option bit `bit` to a stage set.
void ApplyExternalOption(uint32_t bit, OptionSet& set, int32_t& ifConversionMode);

} // namespace OptionTables

} // namespace sc
