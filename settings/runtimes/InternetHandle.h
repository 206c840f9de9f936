#pragma once
// Closes an internet handle (session, connection or request) when it goes
// out of scope, so no early return leaks one.
#include <windows.h>
#include <win32/wininet.h>

namespace Runtime {

struct InternetHandle {
    HINTERNET handle = nullptr;
    explicit InternetHandle(HINTERNET h) : handle(h) {}
    ~InternetHandle() {
        if (handle) InternetCloseHandle(handle);
    }
    InternetHandle(const InternetHandle&) = delete;
    InternetHandle& operator=(const InternetHandle&) = delete;
};

} // namespace Runtime
