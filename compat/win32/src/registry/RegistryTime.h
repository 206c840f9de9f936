#pragma once
// Key write times as the platform keeps them: FILETIME ticks (100 ns since
// 1601-01-01 UTC).
#include <cstdint>

namespace win32::registry {

uint64_t FileTimeNow();

} // namespace win32::registry
