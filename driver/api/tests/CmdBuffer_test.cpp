#include "DrawStream.h"
#include "DriverFixture.h"
#include "RecordingCmdBuffer.h"
#include "api/CmdBuffer.h"
#include "api/Messages.h"
#include "api/Queue.h"
#include "api/Sync.h"
#include "core/CmdAllocator.h"
#include "core/CmdStream.h"
#include "core/GpuEvent.h"
#include "layers/decorators/ObjectDecorators.h"
#include "newest/Engines.h"
#include "newest/UniversalCmdBuffer.h"

#include "CmdStreamWalker.h"

#include <functional>
#include <regex>
#include <string>
#include <vector>

namespace {

using namespace apitest;

// A device with the queues a test asks for, over one newest-generation GPU.
class CmdBufferTest : public WithLayeredDevice {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        InitLayeredGpu();
    }
    GR_RESULT NewCmdBuffer(GR_ENUM queueType, GR_CMD_BUFFER* cb) {
        const GR_CMD_BUFFER_CREATE_INFO info{queueType, 0};
        return Core(device, 59, &info, cb);
    }
    static void PrepareMemory(GR_CMD_BUFFER cb, std::vector<GR_MEMORY_STATE_TRANSITION> transitions) {
        Core<void>(cb, 69, static_cast<GR_UINT32>(transitions.size()),
                   static_cast<const GR_MEMORY_STATE_TRANSITION*>(transitions.data()));
    }
    // A new event and the address of its word below every layer; null when
    // refused.
    GR_EVENT NewEvent(uint64_t* address) {
        const GR_FLAGS none = 0;
        GR_EVENT event = nullptr;
        EXPECT_EQ(Core(device, 28, &none, &event), GR_RESULT_SUCCESS);
        *address = event != nullptr ? Gr::ObjectAs<Gr::Event>(event)->PlatformEvent()->GpuVirtAddr() : 0;
        EXPECT_NE(*address, 0u);
        return event;
    }
    static Platform::Result RecordingError(GR_CMD_BUFFER cb) {
        return Gr::ObjectAs<Gr::CmdBuffer>(cb)->PlatformCmdBuffer()->RecordingError();
    }
};

TEST_P(CmdBufferTest, ResetReturnsACommandBufferToItsStartWhateverItsState) {
    ASSERT_EQ(MakeDevice({{GR_QUEUE_UNIVERSAL, 1}}), GR_RESULT_SUCCESS);
    GR_CMD_BUFFER cb = nullptr;
    ASSERT_EQ(NewCmdBuffer(GR_QUEUE_UNIVERSAL, &cb), GR_RESULT_SUCCESS);
    EXPECT_EQ(Core(cb, 62), GR_RESULT_SUCCESS) << "never begun";
    ASSERT_EQ(Core(cb, 60, GR_FLAGS{0}), GR_RESULT_SUCCESS);
    EXPECT_EQ(Core(cb, 60, GR_FLAGS{0}), GR_RESULT_ERROR_INCOMPLETE_COMMAND_BUFFER);
    // The message's advice works: after a reset it begins again.
    EXPECT_EQ(Core(cb, 62), GR_RESULT_SUCCESS);
    ASSERT_EQ(Core(cb, 60, GR_FLAGS{0}), GR_RESULT_SUCCESS);
    ASSERT_EQ(Core(cb, 61), GR_RESULT_SUCCESS);
    EXPECT_TRUE(Gr::ObjectAs<Gr::CmdBuffer>(cb)->IsBuilt());
    // A built command buffer that was reset is no longer submittable.
    EXPECT_EQ(Core(cb, 62), GR_RESULT_SUCCESS);
    EXPECT_FALSE(Gr::ObjectAs<Gr::CmdBuffer>(cb)->IsBuilt());
    EXPECT_EQ(Core(cb, 61), GR_RESULT_ERROR_INCOMPLETE_COMMAND_BUFFER);
    EXPECT_EQ(Core(cb, 19), GR_RESULT_SUCCESS);
}

// A command buffer needs no memory of the application's: binding one is
// explained (message 143) and refused.
TEST_P(CmdBufferTest, BindingMemoryToACommandBufferIsRefused) {
    ASSERT_EQ(MakeDevice({{GR_QUEUE_UNIVERSAL, 1}}), GR_RESULT_SUCCESS);
    GR_CMD_BUFFER cb = nullptr;
    ASSERT_EQ(NewCmdBuffer(GR_QUEUE_UNIVERSAL, &cb), GR_RESULT_SUCCESS);
    const GR_GPU_MEMORY mem = NewMemory();
    Messages().clear();
    EXPECT_EQ(Core(cb, 21, mem, GR_UINT64{0}), GR_RESULT_ERROR_UNAVAILABLE);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].code, 143u);
    EXPECT_EQ(Messages()[0].object, cb);
    EXPECT_EQ(Core(cb, 19), GR_RESULT_SUCCESS);
    EXPECT_EQ(Core(mem, 9), GR_RESULT_SUCCESS);
}

