#pragma once
// Downloading a document to a file, over the layer's HTTP client (see
// win32/wininet.h). A download is served from the user's internet cache when
// the address has an entry there, as the platform does; callers that want
// the server's copy delete the entry first (DeleteUrlCacheEntryW). What is
// downloaded is put in the cache.
#include "win32/base.h"
#include "win32/errors.h"

#define INET_E_INVALID_URL ((HRESULT)0x800C0002)
#define INET_E_NO_SESSION ((HRESULT)0x800C0003)
#define INET_E_CANNOT_CONNECT ((HRESULT)0x800C0004)
#define INET_E_RESOURCE_NOT_FOUND ((HRESULT)0x800C0005)
#define INET_E_OBJECT_NOT_FOUND ((HRESULT)0x800C0006)
#define INET_E_DOWNLOAD_FAILURE ((HRESULT)0x800C0008)
#define INET_E_SECURITY_PROBLEM ((HRESULT)0x800C000E)

struct IBindStatusCallback;
typedef IBindStatusCallback* LPBINDSTATUSCALLBACK;
struct IUnknown;
typedef IUnknown* LPUNKNOWN;

extern "C" {

// S_OK once the whole document is in szFileName (written under a temporary
// name and renamed, so a failed download leaves an earlier file as it was).
// E_INVALIDARG for a missing address or file name; INET_E_INVALID_URL for an
// address that is not http or https; INET_E_CANNOT_CONNECT offline or when no
// server answers; INET_E_OBJECT_NOT_FOUND for 404 and 410,
// INET_E_DOWNLOAD_FAILURE for other error statuses and broken transfers,
// INET_E_SECURITY_PROBLEM for a server certificate that is not trusted;
// E_FAIL when the file cannot be written. Progress callbacks are not called.
HRESULT WINAPI URLDownloadToFileW(LPUNKNOWN pCaller, LPCWSTR szURL, LPCWSTR szFileName, DWORD dwReserved,
                                  LPBINDSTATUSCALLBACK lpfnCB);
}
