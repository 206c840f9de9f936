#include "machine/MachineRoot.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>

namespace fs = std::filesystem;
using namespace valtor::machine;

namespace {
unsigned ModeOf(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 0777;
}
} // namespace

TEST(MachineRoot, FirstUseCreatesUserOnlyRootWithDefaultMachineJson) {
    const fs::path& root = Root();
    ASSERT_TRUE(fs::is_directory(root));
    EXPECT_EQ(ModeOf(root), 0700u);
    ASSERT_TRUE(fs::exists(MachineJsonPath()));
    EXPECT_EQ(ModeOf(MachineJsonPath()), 0600u);
    std::stringstream text;
    text << std::ifstream(MachineJsonPath()).rdbuf();
    EXPECT_EQ(text.str(), DefaultMachineJson());
}

TEST(MachineRoot, FoldersAreCreatedNestedAndUserOnly) {
    fs::path dir = Folder("user/AppData/Local");
    EXPECT_TRUE(fs::is_directory(dir));
    EXPECT_EQ(dir, Root() / "user" / "AppData" / "Local");
    EXPECT_EQ(ModeOf(Root() / "user"), 0700u);
    EXPECT_EQ(ModeOf(dir), 0700u);
}

TEST(MachineRoot, AtomicWriteReplacesWholeFileAndLeavesNoTemporary) {
    fs::path file = Folder("t") / "value.txt";
    ASSERT_TRUE(WriteFileAtomically(file, "first version, longer"));
    ASSERT_TRUE(WriteFileAtomically(file, "second"));
    std::stringstream text;
    text << std::ifstream(file).rdbuf();
    EXPECT_EQ(text.str(), "second");
    int entries = 0;
    for ([[maybe_unused]] auto& e : fs::directory_iterator(file.parent_path())) ++entries;
    EXPECT_EQ(entries, 1);
}

TEST(MachineRoot, AtomicWriteIntoMissingFolderFailsAndCreatesNothing) {
    fs::path file = Root() / "no-such-folder" / "x";
    EXPECT_FALSE(WriteFileAtomically(file, "x"));
    EXPECT_FALSE(fs::exists(file.parent_path()));
}
