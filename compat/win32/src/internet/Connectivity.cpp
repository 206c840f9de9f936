#include "internet/Connectivity.h"

#include <nlohmann/json.hpp>
#include <string>

#include "machine/MachineJson.h"
#include "win32/wininet.h"

namespace win32::internet {
namespace {

struct Network {
    bool connected = true;
    uint32_t via = INTERNET_CONNECTION_LAN;
};

Network ReadNetwork() {
    Network network;
    const nlohmann::json machine = valtor::machine::ReadMachineJson();
    const auto it = machine.find("network");
    if (it == machine.end() || !it->is_object()) return network;
    if (const auto c = it->find("connected"); c != it->end() && c->is_boolean()) network.connected = c->get<bool>();
    if (const auto v = it->find("via"); v != it->end() && v->is_string()) {
        const std::string via = v->get<std::string>();
        if (via == "modem") network.via = INTERNET_CONNECTION_MODEM;
        if (via == "proxy") network.via = INTERNET_CONNECTION_PROXY;
    }
    return network;
}

} // namespace

bool IsOnline() { return ReadNetwork().connected; }

uint32_t ConnectionFlags() {
    const Network network = ReadNetwork();
    return network.connected ? network.via | INTERNET_CONNECTION_CONFIGURED : 0;
}

} // namespace win32::internet
