#include "control/ProcessEvents.h"

#include <atomic>

namespace Core {
namespace ProcessEvents {

namespace {

// Made once by the entry and never closed before the process ends: the
// named one's existence is what other processes look for.
std::atomic<HANDLE> g_exit{nullptr};
std::atomic<HANDLE> g_restart{nullptr};

constexpr char16_t kExitEventName[] = u"DVRSafeExit";

} // namespace

bool AnotherInstanceRuns() {
    HANDLE existing = OpenEventW(SYNCHRONIZE, FALSE, kExitEventName);
    if (!existing) return false;
    CloseHandle(existing);
    return true;
}

bool Create() {
    if (!g_exit.load()) g_exit = CreateEventW(nullptr, TRUE, FALSE, kExitEventName);
    if (!g_restart.load()) g_restart = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    return g_exit.load() && g_restart.load();
}

HANDLE ExitEvent() { return g_exit.load(); }

HANDLE RestartEvent() { return g_restart.load(); }

void RequestRestart() {
    if (HANDLE restart = g_restart.load()) SetEvent(restart);
}

} // namespace ProcessEvents
} // namespace Core
