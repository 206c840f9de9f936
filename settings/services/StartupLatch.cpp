/*
 * Keeps one manual-reset event and one arrival count per id, so that start-up code can block until
 * each id has arrived often enough. Ids are fixed at construction. SetTarget belongs before the
 * arrivals it governs, because only Arrive compares count and target; Wait then looks at the
 * events alone.
 */
#include "StartupLatch.h"

namespace Core {

StartupLatch::StartupLatch(const std::vector<int>& ids) {
    for (int id : ids) {
        // A repeated id would otherwise overwrite the record and lose its event handle.
        if (latches_.count(id)) continue;
        latches_[id] = Record{CreateEventW(nullptr, TRUE, FALSE, nullptr), 0, 1};
    }
}

StartupLatch::~StartupLatch() {
    for (auto& [id, r] : latches_)
        if (r.event) CloseHandle(r.event);
}

bool StartupLatch::SetTarget(int id, int target) {
    auto it = latches_.find(id);
    if (it != latches_.end()) it->second.target = target;
    return false;
}

bool StartupLatch::Arrive(int id) {
    auto it = latches_.find(id);
    if (it == latches_.end()) return false;
    LONG count = InterlockedIncrement(&it->second.count);
    // Equality signals once, on the arrival that reaches the target: with target 2, the second
    // call sets the event and a third leaves it set.
    if (count == it->second.target) return SetEvent(it->second.event) != FALSE;
    return count > 0;
}

void StartupLatch::Release() {
    for (auto& [id, r] : latches_) SetEvent(r.event);
}

bool StartupLatch::Wait(DWORD milliseconds) {
    if (latches_.empty()) return true;
    std::vector<HANDLE> events;
    for (auto& [id, r] : latches_) events.push_back(r.event);
    // The wait primitive takes at most 64 handles; larger sets are waited on in
    // slices, each with the whole time-out, which only matters for finite waits.
    for (size_t i = 0; i < events.size(); i += MAXIMUM_WAIT_OBJECTS) {
        DWORD n = static_cast<DWORD>(std::min<size_t>(MAXIMUM_WAIT_OBJECTS, events.size() - i));
        DWORD r = WaitForMultipleObjects(n, events.data() + i, TRUE, milliseconds);
        // A wait for all n handles succeeds with a value below WAIT_OBJECT_0 + n; WAIT_TIMEOUT and
        // WAIT_FAILED both lie above it.
        if (r >= WAIT_OBJECT_0 + n) return false;
    }
    return true;
}

} // namespace Core
