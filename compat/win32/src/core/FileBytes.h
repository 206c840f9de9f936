#pragma once
// Whole-file reads that never throw. A stream reading through its buffer
// iterator throws when read() fails (a directory, a /proc file of a process
// that just ended), which would escape through a C entry point of the layer.
#include <optional>
#include <string>

namespace win32 {

// The file's bytes, or nothing when it cannot be opened or read to its end.
std::optional<std::string> ReadFileBytes(const std::string& path);

} // namespace win32
