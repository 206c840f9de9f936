#include <gtest/gtest.h>

#include "ExcludedProcess.h"

TEST(ExcludedProcess, MatchesTheFourProgramsInAnyCaseAndWithEitherSeparator) {
    struct Case {
        const char16_t* path;
        bool excluded;
    } cases[] = {
        {u"C:\\Windows\\System32\\dwm.exe", true},
        {u"C:\\WINDOWS\\EXPLORER.EXE", true},
        {u"D:\\Games\\Destiny 2\\destiny2.exe", true},
        {u"/games/ghost/GRW.exe", true},
        {u"C:\\Games\\mydwm.exe", false},
        {u"C:\\Games\\grw.exe.bak\\game.exe", true},
        {u"C:\\Games\\game.exe", false},
        {u"dwm.exe", false},
        {u"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(hook::IsExcludedProcess(c.path), c.excluded);
}
