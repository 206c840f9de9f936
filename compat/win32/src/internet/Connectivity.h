#pragma once
// The machine's network as machine.json describes it:
//   "network": {"connected": true, "via": "lan"}   ("lan", "modem" or "proxy")
// Without the member the machine is online over a LAN. Read on every call,
// so a test that takes the machine offline is seen at once.
#include <cstdint>

namespace win32::internet {

bool IsOnline();
// InternetGetConnectedState's flags for the machine: how it is connected,
// and that a connection is configured; 0 offline.
uint32_t ConnectionFlags();

} // namespace win32::internet
