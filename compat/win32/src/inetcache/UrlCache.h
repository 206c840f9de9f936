#pragma once
// Entries of the internet cache, one folder per address. The folder's name
// is a hash of the address; the address itself is kept beside the data, so
// two addresses of one hash never take each other's entry.
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

namespace win32::inetcache {

std::mutex& CacheLock();
std::filesystem::path EntryFolder(std::string_view url);
// Whether the folder holds the entry of exactly this address.
bool HoldsEntry(const std::filesystem::path& folder, std::string_view url);

} // namespace win32::inetcache
