#include "token/ProcessToken.h"

#include <algorithm>

#include "token/Privileges.h"
#include "win32/token.h"

namespace win32::token {

ProcessToken& ProcessToken::Instance() {
    static ProcessToken* token = new ProcessToken();
    return *token;
}

std::vector<PrivilegeState> ProcessToken::PrivilegesLocked() {
    std::vector<PrivilegeState> held;
    for (const std::u16string& name : ReadAccountFacts().privileges) {
        const std::optional<uint32_t> id = PrivilegeId(name);
        if (!id || removed_.count(*id)) continue;
        if (std::any_of(held.begin(), held.end(), [&](const PrivilegeState& p) { return p.id == *id; })) continue;
        uint32_t attributes = EnabledByDefault(*id) ? SE_PRIVILEGE_ENABLED_BY_DEFAULT : 0;
        auto it = enabled_.find(*id);
        const bool on = it != enabled_.end() ? it->second : EnabledByDefault(*id);
        if (on) attributes |= SE_PRIVILEGE_ENABLED;
        held.push_back({*id, attributes});
    }
    std::sort(held.begin(), held.end(), [](const PrivilegeState& a, const PrivilegeState& b) { return a.id < b.id; });
    return held;
}

std::vector<PrivilegeState> ProcessToken::Privileges() {
    std::lock_guard<std::mutex> guard(mutex_);
    return PrivilegesLocked();
}

bool ProcessToken::IsEnabled(uint32_t id) {
    std::lock_guard<std::mutex> guard(mutex_);
    for (const PrivilegeState& p : PrivilegesLocked()) {
        if (p.id == id) return (p.attributes & SE_PRIVILEGE_ENABLED) != 0;
    }
    return false;
}

bool ProcessToken::Set(uint32_t id, uint32_t attributes) {
    std::lock_guard<std::mutex> guard(mutex_);
    const auto held = PrivilegesLocked();
    if (std::none_of(held.begin(), held.end(), [&](const PrivilegeState& p) { return p.id == id; })) return false;
    if (attributes & SE_PRIVILEGE_REMOVED) {
        removed_.insert(id);
    } else {
        enabled_[id] = (attributes & SE_PRIVILEGE_ENABLED) != 0;
    }
    return true;
}

void ProcessToken::DisableAll() {
    std::lock_guard<std::mutex> guard(mutex_);
    for (const PrivilegeState& p : PrivilegesLocked()) enabled_[p.id] = false;
}

} // namespace win32::token