TEST_P(CmdBufferTest, CommandBuffersTheHardwareLayerCannotMakeYetAreRefusedBeforeAnyQueueCheck) {
    ASSERT_EQ(MakeDevice({{GR_QUEUE_UNIVERSAL, 1}}), GR_RESULT_SUCCESS);
    // The platform sizes a command buffer first; the newest generation's
    // compute command buffers come with later layers and answer
    // "unavailable", leaving the output alone and reporting nothing.
    for (GR_ENUM type : {GR_QUEUE_COMPUTE, GR_EXT_QUEUE_DEDICATED_COMPUTE}) {
        GR_CMD_BUFFER cb = reinterpret_cast<GR_CMD_BUFFER>(0x1);
        EXPECT_EQ(NewCmdBuffer(type, &cb), GR_RESULT_ERROR_UNAVAILABLE) << type;
        EXPECT_EQ(cb, reinterpret_cast<GR_CMD_BUFFER>(0x1));
    }
    EXPECT_TRUE(Messages().empty());
    // Its DMA command buffers are made, so they meet the queue check: this
    // device has no DMA queue.
    GR_CMD_BUFFER dma = reinterpret_cast<GR_CMD_BUFFER>(0x1);
    EXPECT_EQ(NewCmdBuffer(GR_EXT_QUEUE_DMA, &dma), GR_RESULT_ERROR_INVALID_QUEUE_TYPE);
    EXPECT_EQ(dma, nullptr);
}

TEST_P(CmdBufferTest, QueueTypesRecordForTheirIndexAndEngine) {
    EXPECT_EQ(Gr::CmdBuffer::QueueTypeIndexOf(GR_QUEUE_UNIVERSAL), 0u);
    EXPECT_EQ(Gr::CmdBuffer::QueueTypeIndexOf(GR_QUEUE_COMPUTE), 1u);
    EXPECT_EQ(Gr::CmdBuffer::QueueTypeIndexOf(GR_EXT_QUEUE_DEDICATED_COMPUTE), 1u);
    EXPECT_EQ(Gr::CmdBuffer::QueueTypeIndexOf(GR_EXT_QUEUE_DMA), 2u);
    EXPECT_EQ(Gr::CmdBuffer::EngineOfIndex(1), 1u);
    EXPECT_EQ(Gr::CmdBuffer::EngineOfIndex(2), 3u);
    // Compute command buffers reach the queue-type stubs for draws, DMA ones
    // for dispatches as well; barriers reach compute but not DMA.
    const Gr::DispatchBlock& universal = Gr::CmdBuffer::Block(0);
    const Gr::DispatchBlock& compute = Gr::CmdBuffer::Block(1);
    const Gr::DispatchBlock& dma = Gr::CmdBuffer::Block(2);
    EXPECT_NE(compute.core[71], universal.core[71]);
    EXPECT_EQ(compute.core[75], universal.core[75]);
    EXPECT_EQ(compute.core[69], universal.core[69]);
    EXPECT_NE(dma.core[75], universal.core[75]);
    EXPECT_NE(dma.core[69], universal.core[69]);
    EXPECT_EQ(dma.core[88], universal.core[88]);
    // Markers are empty for every queue type; the indirect offset dispatch
    // is empty for universal and compute and the wrong kind for DMA.
    for (const Gr::DispatchBlock* block : {&universal, &compute, &dma}) {
        EXPECT_EQ(block->core[98], Gr::AsEntry(&Gr::EmptyEntry));
        EXPECT_EQ(block->core[99], Gr::AsEntry(&Gr::EmptyEntry));
    }
    EXPECT_EQ(Gr::CmdBuffer::Table(0).slots[42], Gr::AsEntry(&Gr::EmptyEntry));
    EXPECT_EQ(Gr::CmdBuffer::Table(1).slots[42], Gr::AsEntry(&Gr::EmptyEntry));
    for (uint32_t slot : {41u, 42u, 43u}) {
        EXPECT_EQ(Gr::CmdBuffer::Table(2).slots[slot], Gr::PlainExtensionTable().slots[slot]) << slot;
    }
    // The offset dispatch and user data reach compute command buffers.
    EXPECT_EQ(Gr::CmdBuffer::Table(1).slots[41], Gr::CmdBuffer::Table(0).slots[41]);
    EXPECT_EQ(Gr::CmdBuffer::Table(1).slots[43], Gr::CmdBuffer::Table(0).slots[43]);
}

