#pragma once
// Whether a process or thread of the machine still runs. Shared tables record
// owners by id; a dead owner's entries are reclaimed by whoever notices.
#include <cstdint>

namespace win32 {

uint32_t CurrentPid();
uint32_t CurrentTid();
// Start time of a process in clock ticks since boot (0 if it does not run);
// with the pid it names one process even after the pid is reused.
uint64_t ProcessStartTime(uint32_t pid);
// A zombie counts as dead: it holds nothing any more.
bool ProcessAlive(uint32_t pid, uint64_t startTime);
bool ThreadAlive(uint32_t tid);

} // namespace win32
