// Removing and (for tests and tools) adding internet cache entries.
#include <system_error>

#include "core/Wide.h"
#include "inetcache/UrlCache.h"
#include "machine/MachineRoot.h"
#include "win32/wininet.h"

using namespace win32;
using namespace win32::inetcache;

extern "C" {

BOOL WINAPI DeleteUrlCacheEntryW(LPCWSTR url) {
    if (!url || !*url) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::string address = Narrow(WView(url));
    const std::filesystem::path folder = EntryFolder(address);
    std::lock_guard<std::mutex> guard(CacheLock());
    if (!HoldsEntry(folder, address)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    if (ec) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    return TRUE;
}

BOOL WINAPI ValtorPutUrlCacheEntry(LPCWSTR url, const void* data, DWORD size) {
    if (!url || !*url || (size && !data)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::string address = Narrow(WView(url));
    const std::filesystem::path folder = EntryFolder(address);
    std::lock_guard<std::mutex> guard(CacheLock());
    // The data first: an entry is complete once its address is written.
    if (!valtor::machine::CreateUserOnlyFolders(folder) ||
        !valtor::machine::WriteFileAtomically(folder / "data",
                                              std::string_view(static_cast<const char*>(data), size)) ||
        !valtor::machine::WriteFileAtomically(folder / "url", address)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    return TRUE;
}

BOOL WINAPI ValtorUrlCacheEntryExists(LPCWSTR url) {
    if (!url || !*url) return FALSE;
    const std::string address = Narrow(WView(url));
    std::lock_guard<std::mutex> guard(CacheLock());
    return HoldsEntry(EntryFolder(address), address) ? TRUE : FALSE;
}

} // extern "C"