TEST_P(CmdBufferTest, BarriersReachTheHardwareLayerOnlyWhileRecording) {
    ASSERT_EQ(MakeDevice({{GR_QUEUE_UNIVERSAL, 1}}), GR_RESULT_SUCCESS);
    GR_CMD_BUFFER cb = nullptr;
    ASSERT_EQ(NewCmdBuffer(GR_QUEUE_UNIVERSAL, &cb), GR_RESULT_SUCCESS);
    // Before Begin nothing is recorded, so the recording that follows is
    // clean.
    PrepareMemory(cb, {{nullptr, GR_MEMORY_STATE_QUEUE_ATOMIC, GR_MEMORY_STATE_DATA_TRANSFER, 0, 0}});
    ASSERT_EQ(Core(cb, 60, GR_FLAGS{0}), GR_RESULT_SUCCESS);
    ASSERT_EQ(Core(cb, 61), GR_RESULT_SUCCESS);
    // Built: a barrier now is dropped, and the command buffer stays good.
    PrepareMemory(cb, {{nullptr, GR_MEMORY_STATE_QUEUE_ATOMIC, GR_MEMORY_STATE_DATA_TRANSFER, 0, 0}});
    EXPECT_EQ(RecordingError(cb), Platform::Success);
    EXPECT_TRUE(Gr::ObjectAs<Gr::CmdBuffer>(cb)->IsBuilt());
    // While recording, the barrier reaches the platform command buffer and
    // the newest generation records it.
    ASSERT_EQ(Core(cb, 62), GR_RESULT_SUCCESS);
    ASSERT_EQ(Core(cb, 60, GR_FLAGS{0}), GR_RESULT_SUCCESS);
    PrepareMemory(cb, {{nullptr, GR_MEMORY_STATE_DATA_TRANSFER, GR_MEMORY_STATE_GRAPHICS_SHADER_READ_ONLY, 0, 0},
                       {nullptr, GR_MEMORY_STATE_QUEUE_ATOMIC, GR_MEMORY_STATE_DATA_TRANSFER, 0, 0}});
    EXPECT_EQ(RecordingError(cb), Platform::Success);
    EXPECT_EQ(Core(cb, 61), GR_RESULT_SUCCESS);
    // Binding no targets records the null targets; an indexed draw without
    // index data fails the recording, and End reports it rather than
    // dropping it silently.
    GR_GPU_MEMORY mem = NewMemory();
    ASSERT_NE(mem, nullptr);
    ASSERT_EQ(Core(cb, 62), GR_RESULT_SUCCESS);
    ASSERT_EQ(Core(cb, 60, GR_FLAGS{0}), GR_RESULT_SUCCESS);
    Core<void>(cb, 68, GR_UINT32{0}, static_cast<const GR_COLOR_TARGET_BIND_INFO*>(nullptr),
               static_cast<const GR_DEPTH_STENCIL_BIND_INFO*>(nullptr));
    EXPECT_EQ(RecordingError(cb), Platform::Success);
    Core<void>(cb, 72, GR_UINT32{0}, GR_UINT32{3}, GR_INT32{0}, GR_UINT32{0}, GR_UINT32{1});
    EXPECT_NE(RecordingError(cb), Platform::Success);
    EXPECT_EQ(Core(cb, 61), GR_RESULT_ERROR_INVALID_VALUE);
    // The queue will not run what was not recorded whole, and says so.
    GR_QUEUE queue = nullptr;
    ASSERT_EQ(Core(device, 1, GR_ENUM{GR_QUEUE_UNIVERSAL}, GR_UINT32{0}, &queue), GR_RESULT_SUCCESS);
    Messages().clear();
    EXPECT_EQ(Core(queue, 2, GR_UINT32{1}, static_cast<const GR_CMD_BUFFER*>(&cb), GR_UINT32{0},
                   static_cast<const void*>(nullptr), static_cast<GR_FENCE>(nullptr)),
              GR_RESULT_ERROR_INCOMPLETE_COMMAND_BUFFER);
    ASSERT_FALSE(Messages().empty());
    EXPECT_EQ(Messages().back().code, 103u);
    // A count without its array records nothing.
    ASSERT_EQ(Core(cb, 62), GR_RESULT_SUCCESS);
    ASSERT_EQ(Core(cb, 60, GR_FLAGS{0}), GR_RESULT_SUCCESS);
    Core<void>(cb, 69, GR_UINT32{2}, static_cast<const GR_MEMORY_STATE_TRANSITION*>(nullptr));
    EXPECT_EQ(RecordingError(cb), Platform::Success);
    EXPECT_EQ(Core(cb, 61), GR_RESULT_SUCCESS);
    EXPECT_EQ(Core(cb, 19), GR_RESULT_SUCCESS);
    EXPECT_EQ(Core(mem, 9), GR_RESULT_SUCCESS);
}

// A universal command buffer on the newest generation keeps its driver
// tables in the device's constant-engine dump memory, so indirect user data
// (and spilled user data, which goes the same way) is recorded and runs.
TEST_P(CmdBufferTest, UniversalCommandBuffersDumpTheirTablesIntoTheDevicesMemory) {
    ASSERT_EQ(MakeDevice({{GR_QUEUE_UNIVERSAL, 1}}), GR_RESULT_SUCCESS);
    GR_CMD_BUFFER cbs[2] = {};
    ASSERT_EQ(NewCmdBuffer(GR_QUEUE_UNIVERSAL, &cbs[0]), GR_RESULT_SUCCESS);
    ASSERT_EQ(NewCmdBuffer(GR_QUEUE_UNIVERSAL, &cbs[1]), GR_RESULT_SUCCESS);
    auto* first = static_cast<Ardo4::UniversalCmdBuffer*>(Gr::ObjectAs<Gr::CmdBuffer>(cbs[0])->PlatformCmdBuffer());
    auto* second = static_cast<Ardo4::UniversalCmdBuffer*>(Gr::ObjectAs<Gr::CmdBuffer>(cbs[1])->PlatformCmdBuffer());
    const Ardo4::CeTableParams p = Ardo4::DeviceCeTables(first->GetDevice());
    ASSERT_NE(p.dumpMemorySize, 0u);
    ASSERT_TRUE(first->GetCeTables().HasTables());
    const Ardo4::CeDumpRing& ring = first->GetCeTables().IndirectRing();
    EXPECT_GE(ring.base, p.dumpMemoryBase);
    EXPECT_LE(ring.base + uint64_t{ring.slotBytes} * ring.slotCount, p.dumpMemoryBase + p.dumpMemorySize);
    EXPECT_EQ(second->GetCeTables().IndirectRing().base, ring.base) << "one memory for the device";

    GR_QUEUE queue = nullptr;
    ASSERT_EQ(Core(device, 1, GR_ENUM{GR_QUEUE_UNIVERSAL}, GR_UINT32{0}, &queue), GR_RESULT_SUCCESS);
    ASSERT_EQ(Core(cbs[0], 60, GR_FLAGS{0}), GR_RESULT_SUCCESS);
    const uint32_t values[4] = {1, 2, 3, 4};
    first->CmdSetIndirectUserData(0, 0, 4, values);
    EXPECT_EQ(RecordingError(cbs[0]), Platform::Success);
    EXPECT_EQ(first->IndirectUserData()[3], 4u);
    EndSubmitAndWait(cbs[0], queue);
    for (GR_CMD_BUFFER cb : cbs) {
        EXPECT_EQ(Core(cb, 19), GR_RESULT_SUCCESS);
    }
}

