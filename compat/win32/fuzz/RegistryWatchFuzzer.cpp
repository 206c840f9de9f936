// Bytes written into the machine root's table of registry watches, the
// shared segment every process of the root maps, as a faulty or hostile
// process could write them: records in any state, for any hive, key, filter,
// event and owner, and any count of armed records. Then keys are watched,
// changed and closed through the calls the programs make, so changes are
// matched against the records and their events signalled.
// Input: patches over the table's count and first records (see
// SegmentPatch.h).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <windows.h>

#include "SegmentPatch.h"
#include "registry/WatchList.h"

namespace {

// The table as the layer lays it out: the segment header, the armed count
// with its reserved words, then the records.
constexpr size_t kCountOffset = 64;
constexpr size_t kCountBlock = 64;
constexpr size_t kRecordsOffset = 128;
constexpr size_t kRecords = 1024;
constexpr size_t kRecordsPatched = 16;

fuzz::SegmentPatch* g_patch = nullptr;
HKEY g_watched = nullptr;
HANDLE g_event = nullptr;

constexpr DWORD kEveryChange =
    REG_NOTIFY_CHANGE_NAME | REG_NOTIFY_CHANGE_ATTRIBUTES | REG_NOTIFY_CHANGE_LAST_SET | REG_NOTIFY_CHANGE_SECURITY;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!g_event ||
        RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Fuzz", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &g_watched,
                        nullptr) != ERROR_SUCCESS ||
        RegNotifyChangeKeyValue(g_watched, TRUE, kEveryChange, g_event, TRUE) != ERROR_SUCCESS) {
        std::fprintf(stderr, "no registry watch to fuzz with\n");
        std::abort();
    }
    static_assert(sizeof(win32::registry::WatchRecord) == 48, "the table's record as the layer lays it out");
    g_patch = new fuzz::SegmentPatch(
        fuzz::MapSegment("registry-watches.v1", kRecordsOffset + kRecords * sizeof(win32::registry::WatchRecord)),
        {{kCountOffset, kCountBlock, 1}, {kRecordsOffset, sizeof(win32::registry::WatchRecord), kRecordsPatched}});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    g_patch->Apply(data, size);
    // A handle of this input watches, sees changes of its key and below, and
    // ends its watches when closed, wherever in the table they landed.
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Fuzz", 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return 0;
    RegNotifyChangeKeyValue(key, TRUE, kEveryChange, g_event, TRUE);
    RegNotifyChangeKeyValue(key, FALSE, REG_NOTIFY_CHANGE_LAST_SET, g_event, TRUE);
    const DWORD value = static_cast<DWORD>(size);
    RegSetValueExW(key, u"Value", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    HKEY child = nullptr;
    if (RegCreateKeyExW(key, u"Child", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &child, nullptr) == ERROR_SUCCESS) {
        RegNotifyChangeKeyValue(child, FALSE, kEveryChange, g_event, TRUE);
        RegCloseKey(child);
        RegDeleteKeyW(key, u"Child");
    }
    RegDeleteValueW(key, u"Value");
    RegCloseKey(key);
    WaitForSingleObject(g_event, 0);
    return 0;
}
