#pragma once

#include <cstdint>

namespace sc {

// Named external option bits (SCOption_C0 ... SCOption_RESERVE_22); bits
// past them exist in the option words but have no name.
constexpr uint32_t kExternalOptionCount = 194;
extern const char* const kExternalOptionNames[kExternalOptionCount];

} // namespace sc