// What a recording holds after its prologue, one packet a line (padding
// left out); the end-of-pipe timestamp's address is named, not numbered.
std::string BarrierListing(GR_CMD_BUFFER cb) {
    const Platform::CmdStream* stream = Gr::ObjectAs<Gr::CmdBuffer>(cb)->PlatformCmdBuffer()->GetCmdStream(1);
    PlatformTest::GpuMemoryMap memory;
    for (uint32_t i = 0; i < stream->ChunkCount(); ++i) {
        const Platform::CmdStreamChunk* chunk = stream->Chunk(i);
        memory.Add(chunk->GpuVirtAddr(), chunk->cpuAddr, chunk->capacityDwords);
    }
    const Platform::CmdStreamChunk* first = stream->FirstChunk();
    PlatformTest::CmdStreamWalker walker(memory.Reader());
    EXPECT_TRUE(walker.Walk(first->GpuVirtAddr(), first->usedDwords)) << walker.Error();
    std::vector<std::string> lines;
    for (const PlatformTest::WalkedPacket& p : walker.Packets()) {
        if (!p.IsNop()) {
            lines.push_back(std::regex_replace(PlatformTest::DescribePacket(p), std::regex("WRITE_DATA 0x[0-9a-f]+"),
                                               "WRITE_DATA timestamp"));
        }
    }
    // The prologue: context control, two state registers and the
    // predication state; then the point and line state begin records.
    EXPECT_GE(lines.size(), 5u);
    if (lines.size() >= 5) {
        EXPECT_EQ(lines[4], "SET_CONTEXT 0x280 x3");
    }
    std::string listing;
    for (size_t i = 5; i < lines.size(); ++i) {
        listing += lines[i] + "\n";
    }
    return listing;
}

// Memory state changes through the API, each the first barrier of a fresh
// recording on the newest generation, against the packets the barrier rules
// give: the wait point is the earliest the new state needs, the pipe point
// where the old use ends, and the caches the old use may have written are
// written back and invalidated.
TEST_P(CmdBufferTest, MemoryStateTransitionsRecordTheirBarriers) {
    ASSERT_EQ(MakeDevice({{GR_QUEUE_UNIVERSAL, 1}}), GR_RESULT_SUCCESS);
    GR_CMD_BUFFER cb = nullptr;
    ASSERT_EQ(NewCmdBuffer(GR_QUEUE_UNIVERSAL, &cb), GR_RESULT_SUCCESS);
    const struct {
        GR_ENUM from;
        GR_ENUM to;
        const char* listing;
    } rows[] = {
        // The transfer is done at the point where shader reads wait, and
        // wrote through no cache of its own: nothing to record.
        {GR_MEMORY_STATE_DATA_TRANSFER, GR_MEMORY_STATE_GRAPHICS_SHADER_READ_ONLY, ""},
        // Queue atomics wrote through the L2: write back and invalidate it
        // with the shader caches, then the further invalidation.
        {GR_MEMORY_STATE_QUEUE_ATOMIC, GR_MEMORY_STATE_DATA_TRANSFER, "OP 0x58 7\nOP 0x58 7\n"},
        // Index reads wait at the top: vertex and pixel work must be done,
        // the shader writes flushed, and the prefetcher held back.
        {GR_MEMORY_STATE_GRAPHICS_SHADER_WRITE_ONLY, GR_MEMORY_STATE_INDEX_DATA,
         "OP 0x46 2\nOP 0x46 2\nOP 0x58 7\nOP 0x58 7\nOP 0x42 2\n"},
        // Compute work done, its writes flushed; the transfer waits after
        // the prefetcher, so that is not held.
        {GR_MEMORY_STATE_COMPUTE_SHADER_READ_WRITE, GR_MEMORY_STATE_DATA_TRANSFER, "OP 0x46 2\nOP 0x58 7\nOP 0x58 7\n"},
        // A timestamp is written at the end of the pipe: wait for it there
        // (this chip writes an event before the end-of-pipe event), take the
        // cache actions with the wait and hold the prefetcher for a read at
        // the top.
        {GR_MEMORY_STATE_WRITE_TIMESTAMP, GR_MEMORY_STATE_MULTI_USE_READ_ONLY,
         "WRITE_DATA timestamp = 0x11111111\nOP 0x46 4\nOP 0x49 8\nOP 0x3c 7\nOP 0x58 7\nOP 0x42 2\n"},
        // Indirect arguments are fetched at the top, the transfer ended
        // after the prefetcher: only the prefetcher waits.
        {GR_MEMORY_STATE_DATA_TRANSFER, GR_MEMORY_STATE_INDIRECT_ARG, "OP 0x42 2\n"},
        // Index data is read by vertex work.
        {GR_MEMORY_STATE_INDEX_DATA, GR_MEMORY_STATE_DATA_TRANSFER, "OP 0x46 2\n"},
        // A multi-use read may last to the end of the pipe.
        {GR_MEMORY_STATE_MULTI_USE_READ_ONLY, GR_MEMORY_STATE_COMPUTE_SHADER_WRITE_ONLY,
         "WRITE_DATA timestamp = 0x11111111\nOP 0x46 4\nOP 0x49 8\nOP 0x3c 7\n"},
        // Discarded memory and memory in no known state wait for nothing.
        {GR_MEMORY_STATE_DISCARD, GR_MEMORY_STATE_GRAPHICS_SHADER_READ_WRITE, ""},
        {0x120F, GR_MEMORY_STATE_DATA_TRANSFER, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.from) + " -> " + std::to_string(row.to));
        ASSERT_EQ(Core(cb, 62), GR_RESULT_SUCCESS);
        ASSERT_EQ(Core(cb, 60, GR_FLAGS{0}), GR_RESULT_SUCCESS);
        PrepareMemory(cb, {{nullptr, row.from, row.to, 0, 0}});
        ASSERT_EQ(Core(cb, 61), GR_RESULT_SUCCESS);
        EXPECT_EQ(BarrierListing(cb), row.listing);
    }
    EXPECT_EQ(Core(cb, 19), GR_RESULT_SUCCESS);
}

