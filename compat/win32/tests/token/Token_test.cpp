// The process token: groups and elevation from the account of machine.json,
// privileges held and their enabling, SIDs and membership.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include <windows.h>

#include "machine/MachineRoot.h"

namespace {

// Tests describe the account in machine.json and then look at the token through the Windows calls.
// The file outlives a test, so TearDown writes the default back.
class TokenTest : public ::testing::Test {
protected:
    void TearDown() override {
        ASSERT_TRUE(valtor::machine::WriteFileAtomically(valtor::machine::MachineJsonPath(),
                                                         valtor::machine::DefaultMachineJson()));
    }
    // Replaces the whole account member, so whatever the default account held is gone unless the
    // test gives it again. A null account stands for one that is not described.
    static void SetAccount(const nlohmann::json& account) {
        nlohmann::json doc = nlohmann::json::parse(valtor::machine::DefaultMachineJson());
        doc["account"] = account;
        ASSERT_TRUE(valtor::machine::WriteFileAtomically(valtor::machine::MachineJsonPath(), doc.dump()));
    }
    // The caller closes the handle. A failure is recorded but does not stop the test, and the
    // handle returned is then null.
    static HANDLE Open(DWORD access) {
        HANDLE token = nullptr;
        EXPECT_TRUE(OpenProcessToken(GetCurrentProcess(), access, &token));
        return token;
    }
    // Builds S-1-5-32-544, which the caller gives back with FreeSid.
    static PSID Admins() {
        SID_IDENTIFIER_AUTHORITY nt = {SECURITY_NT_AUTHORITY};
        PSID sid = nullptr;
        EXPECT_TRUE(AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0,
                                             0, 0, &sid));
        return sid;
    }
    // Attributes of the Administrators group in the token, or -1 when absent.
    static long AdminGroupAttributes(HANDLE token) {
        // The first call has no buffer and must fail, but it reports the size needed; the second
        // call fills a buffer of exactly that size.
        DWORD needed = 0;
        EXPECT_FALSE(GetTokenInformation(token, TokenGroups, nullptr, 0, &needed));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
        std::vector<unsigned char> buffer(needed);
        EXPECT_TRUE(GetTokenInformation(token, TokenGroups, buffer.data(), needed, &needed));
        const auto* groups = reinterpret_cast<const TOKEN_GROUPS*>(buffer.data());
        PSID admins = Admins();
        long attributes = -1;
        for (DWORD i = 0; i < groups->GroupCount; ++i) {
            const auto* sid = static_cast<const unsigned char*>(groups->Groups[i].Sid);
            // Every SID lies inside the caller's buffer.
            EXPECT_GE(sid, buffer.data());
            EXPECT_LE(sid + GetLengthSid(groups->Groups[i].Sid), buffer.data() + buffer.size());
            if (EqualSid(groups->Groups[i].Sid, admins)) attributes = static_cast<long>(groups->Groups[i].Attributes);
        }
        FreeSid(admins);
        return attributes;
    }
    static DWORD Elevated(HANDLE token) {
        TOKEN_ELEVATION elevation{};
        DWORD size = 0;
        EXPECT_TRUE(GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size));
        return elevation.TokenIsElevated;
    }
};

TEST_F(TokenTest, AccountDecidesAdministratorsGroupAndMembership) {
    // An administrator who is not elevated still has the group, marked for deny only, so it is
    // listed but does not count as membership. Elevation without the administrator flag has no
    // effect, and a flag of the wrong type counts as a standard user.
    struct Case {
        const char* what;
        nlohmann::json account;
        long attributes;
        BOOL member;
        DWORD elevated;
    } cases[] = {
        {"no account member", nullptr, -1, FALSE, 0},
        {"standard user", {{"administrator", false}}, -1, FALSE, 0},
        {"administrator, not elevated", {{"administrator", true}}, SE_GROUP_USE_FOR_DENY_ONLY, FALSE, 0},
        {"administrator, elevated",
         {{"administrator", true}, {"elevated", true}},
         SE_GROUP_MANDATORY | SE_GROUP_ENABLED_BY_DEFAULT | SE_GROUP_ENABLED | SE_GROUP_OWNER,
         TRUE,
         1},
        {"elevated without being administrator", {{"elevated", true}}, -1, FALSE, 0},
        {"malformed", {{"administrator", "yes"}}, -1, FALSE, 0},
    };
    for (const Case& c : cases) {
        SetAccount(c.account);
        HANDLE token = Open(TOKEN_QUERY);
        EXPECT_EQ(AdminGroupAttributes(token), c.attributes) << c.what;
        EXPECT_EQ(Elevated(token), c.elevated) << c.what;
        PSID admins = Admins();
        // 2 is neither TRUE nor FALSE, so an answer that was not written cannot match.
        BOOL member = 2;
        EXPECT_TRUE(CheckTokenMembership(token, admins, &member));
        EXPECT_EQ(member, c.member) << c.what;
        // A null token stands for the caller's own and must give the same answer as the handle.
        EXPECT_TRUE(CheckTokenMembership(nullptr, admins, &member));
        EXPECT_EQ(member, c.member) << c.what;
        FreeSid(admins);
        CloseHandle(token);
    }
}

