#pragma once
// The global-data-share commands of the newest generation's universal and
// compute command buffers: load from memory, store to memory, update from
// the CPU and fill. Each writes its packets into the given stream and
// commits exactly what it wrote. The GDS range of a command must lie inside
// the engine's share (gdsShare bytes from offset 0); a range outside it, or
// an update that is not whole dwords, records nothing and answers -9.
#include "core/Result.h"

#include <cstdint>

namespace Platform {
class CmdStream;
} // namespace Platform

namespace Ardo4 {

class PacketBuilder;

::Platform::Result CmdLoadGds(::Platform::CmdStream& stream, uint32_t gdsOffset, uint32_t gdsShare, uint64_t address,
                              uint32_t size);

// Pipe points 0 and 1 copy at once; later points copy when the shaders
// before them are done (end-of-shader event 47 for compute, 48 for pixel
// work; without the engine flag, points 6 and 7 first write event 1031).
// With wait, a later point then waits for the same event through a mark at
// waitAddress; points 0 and 1 have no event and write no wait.
::Platform::Result CmdStoreGds(::Platform::CmdStream& stream, const PacketBuilder& packets, uint32_t pipePoint,
                               uint32_t gdsOffset, uint32_t gdsShare, uint64_t address, uint32_t size, bool wait,
                               uint64_t waitAddress, bool engineFlag);

// Writes size bytes (whole dwords) of data, split over as many packets as
// the stream's reservations need.
::Platform::Result CmdUpdateGds(::Platform::CmdStream& stream, uint32_t gdsOffset, uint32_t gdsShare, uint32_t size,
                                const uint32_t* data);

::Platform::Result CmdFillGds(::Platform::CmdStream& stream, uint32_t gdsOffset, uint32_t gdsShare, uint32_t size,
                              uint32_t data);

} // namespace Ardo4
