#pragma once

#include <cstdint>

namespace sc {

// A buffer descriptor's element count of a structured or typed buffer
// counts bytes on these compiler families (Lostram and Ardo31), so bufinfo
// divides it by the stride.
inline bool BufferInfoCountsBytes(uint32_t family) { return family == 4 || family == 6; }

} // namespace sc
