#include "resource/ResourceFolder.h"

#include <fstream>
#include <iterator>

#include "core/Wide.h"
#include "win32/errors.h"
#include "core/FileBytes.h"

namespace win32::resource {

namespace fs = std::filesystem;

fs::path ResourcePath(const fs::path& file, std::string_view resource) {
    fs::path folder = file;
    folder += ".rsrc";
    return folder / std::string(resource);
}

fs::path ResourcePath(LPCWSTR file, std::string_view resource) {
    return ResourcePath(fs::path(Narrow(WView(file))), resource);
}

std::optional<std::string> ReadResource(LPCWSTR file, std::string_view resource, size_t limit) {
    if (!file || !*file) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return std::nullopt;
    }
    const fs::path path(Narrow(WView(file)));
    std::error_code ec;
    if (!fs::exists(path, ec)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return std::nullopt;
    }
    const fs::path resourcePath = ResourcePath(path, resource);
    const auto size = fs::file_size(resourcePath, ec);
    if (ec || size > limit) {
        SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
        return std::nullopt;
    }
    std::optional<std::string> read = ReadFileBytes(resourcePath);
    if (!read) {
        SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
        return std::nullopt;
    }
    return read;
}

} // namespace win32::resource
