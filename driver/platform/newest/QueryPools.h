#pragma once
// The newest generation's query pools: occlusion (a begin and an end count
// per render back end a slot), pipeline statistics (eleven begin and eleven
// end counters a slot, and a ready marker) and stream-output statistics
// (begin and end, and a ready marker). Command buffers write their samples
// with Begin and End into a command stream; the CPU reads them back through
// the base's GetResults. The device makes them through its query-pool
// factory (GfxIp::Device::GetQueryPoolSize / CreateQueryPool), whose object
// is the Platform::QueryPool.
#include "core/QueryPool.h"
#include "gfxip/GfxIpDevice.h"

#include <cstdint>

namespace Platform {
class CmdStream;
class GfxCmdBuffer;
} // namespace Platform

namespace Ardo4 {

class UniversalCmdBuffer;

// Result flags of GetResults.
namespace QueryResultFlag {
inline constexpr uint32_t Result64Bit = 1u << 0;
inline constexpr uint32_t Wait = 1u << 1;
inline constexpr uint32_t Availability = 1u << 2;
inline constexpr uint32_t Partial = 1u << 3;
inline constexpr uint32_t Accumulate = 1u << 4;
} // namespace QueryResultFlag

class QueryPoolBase : public ::Platform::QueryPool {
public:
    // What an end sample's ready marker holds once it has landed.
    static constexpr uint32_t ReadyMarker = 0xABCD1234;

    QueryPoolBase(::Platform::Device* device, const GfxIp::QueryPoolCreateInfo& info,
                  const GfxIp::QueryPoolLayout& layout);

    // Slots at or past the pool's count, or a pool without memory, write
    // nothing; nor does a command buffer that does not record the pool's
    // kind, and one that does counts the query (AddQuery, RemoveQuery) and
    // notes an occlusion slot's range as pending at its end. A stream
    // recorded outside any command buffer (null) counts nothing.
    void Begin(::Platform::GfxCmdBuffer* cmdBuffer, ::Platform::CmdStream* stream, uint32_t queryType, uint32_t slot,
               uint32_t flags);
    void End(::Platform::GfxCmdBuffer* cmdBuffer, ::Platform::CmdStream* stream, uint32_t queryType, uint32_t slot);
    // A wait on each slot's ready marker (pools that keep markers).
    void WaitForSlots(::Platform::CmdStream* stream, uint32_t firstSlot, uint32_t count) const;
    // Resets count slots from firstSlot (a range the caller has checked, of
    // a pool with memory) with packets on the command buffer's stream; where
    // work in flight may still write the slots, a wait for the end of the
    // pipe comes first. -2 when the device has no reset image to copy.
    virtual ::Platform::Result ResetWithCommands(UniversalCmdBuffer* cmdBuffer, ::Platform::CmdStream* stream,
                                                 uint32_t firstSlot, uint32_t count) = 0;
    // Only the occlusion pool resets on the CPU; the others answer 1 and do
    // nothing.
    virtual ::Platform::Result ResetOnCpu(uint32_t firstSlot, uint32_t count) {
        (void)firstSlot;
        (void)count;
        return ::Platform::Unsupported;
    }

    uint64_t SlotAddress(uint32_t slot) const;
    uint64_t MarkerAddress(uint32_t slot) const;
    uint32_t QueryType() const { return type_; }

protected:
    bool Writable(uint32_t slot) const;
    // The end-of-pipe wait a reset writes first, on the command buffer's
    // word of internal memory.
    void WaitForEndOfPipe(UniversalCmdBuffer* cmdBuffer, ::Platform::CmdStream* stream) const;
    // One data-transfer packet a piece: a fill with value, or a copy from
    // source when it is not 0.
    static void Transfer(::Platform::CmdStream* stream, uint64_t destination, uint64_t source, uint32_t value,
                         uint64_t bytes);
    // The statistics and stream-output pools' reset: the counters of work
    // in flight drained (a flush event where the command buffer runs
    // compute work, and an end-of-pipe wait), then all ones over the slots'
    // counters and zeroes over their ready markers.
    ::Platform::Result ResetCountersAndMarkers(UniversalCmdBuffer* cmdBuffer, ::Platform::CmdStream* stream,
                                               uint32_t firstSlot, uint32_t count);
    // The samples of a writable slot.
    virtual void WriteBegin(::Platform::CmdStream* stream, uint32_t queryType, uint32_t slot, uint32_t flags) = 0;
    virtual void WriteEnd(::Platform::CmdStream* stream, uint32_t queryType, uint32_t slot) = 0;

private:
    uint32_t type_;
};

class OcclusionQueryPool final : public QueryPoolBase {
public:
    // The graphics device holds the reset image that resets copy; a pool
    // made without one resets only what a fill of zeroes can.
    OcclusionQueryPool(::Platform::Device* device, const GfxIp::QueryPoolCreateInfo& info,
                       const GfxIp::QueryPoolLayout& layout, const GfxIp::Device* gfx = nullptr)
        : QueryPoolBase(device, info, layout), allBackendsActive_(layout.allBackendsEnabled), gfx_(gfx) {}

