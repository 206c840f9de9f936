// Icons from icon files and from the icon resources beside modules; stock
// icons are identifiers.
#include <cstdio>
#include <fstream>
#include <iterator>

#include "core/Wide.h"
#include "resource/ResourceFolder.h"
#include "win32/errors.h"
#include "win32/process.h"
#include "win32/window.h"
#include "window/IconTable.h"

using namespace win32;
using namespace win32::window;

namespace {

// Loads icons from icon files or from resources beside a module and keeps them in IconTable.
// LoadImageW reads the bytes, builds a key from source and size, and parses and adds the icon
// unless a shared one with that key is known. LoadIconW is the same path with the shared and
// default-size flags. With neither a module nor the file flag, an identifier becomes a stock
// handle without any reading.
constexpr int kDefaultIconSize = 32;
// Icon files are small; anything larger is not one.
constexpr size_t kMaxIconFile = 1024 * 1024;

// The identifier fits in 16 bits, so setting bit 16 keeps it intact: 32512 (0x7F00) gives 0x17F00.
HICON StockIcon(LPCWSTR name) {
    return reinterpret_cast<HICON>(static_cast<uintptr_t>(0x10000u | reinterpret_cast<uintptr_t>(name)));
}

// Identifier 5 gives "icon-5.ico"; the name "main" gives "icon-main.ico".
std::string ResourceName(LPCWSTR name) {
    if (IS_INTRESOURCE(name)) return "icon-" + std::to_string(reinterpret_cast<uintptr_t>(name)) + ".ico";
    return "icon-" + Narrow(WView(name)) + ".ico";
}

// The icon file's bytes; last error set when there are none.
std::optional<std::string> ReadIconFile(HINSTANCE instance, LPCWSTR name, bool fromFile, std::string* key) {
    if (fromFile) {
        const std::string path = Narrow(WView(name));
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            SetLastError(ERROR_FILE_NOT_FOUND);
            return std::nullopt;
        }
        *key = "file:" + path;
        std::string bytes;
        // Asks for one byte over the limit, so an oversized file shows up as too long in
        // LoadImageW instead of being parsed cut short.
        bytes.resize(kMaxIconFile + 1);
        in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        bytes.resize(static_cast<size_t>(in.gcount()));
        return bytes;
    }
    WCHAR module[MAX_PATH] = {};
    const DWORD n = GetModuleFileNameW(instance, module, MAX_PATH);
    // A result of MAX_PATH means the path was truncated, so it counts as a failure.
    if (n == 0 || n >= MAX_PATH) {
        SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
        return std::nullopt;
    }
    const std::string resource = ResourceName(name);
    *key = "module:" + Narrow(WView(module)) + "/" + resource;
    return resource::ReadResource(module, resource, kMaxIconFile);
}

} // namespace

extern "C" {

HANDLE WINAPI LoadImageW(HINSTANCE instance, LPCWSTR name, UINT type, int cx, int cy, UINT flags) {
    if (type != IMAGE_ICON) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    if (!name || cx < 0 || cy < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const bool fromFile = (flags & LR_LOADFROMFILE) != 0;
    if (!fromFile && !instance) {
        if (!IS_INTRESOURCE(name)) {
            SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
            return nullptr;
        }
        return StockIcon(name);
    }
    if (flags & LR_DEFAULTSIZE) {
        if (cx == 0) cx = kDefaultIconSize;
        if (cy == 0) cy = kDefaultIconSize;
    }
    std::string key;
    std::optional<std::string> bytes = ReadIconFile(instance, name, fromFile, &key);
    if (!bytes) return nullptr;
    char size[32];
    // The size is part of the key, so one source loaded at 16x16 and at 32x32 gives two separate
    // shared icons.
    std::snprintf(size, sizeof size, "@%dx%d", cx, cy);
    key += size;
    const bool shared = (flags & LR_SHARED) != 0;
    if (shared) {
        // The lookup follows the read, so a shared icon whose file has since gone fails to load
        // even if it is still in the table.
        if (HICON known = IconTable::Instance().FindShared(key)) return known;
    }
    std::optional<Icon> icon = bytes->size() > kMaxIconFile ? std::nullopt : ParseIconFile(*bytes, cx, cy);
    if (!icon) {
        SetLastError(ERROR_BAD_FORMAT);
        return nullptr;
    }
    return IconTable::Instance().Add(std::move(*icon), shared ? key : std::string());
}

HICON WINAPI LoadIconW(HINSTANCE instance, LPCWSTR name) {
    return static_cast<HICON>(LoadImageW(instance, name, IMAGE_ICON, 0, 0, LR_SHARED | LR_DEFAULTSIZE));
}

BOOL WINAPI DestroyIcon(HICON icon) {
    if (!IconTable::Instance().Destroy(icon)) {
        SetLastError(ERROR_INVALID_ICON_HANDLE);
        return FALSE;
    }
    return TRUE;
}

} // extern "C"
