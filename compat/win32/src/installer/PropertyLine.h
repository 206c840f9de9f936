#pragma once
// The PROPERTY=value pairs of an installer command line.
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace win32::installer {

// Nothing when the line is malformed: a pair without "=", a property name of
// other than letters, digits, "_" and ".", or an unterminated quote.
std::optional<std::map<std::string, std::string>> ParsePropertyLine(std::u16string_view line);

} // namespace win32::installer
