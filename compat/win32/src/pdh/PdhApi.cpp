// Counter queries: each query holds its counters; a collection samples every
// counter of the query at once, and formatted values are computed from the
// last (and, for rates, the previous) sample.
#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "core/Wide.h"
#include "pdh/CounterPath.h"
#include "pdh/CounterSource.h"
#include "win32/pdh.h"

using namespace win32;
using namespace win32::pdh;

namespace {

struct Query;

struct Counter {
    Query* query = nullptr;
    CounterKind kind{};
    std::u16string instance;
    std::optional<Sample> last;
    std::optional<Sample> previous;
    bool collected = false;
};

struct Query {
    std::vector<std::unique_ptr<Counter>> counters;
};

// Handles are the objects' addresses, looked up in the live sets before use.
std::mutex& Lock() {
    static std::mutex m;
    return m;
}
std::set<Query*>& Queries() {
    static std::set<Query*> live;
    return live;
}

Query* QueryOf(PDH_HQUERY handle) {
    auto* q = static_cast<Query*>(handle);
    return Queries().count(q) ? q : nullptr;
}

Counter* CounterOf(PDH_HCOUNTER handle) {
    for (Query* q : Queries()) {
        for (auto& c : q->counters) {
            if (c.get() == handle) return c.get();
        }
    }
    return nullptr;
}

} // namespace

extern "C" {

PDH_STATUS WINAPI PdhOpenQueryW(LPCWSTR dataSource, DWORD_PTR, PDH_HQUERY* query) {
    if (!query || (dataSource && *dataSource)) return PDH_INVALID_ARGUMENT;
    std::lock_guard<std::mutex> guard(Lock());
    auto* q = new Query();
    Queries().insert(q);
    *query = q;
    return ERROR_SUCCESS;
}

PDH_STATUS WINAPI PdhAddCounterW(PDH_HQUERY query, LPCWSTR fullPath, DWORD_PTR, PDH_HCOUNTER* counter) {
    if (!fullPath || !counter) return PDH_INVALID_ARGUMENT;
    std::optional<CounterPath> path = ParseCounterPath(WView(fullPath));
    if (!path) return PDH_CSTATUS_BAD_COUNTERNAME;
    if (!path->machine.empty()) return PDH_CSTATUS_NO_MACHINE;
    PDH_STATUS status = ERROR_SUCCESS;
    std::optional<CounterKind> kind = FindCounter(path->object, path->counter, &status);
    if (!kind) return status;
    // Both known objects are instanced: a path without an instance names none.
    if (!path->hasInstance) return PDH_CSTATUS_BAD_COUNTERNAME;
    std::lock_guard<std::mutex> guard(Lock());
    Query* q = QueryOf(query);
    if (!q) return PDH_INVALID_HANDLE;
    auto c = std::make_unique<Counter>();
    c->query = q;
    c->kind = *kind;
    c->instance = path->instance;
    *counter = c.get();
    q->counters.push_back(std::move(c));
    return ERROR_SUCCESS;
}

// Counter names are the same in every language here.
PDH_STATUS WINAPI PdhAddEnglishCounterW(PDH_HQUERY query, LPCWSTR fullPath, DWORD_PTR userData, PDH_HCOUNTER* counter) {
    return PdhAddCounterW(query, fullPath, userData, counter);
}

PDH_STATUS WINAPI PdhCollectQueryData(PDH_HQUERY query) {
    std::vector<Counter*> counters;
    {
        std::lock_guard<std::mutex> guard(Lock());
        Query* q = QueryOf(query);
        if (!q) return PDH_INVALID_HANDLE;
        if (q->counters.empty()) return PDH_NO_DATA;
        for (auto& c : q->counters) counters.push_back(c.get());
    }
    // Read /proc without the lock; the results are stored under it, for the
    // counters still there.
    std::vector<std::optional<Sample>> samples;
    for (Counter* c : counters) samples.push_back(ReadCounter(c->kind, c->instance));
    std::lock_guard<std::mutex> guard(Lock());
    Query* q = QueryOf(query);
    if (!q) return PDH_INVALID_HANDLE;
    for (size_t i = 0; i < counters.size(); ++i) {
        const bool still =
            std::any_of(q->counters.begin(), q->counters.end(), [&](const auto& c) { return c.get() == counters[i]; });
        if (!still) continue;
        counters[i]->previous = counters[i]->last;
        counters[i]->last = samples[i];
        counters[i]->collected = true;
    }
    return ERROR_SUCCESS;
}

PDH_STATUS WINAPI PdhGetFormattedCounterValue(PDH_HCOUNTER counter, DWORD format, LPDWORD type,
                                              PPDH_FMT_COUNTERVALUE value) {
    if (!value) return PDH_INVALID_ARGUMENT;
    const DWORD kind = format & (PDH_FMT_LONG | PDH_FMT_DOUBLE | PDH_FMT_LARGE);
    if (kind != PDH_FMT_LONG && kind != PDH_FMT_DOUBLE && kind != PDH_FMT_LARGE) return PDH_INVALID_ARGUMENT;
    std::lock_guard<std::mutex> guard(Lock());
    Counter* c = CounterOf(counter);
    if (!c) return PDH_INVALID_HANDLE;
    if (type) *type = CounterType(c->kind);
    value->largeValue = 0;
    if (!c->collected) {
        value->CStatus = static_cast<DWORD>(PDH_CSTATUS_INVALID_DATA);
        return PDH_INVALID_DATA;
    }
    if (!c->last) {
        value->CStatus = static_cast<DWORD>(PDH_CSTATUS_NO_INSTANCE);
        return PDH_INVALID_DATA;
    }
    double result = static_cast<double>(c->last->value);
    if (c->kind == CounterKind::kProcessorTime) {
        // A share needs two samples with time between them.
        if (!c->previous || c->last->total <= c->previous->total) {
            value->CStatus = static_cast<DWORD>(PDH_CSTATUS_INVALID_DATA);
            return PDH_INVALID_DATA;
        }
        const double busy = static_cast<double>(c->last->busy - std::min(c->last->busy, c->previous->busy));
        result = 100.0 * busy / static_cast<double>(c->last->total - c->previous->total);
        if (!(format & PDH_FMT_NOCAP100)) result = std::min(result, 100.0);
    }
    if (format & PDH_FMT_1000) result *= 1000.0;
    value->CStatus = static_cast<DWORD>(PDH_CSTATUS_VALID_DATA);
    switch (kind) {
    case PDH_FMT_LONG: value->longValue = static_cast<LONG>(std::llround(std::min(result, 2147483647.0))); break;
    case PDH_FMT_DOUBLE: value->doubleValue = result; break;
    default: value->largeValue = static_cast<LONGLONG>(std::llround(result)); break;
    }
    return ERROR_SUCCESS;
}

PDH_STATUS WINAPI PdhRemoveCounter(PDH_HCOUNTER counter) {
    std::lock_guard<std::mutex> guard(Lock());
    Counter* c = CounterOf(counter);
    if (!c) return PDH_INVALID_HANDLE;
    auto& list = c->query->counters;
    list.erase(std::find_if(list.begin(), list.end(), [&](const auto& p) { return p.get() == c; }));
    return ERROR_SUCCESS;
}

PDH_STATUS WINAPI PdhCloseQuery(PDH_HQUERY query) {
    std::lock_guard<std::mutex> guard(Lock());
    Query* q = QueryOf(query);
    if (!q) return PDH_INVALID_HANDLE;
    Queries().erase(q);
    delete q;
    return ERROR_SUCCESS;
}

} // extern "C"