    void WriteBegin(::Platform::CmdStream* stream, uint32_t queryType, uint32_t slot, uint32_t flags) override;
    void WriteEnd(::Platform::CmdStream* stream, uint32_t queryType, uint32_t slot) override;
    // Waits first when the recording has just been reset or a pending end
    // overlaps the slots; under 1024 bytes on a chip whose back ends are
    // all active a fill of zeroes, else copies of the device's reset image
    // (it marks inactive back ends' entries valid), 256 slots a copy.
    ::Platform::Result ResetWithCommands(UniversalCmdBuffer* cmdBuffer, ::Platform::CmdStream* stream,
                                         uint32_t firstSlot, uint32_t count) override;
    // Zeroes the slots; -9 for a range past the pool, -30 without memory;
    // -2 on a chip with inactive render back ends, whose entries would have
    // to be marked valid and which the pool does not know.
    ::Platform::Result ResetOnCpu(uint32_t firstSlot, uint32_t count) override;
    bool AllBackendsActive() const { return allBackendsActive_; }
    uint64_t GetResultSize(uint32_t flags, uint32_t queryType, uint32_t firstSlot) const override;
    bool ComputeResults(uint32_t flags, uint32_t queryType, uint32_t count, uint64_t stride, const void* source,
                        void* destination) const override;

private:
    bool allBackendsActive_;
    const GfxIp::Device* gfx_;
};

class PipelineStatsQueryPool final : public QueryPoolBase {
public:
    static constexpr uint32_t CounterCount = 11;
    // The enabled-statistics bit of each counter, in the order results
    // list them.
    static constexpr uint32_t CounterBits[CounterCount] = {0x80, 0x40, 0x20,  0x04,  0x08, 0x10,
                                                           0x02, 0x01, 0x100, 0x200, 0x400};

    PipelineStatsQueryPool(::Platform::Device* device, const GfxIp::QueryPoolCreateInfo& info,
                           const GfxIp::QueryPoolLayout& layout)
        : QueryPoolBase(device, info, layout), enabled_(info.enabledCounters & 0x7FF),
          enabledCount_(layout.enabledCounterCount) {}

    void WriteBegin(::Platform::CmdStream* stream, uint32_t queryType, uint32_t slot, uint32_t flags) override;
    void WriteEnd(::Platform::CmdStream* stream, uint32_t queryType, uint32_t slot) override;
    // ResetCountersAndMarkers.
    ::Platform::Result ResetWithCommands(UniversalCmdBuffer* cmdBuffer, ::Platform::CmdStream* stream,
                                         uint32_t firstSlot, uint32_t count) override;
    uint64_t GetResultSize(uint32_t flags, uint32_t queryType, uint32_t firstSlot) const override;
    bool ComputeResults(uint32_t flags, uint32_t queryType, uint32_t count, uint64_t stride, const void* source,
                        void* destination) const override;

private:
    uint32_t enabled_;
    uint32_t enabledCount_;
};

class StreamoutStatsQueryPool final : public QueryPoolBase {
public:
    StreamoutStatsQueryPool(::Platform::Device* device, const GfxIp::QueryPoolCreateInfo& info,
                            const GfxIp::QueryPoolLayout& layout)
        : QueryPoolBase(device, info, layout) {}

    void WriteBegin(::Platform::CmdStream* stream, uint32_t queryType, uint32_t slot, uint32_t flags) override;
    void WriteEnd(::Platform::CmdStream* stream, uint32_t queryType, uint32_t slot) override;
    // ResetCountersAndMarkers.
    ::Platform::Result ResetWithCommands(UniversalCmdBuffer* cmdBuffer, ::Platform::CmdStream* stream,
                                         uint32_t firstSlot, uint32_t count) override;
    uint64_t GetResultSize(uint32_t, uint32_t, uint32_t) const override { return 16; }
    // Nothing is read back for stream output: the output is left as it is.
    bool ComputeResults(uint32_t, uint32_t, uint32_t, uint64_t, const void*, void*) const override { return true; }
};

// The factory entries the hardware layer registers for the three kinds.
::Platform::Result ConstructOcclusionQueryPool(void* placement, GfxIp::Device* device, const void* createInfo,
                                               const void* layout, void** object);
::Platform::Result ConstructPipelineStatsQueryPool(void* placement, GfxIp::Device* device, const void* createInfo,
                                                   const void* layout, void** object);
::Platform::Result ConstructStreamoutStatsQueryPool(void* placement, GfxIp::Device* device, const void* createInfo,
                                                    const void* layout, void** object);

} // namespace Ardo4
