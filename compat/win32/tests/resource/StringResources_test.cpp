// Resource libraries loaded as data files and their string tables.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <windows.h>

#include "resource/StringTable.h"
#include "win32/stringresources.h"

namespace {

std::u16string PathIn(const char* name) {
    std::string p = (std::filesystem::path(getenv("VALTOR_ROOT")) / "res" / name).string();
    return std::u16string(p.begin(), p.end());
}

TEST(StringResources, DataFileServesItsTexts) {
    std::u16string path = PathIn("kinrecres_de_DE.dll");
    UINT ids[] = {101, 102, 103};
    LPCWSTR texts[] = {u"Aufnahme gestartet", u"", u"Ende"};
    ASSERT_TRUE(ValtorWriteStringTable(path.c_str(), ids, texts, 3));
    HMODULE module =
        LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module, nullptr);

    struct Case {
        UINT id;
        int max;
        int result;
        std::u16string text;
    } cases[] = {
        {101, 1000, 18, u"Aufnahme gestartet"},
        {101, 5, 4, u"Aufn"}, // truncated and terminated
        {102, 1000, 0, u""}, // present but empty
        {999, 1000, 0, u""}, // absent
    };
    for (const Case& c : cases) {
        WCHAR buffer[1000];
        buffer[0] = u'x';
        EXPECT_EQ(LoadStringW(module, c.id, buffer, c.max), c.result) << c.id;
        EXPECT_EQ(std::u16string(buffer), c.text) << c.id;
    }
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
    const WCHAR* direct = nullptr;
    EXPECT_EQ(LoadStringW(module, 103, reinterpret_cast<LPWSTR>(&direct), 0), 4);
    EXPECT_EQ(std::u16string(direct, 4), u"Ende");

    // No code to call in a data file.
    EXPECT_EQ(GetProcAddress(module, "anything"), nullptr);
    EXPECT_TRUE(FreeLibrary(module));
    WCHAR buffer[10];
    EXPECT_EQ(LoadStringW(module, 101, buffer, 10), 0);
    EXPECT_FALSE(FreeLibrary(module));
}

TEST(StringResources, MissingOrMalformedFilesAreRefused) {
    std::u16string missing = PathIn("kinrecres_.dll");
    EXPECT_EQ(LoadLibraryExW(missing.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

    std::u16string good = PathIn("good.dll");
    UINT ids[] = {1};
    LPCWSTR texts[] = {u"abc"};
    ASSERT_TRUE(ValtorWriteStringTable(good.c_str(), ids, texts, 1));
    std::ifstream in(std::string(good.begin(), good.end()), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Every cut of a good table, and a length running past the end, is refused.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        EXPECT_FALSE(win32::resource::StringTable::Parse(std::string_view(bytes.data(), cut)).has_value()) << cut;
    }
    std::string overlong = bytes;
    overlong[12] = static_cast<char>(0x7F);
    EXPECT_FALSE(win32::resource::StringTable::Parse(overlong).has_value());
    EXPECT_TRUE(win32::resource::StringTable::Parse(bytes).has_value());

    std::u16string bad = PathIn("bad.dll");
    std::ofstream(std::string(bad.begin(), bad.end())) << "MZ not a table";
    EXPECT_EQ(LoadLibraryExW(bad.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_FORMAT));
}

} // namespace
