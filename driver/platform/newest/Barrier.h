#pragma once
// The newest generation's barrier: a client's description of what must have
// finished and which caches were written turns into the fewest waits and
// cache actions on a command stream, reported through the developer
// callback. Image layout transitions read the image's metadata and have
// the resource-processing manager record their operations, both through the
// tracking's TransitionServices: without them, or for an image they cannot
// describe, a barrier that would transition an image records nothing for it
// and leaves "unavailable" in the command buffer's status.
#include "core/BarrierInfo.h"
#include "core/Result.h"
#include "newest/PacketBuilder.h"

#include <cstdint>

namespace Platform {
class CmdBuffer;
}

namespace Ardo4 {

class CmdStream;
class TransitionServices;

// Waits and cache actions a barrier gathers before it writes them.
struct SyncRequirements {
    // Bits 1-3 shader cache invalidations, 4-5 L2 write-back and
    // invalidate, 6 a further invalidation, 7-14 target cache flushes.
    uint32_t cacheActions;
    // Further cache controls; kRangeFlushActions are what range flushes use.
    uint32_t cacheActions2;
    // Bit 0 end of pipe, 1 vertex work, 2 pixel work, 3 compute work, 4 the
    // command prefetcher, 5 the data-transfer engine.
    uint32_t stalls;
};

// The two words the developer callback receives: pipeline stalls and cache
// operations taken, and layout-transition operations.
struct BarrierOperations {
    uint32_t pipelineOps;
    uint32_t layoutOps;
};

// What a barrier keeps of its command buffer between calls.
struct BarrierTracking {
    // The command buffer's pending-work mask: bit 2 graphics work, 3 its
    // cache data, 4 compute work, 5 its cache data, 6 data-transfer work,
    // 7 and 8 its cache data, 9 an end-of-pipe wait is owed. The cache bits
    // narrow what a transition's source mask has to flush.
    uint32_t* pendingWork = nullptr;
    // The pipe point that pipe point 6 stands for: the last one the command
    // buffer's work reaches. Nothing tracks draws yet, so the bottom of the
    // pipe is assumed.
    uint32_t lastPipePoint = 7;
    // Where end-of-pipe events write before the wait on them.
    uint64_t timestampAddress = 0;
    // The first failure of a barrier, for the command buffer's status.
    ::Platform::Result error = ::Platform::Success;
    // Image metadata and the resource-processing manager; null until the
    // hardware layer has them.
    TransitionServices* services = nullptr;
    // The device's switch for a cache flush before an early-phase metadata
    // decompress.
    bool decompressFlush = false;
};

// Developer-callback events and their payloads.
inline constexpr uint32_t BarrierStartEvent = 5;
inline constexpr uint32_t LayoutTransitionEvent = 3;
inline constexpr uint32_t BarrierEndEvent = 6;

struct BarrierStartData {
    ::Platform::CmdBuffer* cmdBuffer;
    uint32_t reason;
};

struct BarrierEndData {
    ::Platform::CmdBuffer* cmdBuffer;
    BarrierOperations operations;
};

struct LayoutTransitionData {
    ::Platform::CmdBuffer* cmdBuffer;
    bool hasTransition;
    ::Platform::BarrierTransition transition;
    BarrierOperations operations;
};

class DeviceBarrier {
public:
    static constexpr uint32_t RangeFlushActions = 0x287FC3;
    static constexpr uint32_t SecondWordKeptAfterWait = 0xFFD7803C;
    static constexpr uint64_t WholeMemory = ~uint64_t{0};
    static constexpr uint32_t PendingEndOfPipe = 1u << 9;

    // Runs a barrier on the stream of the command buffer. The engine type
    // picks graphics-only packets; the builder is the device's.
    static ::Platform::Result Barrier(::Platform::CmdBuffer* cmdBuffer, CmdStream& stream, const PacketBuilder& packets,
                                      BarrierTracking& tracking, const ::Platform::BarrierInfo& info);
    // Writes the stalls and cache actions of r for [base, base + size).
    static void IssueSyncRequirements(::Platform::CmdBuffer* cmdBuffer, CmdStream& stream, const PacketBuilder& packets,
                                      BarrierTracking& tracking, SyncRequirements r, uint32_t waitPoint, uint64_t base,
                                      uint64_t size, BarrierOperations* operations);
    // Event 3 with a copy of the transition (when given); clears ops.
    static void ReportLayoutTransition(::Platform::CmdBuffer* cmdBuffer,
                                       const ::Platform::BarrierTransition* transition, BarrierOperations* operations);

    // The stalls pipe points add for a wait point.
    static uint32_t PipePointStalls(uint32_t waitPoint, uint32_t pipePoint, uint32_t lastPipePoint, bool dmaPending);
    // The cache actions and stalls one source and destination mask need.
    static void AddCacheMaskRequirements(uint32_t srcMask, uint32_t dstMask, uint32_t writtenFlags,
                                         SyncRequirements* r);
};

} // namespace Ardo4