TEST_F(TokenTest, ShutdownPrivilegeIsEnabledOnlyWhenHeld) {
    LUID shutdown{};
    ASSERT_TRUE(LookupPrivilegeValueW(nullptr, SE_SHUTDOWN_NAME, &shutdown));
    // 19 is the number by which the listing further down is searched.
    EXPECT_EQ(shutdown.LowPart, 19u);
    TOKEN_PRIVILEGES enable{1, {{shutdown, SE_PRIVILEGE_ENABLED}}};

    SetAccount({{"privileges", {"SeChangeNotifyPrivilege"}}});
    HANDLE token = Open(TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY);
    // AdjustTokenPrivileges returns TRUE even when it could not assign a privilege; only the last
    // error tells, so it is cleared first.
    SetLastError(0);
    EXPECT_TRUE(AdjustTokenPrivileges(token, FALSE, &enable, 0, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ALL_ASSIGNED));

    // The handle opened under the earlier account stays in use, so the call below shows that the
    // privileges held follow the file and were not fixed when the token was opened.
    SetAccount(nullptr); // a standard user holds it
    // Seeded with the error of the failing case, so ERROR_SUCCESS below can only come from the
    // call itself.
    SetLastError(ERROR_NOT_ALL_ASSIGNED);
    EXPECT_TRUE(AdjustTokenPrivileges(token, FALSE, &enable, 0, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));

    // The listing shows it enabled, change notify enabled by default.
    DWORD needed = 0;
    GetTokenInformation(token, TokenPrivileges, nullptr, 0, &needed);
    std::vector<unsigned char> buffer(needed);
    ASSERT_TRUE(GetTokenInformation(token, TokenPrivileges, buffer.data(), needed, &needed));
    const auto* list = reinterpret_cast<const TOKEN_PRIVILEGES*>(buffer.data());
    DWORD shutdownAttributes = 0, notifyAttributes = 0;
    for (DWORD i = 0; i < list->PrivilegeCount; ++i) {
        if (list->Privileges[i].Luid.LowPart == 19) shutdownAttributes = list->Privileges[i].Attributes;
        // 23 is change notify, which nothing here has enabled, so it must carry the
        // enabled-by-default flag as well.
        if (list->Privileges[i].Luid.LowPart == 23) notifyAttributes = list->Privileges[i].Attributes;
    }
    EXPECT_EQ(shutdownAttributes, SE_PRIVILEGE_ENABLED);
    EXPECT_EQ(notifyAttributes, SE_PRIVILEGE_ENABLED | SE_PRIVILEGE_ENABLED_BY_DEFAULT);

    // Disabling reports the earlier state; a removed privilege cannot return.
    TOKEN_PRIVILEGES disable{1, {{shutdown, 0}}};
    // 256 bytes are more than enough for the earlier state, which lists just the privileges that
    // the call changed: here one.
    std::vector<unsigned char> previousBuffer(256);
    auto* previous = reinterpret_cast<TOKEN_PRIVILEGES*>(previousBuffer.data());
    DWORD length = 0;
    ASSERT_TRUE(AdjustTokenPrivileges(token, FALSE, &disable, 256, previous, &length));
    ASSERT_EQ(previous->PrivilegeCount, 1u);
    EXPECT_EQ(previous->Privileges[0].Attributes, SE_PRIVILEGE_ENABLED);
    // The account still grants the privilege, so the failing enable afterwards shows that a
    // removal is remembered and not undone by reading the account again.
    TOKEN_PRIVILEGES remove{1, {{shutdown, SE_PRIVILEGE_REMOVED}}};
    ASSERT_TRUE(AdjustTokenPrivileges(token, FALSE, &remove, 0, nullptr, nullptr));
    EXPECT_TRUE(AdjustTokenPrivileges(token, FALSE, &enable, 0, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ALL_ASSIGNED));
    CloseHandle(token);
}

