#pragma once

#include <cstdint>

namespace sc {

// The semantic kind of each IL input and output usage, and the export code
// of each semantic kind; inputs and outputs share them.
inline constexpr uint8_t kUsageSemanticKind[32] = {0, 1,  2,  3, 4,  5, 6, 14, 15, 16, 6,  6,  17, 6,  6,  6,
                                                   6, 12, 13, 6, 18, 6, 6, 6,  6,  23, 24, 25, 26, 27, 28, 0};
inline constexpr uint8_t kSemanticExportCode[29] = {0, 1, 2,  3,  4, 5, 6, 2, 2,  6,  6,  0,  17, 18, 7,
                                                    8, 9, 12, 20, 6, 6, 6, 6, 25, 26, 27, 28, 29, 30};

} // namespace sc
