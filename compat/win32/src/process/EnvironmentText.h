#pragma once
// The process environment as the platform sees it: names compare without
// case, and %NAME% references in text expand to their values.
#include <mutex>
#include <string>

namespace win32 {

// Guards the C library's environment, whose getenv and setenv are not safe
// against each other.
std::mutex& EnvironmentMutex();

// The value of a variable, its name compared without case. Caller holds
// EnvironmentMutex().
bool LookupEnvironment(const std::string& name, std::string* value);

// Replaces each %NAME% by its value; unknown names stay as written.
std::u16string ExpandEnvironment(std::u16string_view text);

} // namespace win32
