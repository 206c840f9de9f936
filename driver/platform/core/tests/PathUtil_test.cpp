/*
 * Checks directory creation, cutting a path down to its directory, and the lookup of the roaming
 * data folder. The tests that touch the machine's folders take their root from the VALTOR_ROOT
 * environment variable, which must be set, as a null pointer cannot make a std::string.
 */
#include "core/PathUtil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>

namespace {

bool IsDirectory(const std::string& path) {
    struct stat st = {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

TEST(CreateDirectoryPath, CreatesEachLevelThenReportsExisting) {
    const std::string root = std::getenv("VALTOR_ROOT");
    const std::string winPath = root + "\\Ombrix\\Dumps";
    // Success means newly made, so Dumps must not exist before the test. Backslashes become levels
    // of the host's path, and the parent is created on the way.
    EXPECT_EQ(Platform::CreateDirectoryPath(winPath.c_str()), Platform::Success);
    EXPECT_TRUE(IsDirectory(root + "/Ombrix"));
    EXPECT_TRUE(IsDirectory(root + "/Ombrix/Dumps"));
    EXPECT_EQ(Platform::CreateDirectoryPath((winPath + "\\").c_str()), Platform::AlreadyExists);
}

TEST(GetPathDirectory, KeepsDriveAndDirectory) {
    char out[256] = {};
    EXPECT_EQ(Platform::GetPathDirectory("C:\\OmbrixLog\\run\\file.txt", out), 0);
    EXPECT_STREQ(out, "C:\\OmbrixLog\\run\\");
    EXPECT_EQ(Platform::GetPathDirectory("file.txt", out), 0);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(Platform::GetPathDirectory("C:\\dir\\file.txt", nullptr), 0);
    const std::string longName(300, 'a');
    // The overlong file name fails the call, even though the directory part alone would fit.
    EXPECT_NE(Platform::GetPathDirectory(("C:\\" + longName).c_str(), out), 0);
}

TEST(GetRoamingAppDataFolder, IsTheShellsFolderOrEmptyWhenItDoesNotFit) {
    char out[260] = {};
    ASSERT_TRUE(Platform::GetRoamingAppDataFolder(out, sizeof out));
    const std::string folder = out;
    EXPECT_EQ(folder, std::string(std::getenv("VALTOR_ROOT")) + "/user/AppData/Roaming")
        << "the machine's roaming folder";
    // Room for all but the terminator is too little.
    std::string small(folder.size(), 'x');
    // The size counts the terminator, so a buffer of exactly the folder's length is refused and
    // left as an empty string.
    EXPECT_FALSE(Platform::GetRoamingAppDataFolder(small.data(), folder.size()));
    EXPECT_STREQ(small.c_str(), "");
    std::string exact(folder.size() + 1, 'x');
    EXPECT_TRUE(Platform::GetRoamingAppDataFolder(exact.data(), exact.size()));
    EXPECT_STREQ(exact.c_str(), folder.c_str());
}

} // namespace
