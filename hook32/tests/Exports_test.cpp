// Init and Terminate of the library loaded by name, in an ordinary process.
// None of these tests waits for the set-up timer.
#include "HookLibrary.h"

namespace {

std::u16string U(const std::string& s) { return std::u16string(s.begin(), s.end()); }

} // namespace

TEST(HookExports, IdentifierIsWrittenOnlyWhenTheKeyExistsAndFitsAndGoesWithTheLastTerminate) {
    struct Case {
        const char* name;
        bool key;
        std::string steam; // empty: unset
        std::string upc;
        const char* wantSteam; // expected text, or "<none>" / "<no key>"
        const char* wantUpc;
    } cases[] = {
        {"steam", true, "480", "", "480", "<none>"},
        {"launcher", true, "", "635", "<none>", "635"},
        {"steam before launcher", true, "480", "635", "480", "<none>"},
        {"no key", false, "480", "", "<no key>", "<no key>"},
        {"99 characters", true, std::string(99, '7'), "", nullptr, "<none>"},
        {"100 characters", true, std::string(100, '7'), "", "<none>", "<none>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RegDeleteTreeW(HKEY_CURRENT_USER, IdsKey());
        if (c.key) CreateIdsKey();
        SetEnvironmentVariableW(u"SteamAppId", c.steam.empty() ? nullptr : U(c.steam).c_str());
        SetEnvironmentVariableW(u"upc_product_id", c.upc.empty() ? nullptr : U(c.upc).c_str());
        HookLibrary hook;
        ASSERT_TRUE(hook.Loaded());
        EXPECT_EQ(hook.init(), 0);
        const std::u16string wantSteam = c.wantSteam ? U(c.wantSteam) : U(c.steam);
        EXPECT_EQ(ReadId(WithPid("steamappid_")), wantSteam);
        EXPECT_EQ(ReadId(WithPid("upc_product_id_")), U(c.wantUpc));
        hook.terminate();
        if (c.key) {
            EXPECT_EQ(ReadId(WithPid("steamappid_")), u"<none>");
            EXPECT_EQ(ReadId(WithPid("upc_product_id_")), u"<none>");
        }
    }
}

TEST(HookExports, NestedInitAndTerminateSetUpAndTearDownOnce) {
    CreateIdsKey();
    SetEnvironmentVariableW(u"SteamAppId", u"480");
    HookLibrary hook;
    ASSERT_TRUE(hook.Loaded());
    EXPECT_FALSE(SetHookEventExists());
    hook.init();
    EXPECT_TRUE(SetHookEventExists());
    hook.init();
    hook.terminate();
    EXPECT_TRUE(SetHookEventExists()) << "only the last Terminate tears down";
    EXPECT_EQ(ReadId(WithPid("steamappid_")), u"480");
    hook.terminate();
    EXPECT_FALSE(SetHookEventExists());
    EXPECT_EQ(ReadId(WithPid("steamappid_")), u"<none>");
    // A Terminate without Init changes nothing; a new Init sets up again.
    hook.terminate();
    hook.init();
    EXPECT_TRUE(SetHookEventExists());
    hook.terminate();
    EXPECT_FALSE(SetHookEventExists());
}
