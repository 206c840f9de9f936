#include "token/AccountFacts.h"

#include <iterator>
#include <nlohmann/json.hpp>

#include "core/Wide.h"
#include "machine/JsonFields.h"
#include "machine/MachineJson.h"

namespace win32::token {

namespace {

const char16_t* const kStandardUser[] = {u"SeShutdownPrivilege", u"SeChangeNotifyPrivilege", u"SeUndockPrivilege",
                                         u"SeIncreaseWorkingSetPrivilege", u"SeTimeZonePrivilege"};

bool Flag(const nlohmann::json& object, const char* key) {
    const nlohmann::json& v = valtor::machine::fields::Member(object, key);
    return v.is_boolean() && v.get<bool>();
}

} // namespace

AccountFacts ReadAccountFacts() {
    AccountFacts facts;
    const nlohmann::json doc = valtor::machine::ReadMachineJson();
    const nlohmann::json& account = valtor::machine::fields::Member(doc, "account");
    facts.administrator = Flag(account, "administrator");
    facts.elevated = facts.administrator && Flag(account, "elevated");
    const nlohmann::json& list = valtor::machine::fields::Member(account, "privileges");
    if (list.is_array()) {
        for (const nlohmann::json& name : list) {
            if (name.is_string()) facts.privileges.push_back(Widen(name.get<std::string>()));
        }
    } else {
        facts.privileges.assign(std::begin(kStandardUser), std::end(kStandardUser));
    }
    const nlohmann::json& parental = valtor::machine::fields::Member(account, "parentalControls");
    const int restrictions = valtor::machine::fields::Int(parental, "restrictions", 0);
    facts.parentalRestrictions = restrictions > 0 ? static_cast<uint32_t>(restrictions) : 0;
    facts.parentalLoggingRequired = Flag(parental, "loggingRequired");
    return facts;
}

} // namespace win32::token
