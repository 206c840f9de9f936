#include "token/Groups.h"

#include <cstring>

#include "win32/token.h"

namespace win32::token {

namespace {

constexpr uint8_t kWorld[6] = SECURITY_WORLD_SID_AUTHORITY;
constexpr uint8_t kNt[6] = SECURITY_NT_AUTHORITY;
constexpr uint32_t kOn = SE_GROUP_MANDATORY | SE_GROUP_ENABLED_BY_DEFAULT | SE_GROUP_ENABLED;

} // namespace

std::string MakeSid(const uint8_t (&authority)[6], const std::vector<uint32_t>& subAuthorities) {
    std::string sid(8 + 4 * subAuthorities.size(), '\0');
    sid[0] = 1;
    sid[1] = static_cast<char>(subAuthorities.size());
    std::memcpy(&sid[2], authority, 6);
    for (size_t i = 0; i < subAuthorities.size(); ++i) std::memcpy(&sid[8 + 4 * i], &subAuthorities[i], 4);
    return sid;
}

std::vector<Group> TokenGroupsOf(const AccountFacts& facts) {
    std::vector<Group> groups = {
        {MakeSid(kWorld, {SECURITY_WORLD_RID}), kOn},
        {MakeSid(kNt, {SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_USERS}), kOn},
        {MakeSid(kNt, {SECURITY_AUTHENTICATED_USER_RID}), kOn},
    };
    if (facts.administrator) {
        groups.push_back({MakeSid(kNt, {SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS}),
                          facts.elevated ? kOn | SE_GROUP_OWNER : SE_GROUP_USE_FOR_DENY_ONLY});
    }
    return groups;
}

} // namespace win32::token
