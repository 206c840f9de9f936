#include "FileVersionInfo.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace Utilities {

namespace {

// The file's whole version block; empty when it has none.
std::vector<unsigned char> ReadVersionBlock(const QString& path) {
    const std::u16string file = path.toStdU16String();
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &handle);
    if (size == 0) return {};
    std::vector<unsigned char> block(size);
    if (!GetFileVersionInfoW(file.c_str(), handle, size, block.data())) return {};
    return block;
}

// The translations of "\VarFileInfo\Translation" (low word language, high
// word code page).
std::vector<DWORD> Translations(const std::vector<unsigned char>& block) {
    void* value = nullptr;
    UINT bytes = 0;
    if (!VerQueryValueW(block.data(), u"\\VarFileInfo\\Translation", &value, &bytes) || !value) return {};
    std::vector<DWORD> list(bytes / sizeof(DWORD));
    for (size_t i = 0; i < list.size(); ++i) {
        const auto* p = static_cast<const unsigned char*>(value) + i * sizeof(DWORD);
        list[i] = static_cast<DWORD>(p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<DWORD>(p[3]) << 24));
    }
    return list;
}

// A text of the string table of one translation; empty when absent.
QString TranslationText(const std::vector<unsigned char>& block, DWORD translation, const char* name) {
    char path[96];
    std::snprintf(path, sizeof path, "\\StringFileInfo\\%04x%04x\\%s", LOWORD(translation), HIWORD(translation), name);
    const std::u16string subBlock = QString::fromLatin1(path).toStdU16String();
    void* value = nullptr;
    UINT chars = 0;
    if (!VerQueryValueW(block.data(), subBlock.c_str(), &value, &chars) || !value || chars == 0) return QString();
    // The length counts the terminating zero; the text stops at the first zero
    // inside it too.
    const auto* text = static_cast<const char16_t*>(value);
    size_t length = 0;
    while (length < chars && text[length] != 0) ++length;
    return QString::fromUtf16(text, static_cast<int>(length));
}

} // namespace

QString GetFileVersion(const QString& path) {
    const std::vector<unsigned char> block = ReadVersionBlock(path);
    if (block.empty()) return QString();
    void* value = nullptr;
    UINT bytes = 0;
    if (!VerQueryValueW(block.data(), u"\\", &value, &bytes) || !value || bytes < sizeof(VS_FIXEDFILEINFO))
        return QString();
    VS_FIXEDFILEINFO fixed;
    std::memcpy(&fixed, value, sizeof fixed);
    return QStringLiteral("%1.%2.%3.%4")
        .arg(HIWORD(fixed.dwFileVersionMS))
        .arg(LOWORD(fixed.dwFileVersionMS))
        .arg(HIWORD(fixed.dwFileVersionLS))
        .arg(LOWORD(fixed.dwFileVersionLS));
}

QString GetFileCompanyName(const QString& path) {
    const std::vector<unsigned char> block = ReadVersionBlock(path);
    if (block.empty()) return QString();
    const std::vector<DWORD> translations = Translations(block);
    if (translations.empty()) return QString();
    return TranslationText(block, translations.front(), "CompanyName");
}

QString GetFileProductVersion(const QString& path) {
    const std::vector<unsigned char> block = ReadVersionBlock(path);
    if (block.empty()) return QString();
    const std::vector<DWORD> translations = Translations(block);
    if (translations.empty()) return QString();
    for (DWORD translation : translations) {
        const QString version = TranslationText(block, translation, "ProductVersion");
        if (!version.isEmpty()) return version;
    }
    return QStringLiteral("0");
}

} // namespace Utilities
