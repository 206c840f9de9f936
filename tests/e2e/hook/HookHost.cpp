// The recording host's side of the input handshake, driven line by line from
// standard input by the game test; each command answers one line.
//   ids               create the IDs key
//   id <name>         print the value under the IDs key, or "<none>"
//   hold <pid hex>    create and hold "QvxRemoveHookM", set "QvxSetHookE_<pid>"
//   release           release the mutex
//   mouse <x> <y> <buttons> <wheel>   inject mouse input
//   key <vk> <scan> <flags>           inject a key
//   quit
#include <cstdio>
#include <cstring>
#include <string>

#include "win32/inject.h"
#include "windows.h"

namespace {

const WCHAR kIdsKey[] = u"SOFTWARE\\Qvx\\DVR\\IDs";

std::u16string Wide(const char* s) { return std::u16string(s, s + std::strlen(s)); }

void Reply(const char* text) {
    std::printf("%s\n", text);
    std::fflush(stdout);
}

} // namespace

int main() {
    HANDLE mutex = nullptr;
    char line[256];
    while (std::fgets(line, sizeof line, stdin)) {
        line[std::strcspn(line, "\n")] = 0;
        char arg[128] = {};
        long a = 0, b = 0, c = 0, d = 0;
        if (std::strcmp(line, "ids") == 0) {
            HKEY key = nullptr;
            const bool ok = RegCreateKeyExW(HKEY_CURRENT_USER, kIdsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                            nullptr) == ERROR_SUCCESS;
            if (ok) RegCloseKey(key);
            Reply(ok ? "ok" : "error");
        } else if (std::sscanf(line, "id %127s", arg) == 1) {
            WCHAR text[128] = {};
            DWORD size = sizeof text - sizeof(WCHAR);
            const bool ok = RegGetValueW(HKEY_CURRENT_USER, kIdsKey, Wide(arg).c_str(), RRF_RT_REG_SZ, nullptr, text,
                                         &size) == ERROR_SUCCESS;
            std::string narrow;
            for (const WCHAR* p = text; *p; ++p) narrow.push_back(static_cast<char>(*p));
            Reply(ok ? narrow.c_str() : "<none>");
        } else if (std::sscanf(line, "hold %127s", arg) == 1) {
            mutex = CreateMutexW(nullptr, TRUE, u"QvxRemoveHookM");
            HANDLE event = OpenEventW(EVENT_MODIFY_STATE, FALSE, (u"QvxSetHookE_" + Wide(arg)).c_str());
            const bool ok = mutex && event && SetEvent(event);
            if (event) CloseHandle(event);
            Reply(ok ? "held" : "error");
        } else if (std::strcmp(line, "release") == 0) {
            const bool ok = mutex && ReleaseMutex(mutex);
            if (mutex) CloseHandle(mutex);
            mutex = nullptr;
            Reply(ok ? "released" : "error");
        } else if (std::sscanf(line, "mouse %ld %ld %ld %ld", &a, &b, &c, &d) == 4) {
            Reply(ValtorInjectMouse(a, b, static_cast<DWORD>(c), d, 0) ? "ok" : "error");
        } else if (std::sscanf(line, "key %ld %ld %ld", &a, &b, &c) == 3) {
            Reply(ValtorInjectKey(static_cast<WORD>(a), static_cast<WORD>(b), static_cast<DWORD>(c)) ? "ok" : "error");
        } else if (std::strcmp(line, "quit") == 0) {
            break;
        } else {
            Reply("unknown");
        }
    }
    if (mutex) CloseHandle(mutex);
    return 0;
}
