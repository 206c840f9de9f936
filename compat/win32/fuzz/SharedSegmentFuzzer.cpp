// Bytes written into the machine root's window directory, the shared
// segment every process of the root maps, as a faulty or hostile process
// could write them; then the directory is read through the calls the
// programs make (finding, listing and describing windows, properties,
// registered messages, hot keys). Input: patches of (table, record, offset
// in the record, length, bytes) over the first records of each table. The
// segment's own header with its lock word is left alone: a process that
// breaks the lock stalls the root by design. Each input starts from the
// segment as this process left it after setting up.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>
#include <windows.h>

#include "machine/MachineRoot.h"
#include "window/Directory.h"

namespace {

using win32::window::DirectoryLayout;

DirectoryLayout* g_layout = nullptr;
// The bytes each input may change (the first records of each table), as this
// process left them after setting up: the directory is sparse and large, so
// only these are kept and put back.
std::vector<std::vector<uint8_t>> g_pristine;
constexpr size_t kRecordsPatched = 8;
HWND g_window = nullptr;

struct Table {
    size_t offset;
    size_t recordSize;
};

const Table kTables[] = {
    {offsetof(DirectoryLayout, dir), sizeof(win32::window::DirectoryHeader)},
    {offsetof(DirectoryLayout, windows), sizeof(win32::window::WindowRecord)},
    {offsetof(DirectoryLayout, threads), sizeof(win32::window::ThreadRecord)},
    {offsetof(DirectoryLayout, props), sizeof(win32::window::PropRecord)},
    {offsetof(DirectoryLayout, atoms), sizeof(win32::window::AtomRecord)},
    {offsetof(DirectoryLayout, hotkeys), sizeof(win32::window::HotKeyRecord)},
};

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
    const std::string path = (valtor::machine::Folder("kobj") / "windows.v2").string();
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    void* view =
        fd < 0 ? MAP_FAILED : ::mmap(nullptr, sizeof(DirectoryLayout), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (fd >= 0) ::close(fd);
    if (!g_window || view == MAP_FAILED) {
        std::fprintf(stderr, "no window directory to fuzz\n");
        std::abort();
    }
    g_layout = static_cast<DirectoryLayout*>(view);
    const auto* bytes = reinterpret_cast<const uint8_t*>(g_layout);
    for (const Table& table : kTables)
        g_pristine.emplace_back(bytes + table.offset, bytes + table.offset + kRecordsPatched * table.recordSize);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto* bytes = reinterpret_cast<uint8_t*>(g_layout);
    // The header with the lock word stays as the layer keeps it.
    for (size_t t = 0; t < std::size(kTables); ++t)
        std::memcpy(bytes + kTables[t].offset, g_pristine[t].data(), g_pristine[t].size());
    while (size >= 5) {
        const Table& table = kTables[data[0] % std::size(kTables)];
        const size_t record = data[1] % kRecordsPatched;
        const size_t offset = (data[2] | data[3] << 8) % table.recordSize;
        const size_t length = std::min<size_t>({size_t{data[4]}, size - 5, table.recordSize - offset});
        std::memcpy(bytes + table.offset + record * table.recordSize + offset, data + 5, length);
        data += 5 + length;
        size -= 5 + length;
    }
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
