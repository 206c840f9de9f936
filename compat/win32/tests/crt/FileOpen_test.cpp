#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "testsupport/TestSupport.h"

namespace {

namespace fs = std::filesystem;

fs::path Scratch(const char* name) { return valtor::test::EmptyFolderInRoot(fs::path("crt-tests") / name); }

std::u16string Wide(const fs::path& p) {
    const std::string s = p.string();
    return std::u16string(s.begin(), s.end());
}

std::string Contents(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(WideFileOpen, CreatesForTheUserAloneAndAppendsAsWritten) {
    const fs::path file = Scratch("append") / "log.txt";
    for (const char* line : {"one\n", "two\n"}) {
        FILE* f = _wfopen(Wide(file).c_str(), u"a+");
        ASSERT_NE(f, nullptr) << errno;
        std::fputs(line, f);
        std::fclose(f);
    }
    EXPECT_EQ(Contents(file), "one\ntwo\n") << "appended, lines end as written";
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    FILE* f = _wfopen(Wide(file).c_str(), u"rb");
    ASSERT_NE(f, nullptr);
    char first[8] = {};
    ASSERT_NE(std::fgets(first, sizeof first, f), nullptr);
    EXPECT_STREQ(first, "one\n");
    EXPECT_EQ(std::fputs("x", f), EOF) << "opened for reading only";
    std::fclose(f);

    f = _wfopen(Wide(file).c_str(), u"wt");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_EQ(Contents(file), "") << "\"w\" truncates";
}

TEST(WideFileOpen, NotInheritedOnlyWhenAsked) {
    const fs::path file = Scratch("inherit") / "f";
    for (const char16_t* mode : {u"w", u"wN"}) {
        FILE* f = _wfopen(Wide(file).c_str(), mode);
        ASSERT_NE(f, nullptr);
        const bool closeOnExec = (::fcntl(::fileno(f), F_GETFD) & FD_CLOEXEC) != 0;
        EXPECT_EQ(closeOnExec, mode[1] == u'N');
        std::fclose(f);
    }
}

TEST(WideFileOpen, FailuresSetErrno) {
    const fs::path dir = Scratch("failures");
    std::ofstream(dir / "exists") << "x";
    struct Case {
        std::u16string name;
        const char16_t* mode;
        int error;
    };
    const Case cases[] = {
        {Wide(dir / "missing"), u"r", ENOENT},
        {Wide(dir / "no" / "such"), u"w", ENOENT},
        {Wide(dir / "exists"), u"wx", EEXIST},
        {Wide(dir / "exists"), u"rx", EINVAL},
        {Wide(dir / "exists"), u"q", EINVAL},
        {Wide(dir / "exists"), u"", EINVAL},
        {Wide(dir / "exists"), u"rbt", EINVAL},
        {Wide(dir / "exists"), u"r++", EINVAL},
        {Wide(dir / "exists"), u"r, ccs=UTF-8", EINVAL},
        {Wide(dir) + u"/half\xDC00", u"w", EINVAL},
        {u"", u"r", ENOENT},
    };
    for (const Case& c : cases) {
        errno = 0;
        EXPECT_EQ(_wfopen(c.name.c_str(), c.mode), nullptr) << std::string(c.name.begin(), c.name.end());
        EXPECT_EQ(errno, c.error) << std::string(c.name.begin(), c.name.end());
    }
    errno = 0;
    EXPECT_EQ(_wfopen(nullptr, u"r"), nullptr);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(_wfopen(Wide(dir / "exists").c_str(), nullptr), nullptr);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(Contents(dir / "exists"), "x");
}

} // namespace
