#pragma once
// The two sides of the Windows-layer end-to-end exchange, usable from the
// peer program, from a test process itself (the 32-bit tests play one side
// in-process against a 64-bit peer) and from the demonstration.
//
// The server creates a hidden window of class kPeerClass, the named event
// kGoEvent, the named mapping kMapping and a change notification on
// HKCU\kPeerKey, sets kReadyEvent, then reports each thing that reaches it as
// one line on `out`:
//   copydata <dwData> <text>     a WM_COPYDATA record
//   posted <wParam> <lParam>     message kPostedMessage
//   mapping <text>               the mapping's text, when kGoEvent is set
//   registry <text>              value "Greeting", when the key changed
//   bye                          on kQuitMessage, after which it returns 0
// The client finds the window by class from another process and makes each
// of those happen.
#include <cstdio>

#include <windows.h>

namespace valtor::e2e {

inline constexpr const WCHAR* kPeerClass = u"ValtorPeerWindowClass";
inline constexpr const WCHAR* kPeerTitle = u"Valtor peer";
inline constexpr const WCHAR* kReadyEvent = u"ValtorPeerReady";
inline constexpr const WCHAR* kGoEvent = u"ValtorPeerGo";
inline constexpr const WCHAR* kMapping = u"ValtorPeerMapping";
inline constexpr const WCHAR* kHeldEvent = u"ValtorPeerHeld";
inline constexpr const WCHAR* kHeldMutex = u"ValtorPeerHeldMutex";
inline constexpr const WCHAR* kPeerKey = u"Software\\Valtor\\Peer";
inline constexpr UINT kPostedMessage = 0x8401;
inline constexpr UINT kQuitMessage = 0x8402;
inline constexpr DWORD kMappingSize = 4096;

int RunServer(std::FILE* out);
// Returns 0 when every step was accepted by the layer.
int RunClient(std::FILE* log);
// Creates kHeldEvent and takes kHeldMutex, sets kReadyEvent, then waits
// until the process is killed.
int RunHolder();

} // namespace valtor::e2e
