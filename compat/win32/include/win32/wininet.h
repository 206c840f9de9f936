#pragma once
// WinINet: connectivity, HTTP requests through a root, connection and request
// handle, and the user's internet cache.
//
// Requests go out over the host's network (our HTTP client); nothing is sent
// while machine.json says the machine is offline ("network": {"connected":
// false}). HTTPS servers are checked against the host's trusted roots and the
// machine's own (<root>/certs/roots.pem), as the platform checks its store.
//
//   HINTERNET root = InternetOpenW(u"Agent", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
//   HINTERNET server = InternetConnectW(root, u"example.test", 80, nullptr, nullptr,
//                                       INTERNET_SERVICE_HTTP, 0, 0);
//   HINTERNET request = HttpOpenRequestW(server, u"GET", u"/a/b.txt", nullptr, nullptr, nullptr, 0, 0);
//   HttpSendRequestW(request, nullptr, 0, nullptr, 0);   // the whole exchange
//   InternetReadFile(request, buffer, sizeof buffer, &read);
//   InternetCloseHandle(request); ...
//
// The user's internet cache: downloaded documents kept by their address in
// the machine root ("inetcache/<hash>/", the address in "url" and the bytes
// in "data"). Downloads put entries there; ValtorPutUrlCacheEntry does what
// a download would, for tests and tools.
#include "win32/base.h"
#include "win32/errors.h"

typedef void* HINTERNET;
typedef WORD INTERNET_PORT;

#define INTERNET_OPEN_TYPE_PRECONFIG 0
#define INTERNET_OPEN_TYPE_DIRECT 1
#define INTERNET_OPEN_TYPE_PROXY 3
#define INTERNET_SERVICE_HTTP 3
#define INTERNET_DEFAULT_HTTP_PORT 80
#define INTERNET_DEFAULT_HTTPS_PORT 443
#define INTERNET_FLAG_RELOAD 0x80000000
#define INTERNET_FLAG_NO_CACHE_WRITE 0x04000000
#define INTERNET_FLAG_SECURE 0x00800000

#define ERROR_INTERNET_TIMEOUT 12002L
#define ERROR_INTERNET_INVALID_URL 12005L
#define ERROR_INTERNET_UNRECOGNIZED_SCHEME 12006L
#define ERROR_INTERNET_NAME_NOT_RESOLVED 12007L
#define ERROR_INTERNET_OPERATION_CANCELLED 12017L
#define ERROR_INTERNET_INCORRECT_HANDLE_TYPE 12018L
#define ERROR_INTERNET_INCORRECT_HANDLE_STATE 12019L
#define ERROR_INTERNET_CANNOT_CONNECT 12029L
#define ERROR_INTERNET_CONNECTION_ABORTED 12030L
#define ERROR_INTERNET_SECURITY_CHANNEL_ERROR 12157L
#define ERROR_HTTP_HEADER_NOT_FOUND 12150L

// InternetGetConnectedState's flags.
#define INTERNET_CONNECTION_MODEM 0x01
#define INTERNET_CONNECTION_LAN 0x02
#define INTERNET_CONNECTION_PROXY 0x04
#define INTERNET_CONNECTION_OFFLINE 0x20
#define INTERNET_CONNECTION_CONFIGURED 0x40

// HttpQueryInfoW's queries.
#define HTTP_QUERY_STATUS_CODE 19
#define HTTP_QUERY_RAW_HEADERS_CRLF 22
#define HTTP_QUERY_FLAG_NUMBER 0x20000000

extern "C" {

// Whether the machine is online; *lpdwFlags (when given) says how.
BOOL WINAPI InternetGetConnectedState(LPDWORD lpdwFlags, DWORD dwReserved);

HINTERNET WINAPI InternetOpenW(LPCWSTR lpszAgent, DWORD dwAccessType, LPCWSTR lpszProxy, LPCWSTR lpszProxyBypass,
                               DWORD dwFlags);
// No network traffic: the server is only named. ERROR_INTERNET_INVALID_URL for
// a name that is not a host name or address.
HINTERNET WINAPI InternetConnectW(HINTERNET hInternet, LPCWSTR lpszServerName, INTERNET_PORT nServerPort,
                                  LPCWSTR lpszUserName, LPCWSTR lpszPassword, DWORD dwService, DWORD dwFlags,
                                  DWORD_PTR dwContext);
// Verb null means GET; INTERNET_FLAG_SECURE makes it HTTPS.
HINTERNET WINAPI HttpOpenRequestW(HINTERNET hConnect, LPCWSTR lpszVerb, LPCWSTR lpszObjectName, LPCWSTR lpszVersion,
                                  LPCWSTR lpszReferrer, LPCWSTR* lplpszAcceptTypes, DWORD dwFlags, DWORD_PTR dwContext);
// Runs the exchange and keeps the response for reading. Any HTTP status is a
// success here; the caller asks for HTTP_QUERY_STATUS_CODE. Headers: lines
// separated by CRLF (dwHeadersLength -1: up to the terminator).
BOOL WINAPI HttpSendRequestW(HINTERNET hRequest, LPCWSTR lpszHeaders, DWORD dwHeadersLength, LPVOID lpOptional,
                             DWORD dwOptionalLength);
// The status code (with HTTP_QUERY_FLAG_NUMBER into a DWORD) or the raw
// headers. Too small a buffer: ERROR_INSUFFICIENT_BUFFER and the bytes needed.
BOOL WINAPI HttpQueryInfoW(HINTERNET hRequest, DWORD dwInfoLevel, LPVOID lpBuffer, LPDWORD lpdwBufferLength,
                           LPDWORD lpdwIndex);
// TRUE with 0 bytes read at the end of the response.
BOOL WINAPI InternetReadFile(HINTERNET hFile, LPVOID lpBuffer, DWORD dwNumberOfBytesToRead,
                             LPDWORD lpdwNumberOfBytesRead);
// Closes any of the three; closing a parent leaves its children usable.
BOOL WINAPI InternetCloseHandle(HINTERNET hInternet);

// FALSE with ERROR_FILE_NOT_FOUND when the address has no entry,
// ERROR_INVALID_PARAMETER for a null or empty address.
BOOL WINAPI DeleteUrlCacheEntryW(LPCWSTR lpszUrlName);

// Stores (or replaces) the entry of an address.
BOOL WINAPI ValtorPutUrlCacheEntry(LPCWSTR url, const void* data, DWORD size);
// Whether the address has an entry.
BOOL WINAPI ValtorUrlCacheEntryExists(LPCWSTR url);
}
