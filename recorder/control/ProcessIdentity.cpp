#include "control/ProcessIdentity.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "core/base/RegistryAccess.h"
#include "win32/dosdevices.h"

namespace Core {

namespace {

constexpr DWORD kPathChars = 260;
constexpr LONG kNoPackage = 15700; // APPMODEL_ERROR_NO_PACKAGE

char16_t Fold(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c; }

bool SameNoCase(const std::u16string& a, const std::u16string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (Fold(a[i]) != Fold(b[i])) return false;
    }
    return true;
}

bool StartsWithNoCase(const std::u16string& text, const std::u16string& prefix) {
    return text.size() >= prefix.size() && SameNoCase(text.substr(0, prefix.size()), prefix);
}

// The package identity record GetPackageId fills: the name is the third
// field, after the reserved word, the architecture and the 64-bit version.
struct PackageIdRecord {
    UINT32 reserved;
    UINT32 processorArchitecture;
    UINT64 version;
    const char16_t* name;
    const char16_t* publisher;
    const char16_t* resourceId;
    const char16_t* publisherId;
};

using GetPackageIdFn = LONG(WINAPI*)(HANDLE, UINT32*, BYTE*);

// Calls GetPackageId of the system library, looked up at run time (older
// systems lack it); false when the function or the process is missing.
bool AskPackageId(DWORD processId, std::vector<BYTE>* record, LONG* answer) {
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
    if (!process) return false;
    bool asked = false;
    if (HMODULE kernel = LoadLibraryW(u"Kernel32.dll")) {
        auto getPackageId =
            reinterpret_cast<GetPackageIdFn>(reinterpret_cast<void*>(GetProcAddress(kernel, "GetPackageId")));
        if (getPackageId) {
            UINT32 size = 0;
            *answer = getPackageId(process, &size, nullptr);
            if (record && *answer == ERROR_INSUFFICIENT_BUFFER && size >= sizeof(PackageIdRecord)) {
                record->assign(size, 0);
                *answer = getPackageId(process, &size, record->data());
            }
            asked = true;
        }
        FreeLibrary(kernel);
    }
    CloseHandle(process);
    return asked;
}

// A text value tried in the user's hive, then the machine's, then the
// driver's key; the first non-empty wins.
std::u16string ReadFirstText(const char16_t* keyPath, const char16_t* name) {
    char16_t buffer[kPathChars] = {};
    constexpr DWORD bytes = sizeof(buffer);
    if (Utilities::ReadRegistryStringUser(keyPath, name, buffer, bytes) && buffer[0]) return buffer;
    std::memset(buffer, 0, bytes);
    if (Utilities::ReadRegistryStringMachine(keyPath, name, buffer, bytes) && buffer[0]) return buffer;
    std::memset(buffer, 0, bytes);
    if (Utilities::ReadRegistryStringDriver(name, buffer, bytes) && buffer[0]) return buffer;
    return {};
}

} // namespace

std::u16string GetProcessImagePath(DWORD processId) {
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
    if (!process) return {};
    WCHAR path[kPathChars] = {};
    DWORD size = kPathChars;
    std::u16string result;
    if (QueryFullProcessImageNameW(process, PROCESS_NAME_NATIVE, path, &size)) result.assign(path, size);
    CloseHandle(process);
    return result;
}

bool ConvertDevicePathToDosPath(std::u16string* path) {
    if (!path || path->empty()) return false;
    WCHAR drives[259] = {};
    const DWORD length = GetLogicalDriveStringsW(259, drives);
    if (length == 0 || length >= 259) return false;
    for (const WCHAR* drive = drives; *drive; drive += std::char_traits<char16_t>::length(drive) + 1) {
        const WCHAR letter[3] = {drive[0], drive[1], 0};
        WCHAR device[kPathChars] = {};
        if (QueryDosDeviceW(letter, device, kPathChars) == 0) continue;
        const std::u16string name(device);
        if (name.size() >= kPathChars || !StartsWithNoCase(*path, name)) continue;
        if (path->size() <= name.size() || (*path)[name.size()] != u'\\') continue;
        std::u16string converted = std::u16string(letter) + path->substr(name.size());
        if (converted.size() >= kPathChars) converted.resize(kPathChars - 1);
        *path = converted;
        return true;
    }
    return false;
}

std::u16string GetFileNameFromPath(const std::u16string& path) {
    const size_t cut = path.find_last_of(u"\\/");
    return cut == std::u16string::npos ? std::u16string() : path.substr(cut + 1);
}

bool IsPackagedAppHost(const std::u16string& path) {
    const std::u16string file = GetFileNameFromPath(path);
    for (const char16_t* host : {u"WWAHost.exe", u"clr.exe", u"ApplicationFrameHost.exe"}) {
        if (SameNoCase(file, host)) return true;
    }
    const std::u16string root = ReadFirstText(u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Appx", u"PackageRoot");
    return !root.empty() && StartsWithNoCase(path, root);
}

bool IsPackagedProcess(DWORD processId) {
    LONG answer = 0;
    return AskPackageId(processId, nullptr, &answer) && answer != kNoPackage;
}

std::u16string GetPackageName(DWORD processId) {
    std::vector<BYTE> record;
    LONG answer = 0;
    if (!AskPackageId(processId, &record, &answer) || answer != ERROR_SUCCESS ||
        record.size() < sizeof(PackageIdRecord))
        return {};
    PackageIdRecord id;
    std::memcpy(&id, record.data(), sizeof(id));
    return id.name ? std::u16string(id.name) : std::u16string();
}

std::u16string GetFileProductName(const std::u16string& path) {
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle);
    if (size == 0) return {};
    std::vector<BYTE> block(size);
    if (!GetFileVersionInfoW(path.c_str(), 0, size, block.data())) return {};
    void* translations = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(block.data(), u"\\VarFileInfo\\Translation", &translations, &length) ||
        length < sizeof(DWORD) || !translations) {
        return {};
    }
    WORD pair[2];
    std::memcpy(pair, translations, sizeof(pair));
    auto query = [&](const char* field, std::u16string* out) {
        char key[64];
        std::snprintf(key, sizeof key, "\\StringFileInfo\\%04x%04x\\%s", pair[0], pair[1], field);
        std::u16string wide(key, key + std::strlen(key));
        void* text = nullptr;
        UINT chars = 0;
        if (!VerQueryValueW(block.data(), wide.c_str(), &text, &chars) || !text) return false;
        const auto* start = static_cast<const char16_t*>(text);
        size_t n = 0;
        while (n < chars && start[n]) ++n;
        out->assign(start, n);
        return true;
    };
    std::u16string name;
    if (query("ProductName", &name)) return name;
    query("FileDescription", &name);
    return name;
}

std::u16string TrimString(const std::u16string& text, const std::u16string& set) {
    const size_t first = text.find_first_not_of(set);
    if (first == std::u16string::npos) return {};
    const size_t last = text.find_last_not_of(set);
    return text.substr(first, last - first + 1);
}

} // namespace Core
