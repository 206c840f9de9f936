#pragma once

#include <cstdint>

namespace sc {

// Compiler family of the driver's chip enum; 0 for an unknown chip.
uint32_t MapChipFamily(uint32_t chipEnum);

} // namespace sc