// Calls `add` with each chunk's recorded dwords, over all the command
// buffer's streams, and answers what it appended.
std::vector<uint32_t> ChunkDwords(GR_CMD_BUFFER cb,
                                  const std::function<void(const uint32_t*, uint32_t, std::vector<uint32_t>*)>& add) {
    const Platform::CmdBuffer* platform = Gr::ObjectAs<Gr::CmdBuffer>(cb)->PlatformCmdBuffer();
    std::vector<uint32_t> out;
    for (uint32_t s = 0; s < platform->GetCmdStreamCount(); ++s) {
        const Platform::CmdStream* stream = platform->GetCmdStream(s);
        for (uint32_t i = 0; stream != nullptr && i < stream->ChunkCount(); ++i) {
            const Platform::CmdStreamChunk* chunk = stream->Chunk(i);
            add(static_cast<const uint32_t*>(chunk->cpuAddr), chunk->usedDwords, &out);
        }
    }
    return out;
}

// Every dword a command buffer recorded, over all its streams.
std::vector<uint32_t> RecordedDwords(GR_CMD_BUFFER cb) {
    return ChunkDwords(cb, [](const uint32_t* words, uint32_t count, std::vector<uint32_t>* out) {
        out->insert(out->end(), words, words + count);
    });
}

// The universal streams' packets as the engine reads them, NOP bodies left
// out: a NOP only skips its body, which keeps whatever a reused chunk held
// before, so a count over it would see an earlier recording's packets.
std::vector<uint32_t> ExecutedDwords(GR_CMD_BUFFER cb) {
    return ChunkDwords(cb, [](const uint32_t* words, uint32_t count, std::vector<uint32_t>* out) {
        PlatformTest::CmdStreamWalker walker(nullptr);
        EXPECT_TRUE(walker.WalkHost(words, count)) << walker.Error();
        for (const PlatformTest::WalkedPacket& packet : walker.Packets()) {
            if (!packet.IsNop()) {
                out->insert(out->end(), packet.dwords.begin(), packet.dwords.end());
            }
        }
    });
}

// How many times `low` is followed by `high` in the recording.
size_t CountPairs(const std::vector<uint32_t>& dwords, uint32_t low, uint32_t high) {
    size_t n = 0;
    for (size_t i = 0; i + 1 < dwords.size(); ++i) {
        n += dwords[i] == low && dwords[i + 1] == high ? 1 : 0;
    }
    return n;
}

