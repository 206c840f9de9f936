/*
 * Checks how recordings get their file names and folders, against real folders emptied for each
 * test. A name is built from folder, label, minute and extension, and the call also creates the
 * file, so the next call for the same minute sees the name taken and moves its counter on. Several
 * tests rest on that: the table rows run in order in one folder, and two threads racing for names
 * must leave one file for each call. The rest covers making capture folders, emptying folder trees
 * without leaving them, free space and GUID text.
 */
#include "control/base/OutputFileNaming.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <thread>
#include <vector>

#include "testsupport/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using Core::MakeOutputFileNameAt;

std::u16string Wide(const fs::path& p) { return p.u16string(); }

// The third field of SYSTEMTIME is the day of the week, so this is 7 March 2018, 14:05:09. The
// seconds do not reach the name, which is why calls within one minute collide.
const SYSTEMTIME kTime = {2018, 3, 3, 7, 14, 5, 9, 0};

TEST(OutputFileNaming, NamesFromFolderLabelTimeAndCounter) {
    const fs::path root = valtor::test::EmptyFolderInRoot("naming-pattern");
    const std::u16string r = Wide(root);
    // The order of the rows matters: the first three make the same request and get the bare name,
    // then _01, then _02. The png row whose label vanishes gets the bare name again, since only
    // the mp4 names are taken.
    struct Case {
        const char* name;
        std::u16string folder, label, extension, expected;
    } cases[] = {
        {"plain recording", r, u"", u"mp4", r + u"\\2018.03.07-14.05.mp4"},
        {"second in the minute", r, u"", u"mp4", r + u"\\2018.03.07-14.05_01.mp4"},
        {"third in the minute", r, u"", u"mp4", r + u"\\2018.03.07-14.05_02.mp4"},
        {"label", r, u"Replay", u"mp4", r + u"\\Replay_2018.03.07-14.05.mp4"},
        {"label without colon and slash", r, u"Str:e/am", u"mkv", r + u"\\Stream_2018.03.07-14.05.mkv"},
        {"label of forbidden characters only", r, u"<>|", u"png", r + u"\\2018.03.07-14.05.png"},
        {"folder ending with a backslash", r + u"\\", u"Shot", u"png", r + u"\\Shot_2018.03.07-14.05.png"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MakeOutputFileNameAt(c.folder, c.label, c.extension, kTime), c.expected) << c.name;
    }
    // A folder of the name takes it as a file would.
    fs::create_directory(root / "Dir_2018.03.07-14.05.mp4");
    EXPECT_EQ(MakeOutputFileNameAt(r, u"Dir", u"mp4", kTime), r + u"\\Dir_2018.03.07-14.05_01.mp4");
}

TEST(OutputFileNaming, TwoThreadsInOneMinuteNeverShareAName) {
    const fs::path root = valtor::test::EmptyFolderInRoot("naming-threads");
    // The vector has its full size before the threads start, and each thread writes only its own
    // 50 slots (0 to 49 and 50 to 99), so it needs no lock.
    std::vector<std::u16string> names(2 * 50);
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) names[t * 50 + i] = MakeOutputFileNameAt(Wide(root), u"", u"mp4", kTime);
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(std::set<std::u16string>(names.begin(), names.end()).size(), names.size());
    // 100 entries on disk for 100 calls: a name is reserved by creating its file, not merely
    // computed.
    EXPECT_EQ(std::distance(fs::directory_iterator(root), fs::directory_iterator()), 100);
}

TEST(OutputFileNaming, CounterStopsAfterNineHundredNinetyNine) {
    const fs::path root = valtor::test::EmptyFolderInRoot("naming-full");
    std::ofstream(root / "2018.03.07-14.05.mp4");
    // Takes _01 to _998 beside the bare name, leaving just _999. The counter is padded to two
    // digits and grows to three from 100.
    for (int n = 1; n < 999; ++n) {
        char name[40];
        std::snprintf(name, sizeof(name), "2018.03.07-14.05_%02d.mp4", n);
        std::ofstream(root / name);
    }
    // The first call takes _999; the same call again finds nothing free and answers with an empty
    // name instead of reusing one.
    EXPECT_EQ(MakeOutputFileNameAt(Wide(root), u"", u"mp4", kTime), Wide(root) + u"\\2018.03.07-14.05_999.mp4");
    EXPECT_EQ(MakeOutputFileNameAt(Wide(root), u"", u"mp4", kTime), u"");
}

