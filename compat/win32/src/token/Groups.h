#pragma once
// The groups of the user's token, as SIDs in their binary layout: revision,
// sub-authority count, six authority bytes, then the 32-bit sub-authorities.
#include <cstdint>
#include <string>
#include <vector>

#include "token/AccountFacts.h"

namespace win32::token {

struct Group {
    std::string sid;
    uint32_t attributes;
};

std::string MakeSid(const uint8_t (&authority)[6], const std::vector<uint32_t>& subAuthorities);
// Everyone, Users, Authenticated Users, and Administrators for an
// administrator (enabled when elevated, for deny only otherwise).
std::vector<Group> TokenGroupsOf(const AccountFacts& facts);

} // namespace win32::token
