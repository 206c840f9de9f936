#pragma once
// Libraries loaded as data files. Their module handles carry bit 1, as the
// platform marks such handles, so the module functions can tell them from
// loaded code.
#include <filesystem>

#include "win32/base.h"

namespace win32::resource {

class StringTable;

bool IsDataModuleHandle(HMODULE module);
// Loads the file at path; null with the last error set when it cannot.
HMODULE LoadDataModule(LPCWSTR path);
bool FreeDataModule(HMODULE module);
// The file a live data module was loaded from; empty for another handle.
std::filesystem::path DataModulePath(HMODULE module);
// Drops what FindResourceW kept of a module's resources.
void ForgetModuleResources(HMODULE module);
// Runs fn with the module's table under the modules' lock; false (last error
// set) when the handle is not a live data module.
template <typename Fn> bool WithStringTable(HMODULE module, Fn&& fn);
bool WithStringTableImpl(HMODULE module, void (*fn)(const StringTable&, void*), void* context);

template <typename Fn> bool WithStringTable(HMODULE module, Fn&& fn) {
    return WithStringTableImpl(
        module, [](const StringTable& table, void* context) { (*static_cast<Fn*>(context))(table); }, &fn);
}

} // namespace win32::resource
