#pragma once
// The user account of machine.json's "account" member: read on every call,
// so a test that rewrites machine.json is seen by the next token opened.
#include <cstdint>
#include <string>
#include <vector>

namespace win32::token {

struct AccountFacts {
    bool administrator = false;
    bool elevated = false;
    std::vector<std::u16string> privileges;
    // Parental controls of the user (WPCFLAG_* bits).
    uint32_t parentalRestrictions = 0;
    bool parentalLoggingRequired = false;
};

// A missing or malformed member gives a standard user.
AccountFacts ReadAccountFacts();

} // namespace win32::token
