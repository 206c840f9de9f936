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
    // kind, and one that does counts the query (AddQuery, RemoveQuery). A
    // stream recorded outside any command buffer (null) counts nothing.
    void Begin(::Platform::GfxCmdBuffer* cmdBuffer, ::Platform::CmdStream* stream, uint32_t queryType, uint32_t slot,
               uint32_t flags);
    void End(::Platform::GfxCmdBuffer* cmdBuffer, ::Platform::CmdStream* stream, uint32_t queryType, uint32_t slot);
    // A wait on each slot's ready marker (pools that keep markers).
    void WaitForSlots(::Platform::CmdStream* stream, uint32_t firstSlot, uint32_t count) const;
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
    // The samples of a writable slot.
    virtual void WriteBegin(::Platform::CmdStream* stream, uint32_t queryType, uint32_t slot, uint32_t flags) = 0;
    virtual void WriteEnd(::Platform::CmdStream* stream, uint32_t queryType, uint32_t slot) = 0;

private:
    uint32_t type_;
};

class OcclusionQueryPool final : public QueryPoolBase {
public:
    OcclusionQueryPool(::Platform::Device* device, const GfxIp::QueryPoolCreateInfo& info,
                       const GfxIp::QueryPoolLayout& layout)
        : QueryPoolBase(device, info, layout), allBackendsActive_(layout.allBackendsEnabled) {}

    void WriteBegin(::Platform::CmdStream* stream, uint32_t queryType, uint32_t slot, uint32_t flags) override;
    void WriteEnd(::Platform::CmdStream* stream, uint32_t queryType, uint32_t slot) override;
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
