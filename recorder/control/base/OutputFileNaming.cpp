#include "control/base/OutputFileNaming.h"

#include <cerrno>
#include <cstdio>
#include <vector>

#include "core/base/Logger.h"
#include "core/base/RecorderComponentId.h"
#include "core/base/WideText.h"

namespace Core {

namespace {

constexpr char16_t kForbidden[] = u"\"*/:<>?\\|";
constexpr int kLastCounter = 999;

std::u16string Clean(const std::u16string& text) {
    std::u16string out;
    for (char16_t c : text) {
        if (std::u16string_view(kForbidden).find(c) == std::u16string_view::npos) out.push_back(c);
    }
    return out;
}

bool EndsWithSeparator(const std::u16string& path) {
    return !path.empty() && (path.back() == u'\\' || path.back() == u'/');
}

std::u16string WithSeparator(const std::u16string& folder) {
    return EndsWithSeparator(folder) ? folder : folder + u'\\';
}

std::u16string Ascii(const char* text) {
    std::u16string out;
    for (; *text; ++text) out.push_back(static_cast<char16_t>(*text));
    return out;
}

enum class Reservation { kReserved, kTaken, kUnwritable };

Reservation Reserve(const std::u16string& path) {
    errno = 0;
    FILE* file = _wfopen(path.c_str(), u"wbx");
    if (file) {
        std::fclose(file);
        return Reservation::kReserved;
    }
    return errno == EEXIST ? Reservation::kTaken : Reservation::kUnwritable;
}

} // namespace

std::u16string MakeCaptureFolder(const std::u16string& folder, const std::u16string& name) {
    const std::u16string cleaned = Clean(name);
    if (cleaned == u"." || cleaned == u"..") {
        Logger::LogError(kDvrManagerComponent, "Refused capture sub-folder name %s", ToUtf8(cleaned).c_str());
        return u"";
    }
    const std::u16string path = WithSeparator(folder) + cleaned;
    CreateDirectoryRecursive(path);
    return path;
}

std::u16string MakeOutputFileName(const std::u16string& folder, const std::u16string& label,
                                  const std::u16string& extension) {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    return MakeOutputFileNameAt(folder, label, extension, now);
}

std::u16string MakeOutputFileNameAt(const std::u16string& folder, const std::u16string& label,
                                    const std::u16string& extension, const SYSTEMTIME& time) {
    char stamp[20];
    std::snprintf(stamp, sizeof(stamp), "%04u.%02u.%02u-%02u.%02u", static_cast<unsigned>(time.wYear) % 10000,
                  static_cast<unsigned>(time.wMonth) % 100, static_cast<unsigned>(time.wDay) % 100,
                  static_cast<unsigned>(time.wHour) % 100, static_cast<unsigned>(time.wMinute) % 100);
    const std::u16string cleaned = Clean(label);
    const std::u16string name = cleaned.empty() ? Ascii(stamp) : cleaned + u"_" + Ascii(stamp);
    const std::u16string base = WithSeparator(folder) + name;
    std::u16string counter;
    for (int n = 0; n <= kLastCounter; ++n) {
        if (n > 0) {
            char text[5];
            std::snprintf(text, sizeof(text), "_%02d", n);
            counter = Ascii(text);
        }
        const std::u16string path = base + counter + u"." + extension;
        switch (Reserve(path)) {
        case Reservation::kReserved: return path;
        case Reservation::kTaken: continue;
        case Reservation::kUnwritable:
            // The folder cannot take the file; the writer's open says so.
            if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) return path;
            continue;
        }
    }
    Logger::LogError(kDvrManagerComponent, "No free output file name left for %s", ToUtf8(base).c_str());
    return u"";
}

int32_t CreateDirectoryRecursive(const std::u16string& path) {
    std::vector<std::u16string> parts;
    std::u16string part;
    for (char16_t c : path) {
        if (c == u'\\' || c == u'/') {
            parts.push_back(part);
            part.clear();
        } else {
            part.push_back(c);
        }
    }
    parts.push_back(part);
    if (parts.size() < 2) return 0;
    std::u16string level = parts[0];
    int32_t result = 0;
    for (size_t i = 1; i < parts.size(); ++i) {
        level += u'\\';
        level += parts[i];
        result = CreateDirectoryW(level.c_str(), nullptr);
    }
    return result;
}

int32_t DeleteFolderTree(const std::u16string& folder) {
    const std::u16string base = WithSeparator(folder);
    WIN32_FIND_DATAW entry;
    HANDLE find = FindFirstFileW((base + u"*.*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE) return 0;
    int32_t result = 0;
    do {
        const std::u16string name = entry.cFileName;
        if (name == u"." || name == u"..") continue;
        const std::u16string path = base + name;
        if (path.size() + 1 >= MAX_PATH) continue;
        const bool link = (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            if (!link) DeleteFolderTree(path + u'\\');
            result = RemoveDirectoryW(path.c_str());
        } else if (name[0] != u'.') {
            result = DeleteFileW(path.c_str());
        }
    } while (FindNextFileW(find, &entry));
    FindClose(find);
    return result;
}

uint32_t GetFreeDiskSpaceMB(const std::u16string& folder) {
    ULARGE_INTEGER available{};
    if (!GetDiskFreeSpaceExW(folder.c_str(), &available, nullptr, nullptr)) return 0;
    const uint64_t mib = available.QuadPart >> 20;
    return mib > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(mib);
}

std::u16string GuidToString(GUID* guid) {
    if (!guid) return u"";
    if (CoCreateGuid(guid) != S_OK) return u"";
    WCHAR text[39];
    if (StringFromGUID2(*guid, text, 39) == 0) return u"";
    return std::u16string(text, 38);
}

} // namespace Core
