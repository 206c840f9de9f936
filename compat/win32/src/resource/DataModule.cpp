/*
 * Loads files of string tables as modules and hands out tagged pointers as their handles.
 * LoadDataModule parses the file before it takes the lock, then enters the module in a set of live
 * ones. Later calls turn a handle back into a module through FromHandle, which consults that set,
 * so a freed or foreign handle is refused without being dereferenced. One mutex covers the set and
 * the use of its modules.
 */
#include "resource/DataModule.h"

#include <climits>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <unistd.h>

#include "core/Wide.h"
#include "resource/StringTable.h"
#include "win32/errors.h"
#include "core/FileBytes.h"

namespace win32::resource {

namespace {

namespace fs = std::filesystem;

// Heap objects of this type are aligned to more than 2 bytes, so this bit is free in their
// addresses: 0x1000 becomes the handle 0x1002.
constexpr uintptr_t kDataTag = 2;

struct DataModule {
    StringTable table;
    fs::path file;
};

// Never destroyed: a program may free its data modules from an exit handler
// it registered before the first load, which runs after the static
// destructors of everything made later (a destroyed set was walked there and
// could loop for ever).
std::mutex& Lock() {
    static std::mutex* m = new std::mutex;
    return *m;
}

std::set<DataModule*>& Live() {
    static auto* live = new std::set<DataModule*>;
    return *live;
}

// The caller must hold Lock(), and keep it for as long as it uses the result, or another thread
// could free the module.
DataModule* FromHandle(HMODULE module) {
    auto raw = reinterpret_cast<uintptr_t>(module);
    if ((raw & kDataTag) == 0) return nullptr;
    auto* m = reinterpret_cast<DataModule*>(raw & ~kDataTag);
    return Live().count(m) ? m : nullptr;
}

fs::path ProgramFolder() {
    char buf[PATH_MAX];
    // Leaves room for the terminator, which readlink does not write.
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return fs::current_path();
    buf[n] = 0;
    return fs::path(buf).parent_path();
}

} // namespace

// Tests only the tag, without the lock; a true result does not mean the module is still loaded.
bool IsDataModuleHandle(HMODULE module) { return (reinterpret_cast<uintptr_t>(module) & kDataTag) != 0; }

HMODULE LoadDataModule(LPCWSTR path) {
    if (!path || !*path) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    fs::path file(Narrow(WView(path)));
    // A bare file name is looked up beside the executable; a path with a folder in it is used as
    // given.
    if (!file.has_parent_path()) file = ProgramFolder() / file;
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    // Read whole at load time: later writes to the file do not reach the
    // loaded module.
    std::optional<std::string> read = ReadFileBytes(file);
    if (!read) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    std::optional<StringTable> table = StringTable::Parse(*read);
    if (!table) {
        SetLastError(ERROR_BAD_FORMAT);
        return nullptr;
    }
    // Each load makes a module of its own, even for the same path, so each handle is freed
    // separately.
    auto module = std::make_unique<DataModule>(DataModule{std::move(*table), file});
    std::lock_guard<std::mutex> guard(Lock());
    DataModule* m = module.release();
    Live().insert(m);
    return reinterpret_cast<HMODULE>(reinterpret_cast<uintptr_t>(m) | kDataTag);
}

bool FreeDataModule(HMODULE module) {
    {
        std::lock_guard<std::mutex> guard(Lock());
        DataModule* m = FromHandle(module);
        if (!m) {
            SetLastError(ERROR_INVALID_HANDLE);
            return false;
        }
        Live().erase(m);
        delete m;
    }
    // Runs with the lock released and the module gone; only the handle's value is passed on.
    ForgetModuleResources(module);
    return true;
}

// Returns a copy made under the lock, or an empty path for a handle that is not live.
fs::path DataModulePath(HMODULE module) {
    std::lock_guard<std::mutex> guard(Lock());
    DataModule* m = FromHandle(module);
    return m ? m->file : fs::path();
}

// The callback runs under the lock, so the table cannot be freed meanwhile. It must not call back
// into functions here that take the lock, as the mutex is not recursive, nor keep the reference
// after it returns.
bool WithStringTableImpl(HMODULE module, void (*fn)(const StringTable&, void*), void* context) {
    std::lock_guard<std::mutex> guard(Lock());
    DataModule* m = FromHandle(module);
    if (!m) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    fn(m->table, context);
    return true;
}

} // namespace win32::resource
