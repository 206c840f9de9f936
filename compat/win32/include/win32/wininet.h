#pragma once
// The user's internet cache: downloaded documents kept by their address in
// the machine root ("inetcache/<hash>/", the address in "url" and the bytes
// in "data"). Downloads put entries there; ValtorPutUrlCacheEntry does what
// a download would, for tests and tools.
#include "win32/base.h"
#include "win32/errors.h"

extern "C" {

// FALSE with ERROR_FILE_NOT_FOUND when the address has no entry,
// ERROR_INVALID_PARAMETER for a null or empty address.
BOOL WINAPI DeleteUrlCacheEntryW(LPCWSTR lpszUrlName);

// Stores (or replaces) the entry of an address.
BOOL WINAPI ValtorPutUrlCacheEntry(LPCWSTR url, const void* data, DWORD size);
// Whether the address has an entry.
BOOL WINAPI ValtorUrlCacheEntryExists(LPCWSTR url);
}
