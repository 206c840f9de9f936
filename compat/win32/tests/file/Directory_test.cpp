#include <gtest/gtest.h>
#include <sys/stat.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "testsupport/TestSupport.h"

namespace {

namespace fs = std::filesystem;

fs::path Scratch(const char* name) { return valtor::test::EmptyFolderInRoot(fs::path("file-tests") / name); }

std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

TEST(CreateDirectory, CreatesOneLevelReadableByTheUserAlone) {
    const fs::path root = Scratch("one-level");
    const std::string made = root.string() + "\\made";
    ASSERT_TRUE(CreateDirectoryW(Wide(made).c_str(), nullptr)) << GetLastError();
    struct stat info {};
    ASSERT_EQ(::stat((root / "made").c_str(), &info), 0) << "'\\' separates as '/' does";
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    ASSERT_TRUE(CreateDirectoryA((root.string() + "/made/inner/").c_str(), nullptr)) << GetLastError();
    EXPECT_TRUE(fs::is_directory(root / "made" / "inner"));
}

TEST(CreateDirectory, FailuresNameTheirCause) {
    const fs::path root = Scratch("failures");
    std::ofstream(root / "file") << "x";
    const std::string base = root.string() + "/";
    struct Case {
        std::u16string name;
        DWORD error;
    };
    const Case cases[] = {
        {Wide(base + "file"), ERROR_ALREADY_EXISTS},
        {Wide(root.string()), ERROR_ALREADY_EXISTS},
        {Wide(base + "missing/child"), ERROR_PATH_NOT_FOUND},
        {Wide(base + "file/child"), ERROR_PATH_NOT_FOUND},
        {u"", ERROR_PATH_NOT_FOUND},
        {Wide(base + "a*b"), ERROR_INVALID_NAME},
        {Wide(base + "a?b"), ERROR_INVALID_NAME},
        {Wide(base) + u"a\u0001b", ERROR_INVALID_NAME},
        {Wide(base) + u"half\xD800", ERROR_INVALID_NAME},
    };
    for (const Case& c : cases) {
        SetLastError(0);
        EXPECT_FALSE(CreateDirectoryW(c.name.c_str(), nullptr));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(c.error)) << std::string(c.name.begin(), c.name.end());
    }
    SetLastError(0);
    EXPECT_FALSE(CreateDirectoryW(nullptr, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    SetLastError(0);
    EXPECT_FALSE(CreateDirectoryA((base + "not\xFFutf8").c_str(), nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_NAME));
}

// A name keeps room for an 8.3 file inside the folder: MAX_PATH - 12
// characters is one too many.
TEST(CreateDirectory, NameLengthLimitsAtMaxPathLessTwelve) {
    const fs::path root = Scratch("length");
    const std::string base = root.string() + "/";
    ASSERT_LT(base.size() + 1, static_cast<size_t>(MAX_PATH - 12));
    const std::string longest = base + std::string(MAX_PATH - 13 - base.size(), 'a');
    const std::string tooLong = base + std::string(MAX_PATH - 12 - base.size(), 'b');
    EXPECT_TRUE(CreateDirectoryA(longest.c_str(), nullptr)) << GetLastError();
    SetLastError(0);
    EXPECT_FALSE(CreateDirectoryA(tooLong.c_str(), nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
    EXPECT_FALSE(fs::exists(tooLong));
}

// Every level it makes is user-only whatever the umask; a level that exists
// is left as it is.
TEST(SHCreateDirectoryEx, MakesEveryMissingLevelUserOnly) {
    const fs::path root = Scratch("tree");
    fs::create_directory(root / "open");
    fs::permissions(root / "open", fs::perms::all);
    const mode_t saved = ::umask(0);
    const int made = SHCreateDirectoryExW(nullptr, Wide((root / "open" / "a").string() + "\\b\\c").c_str(), nullptr);
    ::umask(saved);
    ASSERT_EQ(made, ERROR_SUCCESS);
    for (const fs::path& level : {root / "open" / "a", root / "open" / "a" / "b", root / "open" / "a" / "b" / "c"}) {
        struct stat info {};
        ASSERT_EQ(::stat(level.c_str(), &info), 0) << level;
        EXPECT_EQ(info.st_mode & 07777, 0700u) << level;
    }
    struct stat open {};
    ASSERT_EQ(::stat((root / "open").c_str(), &open), 0);
    EXPECT_EQ(open.st_mode & 0777, 0777u) << "an existing level is not changed";
}

TEST(SHCreateDirectoryEx, FailuresNameTheirCause) {
    const fs::path root = Scratch("tree-failures");
    std::ofstream(root / "file") << "x";
    const std::string base = root.string() + "/";
    struct Case {
        std::u16string name;
        int result;
    };
    const Case cases[] = {
        {Wide(root.string()), ERROR_ALREADY_EXISTS},
        {Wide(base + "file"), ERROR_ALREADY_EXISTS},
        {Wide(base + "file/child"), ERROR_PATH_NOT_FOUND},
        {u"relative/path", ERROR_BAD_PATHNAME},
        {u"", ERROR_BAD_PATHNAME},
        {Wide(base + "a*b/c"), ERROR_INVALID_NAME},
        {Wide(base + std::string(MAX_PATH - 12 - base.size(), 'd')), ERROR_FILENAME_EXCED_RANGE},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SHCreateDirectoryExW(nullptr, c.name.c_str(), nullptr), c.result)
            << std::string(c.name.begin(), c.name.end());
    }
    EXPECT_EQ(SHCreateDirectoryExW(nullptr, nullptr, nullptr), ERROR_BAD_PATHNAME);
    EXPECT_FALSE(fs::exists(root / "a*b"));
}

} // namespace
