#pragma once
// The counters the machine offers and one reading of each from /proc.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "win32/pdh.h"

namespace win32::pdh {

enum class CounterKind {
    kProcessPrivateWorkingSet,
    kProcessWorkingSet,
    kProcessId,
    kProcessorTime,
};

// The counter of an object, or nothing (status PDH_CSTATUS_NO_OBJECT or
// PDH_CSTATUS_NO_COUNTER in *status). Names compare without regard to case.
std::optional<CounterKind> FindCounter(std::u16string_view object, std::u16string_view counter, PDH_STATUS* status);

// The counter type PdhGetFormattedCounterValue reports.
DWORD CounterType(CounterKind kind);

// One raw reading: a value, and for the processor time the busy and total
// clock ticks that two readings turn into a share.
struct Sample {
    int64_t value = 0;
    uint64_t busy = 0;
    uint64_t total = 0;
};

// Nothing when the instance does not exist (or cannot be read) now.
std::optional<Sample> ReadCounter(CounterKind kind, std::u16string_view instance);

} // namespace win32::pdh