// Every universal command buffer starts from the same point and line state:
// begin records it once, ahead of what the application records, with point
// size and line width 1 and no point size range; a DMA command buffer,
// which has no such state, records none and builds.
TEST_P(CmdBufferTest, UniversalCommandBuffersStartFromOnePointAndLineState) {
    ASSERT_EQ(MakeDevice({{GR_QUEUE_UNIVERSAL, 1}, {GR_EXT_QUEUE_DMA, 1}}), GR_RESULT_SUCCESS);
    GR_CMD_BUFFER universal = nullptr;
    ASSERT_EQ(NewCmdBuffer(GR_QUEUE_UNIVERSAL, &universal), GR_RESULT_SUCCESS);
    {
        RecordingSwap swap(universal);
        ASSERT_EQ(Core(universal, 60, GR_FLAGS{0}), GR_RESULT_SUCCESS);
        Core<void>(universal, 67, static_cast<GR_GPU_MEMORY>(nullptr), GR_UINT64{0}, GR_ENUM{GR_INDEX_16});
        EXPECT_EQ(swap.Fake().pointLineStates, (std::vector<std::vector<float>>{{1.0f, 1.0f, 0.0f, 0.0f}}));
        ASSERT_EQ(swap.Fake().calls.size(), 1u) << "only what the application recorded";
        EXPECT_EQ(swap.Fake().calls[0].rfind("BindIndexData", 0), 0u);
        ASSERT_EQ(Core(universal, 61), GR_RESULT_SUCCESS);
    }
    // On the GPU: the three point and line registers are set once, the
    // point's size in both halves of the first, no range, the line width.
    ASSERT_EQ(Core(universal, 62), GR_RESULT_SUCCESS);
    ASSERT_EQ(Core(universal, 60, GR_FLAGS{0}), GR_RESULT_SUCCESS);
    ASSERT_EQ(Core(universal, 61), GR_RESULT_SUCCESS);
    std::vector<std::vector<uint32_t>> writes;
    for (const PlatformTest::WalkedPacket& p :
         DrawStreamPackets(Gr::ObjectAs<Gr::CmdBuffer>(universal)->PlatformCmdBuffer())) {
        if (p.Opcode() == 0x69 && p.dwords.size() >= 2 && p.dwords[1] == 0xA280 - 0xA000) {
            writes.emplace_back(p.dwords.begin() + 2, p.dwords.end());
        }
    }
    ASSERT_EQ(writes.size(), 1u);
    ASSERT_EQ(writes[0].size(), 3u);
    EXPECT_NE(writes[0][2], 0u);
    EXPECT_EQ(writes[0][0], writes[0][2] | writes[0][2] << 16);
    EXPECT_EQ(writes[0][1], 0u);

    GR_CMD_BUFFER dma = nullptr;
    ASSERT_EQ(NewCmdBuffer(GR_EXT_QUEUE_DMA, &dma), GR_RESULT_SUCCESS);
    {
        RecordingSwap swap(dma);
        ASSERT_EQ(Core(dma, 60, GR_FLAGS{0}), GR_RESULT_SUCCESS);
        EXPECT_TRUE(swap.Fake().pointLineStates.empty());
        ASSERT_EQ(Core(dma, 61), GR_RESULT_SUCCESS);
    }
    ASSERT_EQ(Core(dma, 62), GR_RESULT_SUCCESS);
    ASSERT_EQ(Core(dma, 60, GR_FLAGS{0}), GR_RESULT_SUCCESS);
    EXPECT_EQ(Core(dma, 61), GR_RESULT_SUCCESS) << "the DMA command buffer is built";
    EXPECT_EQ(Core(universal, 19), GR_RESULT_SUCCESS);
    EXPECT_EQ(Core(dma, 19), GR_RESULT_SUCCESS);
}

// A barrier names its events as the layer it is handed to has them: with
// both layers on, the universal and the DMA command buffer below them wait
// on each event's own word, read through the event below every layer.
TEST_P(CmdBufferTest, BarrierEventsAreWaitedOnAtTheirOwnWords) {
    ASSERT_EQ(MakeDevice({{GR_QUEUE_UNIVERSAL, 1}, {GR_EXT_QUEUE_DMA, 1}}), GR_RESULT_SUCCESS);
    GR_EVENT events[2] = {};
    const Platform::IGpuEvent* layered[2] = {};
    uint64_t addresses[2] = {};
    for (int i = 0; i < 2; ++i) {
        events[i] = NewEvent(&addresses[i]);
        ASSERT_NE(events[i], nullptr);
        layered[i] = Gr::ObjectAs<Gr::Event>(events[i])->PlatformObject();
        EXPECT_EQ(dynamic_cast<const Layers::GpuEventDecorator*>(layered[i]) != nullptr, GetParam());
    }
    const auto low = [&](int i) { return static_cast<uint32_t>(addresses[i]); };
    const auto high = [&](int i) { return static_cast<uint32_t>(addresses[i] >> 32); };
    // A null wait is skipped.
    const Platform::IGpuEvent* waits[2] = {layered[0], nullptr};
    Platform::BarrierInfo wait{};
    wait.waitPoint = 1;
    wait.gpuEventWaitCount = 2;
    wait.gpuEvents = waits;
    Platform::BarrierInfo acquire{};
    acquire.flags = 2;
    acquire.splitEvent = layered[1];

    GR_CMD_BUFFER universal = nullptr;
    ASSERT_EQ(NewCmdBuffer(GR_QUEUE_UNIVERSAL, &universal), GR_RESULT_SUCCESS);
    ASSERT_EQ(Core(universal, 60, GR_FLAGS{0}), GR_RESULT_SUCCESS);
    Gr::ObjectAs<Gr::CmdBuffer>(universal)->LayeredCmdBuffer()->CmdBarrier(wait);
    Gr::ObjectAs<Gr::CmdBuffer>(universal)->LayeredCmdBuffer()->CmdBarrier(acquire);
    ASSERT_EQ(Core(universal, 61), GR_RESULT_SUCCESS);
    const std::vector<uint32_t> recorded = RecordedDwords(universal);
    EXPECT_EQ(CountPairs(recorded, low(0), high(0)), 1u) << "the wait";
    EXPECT_EQ(CountPairs(recorded, low(1), high(1)), 1u) << "the acquire half's wait on the split event";

    // The release half sets the split event below.
    Platform::BarrierInfo release = acquire;
    release.flags = 1;
    ASSERT_EQ(Core(universal, 62), GR_RESULT_SUCCESS);
    ASSERT_EQ(Core(universal, 60, GR_FLAGS{0}), GR_RESULT_SUCCESS);
    Gr::ObjectAs<Gr::CmdBuffer>(universal)->LayeredCmdBuffer()->CmdBarrier(release);
    ASSERT_EQ(Core(universal, 61), GR_RESULT_SUCCESS);
    const std::vector<uint32_t> released = RecordedDwords(universal);
    EXPECT_GE(CountPairs(released, low(1), high(1)), 1u);
    EXPECT_EQ(CountPairs(released, low(0), high(0)), 0u);

    GR_CMD_BUFFER dma = nullptr;
    ASSERT_EQ(NewCmdBuffer(GR_EXT_QUEUE_DMA, &dma), GR_RESULT_SUCCESS);
    ASSERT_EQ(Core(dma, 60, GR_FLAGS{0}), GR_RESULT_SUCCESS);
    Gr::ObjectAs<Gr::CmdBuffer>(dma)->LayeredCmdBuffer()->CmdBarrier(wait);
    ASSERT_EQ(Core(dma, 61), GR_RESULT_SUCCESS);
    EXPECT_EQ(CountPairs(RecordedDwords(dma), low(0), high(0)), 1u);

    for (GR_OBJECT object : {static_cast<GR_OBJECT>(dma), static_cast<GR_OBJECT>(universal),
                             static_cast<GR_OBJECT>(events[0]), static_cast<GR_OBJECT>(events[1])}) {
        EXPECT_EQ(Core(object, 19), GR_RESULT_SUCCESS);
    }
}

