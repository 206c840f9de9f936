// Windows Sockets start-ups, counted per process as the system counts them:
// the last clean-up ends them, one too many is refused.
#include <atomic>
#include <cstring>

#include "win32/winsock.h"

namespace {

constexpr WORD kHighestVersion = MAKEWORD(2, 2);
std::atomic<int> startups{0};
thread_local int lastError = 0;

} // namespace

extern "C" {

int WINAPI WSAStartup(WORD versionRequested, LPWSADATA data) {
    if (!data) return WSAEFAULT;
    std::memset(data, 0, sizeof(*data));
    const int major = versionRequested & 0xFF, minor = (versionRequested >> 8) & 0xFF;
    data->wHighVersion = kHighestVersion;
    std::strcpy(data->szDescription, "WinSock 2.0");
    std::strcpy(data->szSystemStatus, "Running");
    if (major < 1 || (major == 1 && minor < 1)) return WSAVERNOTSUPPORTED;
    // Anything above 2.2 is answered with 2.2, the caller decides whether
    // that will do.
    data->wVersion = major > 2 || (major == 2 && minor > 2) ? kHighestVersion : versionRequested;
    ++startups;
    return 0;
}

int WINAPI WSACleanup() {
    int now = startups.load();
    while (now > 0 && !startups.compare_exchange_weak(now, now - 1)) {
    }
    if (now <= 0) {
        lastError = WSANOTINITIALISED;
        return SOCKET_ERROR;
    }
    return 0;
}

int WINAPI WSAGetLastError() { return lastError; }
}
