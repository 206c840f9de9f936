#include "internet/RequestCalls.h"

#include <string_view>

#include "core/Wide.h"
#include "win32/winhttp.h"

namespace win32::internet {
namespace {

DWORD ErrorOf(Api api, HttpFailure failure) {
    switch (failure) {
    case HttpFailure::None: return ERROR_SUCCESS;
    case HttpFailure::InvalidUrl: return ERROR_INTERNET_INVALID_URL;
    case HttpFailure::UnsupportedScheme: return ERROR_INTERNET_UNRECOGNIZED_SCHEME;
    case HttpFailure::NameNotResolved: return ERROR_INTERNET_NAME_NOT_RESOLVED;
    case HttpFailure::Offline:
    case HttpFailure::CannotConnect: return ERROR_INTERNET_CANNOT_CONNECT;
    case HttpFailure::Timeout: return ERROR_INTERNET_TIMEOUT;
    case HttpFailure::Security:
        return api == Api::WinHttp ? ERROR_WINHTTP_SECURE_FAILURE : ERROR_INTERNET_SECURITY_CHANNEL_ERROR;
    case HttpFailure::Aborted: return ERROR_INTERNET_CONNECTION_ABORTED;
    case HttpFailure::Cancelled: return ERROR_INTERNET_OPERATION_CANCELLED;
    }
    return ERROR_INTERNET_CONNECTION_ABORTED;
}

// Caller headers: lines separated by CRLF; -1 as the length means up to the
// terminator.
std::vector<std::string> HeaderLines(LPCWSTR headers, DWORD length) {
    std::vector<std::string> lines;
    if (!headers) return lines;
    const std::u16string_view view =
        length == static_cast<DWORD>(-1) ? WView(headers) : std::u16string_view(headers, length);
    const std::string text = Narrow(view);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) end = text.size();
        if (end > start) lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::shared_ptr<InternetRequest> RequestIn(Api api, HINTERNET handle, InternetRequest::State ready,
                                           std::unique_lock<std::mutex>* guard) {
    auto request = InternetHandles::Get<InternetRequest>(handle, api);
    if (!request) return nullptr;
    *guard = std::unique_lock<std::mutex>(request->lock);
    if (request->state != ready) {
        SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
        return nullptr;
    }
    return request;
}

} // namespace

HINTERNET OpenRequest(Api api, HINTERNET connect, LPCWSTR verb, LPCWSTR object, LPCWSTR referrer, bool secure) {
    auto connection = InternetHandles::Get<InternetConnection>(connect, api);
    if (!connection) return nullptr;
    HttpRequest outgoing;
    outgoing.method = verb && *verb ? Narrow(WView(verb)) : "GET";
    for (char c : outgoing.method)
        if (c < 'A' || c > 'Z') {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
    if (!ComposeUrl(secure, connection->server, connection->port, Narrow(WView(object)), &outgoing.url)) {
        SetLastError(ERROR_INTERNET_INVALID_URL);
        return nullptr;
    }
    outgoing.agent = connection->agent;
    outgoing.referrer = Narrow(WView(referrer));
    outgoing.secure = secure;
    return InternetHandles::Add(std::make_shared<InternetRequest>(api, std::move(outgoing)));
}

BOOL SendRequest(Api api, HINTERNET handle, LPCWSTR headers, DWORD headersLength, const void* optional,
                 DWORD optionalLength) {
    std::unique_lock<std::mutex> guard;
    auto request = RequestIn(api, handle, InternetRequest::State::Opened, &guard);
    if (!request) return FALSE;
    if (optionalLength && !optional) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    HttpRequest outgoing = request->outgoing;
    for (std::string& line : HeaderLines(headers, headersLength)) outgoing.headers.push_back(std::move(line));
    if (optionalLength) outgoing.body.assign(static_cast<const char*>(optional), optionalLength);
    // Closing the handle from another thread is how a caller gives up a
    // send that blocks: the exchange ends and the send fails.
    outgoing.cancelled = [request] { return request->closed.load(); };
    request->response = RunExchange(outgoing);
    if (request->response.failure != HttpFailure::None) {
        SetLastError(ErrorOf(api, request->response.failure));
        return FALSE;
    }
    // WinINet's send also receives; WinHTTP's waits for WinHttpReceiveResponse.
    request->state = api == Api::WinInet ? InternetRequest::State::Received : InternetRequest::State::Sent;
    return TRUE;
}

BOOL QueryHeaders(Api api, HINTERNET handle, InternetRequest::State ready, DWORD level, void* buffer, DWORD* length) {
    std::unique_lock<std::mutex> guard;
    auto request = RequestIn(api, handle, ready, &guard);
    if (!request) return FALSE;
    if (!length) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const DWORD query = level & 0xFFFF;
    const bool number = (level & HTTP_QUERY_FLAG_NUMBER) != 0;
    if (query == HTTP_QUERY_STATUS_CODE && number) {
        if (*length < sizeof(DWORD) || !buffer) {
            *length = sizeof(DWORD);
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return FALSE;
        }
        *static_cast<DWORD*>(buffer) = static_cast<DWORD>(request->response.status);
        *length = sizeof(DWORD);
        return TRUE;
    }
    std::u16string text;
    if (query == HTTP_QUERY_STATUS_CODE && !number) {
        text = Widen(std::to_string(request->response.status));
    } else if (query == HTTP_QUERY_RAW_HEADERS_CRLF && !number) {
        text = Widen(request->response.rawHeaders);
    } else {
        SetLastError(ERROR_HTTP_HEADER_NOT_FOUND);
        return FALSE;
    }
    const DWORD needed = static_cast<DWORD>((text.size() + 1) * sizeof(char16_t));
    if (!buffer || *length < needed) {
        *length = needed;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    auto* out = static_cast<char16_t*>(buffer);
    text.copy(out, text.size());
    out[text.size()] = 0;
    *length = static_cast<DWORD>(text.size() * sizeof(char16_t));
    return TRUE;
}

BOOL ReadData(Api api, HINTERNET handle, InternetRequest::State ready, void* buffer, DWORD size, DWORD* read) {
    std::unique_lock<std::mutex> guard;
    auto request = RequestIn(api, handle, ready, &guard);
    if (!request) return FALSE;
    if (!read || (size && !buffer)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *read = static_cast<DWORD>(request->response.Read(buffer, size));
    return TRUE;
}

} // namespace win32::internet
