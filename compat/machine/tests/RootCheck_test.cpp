#include "machine/RootCheck.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "machine/MachineRoot.h"

namespace fs = std::filesystem;
using namespace valtor::machine;

namespace {

// VALTOR_ROOT pointed elsewhere for one check; the test's own root (already
// chosen, and cached) stays as it is.
class NamedRoot {
public:
    explicit NamedRoot(const fs::path& path) : saved_(std::getenv("VALTOR_ROOT")) {
        ::setenv("VALTOR_ROOT", path.c_str(), 1);
    }
    ~NamedRoot() { ::setenv("VALTOR_ROOT", saved_.c_str(), 1); }

private:
    std::string saved_;
};

struct RootCase {
    const char* name;
    fs::path root; // what VALTOR_ROOT names
    std::string answer; // empty: usable
};

std::string Named(const fs::path& p) { return "VALTOR_ROOT=" + p.string(); }

} // namespace

TEST(RootCheck, SaysWhyARootCannotBeUsed) {
    const fs::path base = Folder("rootcheck");
    std::ofstream(base / "file") << "not a folder";
    const RootCase cases[] = {
        {"the test's own root", Root(), ""},
        {"a folder still to be made, two levels deep", base / "new" / "deeper", ""},
        {"a file", base / "file", Named(base / "file") + " is not a folder"},
        {"a folder below a file", base / "file" / "sub",
         Named(base / "file" / "sub") + " cannot be created: " + (base / "file").string() + " is not a folder"},
        {"a folder where nobody may create one", "/proc/valtor-root",
         Named("/proc/valtor-root") + " cannot be created: /proc/valtor-root: "},
    };
    for (const RootCase& c : cases) {
        SCOPED_TRACE(c.name);
        NamedRoot named(c.root);
        std::optional<std::string> problem = RootProblem();
        if (c.answer.empty()) {
            EXPECT_FALSE(problem) << *problem;
            EXPECT_TRUE(fs::is_directory(c.root));
        } else {
            ASSERT_TRUE(problem);
            // The system's reason text follows the fixed part.
            EXPECT_EQ(problem->substr(0, c.answer.size()), c.answer);
        }
    }
}

TEST(RootCheck, AFolderItMakesIsTheUsersAloneAndHoldsNoProbe) {
    const fs::path root = Folder("rootcheck") / "made";
    NamedRoot named(root);
    ASSERT_FALSE(RootProblem());
    struct stat st {};
    ASSERT_EQ(::stat(root.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(fs::is_empty(root));
}
