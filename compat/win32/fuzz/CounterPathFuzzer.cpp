// Bytes as a performance-counter path (UTF-16 code units) added to a query
// by both entries the programs use, then collected and read: a path the
// layer knows gives a counter, any other its status, never a crash.
#include <cstdint>
#include <cstring>
#include <string>
#include <windows.h>

namespace {

PDH_HQUERY g_query = nullptr;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!g_query && PdhOpenQueryW(nullptr, 0, &g_query) != ERROR_SUCCESS) return 0;
    std::u16string path(size / 2, u'\0');
    std::memcpy(path.data(), data, path.size() * 2);
    PDH_HCOUNTER counters[2] = {};
    PdhAddCounterW(g_query, path.c_str(), 0, &counters[0]);
    PdhAddEnglishCounterW(g_query, path.c_str(), 0, &counters[1]);
    if (counters[0] || counters[1]) {
        PdhCollectQueryData(g_query);
        for (PDH_HCOUNTER counter : counters) {
            if (!counter) continue;
            PDH_FMT_COUNTERVALUE value{};
            PdhGetFormattedCounterValue(counter, PDH_FMT_LARGE, nullptr, &value);
            PdhRemoveCounter(counter);
        }
    }
    return 0;
}
