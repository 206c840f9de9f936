// Library loading by platform names: "name.dll" opens libname.so from the
// program's folder, then from the library path. The system libraries whose
// functions this layer provides (kernel32, user32, ...) resolve to the layer
// itself unless a library of that name stands beside the program, which is
// how another stand-in layer takes a system library's place.
#include <algorithm>
#include <climits>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <link.h>
#include <string>
#include <unistd.h>

#include "core/Wide.h"
#include "resource/DataModule.h"
#include "win32/errors.h"
#include "win32/process.h"

namespace {

namespace fs = std::filesystem;

const char* const kSystemLibraries[] = {
    "kernel32", "kernelbase", "user32",  "advapi32", "shell32",  "ole32",    "oleaut32", "combase", "shcore",
    "dwmapi",   "crypt32",    "shlwapi", "winmm",    "wtsapi32", "powrprof", "version",  "ntdll",   "userenv",
};

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

fs::path ProgramFolder() {
    char buf[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return fs::current_path();
    buf[n] = 0;
    return fs::path(buf).parent_path();
}

fs::path OwnLibraryPath() {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&LoadLibraryW), &info) && info.dli_fname) return info.dli_fname;
    return {};
}

bool IsSystemLibrary(const std::string& base) {
    for (const char* s : kSystemLibraries)
        if (base == s) return true;
    return false;
}

void* OpenByPlatformName(const std::string& requested) {
    fs::path given(requested);
    std::string file = given.filename().string();
    std::string lower = Lower(file);
    bool isDll = lower.size() > 4 && lower.compare(lower.size() - 4, 4, ".dll") == 0;
    if (!isDll && lower.find('.') == std::string::npos) {
        isDll = true; // the platform appends ".dll" to a bare name
        lower += ".dll";
        file += ".dll";
    }
    if (!isDll) {
        // A real file name (libx.so or a path): open it as it is.
        return ::dlopen(requested.c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    std::string base = lower.substr(0, lower.size() - 4);
    std::string soName = "lib" + base + ".so";
    fs::path folder = given.has_parent_path() ? given.parent_path() : ProgramFolder();
    // The folder of this layer stands for the system folder, where the
    // driver's libraries are found. A bare name given to dlopen would find
    // them there only through this library's run path, which is lost when a
    // sanitizer intercepts dlopen and becomes its caller.
    for (const fs::path& candidate :
         {folder / soName, ProgramFolder() / soName, OwnLibraryPath().parent_path() / soName}) {
        if (fs::exists(candidate)) return ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    if (void* h = ::dlopen(soName.c_str(), RTLD_NOW | RTLD_LOCAL)) return h;
    if (IsSystemLibrary(base)) return ::dlopen(OwnLibraryPath().c_str(), RTLD_NOW | RTLD_NOLOAD);
    return nullptr;
}

// The export of the given ordinal from the module's own table, named after
// the module's file. dlsym also searches the libraries a module links
// against, so a table found there is not the module's and is ignored.
FARPROC FindOrdinal(HMODULE module, WORD ordinal) {
    link_map* own = nullptr;
    if (ordinal == 0 || ::dlinfo(module, RTLD_DI_LINKMAP, &own) != 0 || !own || !own->l_name) return nullptr;
    std::string file = fs::path(own->l_name).filename().string();
    if (file.rfind("lib", 0) == 0) file.erase(0, 3);
    const size_t so = file.find(".so");
    if (so == std::string::npos) return nullptr;
    file.resize(so);
    void* table = ::dlsym(module, (VALTOR_ORDINAL_EXPORTS_PREFIX + file).c_str());
    link_map* holder = nullptr;
    Dl_info info{};
    if (!table || !::dladdr1(table, &info, reinterpret_cast<void**>(&holder), RTLD_DL_LINKMAP) || holder != own) {
        return nullptr;
    }
    for (const auto* e = static_cast<const ValtorOrdinalExport*>(table); e->ordinal != 0; ++e) {
        if (e->ordinal == ordinal) return e->proc;
    }
    return nullptr;
}

} // namespace

extern "C" {

HMODULE WINAPI LoadLibraryA(LPCSTR name) {
    if (!name || !*name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    void* h = OpenByPlatformName(name);
    if (!h) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    return static_cast<HMODULE>(h);
}

HMODULE WINAPI LoadLibraryW(LPCWSTR name) {
    if (!name || !*name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return LoadLibraryA(win32::Narrow(win32::WView(name)).c_str());
}

HMODULE WINAPI LoadLibraryExW(LPCWSTR name, HANDLE, DWORD flags) {
    if (flags & (LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE | LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE)) {
        return win32::resource::LoadDataModule(name);
    }
    return LoadLibraryW(name);
}

FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR name) {
    if (!module || win32::resource::IsDataModuleHandle(module)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (!name || reinterpret_cast<uintptr_t>(name) < 0x10000) {
        FARPROC proc = FindOrdinal(module, static_cast<WORD>(reinterpret_cast<uintptr_t>(name)));
        if (!proc) SetLastError(ERROR_PROC_NOT_FOUND);
        return proc;
    }
    void* sym = ::dlsym(module, name);
    if (!sym) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(sym);
}

BOOL WINAPI FreeLibrary(HMODULE module) {
    if (win32::resource::IsDataModuleHandle(module)) return win32::resource::FreeDataModule(module) ? TRUE : FALSE;
    if (!module || ::dlclose(module) != 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

HMODULE WINAPI GetModuleHandleW(LPCWSTR name) {
    if (!name) return static_cast<HMODULE>(::dlopen(nullptr, RTLD_NOW));
    std::string n = Lower(win32::Narrow(win32::WView(name)));
    if (n.size() > 4 && n.compare(n.size() - 4, 4, ".dll") == 0) n.resize(n.size() - 4);
    void* h = ::dlopen(("lib" + n + ".so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!h) h = ::dlopen((ProgramFolder() / ("lib" + n + ".so")).c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!h && IsSystemLibrary(n)) h = ::dlopen(OwnLibraryPath().c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!h) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    // The platform's module handles are not counted references.
    ::dlclose(h);
    return static_cast<HMODULE>(h);
}

HMODULE WINAPI GetModuleHandleA(LPCSTR name) {
    if (!name) return GetModuleHandleW(nullptr);
    return GetModuleHandleW(win32::Widen(name).c_str());
}

DWORD WINAPI GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size) {
    std::string path;
    if (win32::resource::IsDataModuleHandle(module)) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return 0;
    }
    if (!module || module == static_cast<HMODULE>(::dlopen(nullptr, RTLD_NOW | RTLD_NOLOAD))) {
        char buf[PATH_MAX];
        ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
        if (n > 0) path.assign(buf, static_cast<size_t>(n));
    } else {
        link_map* map = nullptr;
        if (::dlinfo(module, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name) path = map->l_name;
    }
    if (path.empty()) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return 0;
    }
    std::u16string w = win32::Widen(path);
    if (!buffer || size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // Too small: the platform truncates, terminates and reports the shortage.
    if (w.size() + 1 > size) {
        std::memcpy(buffer, w.c_str(), (size - 1) * sizeof(WCHAR));
        buffer[size - 1] = 0;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    std::memcpy(buffer, w.c_str(), (w.size() + 1) * sizeof(WCHAR));
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(w.size());
}

} // extern "C"
