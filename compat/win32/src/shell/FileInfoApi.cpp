// A program's image from the icon resources beside it.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/Wide.h"
#include "resource/ResourceFolder.h"
#include "win32/errors.h"
#include "win32/shellfileinfo.h"
#include "window/IconTable.h"

using namespace win32;

namespace {

namespace fs = std::filesystem;

constexpr size_t kMaxIconFile = 1024 * 1024;
constexpr int kLargeSide = 32;
constexpr int kSmallSide = 16;

// The file's first icon resource: named ones by name, then numbered ones by
// number, as the system orders a file's resources.
std::optional<std::string> FirstIconResource(LPCWSTR file) {
    const fs::path folder = resource::ResourcePath(file, "").parent_path();
    std::vector<std::string> named;
    std::vector<std::pair<unsigned long, std::string>> numbered;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() <= 9 || name.rfind("icon-", 0) != 0 || name.substr(name.size() - 4) != ".ico") continue;
        const std::string stem = name.substr(5, name.size() - 9);
        if (std::all_of(stem.begin(), stem.end(), [](char c) { return c >= '0' && c <= '9'; }) && stem.size() < 10) {
            numbered.emplace_back(std::stoul(stem), name);
        } else {
            named.push_back(name);
        }
    }
    std::sort(named.begin(), named.end());
    std::sort(numbered.begin(), numbered.end());
    if (!named.empty()) return named.front();
    if (!numbered.empty()) return numbered.front().second;
    return std::nullopt;
}

} // namespace

extern "C" {

DWORD_PTR WINAPI SHGetFileInfoW(LPCWSTR path, DWORD, SHFILEINFOW* info, UINT size, UINT flags) {
    if (!path || !*path || !info || size < sizeof(SHFILEINFOW) || (flags & ~(SHGFI_ICON | SHGFI_SMALLICON)) != 0 ||
        !(flags & SHGFI_ICON)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    *info = SHFILEINFOW{};
    std::error_code ec;
    if (!fs::exists(fs::path(Narrow(WView(path))), ec)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return 0;
    }
    const std::optional<std::string> resource = FirstIconResource(path);
    std::optional<std::string> bytes = resource ? resource::ReadResource(path, *resource, kMaxIconFile) : std::nullopt;
    if (!bytes) {
        SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
        return 0;
    }
    const int side = (flags & SHGFI_SMALLICON) ? kSmallSide : kLargeSide;
    std::optional<window::Icon> icon = window::ParseIconFile(*bytes, side, side);
    if (!icon) {
        SetLastError(ERROR_BAD_FORMAT);
        return 0;
    }
    info->hIcon = window::IconTable::Instance().Add(std::move(*icon), std::string());
    return 1;
}

} // extern "C"
