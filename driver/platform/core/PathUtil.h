#pragma once
#include "core/Result.h"

#include <cstddef>

namespace Platform {

// Writes the drive and directory part of a Windows-style path (256 bytes,
// truncated) into out when out is not null. Returns 0 when the path split.
int GetPathDirectory(const char* path, char* out);

// Creates every missing level of a Windows-style directory path. Returns 0
// when the last level was created, 8 (AlreadyExists) when it was there.
Result CreateDirectoryPath(const char* path);

// The user's roaming application-data folder, as the shell names it, in
// out (size bytes, at least 1). An empty string when the shell names none
// or it does not fit; false then.
bool GetRoamingAppDataFolder(char* out, size_t size);

} // namespace Platform
