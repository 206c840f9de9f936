// WinINet: connectivity, and HTTP requests over the layer's client.
#include "core/Wide.h"
#include "internet/Connectivity.h"
#include "internet/RequestCalls.h"
#include "win32/wininet.h"

using namespace win32;
using namespace win32::internet;

extern "C" {

BOOL WINAPI InternetGetConnectedState(LPDWORD flags, DWORD) {
    const DWORD state = ConnectionFlags();
    if (flags) *flags = state;
    return state != 0 ? TRUE : FALSE;
}

HINTERNET WINAPI InternetOpenW(LPCWSTR agent, DWORD accessType, LPCWSTR, LPCWSTR, DWORD) {
    if (accessType != INTERNET_OPEN_TYPE_PRECONFIG && accessType != INTERNET_OPEN_TYPE_DIRECT &&
        accessType != INTERNET_OPEN_TYPE_PROXY) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return InternetHandles::Add(std::make_shared<InternetRoot>(Api::WinInet, Narrow(WView(agent))));
}

HINTERNET WINAPI InternetConnectW(HINTERNET root, LPCWSTR server, INTERNET_PORT port, LPCWSTR, LPCWSTR, DWORD service,
                                  DWORD, DWORD_PTR) {
    auto session = InternetHandles::Get<InternetRoot>(root, Api::WinInet);
    if (!session) return nullptr;
    if (service != INTERNET_SERVICE_HTTP) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::string url;
    const std::string name = Narrow(WView(server));
    if (!ComposeUrl(false, name, port, "/", &url)) {
        SetLastError(ERROR_INTERNET_INVALID_URL);
        return nullptr;
    }
    // Port 0 is the scheme's own, which the request's flags decide later;
    // WinINet takes it as the HTTP port.
    const INTERNET_PORT effective = port ? port : INTERNET_DEFAULT_HTTP_PORT;
    return InternetHandles::Add(std::make_shared<InternetConnection>(Api::WinInet, session->agent, name, effective));
}

HINTERNET WINAPI HttpOpenRequestW(HINTERNET connect, LPCWSTR verb, LPCWSTR object, LPCWSTR, LPCWSTR referrer, LPCWSTR*,
                                  DWORD flags, DWORD_PTR) {
    return OpenRequest(Api::WinInet, connect, verb, object, referrer, (flags & INTERNET_FLAG_SECURE) != 0);
}

BOOL WINAPI HttpSendRequestW(HINTERNET request, LPCWSTR headers, DWORD headersLength, LPVOID optional,
                             DWORD optionalLength) {
    return SendRequest(Api::WinInet, request, headers, headersLength, optional, optionalLength);
}

BOOL WINAPI HttpQueryInfoW(HINTERNET request, DWORD level, LPVOID buffer, LPDWORD length, LPDWORD) {
    return QueryHeaders(Api::WinInet, request, InternetRequest::State::Received, level, buffer, length);
}

BOOL WINAPI InternetReadFile(HINTERNET request, LPVOID buffer, DWORD size, LPDWORD read) {
    return ReadData(Api::WinInet, request, InternetRequest::State::Received, buffer, size, read);
}

BOOL WINAPI InternetCloseHandle(HINTERNET handle) { return InternetHandles::Remove(handle, Api::WinInet); }

} // extern "C"
