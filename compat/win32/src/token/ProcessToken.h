#pragma once
// The process's access token. Whom it stands for (groups, privileges held)
// is read from the machine description whenever asked; what the process has
// changed (privileges enabled, disabled or removed) is kept here, once per
// process, as every handle to the token names the same token.
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "kernel/Object.h"
#include "token/AccountFacts.h"

namespace win32::token {

// What a token handle names; the state lives in ProcessToken.
class TokenObject : public Object {
public:
    TokenObject() : Object(ObjectType::Other) {}
};

struct PrivilegeState {
    uint32_t id;
    uint32_t attributes; // SE_PRIVILEGE_* bits
};

class ProcessToken {
public:
    static ProcessToken& Instance();

    // The privileges held now, in id order, with their attributes.
    std::vector<PrivilegeState> Privileges();
    bool IsEnabled(uint32_t id);
    // Sets the state of one held privilege (enabled, disabled or removed);
    // false when it is not held.
    bool Set(uint32_t id, uint32_t attributes);
    void DisableAll();

private:
    ProcessToken() = default;
    std::vector<PrivilegeState> PrivilegesLocked();

    std::mutex mutex_;
    std::map<uint32_t, bool> enabled_;
    std::set<uint32_t> removed_;
};

} // namespace win32::token
