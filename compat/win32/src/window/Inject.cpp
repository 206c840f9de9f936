// What tests raise in place of the system: input into a machine-wide queue,
// hot keys to their owners, notifications to the windows that would get them
// from the system.
#include <atomic>
#include <algorithm>
#include <cstring>
#include <vector>

#include "core/Futex.h"
#include "core/SharedLock.h"
#include "core/SharedSegment.h"
#include "win32/errors.h"
#include "win32/inject.h"
#include "window/Directory.h"
#include "window/NotifyTable.h"
#include "window/Router.h"
#include "window/WindowHandle.h"

using namespace win32;
using namespace win32::window;

namespace {

// Size of the ring: an event is stored at its sequence number modulo this.
constexpr uint32_t kInputSlots = 1024;

// Mapped by several processes, so the layout must be the same in each; the assertion below pins
// the events to offset 128.
struct InputLayout {
    SegmentHeader segment;
    uint64_t next; // sequence of the next event
    uint64_t reserved[7];
    ValtorInputEvent events[kInputSlots];
};
static_assert(sizeof(InputLayout) == 128 + kInputSlots * sizeof(ValtorInputEvent), "shared layout");

InputLayout* Input() {
    // Mapped for the life of the process.
    static SharedSegment* seg = SharedSegment::Require("input", sizeof(InputLayout), 1);
    return reinterpret_cast<InputLayout*>(seg->Base());
}

// Takes the event by value because it stamps the sequence and the time itself. Both are set under
// the segment lock, so sequence order is also storage order.
BOOL Append(ValtorInputEvent e) {
    InputLayout* in = Input();
    if (!in) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    {
        SharedLock lock(&in->segment.lock);
        std::lock_guard<SharedLock> g(lock);
        // Number 0 is not given to an event, which lets a reader's cursor of 0 mean that nothing
        // has been read yet.
        if (in->next == 0) in->next = 1;
        e.sequence = in->next++;
        e.time = static_cast<uint32_t>(Directory::NowMs());
        // Sequence 1025 goes to slot 1 and replaces event 1; a slow reader loses the oldest events
        // and the writer does not wait.
        in->events[e.sequence % kInputSlots] = e;
    }
    // Raised after the event is stored, so a reader woken by the change finds it in the ring.
    in->segment.changes.fetch_add(1);
    FutexWakeAll(&in->segment.changes);
    return TRUE;
}

// ReclaimDead runs first so that the list is taken after the cleanup. Without a directory the list
// is empty and callers report 0 windows.
std::vector<uint32_t> TopLevel() {
    Directory* dir = Directory::Get();
    if (!dir) return {};
    dir->ReclaimDead();
    return dir->List(0);
}

// A window with several matching registrations is listed once, so it gets a notice once. Without a
// match function each live entry of the kind counts.
std::vector<uint32_t> Registered(NotifyKind kind, bool (*match)(const NotifyEntry&, const void*) = nullptr,
                                 const void* arg = nullptr) {
    std::vector<uint32_t> out;
    for (const NotifyEntry& e : NotifyTable::Live(kind))
        if ((!match || match(e, arg)) && std::find(out.begin(), out.end(), e.hwnd) == out.end()) out.push_back(e.hwnd);
    return out;
}

// The result counts the posts that succeeded, not the windows tried.
UINT PostTo(const std::vector<uint32_t>& windows, UINT msg, WPARAM wParam, LPARAM lParam) {
    UINT n = 0;
    for (uint32_t h : windows)
        if (Router::Post(h, msg, wParam, lParam)) ++n;
    return n;
}

// Notices with a record behind lParam are sent, as the system does, so the
// record lives as long as the receiver looks at it.
UINT SendTo(const std::vector<uint32_t>& windows, UINT msg, WPARAM wParam, const void* record) {
    UINT n = 0;
    for (uint32_t h : windows) {
        LRESULT ignored;
        // Windows are served one after another, each with its own limit of 5000 ms, so several
        // slow receivers add up. Those that fail or time out are not counted.
        if (Router::Send(h, msg, wParam, reinterpret_cast<LPARAM>(record), SMTO_ABORTIFHUNG, 5000, &ignored)) ++n;
    }
    return n;
}

bool SameGuid(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

} // namespace

extern "C" BOOL WINAPI ValtorInjectKey(WORD vk, WORD scanCode, DWORD flags) {
    // Virtual key codes run from 1 to 0xFE.
    if (vk == 0 || vk > 0xFE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    ValtorInputEvent e{};
    e.kind = VALTOR_INPUT_KEY;
    e.vk = vk;
    e.scanCode = scanCode;
    e.flags = flags;
    return Append(e);
}

extern "C" BOOL WINAPI ValtorInjectMouse(LONG x, LONG y, DWORD buttons, LONG wheel, DWORD flags) {
    ValtorInputEvent e{};
    e.kind = VALTOR_INPUT_MOUSE;
    e.x = x;
    e.y = y;
    e.buttons = buttons;
    e.wheel = wheel;
    e.flags = flags;
    return Append(e);
}

// Reading does not remove events: each caller keeps its place in its own cursor, the sequence of
// the last event it got. Start with 0 to get the oldest event still held. A timeout gives FALSE
// with cursor and out untouched and no error code set.
extern "C" BOOL WINAPI ValtorReadInjectedInput(ULONGLONG* cursor, ValtorInputEvent* out, DWORD timeoutMs) {
    InputLayout* in = Input();
    if (!in || !cursor || !out) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const uint64_t begin = Directory::NowMs();
    SharedLock lock(&in->segment.lock);
    for (;;) {
        // Must be read before the queue is looked at. If an event arrives between that look and
        // the wait, the counter no longer equals seen and FutexWait returns at once instead of
        // missing it.
        const uint32_t seen = in->segment.changes.load();
        {
            std::lock_guard<SharedLock> g(lock);
            const uint64_t next = in->next ? in->next : 1;
            // With next at 2000 the ring holds 976 to 1999, so a cursor of 10 moves on to 976.
            uint64_t want = *cursor + 1;
            // Events overwritten before they were read are skipped.
            if (next > kInputSlots && want < next - kInputSlots) want = next - kInputSlots;
            if (want < next) {
                *out = in->events[want % kInputSlots];
                *cursor = want;
                return TRUE;
            }
        }
        const uint64_t spent = Directory::NowMs() - begin;
        // Checked before the subtraction below, which would otherwise wrap. A timeout of 0 makes
        // the call a single look at the queue.
        if (timeoutMs != INFINITE && spent >= timeoutMs) return FALSE;
        FutexWait(&in->segment.changes, seen, timeoutMs == INFINITE ? -1 : static_cast<int64_t>(timeoutMs - spent));
    }
}

extern "C" BOOL WINAPI ValtorInjectHotKey(UINT modifiers, UINT vk) {
    Directory* dir = Directory::Get();
    HotKeyRecord r;
    // The no-repeat flag is not part of the key combination, so it is left out of both the lookup
    // and the lParam.
    modifiers &= ~static_cast<UINT>(MOD_NOREPEAT);
    if (!dir) return FALSE;
    if (!dir->FindHotKey(modifiers, vk, &r)) {
        dir->ReclaimDead();
        // Set after ReclaimDead so that nothing done in that call can replace the error code.
        SetLastError(ERROR_HOTKEY_NOT_REGISTERED);
        return FALSE;
    }
    // Modifiers go in the low word and the key in the high word: MOD_CONTROL with 'A' gives
    // 0x00410002.
    const LPARAM lParam = MAKELPARAM(modifiers, vk);
    // A hot key registered without a window goes to the queue of its thread instead.
    if (r.hwnd) return Router::Post(r.hwnd, WM_HOTKEY, static_cast<WPARAM>(r.id), lParam) ? TRUE : FALSE;
    return Router::PostThread(r.tid, WM_HOTKEY, static_cast<WPARAM>(r.id), lParam) ? TRUE : FALSE;
}

// Returns as soon as the message is posted. The stall itself happens in DispatchMessageW when the
// owning thread gets to the message.
extern "C" BOOL WINAPI ValtorInjectStall(HWND window, DWORD ms) {
    if (!Router::Post(H(window), VALTOR_WM_STALL, ms, 0)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return TRUE;
}

extern "C" UINT WINAPI ValtorInjectSessionChange(DWORD reason, DWORD sessionId) {
    return PostTo(Registered(NotifyKind::Session), WM_WTSSESSION_CHANGE, reason, static_cast<LPARAM>(sessionId));
}

// Top-level windows get the broadcast anyway; registered windows that are not among them are
// added, so no window gets it twice.
extern "C" UINT WINAPI ValtorInjectPowerBroadcast(DWORD event, LPARAM data) {
    std::vector<uint32_t> windows = TopLevel();
    for (uint32_t h : Registered(NotifyKind::SuspendResume))
        if (std::find(windows.begin(), windows.end(), h) == windows.end()) windows.push_back(h);
    return PostTo(windows, WM_POWERBROADCAST, event, data);
}

extern "C" UINT WINAPI ValtorInjectDisplayChange(DWORD bitsPerPixel, WORD width, WORD height) {
    return PostTo(TopLevel(), WM_DISPLAYCHANGE, bitsPerPixel, MAKELPARAM(width, height));
}

extern "C" UINT WINAPI ValtorInjectPowerSettingChange(const GUID* setting, const void* data, DWORD size) {
    // Null data is accepted as long as size is 0.
    if (!setting || (size && !data) || size > 4096) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // At least one data byte is reserved, since the structure declares one: a 4-byte value takes
    // 20 + 4 bytes, an empty one 21.
    std::vector<uint8_t> record(offsetof(POWERBROADCAST_SETTING, Data) + std::max<DWORD>(size, 1));
    auto* pbs = reinterpret_cast<POWERBROADCAST_SETTING*>(record.data());
    pbs->PowerSetting = *setting;
    pbs->DataLength = size;
    if (size) std::memcpy(pbs->Data, data, size);
    auto match = [](const NotifyEntry& e, const void* g) { return SameGuid(e.guid, *static_cast<const GUID*>(g)); };
    return SendTo(Registered(NotifyKind::PowerSetting, match, setting), WM_POWERBROADCAST, PBT_POWERSETTINGCHANGE, pbs);
}

extern "C" UINT WINAPI ValtorInjectDeviceChange(DWORD event, const GUID* interfaceClass, LPCWSTR devicePath) {
    if (!interfaceClass) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // At most 1024 characters of the path are taken; a longer one is cut there. A null path gives
    // an empty name.
    size_t chars = 0;
    if (devicePath)
        while (devicePath[chars] && chars < 1024) ++chars;
    const size_t nameAt = offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name);
    // The extra character is the terminator, already zero because the vector is zero-filled. A
    // 10-character path needs 28 + 22 = 50 bytes; for very short ones the structure's own size is
    // the larger.
    std::vector<uint8_t> record(std::max(sizeof(DEV_BROADCAST_DEVICEINTERFACE_W), nameAt + (chars + 1) * 2));
    auto* di = reinterpret_cast<DEV_BROADCAST_DEVICEINTERFACE_W*>(record.data());
    di->dbcc_size = static_cast<DWORD>(record.size());
    di->dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    di->dbcc_classguid = *interfaceClass;
    if (chars) std::memcpy(record.data() + nameAt, devicePath, chars * 2);
    // A window registered for all interface classes matches whatever class is raised.
    auto match = [](const NotifyEntry& e, const void* g) {
        return (e.flags & DEVICE_NOTIFY_ALL_INTERFACE_CLASSES) || SameGuid(e.guid, *static_cast<const GUID*>(g));
    };
    return SendTo(Registered(NotifyKind::Device, match, interfaceClass), WM_DEVICECHANGE, event, di);
}

// Runs in two passes over one list: all windows are asked first, then all are told the same
// outcome. A refusal does not stop the asking, and the result is FALSE if at least one window
// refused.
extern "C" BOOL WINAPI ValtorInjectEndSession(DWORD flags, DWORD timeoutMs) {
    Directory* dir = Directory::Get();
    if (!dir) return FALSE;
    dir->ReclaimDead();
    const auto windows = dir->List(0);
    bool all = true;
    for (uint32_t h : windows) {
        LRESULT agreed = 0;
        // A window that cannot answer in time does not hold the session up.
        if (Router::Send(h, WM_QUERYENDSESSION, 0, static_cast<LPARAM>(flags), SMTO_ABORTIFHUNG, timeoutMs, &agreed) &&
            !agreed)
            all = false;
    }
    // Sent after a refusal as well, with wParam FALSE, so that windows which had agreed learn that
    // the session goes on.
    for (uint32_t h : windows) {
        LRESULT ignored;
        Router::Send(h, WM_ENDSESSION, all ? TRUE : FALSE, static_cast<LPARAM>(flags), SMTO_ABORTIFHUNG, timeoutMs,
                     &ignored);
    }
    return all ? TRUE : FALSE;
}
