// Bytes written into the machine root's window directory, the shared
// segment every process of the root maps, as a faulty or hostile process
// could write them; then the directory is read through the calls the
// programs make (finding, listing and describing windows, properties,
// registered messages, hot keys). Input: patches of (table, record, offset
// in the record, length, bytes) over the first records of each table (see
// SegmentPatch.h).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <windows.h>

#include "SegmentPatch.h"
#include "window/Directory.h"

namespace {

using win32::window::DirectoryLayout;

fuzz::SegmentPatch* g_patch = nullptr;
HWND g_window = nullptr;

// The directory is sparse and large: only its first records are patched and
// put back.
constexpr size_t kRecordsPatched = 8;

LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

BOOL CALLBACK Describe(HWND hwnd, LPARAM) {
    WCHAR text[300];
    GetClassNameW(hwnd, text, 300);
    GetClassNameW(hwnd, text, 3);
    GetWindowTextW(hwnd, text, 300);
    GetWindowTextW(hwnd, text, 2);
    GetWindowTextLengthW(hwnd);
    IsWindowVisible(hwnd);
    RECT rect;
    GetWindowRect(hwnd, &rect);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    GetPropW(hwnd, u"FuzzProp");
    GetParent(hwnd);
    IsHungAppWindow(hwnd);
    return TRUE;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = Proc;
    wc.lpszClassName = u"SegmentFuzz";
    RegisterClassW(&wc);
    g_window =
        CreateWindowExW(0, wc.lpszClassName, u"segment fuzz", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    SetPropW(g_window, u"FuzzProp", g_window);
    RegisterWindowMessageW(u"FuzzMessage");
    RegisterHotKey(g_window, 1, MOD_CONTROL, 'F');
    if (!g_window) {
        std::fprintf(stderr, "no window to fuzz with\n");
        std::abort();
    }
    using namespace win32::window;
    g_patch = new fuzz::SegmentPatch(fuzz::MapSegment("windows.v2", sizeof(DirectoryLayout)),
                                     {{offsetof(DirectoryLayout, dir), sizeof(DirectoryHeader), kRecordsPatched},
                                      {offsetof(DirectoryLayout, windows), sizeof(WindowRecord), kRecordsPatched},
                                      {offsetof(DirectoryLayout, threads), sizeof(ThreadRecord), kRecordsPatched},
                                      {offsetof(DirectoryLayout, props), sizeof(PropRecord), kRecordsPatched},
                                      {offsetof(DirectoryLayout, atoms), sizeof(AtomRecord), kRecordsPatched},
                                      {offsetof(DirectoryLayout, hotkeys), sizeof(HotKeyRecord), kRecordsPatched}});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    g_patch->Apply(data, size);
    FindWindowW(u"SegmentFuzz", nullptr);
    FindWindowW(nullptr, u"segment fuzz");
    FindWindowExW(nullptr, nullptr, u"SegmentFuzz", nullptr);
    EnumWindows(Describe, 0);
    for (uint32_t handle : {0x10001u, 0x10002u, 0x20001u, 0x10000u}) {
        HWND hwnd = reinterpret_cast<HWND>(static_cast<uintptr_t>(handle));
        if (IsWindow(hwnd)) Describe(hwnd, 0);
    }
    GetForegroundWindow();
    RegisterWindowMessageW(u"FuzzMessage");
    RegisterWindowMessageW(u"AnotherMessage");
    if (RegisterHotKey(g_window, 2, MOD_ALT, 'G')) UnregisterHotKey(g_window, 2);
    return 0;
}