// The core's own barriers carry the events they wait on: memory and image
// barriers name each event through every layer, and the stream waits on the
// event's own word; a null event is no wait, and the application's barriers
// wait on none.
TEST_P(CmdBufferTest, CoreBarriersWaitOnTheirEvents) {
    ASSERT_EQ(MakeDevice({{GR_QUEUE_UNIVERSAL, 1}}), GR_RESULT_SUCCESS);
    GR_EVENT handles[2] = {};
    const Gr::Event* events[3] = {};
    uint64_t addresses[2] = {};
    for (int i = 0; i < 2; ++i) {
        handles[i] = NewEvent(&addresses[i]);
        ASSERT_NE(handles[i], nullptr);
        events[i] = Gr::ObjectAs<Gr::Event>(handles[i]);
    }
    const auto waitsOn = [&](const std::vector<uint32_t>& dwords, int i) {
        return CountPairs(dwords, static_cast<uint32_t>(addresses[i]), static_cast<uint32_t>(addresses[i] >> 32));
    };
    GR_CMD_BUFFER cb = nullptr;
    ASSERT_EQ(NewCmdBuffer(GR_QUEUE_UNIVERSAL, &cb), GR_RESULT_SUCCESS);
    Gr::CmdBuffer* cmd = Gr::ObjectAs<Gr::CmdBuffer>(cb);
    const Gr::StateChange change{Gr::MemoryStateIndex(GR_MEMORY_STATE_DATA_TRANSFER),
                                 Gr::MemoryStateIndex(GR_MEMORY_STATE_GRAPHICS_SHADER_READ_ONLY)};
    const struct {
        const char* name;
        Gr::BarrierEvents waits;
        bool images;
        size_t first;
        size_t second;
    } cases[] = {
        {"memory, both events", {2, events}, false, 1, 1},
        {"memory, one event and a null one", {2, events + 1}, false, 0, 1},
        {"images, the first event", {1, events}, true, 1, 0},
        {"memory, no event", {}, false, 0, 0},
        {"images, a count without its array", {2, nullptr}, true, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(Core(cb, 60, GR_FLAGS{0}), GR_RESULT_SUCCESS);
        if (c.images) {
            cmd->PrepareImages(0, nullptr, c.waits);
        } else {
            cmd->PrepareMemoryRegions(1, &change, c.waits);
        }
        ASSERT_EQ(Core(cb, 61), GR_RESULT_SUCCESS);
        const std::vector<uint32_t> recorded = ExecutedDwords(cb);
        EXPECT_EQ(waitsOn(recorded, 0), c.first);
        EXPECT_EQ(waitsOn(recorded, 1), c.second);
        ASSERT_EQ(Core(cb, 62), GR_RESULT_SUCCESS);
    }

    // The application's barrier waits on no event.
    ASSERT_EQ(Core(cb, 60, GR_FLAGS{0}), GR_RESULT_SUCCESS);
    PrepareMemory(cb, {{nullptr, GR_MEMORY_STATE_DATA_TRANSFER, GR_MEMORY_STATE_GRAPHICS_SHADER_READ_ONLY, 0, 64}});
    ASSERT_EQ(Core(cb, 61), GR_RESULT_SUCCESS);
    EXPECT_EQ(waitsOn(ExecutedDwords(cb), 0) + waitsOn(ExecutedDwords(cb), 1), 0u);

    for (GR_OBJECT object :
         {static_cast<GR_OBJECT>(cb), static_cast<GR_OBJECT>(handles[0]), static_cast<GR_OBJECT>(handles[1])}) {
        EXPECT_EQ(Core(object, 19), GR_RESULT_SUCCESS);
    }
}

// Copies, updates and fills reach the platform, which records them; what it
// refuses is reported at End, never dropped silently.
TEST_P(CmdBufferTest, CopiesAndFillsAreRecordedAndTheirErrorsNeverVanish) {
    ASSERT_EQ(MakeDevice({{GR_QUEUE_UNIVERSAL, 1}}), GR_RESULT_SUCCESS);
    GR_GPU_MEMORY mem = NewMemory();
    ASSERT_NE(mem, nullptr);
    GR_CMD_BUFFER cb = nullptr;
    ASSERT_EQ(NewCmdBuffer(GR_QUEUE_UNIVERSAL, &cb), GR_RESULT_SUCCESS);
    const GR_MEMORY_COPY region{0, 4096, 256};
    const GR_UINT32 words[2] = {1, 2};
    const struct {
        const char* name;
        std::function<void()> record;
        Platform::Result error;
        GR_RESULT ended;
    } cases[] = {
        {"copy", [&] { Core<void>(cb, 77, mem, mem, GR_UINT32{1}, &region); }, Platform::Success, GR_RESULT_SUCCESS},
        {"copy of nothing", [&] { Core<void>(cb, 77, mem, mem, GR_UINT32{0}, &region); }, Platform::Success,
         GR_RESULT_SUCCESS},
        {"update", [&] { Core<void>(cb, 82, mem, GR_UINT64{0}, GR_UINT64{8}, static_cast<const GR_UINT32*>(words)); },
         Platform::Success, GR_RESULT_SUCCESS},
        {"fill", [&] { Core<void>(cb, 83, mem, GR_UINT64{0}, GR_UINT64{64}, GR_UINT32{7}); }, Platform::Success,
         GR_RESULT_SUCCESS},
        {"fill from within a dword", [&] { Core<void>(cb, 83, mem, GR_UINT64{2}, GR_UINT64{64}, GR_UINT32{7}); },
         Platform::ErrorInvalidAlignment, GR_RESULT_ERROR_INVALID_ALIGNMENT},
        {"copy without a source", [&] { Core<void>(cb, 77, GR_GPU_MEMORY{}, mem, GR_UINT32{1}, &region); },
         Platform::Success, GR_RESULT_SUCCESS},
        {"regions missing",
         [&] { Core<void>(cb, 77, mem, mem, GR_UINT32{1}, static_cast<const GR_MEMORY_COPY*>(nullptr)); },
         Platform::Success, GR_RESULT_SUCCESS},
        {"fill without memory", [&] { Core<void>(cb, 83, GR_GPU_MEMORY{}, GR_UINT64{0}, GR_UINT64{64}, GR_UINT32{7}); },
         Platform::Success, GR_RESULT_SUCCESS},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(Core(cb, 62), GR_RESULT_SUCCESS);
        ASSERT_EQ(Core(cb, 60, GR_FLAGS{0}), GR_RESULT_SUCCESS);
        c.record();
        EXPECT_EQ(RecordingError(cb), c.error) << c.name;
        EXPECT_EQ(Core(cb, 61), c.ended) << c.name;
    }
    EXPECT_EQ(Core(cb, 19), GR_RESULT_SUCCESS);
    EXPECT_EQ(Core(mem, 9), GR_RESULT_SUCCESS);
}

TEST_P(CmdBufferTest, TargetBindingNeverTakesMoreThanEightColourTargets) {
    ASSERT_EQ(MakeDevice({{GR_QUEUE_UNIVERSAL, 1}}), GR_RESULT_SUCCESS);
    GR_CMD_BUFFER cb = nullptr;
    ASSERT_EQ(NewCmdBuffer(GR_QUEUE_UNIVERSAL, &cb), GR_RESULT_SUCCESS);
    GR_COLOR_TARGET_BIND_INFO targets[9] = {};
    auto bind = [&](GR_UINT32 count) {
        Core<void>(cb, 68, count, static_cast<const GR_COLOR_TARGET_BIND_INFO*>(targets),
                   static_cast<const GR_DEPTH_STENCIL_BIND_INFO*>(nullptr));
    };
    // Nine is refused whole and reported; nothing reaches the platform.
    ASSERT_EQ(Core(cb, 60, GR_FLAGS{0}), GR_RESULT_SUCCESS);
    bind(9);
    ASSERT_FALSE(Messages().empty());
    EXPECT_EQ(Messages().back().text, "grCmdBindTargets takes at most 8 colour targets; 9 were given.");
    EXPECT_EQ(Messages().back().object, cb);
    EXPECT_EQ(RecordingError(cb), Platform::Success);
    // Eight reaches the platform command buffer, which binds them (none
    // of these has a view).
    bind(8);
    EXPECT_EQ(RecordingError(cb), Platform::Success);
    EXPECT_EQ(Core(cb, 61), GR_RESULT_SUCCESS);
    EXPECT_EQ(Core(cb, 19), GR_RESULT_SUCCESS);
}

INSTANTIATE_TEST_SUITE_P(Layers, CmdBufferTest, ::testing::Bool(), LayerNames);

} // namespace