TEST_F(TokenTest, AccessAndArgumentsAreChecked) {
    HANDLE queryOnly = Open(TOKEN_QUERY);
    LUID shutdown{};
    ASSERT_TRUE(LookupPrivilegeValueW(u"", SE_SHUTDOWN_NAME, &shutdown));
    TOKEN_PRIVILEGES enable{1, {{shutdown, SE_PRIVILEGE_ENABLED}}};
    // Adjusting needs its own access right; a handle opened for query does not give it.
    EXPECT_FALSE(AdjustTokenPrivileges(queryOnly, FALSE, &enable, 0, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_FALSE(LookupPrivilegeValueW(nullptr, u"SeNoSuchPrivilege", &shutdown));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_SUCH_PRIVILEGE));
    EXPECT_FALSE(LookupPrivilegeValueW(u"\\\\elsewhere", SE_SHUTDOWN_NAME, &shutdown));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_NETPATH));
    DWORD needed = 0;
    // A process handle is valid but is not a token, so it is refused as an invalid handle.
    EXPECT_FALSE(GetTokenInformation(GetCurrentProcess(), TokenGroups, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    HANDLE adjustOnly = Open(TOKEN_ADJUST_PRIVILEGES);
    // The missing buffer would otherwise give ERROR_INSUFFICIENT_BUFFER, so this also shows that
    // access is checked before the size.
    EXPECT_FALSE(GetTokenInformation(adjustOnly, TokenElevation, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    CloseHandle(queryOnly);
    CloseHandle(adjustOnly);
}

TEST(Sid, EqualityAndValidity) {
    SID_IDENTIFIER_AUTHORITY nt = {SECURITY_NT_AUTHORITY};
    SID_IDENTIFIER_AUTHORITY world = {SECURITY_WORLD_SID_AUTHORITY};
    // admins and admins2 are separate allocations with the same content, so their equality must
    // come from comparing values and not pointers.
    PSID admins = nullptr, users = nullptr, everyone = nullptr, admins2 = nullptr;
    ASSERT_TRUE(AllocateAndInitializeSid(&nt, 2, 32, 544, 0, 0, 0, 0, 0, 0, &admins));
    ASSERT_TRUE(AllocateAndInitializeSid(&nt, 2, 32, 545, 0, 0, 0, 0, 0, 0, &users));
    ASSERT_TRUE(AllocateAndInitializeSid(&world, 1, 0, 0, 0, 0, 0, 0, 0, 0, &everyone));
    ASSERT_TRUE(AllocateAndInitializeSid(&nt, 2, 32, 544, 0, 0, 0, 0, 0, 0, &admins2));
    EXPECT_TRUE(IsValidSid(admins));
    // A SID takes 8 bytes plus 4 for each subauthority: 8 + 2 * 4 = 16 here, and 8 + 4 = 12 for
    // everyone.
    EXPECT_EQ(GetLengthSid(admins), 16u);
    EXPECT_EQ(GetLengthSid(everyone), 12u);
    EXPECT_TRUE(EqualSid(admins, admins2));
    EXPECT_FALSE(EqualSid(admins, users));
    EXPECT_FALSE(EqualSid(admins, everyone));
    // The first byte is the revision, which must be 1, and the second is the subauthority count.
    // With a count of 0, 8 bytes are the whole SID, so reading it stays inside the array.
    unsigned char bad[8] = {2, 0};
    EXPECT_FALSE(IsValidSid(bad));
    EXPECT_FALSE(EqualSid(admins, bad));
    // EqualSid returns FALSE for unequal and for invalid SIDs alike; the last error tells the two
    // apart.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_SID));
    // The call has room for 8 subauthorities, so a count of 9 must fail.
    EXPECT_FALSE(AllocateAndInitializeSid(&nt, 9, 0, 0, 0, 0, 0, 0, 0, 0, &admins2));
    BOOL member = FALSE;
    EXPECT_TRUE(CheckTokenMembership(nullptr, everyone, &member));
    EXPECT_TRUE(member);
    for (PSID sid : {admins, users, everyone, admins2}) FreeSid(sid);
}

} // namespace
