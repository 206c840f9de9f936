#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include <windows.h>

#include "testsupport/TestSupport.h"

namespace {

namespace fs = std::filesystem;

fs::path Scratch(const char* name) { return valtor::test::EmptyFolderInRoot(fs::path("file-entries") / name); }

std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

std::string Narrow(const WCHAR* s) {
    std::string out;
    for (; *s; ++s) out.push_back(static_cast<char>(*s));
    return out;
}

std::set<std::string> List(const std::string& pattern, std::map<std::string, DWORD>* attributes = nullptr) {
    std::set<std::string> names;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW(Wide(pattern).c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        names.insert(Narrow(data.cFileName));
        if (attributes) (*attributes)[Narrow(data.cFileName)] = data.dwFileAttributes;
    } while (FindNextFileW(find, &data));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
    EXPECT_TRUE(FindClose(find));
    EXPECT_FALSE(FindClose(find));
    return names;
}

TEST(FindFiles, ListsMatchingEntriesWithTheirKinds) {
    const fs::path root = Scratch("list");
    fs::create_directory(root / "sub");
    std::ofstream(root / "a.mp4") << "1234";
    std::ofstream(root / "b.png") << "";
    std::ofstream(root / ".keep") << "";
    fs::create_directory_symlink(root / "sub", root / "link");
    std::map<std::string, DWORD> attributes;
    EXPECT_EQ(List(root.string() + "\\*.*", &attributes),
              (std::set<std::string>{".", "..", ".keep", "a.mp4", "b.png", "link", "sub"}));
    EXPECT_EQ(attributes["sub"] & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT), FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(attributes["link"] & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT),
              FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT);
    EXPECT_EQ(attributes["a.mp4"] & FILE_ATTRIBUTE_DIRECTORY, 0u);
    EXPECT_NE(attributes[".keep"] & FILE_ATTRIBUTE_HIDDEN, 0u);
    EXPECT_EQ(List(root.string() + "/*.mp4"), (std::set<std::string>{"a.mp4"}));
    EXPECT_EQ(List(root.string() + "/?.png"), (std::set<std::string>{"b.png"}));
    EXPECT_EQ(List(root.string() + "/a.mp4"), (std::set<std::string>{"a.mp4"}));

