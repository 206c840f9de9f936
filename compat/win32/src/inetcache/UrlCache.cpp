#include "inetcache/UrlCache.h"

#include <cstdio>
#include <fstream>
#include <iterator>

#include "machine/MachineRoot.h"
#include "core/FileBytes.h"

namespace win32::inetcache {

std::mutex& CacheLock() {
    static std::mutex m;
    return m;
}

std::filesystem::path EntryFolder(std::string_view url) {
    // FNV-1a, 64 bits: a stable name for the address's folder.
    uint64_t hash = 1469598103934665603ull;
    for (unsigned char c : url) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    char name[17];
    std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(hash));
    return valtor::machine::Folder("inetcache") / name;
}

bool HoldsEntry(const std::filesystem::path& folder, std::string_view url) {
    const std::optional<std::string> stored = ReadFileBytes((folder / "url").string());
    return stored && *stored == url;
}

} // namespace win32::inetcache
