// Device contexts of the desktops, made by their GDI names.
#include <cstring>
#include <string>

#include "gdi/DisplayDcs.h"
#include "system/MachineFacts.h"
#include "win32/errors.h"
#include "win32/gdi.h"
#include "win32/monitor.h"

using win32::gdi::DisplayDcs;
using win32::system::MonitorFacts;

namespace {

bool SameName(const char* a, const std::string& b) {
    const size_t n = std::strlen(a);
    if (n != b.size()) return false;
    for (size_t i = 0; i < n; ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// The desktop of that name, or the primary one for "DISPLAY"; null when
// there is none.
const MonitorFacts* Desktop(const std::vector<MonitorFacts>& monitors, const char* name) {
    const bool primary = SameName(name, "DISPLAY");
    for (const MonitorFacts& m : monitors) {
        if (primary ? m.primary : SameName(name, m.gdiName)) return &m;
    }
    return nullptr;
}

} // namespace

extern "C" {

HDC WINAPI CreateDCA(LPCSTR driver, LPCSTR device, LPCSTR, const DEVMODEA*) {
    // A named device picks the desktop whatever the driver says; without one
    // the driver names it.
    const char* name = device != nullptr && device[0] != '\0' ? device : driver;
    if (name == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const std::vector<MonitorFacts> monitors = win32::system::ReadMonitorFacts();
    const MonitorFacts* desktop = Desktop(monitors, name);
    if (desktop == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return DisplayDcs::Instance().Add(desktop->gdiName);
}

BOOL WINAPI ValtorGetDisplayDcName(HDC dc, LPSTR name, UINT size) {
    std::string gdiName;
    if (!DisplayDcs::Instance().NameOf(dc, &gdiName)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (name == nullptr || size <= gdiName.size()) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(name, gdiName.c_str(), gdiName.size() + 1);
    return TRUE;
}

} // extern "C"
