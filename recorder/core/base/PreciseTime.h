#pragma once
// The host's media clock: every media time and duration is a count of 100-ns
// units of this clock.
#include <cstdint>

namespace Core {

// Monotonic clock in 100-ns units since its origin (set on the first call or
// when rebase is true).
int64_t GetPreciseTime100ns(bool rebase);

} // namespace Core
