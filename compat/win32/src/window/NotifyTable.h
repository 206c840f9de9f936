#pragma once
// The machine-wide table of notification registrations: which window wants
// session changes, suspend and resume, a power setting, or device-interface
// notices. Entries of windows that are gone are dropped when noticed.
#include <cstdint>
#include <vector>

#include "win32/base.h"

namespace win32::window {

enum class NotifyKind : uint32_t { Session = 1, SuspendResume = 2, PowerSetting = 3, Device = 4 };

struct NotifyEntry {
    uint32_t id; // the registration handle's value; 0: free
    uint32_t kind;
    uint32_t hwnd;
    uint32_t flags;
    GUID guid; // power setting, or device-interface class
};
static_assert(sizeof(NotifyEntry) == 32, "shared layout");

class NotifyTable {
public:
    // Returns the new registration's id, 0 when the table is full or unmapped.
    static uint32_t Add(NotifyKind kind, uint32_t hwnd, uint32_t flags, const GUID& guid);
    // Removes the registration `id` of `kind`; false when there is none.
    static bool Remove(NotifyKind kind, uint32_t id);
    // Removes every registration of `kind` for the window.
    static bool RemoveWindow(NotifyKind kind, uint32_t hwnd);
    // Registrations of `kind` whose window still exists.
    static std::vector<NotifyEntry> Live(NotifyKind kind);
};

} // namespace win32::window
