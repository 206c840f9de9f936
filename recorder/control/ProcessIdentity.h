#pragma once
// What a process id or a file path says about the program behind it: the
// executable's path in drive-letter form, its product name, and whether it
// is a packaged application (and which package). Every helper answers empty
// or false when the system cannot tell; none keeps state.
#include <cstdint>
#include <string>

#include <windows.h>

namespace Core {

// The image path in the system's device form ("\Device\HarddiskVolume3\..."
// on a machine with drive letters); empty when the process cannot be opened.
std::u16string GetProcessImagePath(DWORD processId);
// Replaces a volume device's prefix with its drive letter ("C:\..."); true
// when it did. A device name counts only when a backslash follows it in the
// path, so one volume's number being the start of another's is no match.
bool ConvertDevicePathToDosPath(std::u16string* path);
// The part after the last '\' or '/'; empty for a path without a folder.
std::u16string GetFileNameFromPath(const std::u16string& path);
// The hosts of packaged applications: by file name, or a path under the
// system's package root.
bool IsPackagedAppHost(const std::u16string& path);
bool IsPackagedProcess(DWORD processId);
// Empty when the process is not packaged or cannot be asked.
std::u16string GetPackageName(DWORD processId);
// ProductName of the first translation of the file's version resource, even
// when empty; FileDescription only when there is no ProductName.
std::u16string GetFileProductName(const std::u16string& path);
// The text without leading and trailing characters of `set`.
std::u16string TrimString(const std::u16string& text, const std::u16string& set);

// The white space an application name is trimmed of.
inline constexpr char16_t kNameWhiteSpace[] = u" \t\n\v\f\r";

} // namespace Core