    WIN32_FIND_DATAW data;
    EXPECT_EQ(FindFirstFileW(Wide(root.string() + "/*.mkv").c_str(), &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(FindFirstFileW(Wide(root.string() + "/none/*.*").c_str(), &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    EXPECT_FALSE(FindNextFileW(reinterpret_cast<HANDLE>(0x1234), &data));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST(FindFiles, RemovalsKeepToTheirKindAndNeverFollowALink) {
    const fs::path root = Scratch("remove");
    const fs::path outside = Scratch("remove-outside");
    std::ofstream(outside / "precious") << "x";
    fs::create_directory(root / "full");
    std::ofstream(root / "full" / "f") << "";
    std::ofstream(root / "file") << "";
    fs::create_directory_symlink(outside, root / "link");
    const std::string r = root.string() + "\\";

    EXPECT_FALSE(DeleteFileW(Wide(r + "full").c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_FALSE(RemoveDirectoryW(Wide(r + "full").c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIR_NOT_EMPTY));
    EXPECT_FALSE(RemoveDirectoryW(Wide(r + "file").c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIRECTORY));
    EXPECT_TRUE(DeleteFileW(Wide(r + "full\\f").c_str()));
    EXPECT_TRUE(RemoveDirectoryW(Wide(r + "full").c_str()));
    EXPECT_TRUE(DeleteFileW(Wide(r + "file").c_str()));
    EXPECT_FALSE(DeleteFileW(Wide(r + "file").c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

    EXPECT_NE(GetFileAttributesW(Wide(r + "link").c_str()) & FILE_ATTRIBUTE_REPARSE_POINT, 0u);
    EXPECT_TRUE(RemoveDirectoryW(Wide(r + "link").c_str()));
    EXPECT_FALSE(fs::exists(fs::symlink_status(root / "link")));
    EXPECT_TRUE(fs::exists(outside / "precious"));
    EXPECT_EQ(GetFileAttributesW(Wide(r + "link").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(FindFiles, FreeSpaceOfTheVolume) {
    const fs::path root = Scratch("space");
    ULARGE_INTEGER available{}, total{}, free{};
    ASSERT_TRUE(GetDiskFreeSpaceExW(Wide(root.string()).c_str(), &available, &total, &free));
    const fs::space_info space = fs::space(root);
    EXPECT_EQ(total.QuadPart, space.capacity);
    EXPECT_GT(available.QuadPart, 0u);
    EXPECT_LE(available.QuadPart, free.QuadPart);
    EXPECT_FALSE(GetDiskFreeSpaceExW(Wide(root.string() + "/none").c_str(), &available, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

TEST(FindFiles, PathsExistAsFilesOrFoldersWithTheirBackslashes) {
    const fs::path root = Scratch("exists");
    std::ofstream(root / "emote") << "x";
    EXPECT_TRUE(PathFileExistsW(Wide(root.string() + "\\emote").c_str()));
    EXPECT_TRUE(PathFileExistsW(Wide(root.string()).c_str()));
    SetLastError(0);
    EXPECT_FALSE(PathFileExistsW(Wide(root.string() + "\\missing").c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(PathFileExistsW(nullptr));
}

TEST(FindFiles, MovesNeverReplaceAndAttributesAreKept) {
    const fs::path root = Scratch("move");
    const std::string r = root.string() + "\\";
    std::ofstream(root / "clip.mp4") << "clip";
    std::ofstream(root / "taken.mp4") << "other";
    fs::create_directory(root / "cache");
    EXPECT_FALSE(MoveFileW(Wide(r + "clip.mp4").c_str(), Wide(r + "taken.mp4").c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_FALSE(MoveFileW(Wide(r + "absent.mp4").c_str(), Wide(r + "new.mp4").c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    ASSERT_TRUE(MoveFileW(Wide(r + "clip.mp4").c_str(), Wide(r + "cache\\moved.mp4").c_str()));
    EXPECT_FALSE(fs::exists(root / "clip.mp4"));
    std::ifstream moved(root / "cache" / "moved.mp4");
    std::string text;
    moved >> text;
    EXPECT_EQ(text, "clip");
    ASSERT_TRUE(MoveFileW(Wide(r + "cache").c_str(), Wide(r + "cache2").c_str()));

    const std::u16string folder = Wide(r + "cache2");
    const DWORD before = GetFileAttributesW(folder.c_str());
    ASSERT_EQ(before & FILE_ATTRIBUTE_HIDDEN, 0u);
    if (SetFileAttributesW(folder.c_str(), before | FILE_ATTRIBUTE_HIDDEN)) {
        EXPECT_EQ(GetFileAttributesW(folder.c_str()), before | FILE_ATTRIBUTE_HIDDEN);
        ASSERT_TRUE(SetFileAttributesW(folder.c_str(), before));
        EXPECT_EQ(GetFileAttributesW(folder.c_str()), before);
    } else {
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
    }
    const std::u16string file = Wide(r + "taken.mp4");
    ASSERT_TRUE(SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_NE(GetFileAttributesW(file.c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
    ASSERT_TRUE(SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_ARCHIVE));
    EXPECT_EQ(GetFileAttributesW(file.c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
    EXPECT_FALSE(SetFileAttributesW(Wide(r + "absent").c_str(), FILE_ATTRIBUTE_HIDDEN));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST(Guid, NewGuidsAreVersionFourAndWrittenInRegistryForm) {
    GUID a{}, b{};
    ASSERT_EQ(CoCreateGuid(&a), S_OK);
    ASSERT_EQ(CoCreateGuid(&b), S_OK);
    EXPECT_FALSE(a == b);
    EXPECT_EQ(a.Data3 >> 12, 4);
    EXPECT_EQ(a.Data4[0] & 0xC0, 0x80);
    EXPECT_EQ(CoCreateGuid(nullptr), E_INVALIDARG);

    const GUID known = {0x4E0714A7, 0x1B2C, 0x4D3E, {0x8F, 0x90, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6}};
    WCHAR text[39];
    EXPECT_EQ(StringFromGUID2(known, text, 38), 0);
    ASSERT_EQ(StringFromGUID2(known, text, 39), 39);
    EXPECT_EQ(std::u16string(text), u"{4E0714A7-1B2C-4D3E-8F90-A1B2C3D4E5F6}");
}

} // namespace
