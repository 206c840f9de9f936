#pragma once
// The four thread-local slots the host allocates before anything else, in
// which a thread leaves the display library's caller proof just before it
// switches desktop capture on.
#include <windows.h>

#include <array>

namespace Core {

// Allocated on the first call (the entry makes it first of all); an index is
// TLS_OUT_OF_INDEXES when none was left.
const std::array<DWORD, 4>& CallerSlots();

// Writes the proof of this process into the slots, on the calling thread;
// false when the slots could not be allocated as four in a row.
bool LeaveCallerProof();

} // namespace Core
