#pragma once
// Where the resources of a file live on this platform: the folder
// "<file>.rsrc" beside it, one file per resource.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "win32/base.h"

namespace win32::resource {

std::filesystem::path ResourcePath(const std::filesystem::path& file, std::string_view resource);
std::filesystem::path ResourcePath(LPCWSTR file, std::string_view resource);

// The whole resource file, or nothing (last error ERROR_FILE_NOT_FOUND when
// `file` itself is missing, ERROR_RESOURCE_TYPE_NOT_FOUND when it has no such
// resource). Files larger than `limit` bytes are not resources.
std::optional<std::string> ReadResource(LPCWSTR file, std::string_view resource, size_t limit);

} // namespace win32::resource