TEST(OutputFileNaming, CaptureFoldersAreMadeWithTheirParentsAndNeverClimbOut) {
    const fs::path root = valtor::test::EmptyFolderInRoot("naming-folders");
    const std::u16string r = Wide(root);
    EXPECT_EQ(Core::MakeCaptureFolder(r + u"\\Videos\\Qvx", u"Ga:me"), r + u"\\Videos\\Qvx\\Game");
    EXPECT_TRUE(fs::is_directory(root / "Videos" / "Qvx" / "Game"));
    // An empty name adds no level: the parent comes back as given, trailing backslash included.
    EXPECT_EQ(Core::MakeCaptureFolder(r + u"\\", u""), r + u"\\");
    // The last two become ".." only once their slashes are dropped, so the check has to look at
    // the name after that step.
    for (const char16_t* name : {u"..", u".", u"/..", u"..\\"}) {
        EXPECT_EQ(Core::MakeCaptureFolder(r + u"\\Videos", name), u"") << std::string(name, name + 2);
    }
    // Three dots name neither the folder itself nor its parent, so they pass as an ordinary name.
    EXPECT_EQ(Core::MakeCaptureFolder(r + u"\\Videos", u"..."), r + u"\\Videos\\...");
    // A path without a separator answers 0 and creates nothing in the working directory.
    EXPECT_EQ(Core::CreateDirectoryRecursive(u"single"), 0);
    EXPECT_FALSE(fs::exists("single"));
}

TEST(OutputFileNaming, FolderTreesAreEmptiedButHiddenFilesAndLinkedFoldersSurvive) {
    const fs::path root = valtor::test::EmptyFolderInRoot("naming-delete");
    const fs::path outside = valtor::test::EmptyFolderInRoot("naming-delete-outside");
    std::ofstream(outside / "precious.mp4") << "x";
    fs::create_directories(root / "cache" / "deep");
    std::ofstream(root / "cache" / "deep" / "a.mp4") << "x";
    std::ofstream(root / "cache" / "b.mp4") << "x";
    fs::create_directories(root / "kept");
    std::ofstream(root / "kept" / ".keep") << "";
    std::ofstream(root / "top.mp4") << "x";
    std::ofstream(root / ".hidden") << "x";
    fs::create_directory_symlink(outside, root / "link");

    // The tree holds nested files, a folder with only a dot file, a dot file at the top and a link
    // to a folder outside.
    Core::DeleteFolderTree(Wide(root) + u"\\");
    std::set<std::string> left;
    for (const auto& e : fs::recursive_directory_iterator(root)) left.insert(fs::relative(e.path(), root).string());
    // "kept" stays because its dot file does, while "cache" goes once emptied. The link itself is
    // removed, but its target keeps its file.
    EXPECT_EQ(left, (std::set<std::string>{".hidden", "kept", "kept/.keep"}));
    EXPECT_TRUE(fs::exists(outside / "precious.mp4"));
}

TEST(OutputFileNaming, DeepEntriesAreNotReachedThroughACutPath) {
    const fs::path root = valtor::test::EmptyFolderInRoot("naming-long");
    fs::path deep = root;
    while (deep.string().size() < MAX_PATH + 20) deep /= "segment-of-a-long-path";
    // The folder's path is at least 20 characters past MAX_PATH. A path cut to fit could name some
    // other entry, so the clip must be left alone.
    fs::create_directories(deep);
    std::ofstream(deep / "clip.mp4") << "x";
    Core::DeleteFolderTree(Wide(root) + u"\\");
    EXPECT_TRUE(fs::exists(deep / "clip.mp4"));
}

TEST(OutputFileNaming, FreeSpaceAndGuids) {
    const fs::path root = valtor::test::EmptyFolderInRoot("naming-space");
    // Other programs write to the volume meanwhile.
    EXPECT_NEAR(static_cast<double>(Core::GetFreeDiskSpaceMB(Wide(root))),
                static_cast<double>(fs::space(root).available >> 20), 1024.0);
    // A folder that does not exist reports 0 MB.
    EXPECT_EQ(Core::GetFreeDiskSpaceMB(Wide(root / "none")), 0u);
    GUID guid{};
    // The call also fills the GUID it is given: it goes in all zero and comes out set. The text is
    // 36 characters plus two braces, 38 in all.
    const std::u16string text = Core::GuidToString(&guid);
    ASSERT_EQ(text.size(), 38u);
    EXPECT_EQ(text.front(), u'{');
    EXPECT_EQ(text.back(), u'}');
    EXPECT_NE(guid.Data1 | guid.Data2, 0u);
    EXPECT_EQ(Core::GuidToString(nullptr), u"");
}

} // namespace
