#pragma once
#include "core/Result.h"

namespace Platform {

// Writes the drive and directory part of a Windows-style path (256 bytes,
// truncated) into out when out is not null. Returns 0 when the path split.
int GetPathDirectory(const char* path, char* out);

// Creates every missing level of a Windows-style directory path. Returns 0
// when the last level was created, 8 (AlreadyExists) when it was there.
Result CreateDirectoryPath(const char* path);

} // namespace Platform
