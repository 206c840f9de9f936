// Module resources by type and name from the folder beside the module.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "core/Wide.h"
#include "resource/DataModule.h"
#include "resource/ResourceFolder.h"
#include "win32/errors.h"
#include "win32/moduleresources.h"
#include "win32/process.h"
#include "win32/window.h"

namespace fs = std::filesystem;

namespace win32::resource {
namespace {

constexpr size_t kMaxResource = 64u << 20;

struct Block {
    std::string bytes;
};

// Both live until the process is gone: a module may be freed from an exit
// handler registered before the first resource was found, which runs after
// a function-local static's destructor and would walk a destroyed map.
std::mutex& BlocksLock() {
    static std::mutex* m = new std::mutex;
    return *m;
}

// Keyed by module and resource file name; a block's address is its handle.
std::map<std::pair<HMODULE, std::string>, std::unique_ptr<Block>>& Blocks() {
    static auto* blocks = new std::map<std::pair<HMODULE, std::string>, std::unique_ptr<Block>>;
    return *blocks;
}

std::string Part(LPCWSTR text) {
    if (IS_INTRESOURCE(text)) return std::to_string(reinterpret_cast<uintptr_t>(text));
    return Narrow(WView(text));
}

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

fs::path ModuleFile(HMODULE module) {
    if (IsDataModuleHandle(module)) return DataModulePath(module);
    WCHAR path[4096] = {};
    const DWORD n = GetModuleFileNameW(module, path, 4096);
    if (n == 0 || n >= 4096) return fs::path();
    return fs::path(Narrow(WView(path)));
}

Block* Live(const void* handle) {
    for (auto& entry : Blocks())
        if (entry.second.get() == handle) return entry.second.get();
    return nullptr;
}

} // namespace

void ForgetModuleResources(HMODULE module) {
    std::lock_guard<std::mutex> guard(BlocksLock());
    std::erase_if(Blocks(), [module](const auto& entry) { return entry.first.first == module; });
}

} // namespace win32::resource

using namespace win32;
using namespace win32::resource;

extern "C" {

HRSRC WINAPI FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type) {
    if (!name || !type) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (!module) module = GetModuleHandleW(nullptr);
    const fs::path file = ModuleFile(module);
    if (file.empty()) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    const std::string kind = Lower(Part(type));
    const std::string resource = kind + "-" + Part(name) + "." + kind;
    std::lock_guard<std::mutex> guard(BlocksLock());
    auto& blocks = Blocks();
    const auto key = std::make_pair(module, resource);
    if (auto it = blocks.find(key); it != blocks.end()) return reinterpret_cast<HRSRC>(it->second.get());
    const std::u16string path = Widen(file.string());
    std::optional<std::string> bytes = ReadResource(path.c_str(), resource, kMaxResource);
    if (!bytes) {
        // Another resource of the type tells a missing name from a missing type.
        bool typeKnown = false;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(ResourcePath(file, ""), ec))
            if (entry.path().filename().string().rfind(kind + "-", 0) == 0) typeKnown = true;
        SetLastError(typeKnown ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND);
        return nullptr;
    }
    auto block = std::make_unique<Block>(Block{std::move(*bytes)});
    Block* made = block.get();
    blocks.emplace(key, std::move(block));
    return reinterpret_cast<HRSRC>(made);
}

HGLOBAL WINAPI LoadResource(HMODULE, HRSRC resource) {
    std::lock_guard<std::mutex> guard(BlocksLock());
    if (!resource || !Live(resource)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return resource;
}

LPVOID WINAPI LockResource(HGLOBAL data) {
    std::lock_guard<std::mutex> guard(BlocksLock());
    Block* block = data ? Live(data) : nullptr;
    return block ? block->bytes.data() : nullptr;
}

DWORD WINAPI SizeofResource(HMODULE, HRSRC resource) {
    std::lock_guard<std::mutex> guard(BlocksLock());
    Block* block = resource ? Live(resource) : nullptr;
    if (!block) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return DWORD(block->bytes.size());
}

BOOL WINAPI FreeResource(HGLOBAL) { return FALSE; }
}
