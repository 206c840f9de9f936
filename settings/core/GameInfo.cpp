#include "GameInfo.h"

#include <cstring>

namespace Core {

bool GameInfo::FromRecord(const void* data, size_t bytes, GameInfo* out) {
    if (!data || !out || bytes < kRecordBytes) return false;
    GameInfo record;
    std::memcpy(&record, data, kRecordBytes);
    // A sender that filled a text to its end left no terminator.
    record.FullPath[kTextUnits - 1] = 0;
    record.AppName[kTextUnits - 1] = 0;
    *out = record;
    return true;
}

} // namespace Core
