#include "PeerRoles.h"

#include <cstring>
#include <string>

namespace valtor::e2e {
namespace {

std::string Utf8(const WCHAR* s, size_t n) {
    std::string out;
    for (size_t i = 0; i < n && s[i]; ++i) out.push_back(s[i] < 0x80 ? static_cast<char>(s[i]) : '?');
    return out;
}

struct ServerState {
    std::FILE* out;
};

LRESULT CALLBACK ServerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* state = reinterpret_cast<ServerState*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    switch (msg) {
    case WM_COPYDATA: {
        auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        // The sender's record is bytes of UTF-16; never trust it to be terminated.
        const auto* text = static_cast<const WCHAR*>(cds->lpData);
        std::fprintf(state->out, "copydata %lu %s\n", static_cast<unsigned long>(cds->dwData),
                     Utf8(text, cds->cbData / sizeof(WCHAR)).c_str());
        std::fflush(state->out);
        return 1;
    }
    case kPostedMessage:
        std::fprintf(state->out, "posted %lu %ld\n", static_cast<unsigned long>(wParam), static_cast<long>(lParam));
        std::fflush(state->out);
        return 0;
    case kQuitMessage: PostQuitMessage(0); return 0;
    default: return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

} // namespace

int RunServer(std::FILE* out) {
    ServerState state{out};
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = ServerProc;
    wc.lpszClassName = kPeerClass;
    if (!RegisterClassExW(&wc)) return 10;
    HWND hwnd = CreateWindowExW(0, kPeerClass, kPeerTitle, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    if (!hwnd) return 11;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&state));

    HANDLE go = CreateEventW(nullptr, TRUE, FALSE, kGoEvent);
    HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kMappingSize, kMapping);
    if (!go || !mapping) return 12;
    auto* view = static_cast<char*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, kMappingSize));
    if (!view) return 13;
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kPeerKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return 14;
    HANDLE changed = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (RegNotifyChangeKeyValue(key, TRUE, REG_NOTIFY_CHANGE_LAST_SET, changed, TRUE) != ERROR_SUCCESS) return 15;

    HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, kReadyEvent);
    if (!ready) return 16;
    SetEvent(ready);
    CloseHandle(ready);

    HANDLE waits[2] = {go, changed};
    for (;;) {
        DWORD r = MsgWaitForMultipleObjectsEx(2, waits, 30000, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        if (r == WAIT_OBJECT_0) {
            std::fprintf(out, "mapping %.*s\n", static_cast<int>(strnlen(view, kMappingSize)), view);
            std::fflush(out);
            ResetEvent(go);
        } else if (r == WAIT_OBJECT_0 + 1) {
            WCHAR text[128] = {};
            DWORD size = sizeof text - sizeof(WCHAR);
            DWORD type = 0;
            if (RegQueryValueExW(key, u"Greeting", nullptr, &type, reinterpret_cast<BYTE*>(text), &size) ==
                    ERROR_SUCCESS &&
                type == REG_SZ) {
                std::fprintf(out, "registry %s\n", Utf8(text, size / sizeof(WCHAR)).c_str());
                std::fflush(out);
            }
            RegNotifyChangeKeyValue(key, TRUE, REG_NOTIFY_CHANGE_LAST_SET, changed, TRUE);
        } else if (r == WAIT_OBJECT_0 + 2) {
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                if (msg.message == WM_QUIT) {
                    std::fprintf(out, "bye\n");
                    std::fflush(out);
                    DestroyWindow(hwnd);
                    UnmapViewOfFile(view);
                    CloseHandle(mapping);
                    CloseHandle(go);
                    CloseHandle(changed);
                    RegCloseKey(key);
                    return 0;
                }
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
        } else {
            return 17; // nothing for 30 s, or a failed wait
        }
    }
}

int RunClient(std::FILE* log) {
    HWND hwnd = FindWindowW(kPeerClass, nullptr);
    if (!hwnd) {
        std::fprintf(log, "client: no window of class ValtorPeerWindowClass\n");
        return 1;
    }
    const std::u16string text = u"hello copydata";
    COPYDATASTRUCT cds{};
    cds.dwData = 1030;
    cds.cbData = static_cast<DWORD>(text.size() * sizeof(WCHAR));
    cds.lpData = const_cast<WCHAR*>(text.data());
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutW(hwnd, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds), SMTO_NORMAL, 5000, &result) ||
        result != 1) {
        std::fprintf(log, "client: WM_COPYDATA not answered (error %lu)\n", static_cast<unsigned long>(GetLastError()));
        return 2;
    }
    if (!PostMessageW(hwnd, kPostedMessage, 7, -9)) return 3;

    HANDLE mapping = OpenFileMappingW(FILE_MAP_READ | FILE_MAP_WRITE, FALSE, kMapping);
    if (!mapping) return 4;
    auto* view = static_cast<char*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, kMappingSize));
    if (!view) return 5;
    std::strcpy(view, "hello mapping");
    UnmapViewOfFile(view);
    CloseHandle(mapping);
    HANDLE go = OpenEventW(EVENT_MODIFY_STATE, FALSE, kGoEvent);
    if (!go || !SetEvent(go)) return 6;
    CloseHandle(go);

    // Give the server time to report the mapping before the registry change,
    // so its report keeps a fixed order.
    Sleep(200);
    const std::u16string greeting = u"hello registry";
    if (RegSetKeyValueW(HKEY_CURRENT_USER, kPeerKey, u"Greeting", REG_SZ, greeting.c_str(),
                        static_cast<DWORD>((greeting.size() + 1) * sizeof(WCHAR))) != ERROR_SUCCESS)
        return 7;
    Sleep(200);
    if (!PostMessageW(hwnd, kQuitMessage, 0, 0)) return 8;
    return 0;
}

int RunHolder() {
    HANDLE held = CreateEventW(nullptr, TRUE, FALSE, kHeldEvent);
    HANDLE mutex = CreateMutexW(nullptr, TRUE, kHeldMutex);
    HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, kReadyEvent);
    if (!held || !mutex || !ready) return 1;
    SetEvent(ready);
    for (;;) Sleep(1000);
}

} // namespace valtor::e2e
