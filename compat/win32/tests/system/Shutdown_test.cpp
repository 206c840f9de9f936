// Shutdown requests: refused without the enabled privilege, recorded in the
// machine root with it, never acted on.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include <windows.h>

#include "machine/MachineRoot.h"

namespace {

// Reads the recorded requests back, one JSON document per line. If the file does not exist the
// stream fails to open, the loop body is skipped and the result is empty, so this can be called
// before anything was recorded. A line that is not JSON throws out of parse.
std::vector<nlohmann::json> Requests() {
    std::vector<nlohmann::json> out;
    std::ifstream in(valtor::machine::Root() / "power" / "shutdown-requests");
    std::string line;
    while (std::getline(in, line)) out.push_back(nlohmann::json::parse(line));
    return out;
}

// A failed ASSERT leaves this helper but not the test that called it, which then runs on with the
// privilege state unchanged.
void SetShutdownPrivilege(bool on) {
    HANDLE token = nullptr;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token));
    // The privilege is named by its LUID (low part 19, high part 0) instead of being looked up by
    // name. Attributes of 0 disable it without removing it from the token, so a later call can
    // enable it again.
    TOKEN_PRIVILEGES state{1, {{{19, 0}, on ? SE_PRIVILEGE_ENABLED : 0u}}};
    ASSERT_TRUE(AdjustTokenPrivileges(token, FALSE, &state, 0, nullptr, nullptr));
    // AdjustTokenPrivileges also returns TRUE when the token lacks the privilege; the last error
    // is what tells the two outcomes apart.
    ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    CloseHandle(token);
}

TEST(Shutdown, RequestNeedsTheEnabledPrivilegeAndIsRecorded) {
    SetShutdownPrivilege(false);
    EXPECT_EQ(InitiateShutdownW(nullptr, nullptr, 0, SHUTDOWN_RESTART, 0),
              static_cast<DWORD>(ERROR_PRIVILEGE_NOT_HELD));
    EXPECT_TRUE(Requests().empty());

    SetShutdownPrivilege(true);
    WCHAR message[] = u"Neustart";
    EXPECT_EQ(InitiateShutdownW(nullptr, message, 30, SHUTDOWN_RESTART | SHUTDOWN_FORCE_OTHERS, 0x80020003),
              static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(InitiateShutdownW(nullptr, nullptr, 0, SHUTDOWN_POWEROFF, 0), static_cast<DWORD>(ERROR_SUCCESS));
    const std::vector<nlohmann::json> requests = Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0]["pid"], GetCurrentProcessId());
    EXPECT_EQ(requests[0]["flags"], SHUTDOWN_RESTART | SHUTDOWN_FORCE_OTHERS);
    EXPECT_EQ(requests[0]["reason"], 0x80020003u);
    EXPECT_EQ(requests[0]["grace"], 30);
    EXPECT_EQ(requests[0]["message"], "Neustart");
    EXPECT_EQ(requests[1]["flags"], SHUTDOWN_POWEROFF);
    // A null message is recorded as an empty string, not left out or stored as null.
    EXPECT_EQ(requests[1]["message"], "");
}

TEST(Shutdown, OtherMachinesAndUnknownFlagsAreRefused) {
    SetShutdownPrivilege(true);
    // Counted first because the log outlives a single test: the two requests recorded above may
    // still be in it.
    const size_t before = Requests().size();
    WCHAR other[] = u"\\\\elsewhere";
    EXPECT_EQ(InitiateShutdownW(other, nullptr, 0, SHUTDOWN_RESTART, 0), static_cast<DWORD>(ERROR_BAD_NETPATH));
    EXPECT_EQ(InitiateShutdownW(nullptr, nullptr, 0, 0x80000000u, 0), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(Requests().size(), before);
}

} // namespace
