// WinHTTP: HTTP requests over the layer's client.
#include "core/Wide.h"
#include "internet/RequestCalls.h"
#include "win32/winhttp.h"

using namespace win32;
using namespace win32::internet;

extern "C" {

HINTERNET WINAPI WinHttpOpen(LPCWSTR agent, DWORD accessType, LPCWSTR, LPCWSTR, DWORD) {
    if (accessType != WINHTTP_ACCESS_TYPE_DEFAULT_PROXY && accessType != WINHTTP_ACCESS_TYPE_NO_PROXY &&
        accessType != INTERNET_OPEN_TYPE_PROXY) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return InternetHandles::Add(std::make_shared<InternetRoot>(Api::WinHttp, Narrow(WView(agent))));
}

HINTERNET WINAPI WinHttpConnect(HINTERNET session, LPCWSTR server, INTERNET_PORT port, DWORD) {
    auto root = InternetHandles::Get<InternetRoot>(session, Api::WinHttp);
    if (!root) return nullptr;
    std::string url;
    const std::string name = Narrow(WView(server));
    if (!ComposeUrl(false, name, port, "/", &url)) {
        SetLastError(ERROR_WINHTTP_INVALID_URL);
        return nullptr;
    }
    const INTERNET_PORT effective = port ? port : INTERNET_DEFAULT_HTTP_PORT;
    return InternetHandles::Add(std::make_shared<InternetConnection>(Api::WinHttp, root->agent, name, effective));
}

HINTERNET WINAPI WinHttpOpenRequest(HINTERNET connect, LPCWSTR verb, LPCWSTR object, LPCWSTR, LPCWSTR referrer,
                                    LPCWSTR*, DWORD flags) {
    return OpenRequest(Api::WinHttp, connect, verb, object, referrer, (flags & WINHTTP_FLAG_SECURE) != 0);
}

BOOL WINAPI WinHttpSendRequest(HINTERNET request, LPCWSTR headers, DWORD headersLength, LPVOID optional,
                               DWORD optionalLength, DWORD, DWORD_PTR) {
    return SendRequest(Api::WinHttp, request, headers, headersLength, optional, optionalLength);
}

BOOL WINAPI WinHttpReceiveResponse(HINTERNET handle, LPVOID) {
    auto request = InternetHandles::Get<InternetRequest>(handle, Api::WinHttp);
    if (!request) return FALSE;
    std::lock_guard<std::mutex> guard(request->lock);
    if (request->state != InternetRequest::State::Sent) {
        SetLastError(ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
        return FALSE;
    }
    request->state = InternetRequest::State::Received;
    return TRUE;
}

// The name only counts for custom queries, which are not offered: they
// answer that the header is not there.
BOOL WINAPI WinHttpQueryHeaders(HINTERNET request, DWORD level, LPCWSTR, LPVOID buffer, LPDWORD length, LPDWORD) {
    return QueryHeaders(Api::WinHttp, request, InternetRequest::State::Received, level, buffer, length);
}

BOOL WINAPI WinHttpReadData(HINTERNET request, LPVOID buffer, DWORD size, LPDWORD read) {
    return ReadData(Api::WinHttp, request, InternetRequest::State::Received, buffer, size, read);
}

BOOL WINAPI WinHttpCloseHandle(HINTERNET handle) { return InternetHandles::Remove(handle, Api::WinHttp); }

} // extern "C"
