#pragma once
// Signalling an event from another process by id, for code that learns of
// an event through a handle of another process's table (the registry's
// change notifications: the watching process hands its event over, the
// writing process signals it).
//
//   // in the process that owns the event handle:
//   uint32_t id = win32::GlobalEventId(hEvent);   // 0 if not an event
//   ... store id where the other process finds it ...
//   // in any process of the machine root:
//   win32::SignalEventById(id);                   // SetEvent on it
//
// Every event has a slot in the machine-wide kernel table, so named and
// unnamed events alike have an id. The id stays valid while any process
// holds the event; once the last handle is closed it refers to nothing and
// SignalEventById returns false, even if the slot is reused (the id carries
// the slot's generation). Ids are never 0.
#include <cstdint>

#include "win32/base.h"

namespace win32 {

uint32_t GlobalEventId(HANDLE event);
bool SignalEventById(uint32_t id);

} // namespace win32
