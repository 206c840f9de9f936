#pragma once
// What WinINet's and WinHTTP's request calls share: both put a request on a
// connection, run it in one exchange and hand out its status, headers and
// body the same way. Each returns the API's result with the thread's last
// error set on failure.
#include "internet/InternetHandles.h"

namespace win32::internet {

HINTERNET OpenRequest(Api api, HINTERNET connect, LPCWSTR verb, LPCWSTR object, LPCWSTR referrer, bool secure);
// Runs the exchange of a request that was only opened so far.
BOOL SendRequest(Api api, HINTERNET request, LPCWSTR headers, DWORD headersLength, const void* optional,
                 DWORD optionalLength);
// The status code or the raw headers of a request in state `ready`.
BOOL QueryHeaders(Api api, HINTERNET request, InternetRequest::State ready, DWORD level, void* buffer, DWORD* length);
BOOL ReadData(Api api, HINTERNET request, InternetRequest::State ready, void* buffer, DWORD size, DWORD* read);

} // namespace win32::internet
