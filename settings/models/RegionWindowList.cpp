#include "RegionWindowList.h"

#include <cstring>
#include <string>
#include <vector>

#include "win32/dosdevices.h"
#include "win32/shellwindows.h"

#include "RegionWindowRules.h"

namespace UI_Dvr {

namespace {

#ifndef PROCESS_NAME_NATIVE
#define PROCESS_NAME_NATIVE 0x00000001
#endif

// MAX_PATH less its terminator: longer image paths are not read.
constexpr DWORD kPathChars = 259;

QString ClassOf(HWND window) {
    char16_t name[256] = {};
    const int n = GetClassNameW(window, name, 256);
    return n > 0 ? QString::fromUtf16(name, n) : QString();
}

QString TitleOf(HWND window) {
    char16_t text[2048] = {};
    const int n = GetWindowTextW(window, text, 2048);
    return n > 0 ? QString::fromUtf16(text, n) : QString();
}

bool Cloaked(HWND window) {
    DWORD cloaked = 0;
    return SUCCEEDED(DwmGetWindowAttribute(window, DWMWA_CLOAKED, &cloaked, sizeof cloaked)) && cloaked != 0;
}

RegionWindowFacts FactsOf(HWND window) {
    RegionWindowFacts facts;
    facts.visible = IsWindowVisible(window);
    facts.shellOrDesktop = window == GetShellWindow() || window == GetDesktopWindow();
    facts.hasParentOrOwner = GetParent(window) || GetWindowLongPtrW(window, GWLP_HWNDPARENT);
    facts.style = static_cast<uint32_t>(GetWindowLongW(window, GWL_STYLE));
    facts.exStyle = static_cast<uint32_t>(GetWindowLongW(window, GWL_EXSTYLE));
    facts.title = TitleOf(window);
    RECT rect{};
    if (GetWindowRect(window, &rect)) {
        facts.width = rect.right - rect.left;
        facts.height = rect.bottom - rect.top;
    }
    facts.className = ClassOf(window);
    facts.cloaked = Cloaked(window);
    return facts;
}

BOOL CALLBACK CollectCandidate(HWND window, LPARAM list) {
    if (IsRegionCandidate(FactsOf(window))) reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
    return TRUE;
}

DWORD ProcessOf(HWND window) {
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    return pid;
}

// A store application's frame runs in the frame host; the application's own
// window is the frame's first child of another process.
HWND HostedWindow(HWND frame) {
    const DWORD framePid = ProcessOf(frame);
    for (HWND child = FindWindowExW(frame, nullptr, nullptr, nullptr); child;
         child = FindWindowExW(frame, child, nullptr, nullptr)) {
        if (ProcessOf(child) != framePid) return Cloaked(child) ? nullptr : child;
    }
    return nullptr;
}

std::vector<DriveDevice> Drives() {
    std::vector<DriveDevice> drives;
    char16_t list[512] = {};
    const DWORD n = GetLogicalDriveStringsW(511, list);
    if (n == 0 || n > 511) return drives;
    for (const char16_t* root = list; *root; root += std::char_traits<char16_t>::length(root) + 1) {
        const char16_t letter[3] = {root[0], u':', 0};
        char16_t device[260] = {};
        if (QueryDosDeviceW(letter, device, 260) == 0) continue;
        drives.emplace_back(QString::fromUtf16(letter), QString::fromUtf16(device));
    }
    return drives;
}

} // namespace

QString RegionWindowExecutablePath(HWND window) {
    DWORD pid = ProcessOf(window);
    if (ClassOf(window).compare(QLatin1String("Windows.UI.Core.CoreWindow"), Qt::CaseInsensitive) != 0) {
        if (HWND core = FindWindowExW(window, nullptr, u"Windows.UI.Core.CoreWindow", nullptr)) pid = ProcessOf(core);
    }
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!process) return QString();
    char16_t image[kPathChars + 1] = {};
    DWORD size = kPathChars + 1;
    const bool read = QueryFullProcessImageNameW(process, PROCESS_NAME_NATIVE, image, &size);
    CloseHandle(process);
    if (!read || size == 0 || size > kPathChars) return QString();
    return DriveLetterPath(QString::fromUtf16(image, static_cast<int>(size)), Drives());
}

void RegionWindowList::Refresh() {
    records_.clear();
    std::vector<HWND> windows;
    EnumWindows(CollectCandidate, reinterpret_cast<LPARAM>(&windows));
    for (HWND frame = FindWindowExW(GetDesktopWindow(), nullptr, u"ApplicationFrameWindow", nullptr); frame;
         frame = FindWindowExW(GetDesktopWindow(), frame, u"ApplicationFrameWindow", nullptr)) {
        if (HWND hosted = HostedWindow(frame)) windows.push_back(hosted);
    }
    for (HWND window : windows) records_.push_back({window, RegionWindowExecutablePath(window), TitleOf(window)});
}

} // namespace UI_Dvr
