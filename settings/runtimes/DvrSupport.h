#pragma once
// Whether this machine can record at all: decided once when the recording
// runtime starts, from facts the caller gathers.
#include <QString>

#include <cstdint>
#include <functional>

namespace Runtime {

struct DvrSupportFacts {
    bool componentAvailable = true;
    uint64_t physicalMemory = 0;
    bool is64BitOs = true;
    // -1 when the driver package's version is unknown.
    int omnipakVersion = -1;
    // Non-zero on a switchable-graphics system.
    int jxType = 0;
};

// The log line of the first rule that refuses recording, or the empty text
// when recording is possible. `hostOrPackagePresent` is asked only when the
// other rules passed, as its answer costs a disk check and a log line.
QString DvrUnsupportedReason(const DvrSupportFacts& facts, const std::function<bool()>& hostOrPackagePresent);

} // namespace Runtime
