// This test program is named dwm.exe: the library only counts here.
#include "HookLibrary.h"

TEST(HookExportsInExcludedProcess, InitOnlyCountsAndTheLastTerminateDeletesTheValues) {
    CreateIdsKey();
    SetEnvironmentVariableW(u"SteamAppId", u"480");
    HookLibrary hook;
    ASSERT_TRUE(hook.Loaded());
    EXPECT_EQ(hook.init(), 0);
    EXPECT_EQ(hook.init(), 0);
    EXPECT_FALSE(SetHookEventExists());
    EXPECT_EQ(ReadId(WithPid("steamappid_")), u"<none>");
    // A value of this process id left by someone else is the last Terminate's to delete.
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, IdsKey(), 0, KEY_SET_VALUE, &key), ERROR_SUCCESS);
    const WCHAR text[] = u"7";
    RegSetValueExW(key, WithPid("steamappid_").c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text);
    RegCloseKey(key);
    hook.terminate();
    EXPECT_EQ(ReadId(WithPid("steamappid_")), u"7");
    hook.terminate();
    EXPECT_EQ(ReadId(WithPid("steamappid_")), u"<none>");
}
