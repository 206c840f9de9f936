#include "control/GameList.h"

#include <gtest/gtest.h>

#include <fstream>

#include "core/base/WideText.h"
#include "testsupport/TestSupport.h"

namespace {

using Core::GameList;

std::u16string Write(const std::string& text) {
    const auto path = valtor::test::EmptyFolderInRoot("games") / "qk.blb";
    std::ofstream(path, std::ios::binary) << text;
    return path.u16string();
}

std::string Entry(const std::string& title, const std::string& steam, const std::string& standalone = "NA") {
    return R"({"game_id": "1", "title": ")" + title + R"(", "steam_executable": ")" + steam +
           R"(", "uplay_executable": "NA", "origin_executable": "NA", "standalone_executable": ")" + standalone +
           R"("},)";
}

TEST(GameList, ReadsTitlesAndExecutablesOfEachEntry) {
    GameList list;
    list.Load(Write("[" + Entry("Alpha", "Game.exe|bin\\\\GameLauncher.exe") +
                    Entry("Beta", "NA", "tools\\\\launcher*.exe") + Entry("Gamma", "x/y/gamma.exe") +
                    Entry("Duplicate", "game.exe") + Entry("NA", "skipped.exe") + "]"));
    struct Case {
        const char16_t* name;
        const char16_t* title;
    } cases[] = {
        {u"game.exe", u"Alpha"},      {u"GAME.EXE", u"Alpha"},  {u"gamelauncher.exe", u"Alpha"},
        {u"launcher64.exe", u"Beta"}, {u"gamma.exe", u"Gamma"}, {u"skipped.exe", u""},
        {u"other.exe", u""},
    };
    for (const Case& c : cases) EXPECT_EQ(list.FindTitle(c.name), c.title) << Core::ToUtf8(c.name);
}

// A member an entry lacks is not borrowed from the entry after it.
TEST(GameList, AnEntryWithoutAMemberDoesNotTakeTheNextEntrysValue) {
    GameList list;
    list.Load(Write(R"([{"game_id": "1", "title": "First"}, )" + Entry("Second", "second.exe") + "]"));
    EXPECT_EQ(list.FindTitle(u"second.exe"), u"Second");
}

TEST(GameList, PatternsWinOverExactNames) {
    GameList list;
    list.Add(u"game.exe", u"Exact");
    list.Add(u"gam?.exe", u"Pattern");
    EXPECT_EQ(list.FindTitle(u"game.exe"), u"Pattern");
    list.Add(u"folder\\", u"Kept whole");
    EXPECT_EQ(list.FindTitle(u"folder\\"), u"Kept whole");
}

TEST(GameList, TitlesDecodeUtf8AndUnicodeEscapes) {
    GameList list;
    list.Load(Write("[" + Entry("Caf\\u00e9", "a.exe") + Entry("Bad \\uZZ escape", "b.exe") +
                    Entry("Na\xC3\xAFve \\u00e", "c.exe") + Entry("\xE6\x97\xA5\xE6\x9C\xAC", "d.exe") + "]"));
    EXPECT_EQ(list.FindTitle(u"a.exe"), u"Café");
    EXPECT_EQ(list.FindTitle(u"b.exe"), u"Bad \\uZZ escape");
    EXPECT_EQ(list.FindTitle(u"c.exe"), u"Naïve \\u00e");
    EXPECT_EQ(list.FindTitle(u"d.exe"), u"日本");
}

TEST(GameList, AMissingFileLeavesTheListEmptyAndIsTriedAgain) {
    GameList list;
    const auto folder = valtor::test::EmptyFolderInRoot("nothing");
    list.Load((folder / "qk.blb").u16string());
    EXPECT_FALSE(list.IsLoaded());
    EXPECT_EQ(list.FindTitle(u"game.exe"), u""); // looks beside the program: nothing there
    EXPECT_EQ(Core::ExtractJsonString("\"open", "\"open" + 5), u""); // no closing quote
}

TEST(GameList, WildcardMatching) {
    struct Case {
        const char16_t* pattern;
        const char16_t* name;
        bool caseSensitive, match;
    } cases[] = {
        {u"*.exe", u"game.exe", false, true},
        {u"g?me.exe", u"GAME.EXE", false, true},
        {u"g?me.exe", u"GAME.EXE", true, false},
        {u"game*", u"game", false, true},
        {u"game**", u"game", false, true},
        {u"?", u"", false, false},
        {u"a*b*c", u"axxbyyc", false, true},
        {u"a*b*c", u"axxbyy", false, false},
        {u"[", u"{", false, false}, // only ASCII letters fold
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Core::WildcardMatch(c.pattern, c.name, c.caseSensitive), c.match)
            << Core::ToUtf8(c.pattern) << " " << Core::ToUtf8(c.name);
    }
}

} // namespace
