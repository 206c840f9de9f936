#include "pdh/CounterSource.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "core/Wide.h"
#include "system/ProcessSnapshot.h"

namespace win32::pdh {

namespace {

struct Known {
    const char16_t* object;
    const char16_t* counter;
    CounterKind kind;
};
constexpr Known kCounters[] = {
    {u"Process", u"Working Set - Private", CounterKind::kProcessPrivateWorkingSet},
    {u"Process", u"Working Set", CounterKind::kProcessWorkingSet},
    {u"Process", u"ID Process", CounterKind::kProcessId},
    {u"Processor", u"% Processor Time", CounterKind::kProcessorTime},
};

// The process of an instance name: "name" is the first process of that
// program, "name#n" the n-th after it, in process-id order.
std::optional<DWORD> ProcessOf(std::u16string_view instance) {
    size_t ordinal = 0;
    std::u16string_view name = instance;
    const size_t hash = instance.rfind(u'#');
    if (hash != std::u16string_view::npos) {
        const std::string digits = Narrow(instance.substr(hash + 1));
        if (digits.empty() || digits.size() > 6) return std::nullopt;
        for (char c : digits) {
            if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
        }
        ordinal = std::strtoul(digits.c_str(), nullptr, 10);
        name = instance.substr(0, hash);
    }
    std::map<DWORD, bool> matches;
    system::ProcessSnapshot snapshot;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (bool more = snapshot.ReadFirst(&entry); more; more = snapshot.ReadNext(&entry)) {
        std::u16string_view exe(entry.szExeFile);
        if (exe.size() > 4 && EqualsNoCase(exe.substr(exe.size() - 4), u".exe")) exe.remove_suffix(4);
        if (EqualsNoCase(exe, name)) matches[entry.th32ProcessID] = true;
    }
    if (ordinal >= matches.size()) return std::nullopt;
    auto it = matches.begin();
    std::advance(it, static_cast<long>(ordinal));
    return it->first;
}

// Sum of the named "<field>: <n> kB" lines of a /proc file, in bytes.
std::optional<int64_t> KilobyteFields(const std::string& file, std::initializer_list<const char*> fields) {
    std::ifstream in(file);
    if (!in) return std::nullopt;
    int64_t total = 0;
    bool seen = false;
    std::string line;
    while (std::getline(in, line)) {
        for (const char* field : fields) {
            const std::string prefix = std::string(field) + ":";
            if (line.compare(0, prefix.size(), prefix) != 0) continue;
            total += std::strtoll(line.c_str() + prefix.size(), nullptr, 10) * 1024;
            seen = true;
        }
    }
    if (!seen) return std::nullopt;
    return total;
}

std::optional<Sample> ProcessorTicks(std::u16string_view instance) {
    std::string line = "cpu";
    if (!EqualsNoCase(instance, u"_Total")) {
        const std::string n = Narrow(instance);
        if (n.empty() || n.size() > 4 || n.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
        line += n;
    }
    std::ifstream in("/proc/stat");
    std::string text;
    while (std::getline(in, text)) {
        std::istringstream fields(text);
        std::string name;
        fields >> name;
        if (name != line) continue;
        // user nice system idle iowait irq softirq steal
        uint64_t v[8] = {};
        for (uint64_t& x : v) fields >> x;
        Sample s;
        for (uint64_t x : v) s.total += x;
        s.busy = s.total - v[3] - v[4];
        return s;
    }
    return std::nullopt;
}

} // namespace

std::optional<CounterKind> FindCounter(std::u16string_view object, std::u16string_view counter, PDH_STATUS* status) {
    bool objectKnown = false;
    for (const Known& k : kCounters) {
        if (!EqualsNoCase(object, k.object)) continue;
        objectKnown = true;
        if (EqualsNoCase(counter, k.counter)) return k.kind;
    }
    *status = objectKnown ? PDH_CSTATUS_NO_COUNTER : PDH_CSTATUS_NO_OBJECT;
    return std::nullopt;
}

DWORD CounterType(CounterKind kind) {
    switch (kind) {
    case CounterKind::kProcessorTime: return PERF_100NSEC_TIMER;
    case CounterKind::kProcessId: return PERF_COUNTER_RAWCOUNT;
    default: return PERF_COUNTER_LARGE_RAWCOUNT;
    }
}

std::optional<Sample> ReadCounter(CounterKind kind, std::u16string_view instance) {
    if (kind == CounterKind::kProcessorTime) return ProcessorTicks(instance);
    const std::optional<DWORD> pid = ProcessOf(instance);
    if (!pid) return std::nullopt;
    const std::string dir = "/proc/" + std::to_string(*pid);
    std::optional<int64_t> value;
    switch (kind) {
    case CounterKind::kProcessPrivateWorkingSet:
        value = KilobyteFields(dir + "/smaps_rollup", {"Private_Clean", "Private_Dirty"});
        break;
    case CounterKind::kProcessWorkingSet: value = KilobyteFields(dir + "/status", {"VmRSS"}); break;
    case CounterKind::kProcessId: value = *pid; break;
    case CounterKind::kProcessorTime: break;
    }
    if (!value) return std::nullopt;
    Sample s;
    s.value = *value;
    return s;
}

} // namespace win32::pdh
