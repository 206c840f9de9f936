/*
 * Runs File::Open and File::Write on real files and checks the outcome from outside, through stdio
 * and stat, rather than through File itself. Paths come from TempPath, which needs VALTOR_ROOT to
 * name an existing, writable directory. Bad access values and bad arguments are judged by their
 * result codes.
 */
#include "core/File.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using Platform::File;

std::string TempPath(const char* name) { return std::string(std::getenv("VALTOR_ROOT")) + "/" + name; }

TEST(File, UnknownAccessValuesAreRejectedWithoutTouchingTheFileSystem) {
    const std::string path = TempPath("never-created.txt");
    for (uint32_t access : {0u, 6u, 7u, 8u, 12u, 14u}) {
        File f;
        EXPECT_EQ(File::Open(&f, path.c_str(), access), Platform::ErrorInvalidFlags) << access;
    }
    EXPECT_EQ(std::fopen(path.c_str(), "r"), nullptr);
}

TEST(File, WritesBytesAndAppends) {
    const std::string path = TempPath("dump.bin");
    {
        File f;
        ASSERT_EQ(File::Open(&f, path.c_str(), File::AccessWriteBinary), Platform::Success);
        EXPECT_EQ(File::Write(&f, "abc", 3), Platform::Success);
    }
    {
        // The first File has left its scope, so its three bytes are in place before this one
        // appends; 3 + 2 gives the five bytes read below.
        File f;
        ASSERT_EQ(File::Open(&f, path.c_str(), File::AccessAppendReadBinary), Platform::Success);
        EXPECT_EQ(File::Write(&f, "de", 2), Platform::Success);
    }
    std::FILE* in = std::fopen(path.c_str(), "rb");
    ASSERT_NE(in, nullptr);
    // Zeroed and longer than the five bytes expected, so the text is terminated for EXPECT_STREQ.
    char buf[8] = {};
    EXPECT_EQ(std::fread(buf, 1, sizeof(buf), in), 5u);
    std::fclose(in);
    EXPECT_STREQ(buf, "abcde");
}

TEST(File, CreatedFilesAreUserOnlyWhateverTheUmask) {
    const mode_t saved = ::umask(0);
    for (uint32_t access : {File::AccessWrite, File::AccessReadWrite, File::AccessAppend, File::AccessAppendRead,
                            File::AccessWriteBinary, File::AccessWriteReadBinary, File::AccessAppendReadBinary}) {
        // A new name for each access value, because mode bits are applied only when a file is
        // created.
        const std::string path = TempPath(("mode-" + std::to_string(access)).c_str());
        File f;
        ASSERT_EQ(File::Open(&f, path.c_str(), access), Platform::Success) << access;
        struct stat info {};
        ASSERT_EQ(::stat(path.c_str(), &info), 0) << access;
        // With the umask at 0 the process masks nothing off, so 0600 must come from File itself.
        EXPECT_EQ(info.st_mode & 07777, 0600u) << access;
    }
    ::umask(saved);
}

TEST(File, RejectsBadArguments) {
    File f;
    EXPECT_EQ(File::Open(&f, nullptr, File::AccessRead), Platform::ErrorInvalidPointer);
    EXPECT_EQ(File::Open(&f, TempPath("missing/none.txt").c_str(), File::AccessRead), Platform::ErrorUnknown);
    ASSERT_EQ(File::Open(&f, TempPath("w.txt").c_str(), File::AccessWrite), Platform::Success);
    EXPECT_EQ(File::Write(&f, nullptr, 1), Platform::ErrorInvalidPointer);
    EXPECT_EQ(File::Write(&f, "x", 0), Platform::ErrorInvalidValue);
}

} // namespace
