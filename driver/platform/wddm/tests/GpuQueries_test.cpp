// Query pools the newest device makes through its factory, whose samples
// are recorded into a universal command buffer and carried out by the
// simulated GPU: the ready marker of a pipeline-statistics slot lands, and
// the counts read back are those the simulated GPU made of the draws and
// dispatches between a begin and its end.
#include "GpuWorkFixture.h"
#include "NewestCodeObjects.h"
#include "core/ComputePipeline.h"
#include "core/GraphicsPipeline.h"
#include "gfxip/GfxIpDevice.h"
#include "newest/ComputePipeline.h"
#include "core/PerfExperiment.h"
#include "newest/GraphicsPipeline.h"
#include "newest/QueryPools.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using namespace wddmtest;

using Ardo4::QueryResultFlag::Availability;
using Ardo4::QueryResultFlag::Result64Bit;

// Topologies of the input-assembly state.
constexpr uint32_t TopologyPoints = 0;
constexpr uint32_t TopologyTriangles = 3;

class QueryPoolDeviceTest : public GpuWorkTest {
protected:
    void TearDown() override {
        for (::Platform::Pipeline* p : pipelines) {
            p->Destroy();
        }
        for (::Platform::QueryPool* p : pools) {
            p->Destroy();
        }
        for (::Platform::GpuMemory* m : memories) {
            m->Unmap();
            m->Destroy();
        }
        GpuWorkTest::TearDown();
        for (void* p : objectPlaces) {
            std::free(p);
        }
    }
    GfxIp::Device* Gfx() const { return static_cast<GfxIp::Device*>(device->GetGfxDevice()); }
    void* Place(size_t size) {
        objectPlaces.push_back(std::aligned_alloc(64, (size + 63) / 64 * 64));
        return objectPlaces.back();
    }
    // CPU-visible memory of the size, mapped at *cpu.
    ::Platform::GpuMemory* Memory(uint64_t size, uint8_t** cpu) {
        ::Platform::GpuMemoryCreateInfo ci{};
        ci.size = size;
        ci.heapCount = 1;
        ci.heaps[0] = 0;
        ::Platform::Result r = ::Platform::ErrorUnknown;
        void* place = Place(device->GetGpuMemorySize(ci, &r));
        ::Platform::GpuMemory* memory = nullptr;
        EXPECT_EQ(device->CreateGpuMemory(ci, place, &memory), ::Platform::Success);
        if (memory == nullptr) {
            return nullptr;
        }
        memories.push_back(memory);
        void* mapped = nullptr;
        EXPECT_EQ(memory->Map(&mapped), ::Platform::Success);
        *cpu = static_cast<uint8_t*>(mapped);
        return memory;
    }
    // A pool of the kind bound to the memory (the destination memory
    // without one) at offset.
    Ardo4::QueryPoolBase* Pool(uint32_t type, uint32_t slots, uint32_t counters, uint64_t offset,
                               ::Platform::GpuMemory* memory = nullptr) {
        const GfxIp::QueryPoolCreateInfo info{type, slots, counters};
        ::Platform::Result r = ::Platform::ErrorUnknown;
        const size_t size = Gfx()->GetQueryPoolSize(info, &r);
        EXPECT_EQ(r, ::Platform::Success);
        void* object = nullptr;
        EXPECT_EQ(Gfx()->CreateQueryPool(info, Place(size), &object), ::Platform::Success);
        if (object == nullptr) {
            return nullptr;
        }
        auto* pool = static_cast<::Platform::QueryPool*>(object);
        pools.push_back(pool);
        EXPECT_EQ(pool->BindGpuMemory(memory != nullptr ? memory : dst, offset), ::Platform::Success);
        return static_cast<Ardo4::QueryPoolBase*>(pool);
    }
    const ::Platform::Pipeline* Graphics() {
        images.push_back(PlatformTest::VertexAndPixel().Build());
        ::Platform::GraphicsPipelineCreateInfo info = {};
        info.codeObject = images.back().data();
        info.codeObjectSize = images.back().size();
        ::Platform::Result r = ::Platform::ErrorUnknown;
        void* place = Place(Gfx()->GetGraphicsPipelineSize(&r));
        void* object = nullptr;
        EXPECT_EQ(Gfx()->CreateGraphicsPipeline(&info, nullptr, place, false, &object), ::Platform::Success);
        if (object == nullptr) {
            return nullptr;
        }
        auto* pipeline = static_cast<Ardo4::GraphicsPipeline*>(static_cast<GfxIp::InternalObject*>(object));
        pipelines.push_back(pipeline);
        return pipeline;
    }
    const ::Platform::Pipeline* Compute(uint32_t x, uint32_t y, uint32_t z) {
        images.push_back(PlatformTest::ComputeShader(x, y, z).Build());
        const ::Platform::ComputePipelineCreateInfo info = {images.back().data(), images.back().size(), 0};
        ::Platform::Result r = ::Platform::ErrorUnknown;
        void* place = Place(Gfx()->GetComputePipelineSize(&r));
        void* object = nullptr;
        EXPECT_EQ(Gfx()->CreateComputePipeline(&info, place, false, &object), ::Platform::Success);
        if (object == nullptr) {
            return nullptr;
        }
        auto* pipeline = static_cast<Ardo4::ComputePipeline*>(static_cast<GfxIp::InternalObject*>(object));
        pipelines.push_back(pipeline);
        return pipeline;
    }
    static void Topology(::Platform::CmdBuffer* cb, uint32_t topology) {
        cb->CmdSetInputAssemblyState(::Platform::InputAssemblyStateParams{topology, 0, false});
    }
    // A universal queue and a command buffer begun with a graphics
    // pipeline bound, drawing triangles; false when any is missing.
    bool BeginTriangles(::Platform::IQueue** queue, ::Platform::CmdBuffer** cb) {
        const ::Platform::Pipeline* pipeline = Graphics();
        *queue = MakeQueue(::Platform::QueueTypeUniversal, ::Platform::EngineTypeUniversal);
        *cb = MakeCmdBuffer(::Platform::QueueTypeUniversal, ::Platform::EngineTypeUniversal);
        if (pipeline == nullptr || *queue == nullptr || *cb == nullptr ||
            (*cb)->Begin(::Platform::CmdBufferBuildInfo{}) != ::Platform::Success) {
            return false;
        }
        (*cb)->CmdBindPipeline(1, pipeline);
        Topology(*cb, TopologyTriangles);
        return true;
    }
    // The results of count slots from first, each values 64-bit values
    // with its availability after them.
    std::vector<uint64_t> Results(::Platform::QueryPool* pool, uint32_t queryType, uint32_t first, uint32_t count,
                                  uint32_t values, ::Platform::Result* result) {
        std::vector<uint64_t> out(uint64_t{count} * (values + 1), 0x5A5A5A5A5A5A5A5Aull);
        uint64_t size = out.size() * 8;
        *result = pool->GetResults(Result64Bit | Availability, queryType, first, count, nullptr, &size, out.data(), 0);
        EXPECT_EQ(size, out.size() * 8);
        return out;
    }

    std::vector<void*> objectPlaces;
    std::vector<std::vector<uint8_t>> images;
    std::vector<::Platform::Pipeline*> pipelines;
    std::vector<::Platform::QueryPool*> pools;
    std::vector<::Platform::GpuMemory*> memories;
};

TEST_F(QueryPoolDeviceTest, APipelineStatisticsEndLandsItsReadyMarker) {
    auto* gfx = Gfx();
    ASSERT_NE(gfx, nullptr);
    const GfxIp::QueryPoolCreateInfo info{1, 4, 0x7FF};
    ::Platform::Result r = ::Platform::ErrorUnknown;
    const size_t size = gfx->GetQueryPoolSize(info, &r);
    ASSERT_EQ(r, ::Platform::Success);
    ASSERT_GT(size, 0u);
    void* placement = std::aligned_alloc(64, (size + 63) / 64 * 64);
    void* object = nullptr;
    ASSERT_EQ(gfx->CreateQueryPool(info, placement, &object), ::Platform::Success);
    auto* pool = static_cast<Ardo4::QueryPoolBase*>(static_cast<::Platform::QueryPool*>(object));
    EXPECT_EQ(pool->QueryType(), 1u);
    EXPECT_EQ(pool->RequiredSize(), 4u * 180);
    ASSERT_EQ(pool->BindGpuMemory(dst, 0), ::Platform::Success);

    ::Platform::IQueue* queue = MakeQueue(::Platform::QueueTypeUniversal, ::Platform::EngineTypeUniversal);
    ASSERT_NE(queue, nullptr);
    ::Platform::CmdBuffer* cb = MakeCmdBuffer(::Platform::QueueTypeUniversal, ::Platform::EngineTypeUniversal);
    ASSERT_NE(cb, nullptr);
    ASSERT_EQ(cb->Begin(::Platform::CmdBufferBuildInfo{}), ::Platform::Success);
    pool->Begin(nullptr, cb->GetCmdStream(0), 0, 2, 0);
    pool->End(nullptr, cb->GetCmdStream(0), 0, 2);
    ASSERT_EQ(cb->End(), ::Platform::Success);
    Run(queue, {cb});

    const uint64_t markers = pool->MarkerOffset();
    uint32_t marker[4] = {};
    std::memcpy(marker, dstCpu + markers, sizeof marker);
    EXPECT_EQ(marker[2], Ardo4::QueryPoolBase::ReadyMarker);
    EXPECT_EQ(marker[1], 0xEEEEEEEEu) << "only slot 2's marker";
    EXPECT_EQ(marker[3], 0xEEEEEEEEu);
    pool->Destroy();
    std::free(placement);
}

// Occlusion slots reset on the CPU and counted on the simulated GPU: the
// samples of the draws between a begin and its end, summed over the render
// back ends; the any-passed form of a query whose draws make no primitive
// is 0; a slot never begun is not ready.
TEST_F(QueryPoolDeviceTest, OcclusionResultsCountTheDrawsBetweenBeginAndEnd) {
    Ardo4::QueryPoolBase* pool = Pool(0, 4, 0, 0);
    ASSERT_NE(pool, nullptr);
    ASSERT_EQ(pool->ResetOnCpu(0, 4), ::Platform::Success);
    ::Platform::IQueue* queue = nullptr;
    ::Platform::CmdBuffer* cb = nullptr;
    ASSERT_TRUE(BeginTriangles(&queue, &cb));
    cb->funcTable.cmdDraw(cb, 0, 3, 0, 1); // before the begin: not counted
    cb->CmdBeginQuery(*pool, 0, 1, 0);
    cb->funcTable.cmdDraw(cb, 0, 9, 0, 2); // 3 triangles x 2
    cb->funcTable.cmdDraw(cb, 0, 7, 0, 1); // 2
    cb->CmdEndQuery(*pool, 0, 1);
    cb->CmdBeginQuery(*pool, 0, 2, 0);
    cb->funcTable.cmdDraw(cb, 0, 2, 0, 4); // too few vertices for a triangle
    cb->CmdEndQuery(*pool, 0, 2);
    cb->CmdBeginQuery(*pool, 0, 3, 0);
    Topology(cb, TopologyPoints);
    cb->funcTable.cmdDraw(cb, 0, 5, 0, 1);
    cb->CmdEndQuery(*pool, 0, 3);
    ASSERT_EQ(cb->End(), ::Platform::Success);
    Run(queue, {cb});

    ::Platform::Result r = ::Platform::ErrorUnknown;
    EXPECT_EQ(Results(pool, 0, 1, 1, 1, &r), (std::vector<uint64_t>{8, 1}));
    EXPECT_EQ(r, ::Platform::Success);
    EXPECT_EQ(Results(pool, 1, 2, 2, 1, &r), (std::vector<uint64_t>{0, 1, 1, 1})) << "any passed";
    EXPECT_EQ(r, ::Platform::Success);
    EXPECT_EQ(Results(pool, 0, 3, 1, 1, &r), (std::vector<uint64_t>{5, 1}));
    Results(pool, 0, 0, 1, 1, &r);
    EXPECT_EQ(r, ::Platform::NotReady) << "slot 0 was never begun";
}

// Pipeline statistics over draws and a dispatch on one universal command
// buffer, read in the results' counter order: pixel, clipper, vertex and
// input counts of the draws, compute invocations of the dispatch's groups
// x its pipeline's threads; a second slot around the dispatch alone.
TEST_F(QueryPoolDeviceTest, PipelineStatisticsCountTheDrawsAndDispatches) {
    Ardo4::QueryPoolBase* pool = Pool(1, 2, 0x7FF, 0);
    ASSERT_NE(pool, nullptr);
    const ::Platform::Pipeline* graphics = Graphics();
    const ::Platform::Pipeline* compute = Compute(8, 4, 2);
    ASSERT_NE(graphics, nullptr);
    ASSERT_NE(compute, nullptr);
    ::Platform::IQueue* queue = MakeQueue(::Platform::QueueTypeUniversal, ::Platform::EngineTypeUniversal);
    ::Platform::CmdBuffer* cb = MakeCmdBuffer(::Platform::QueueTypeUniversal, ::Platform::EngineTypeUniversal);
    ASSERT_NE(queue, nullptr);
    ASSERT_NE(cb, nullptr);
    ASSERT_EQ(cb->Begin(::Platform::CmdBufferBuildInfo{}), ::Platform::Success);
    cb->CmdResetQueryPool(*pool, 0, 2);
    cb->CmdBindPipeline(1, graphics);
    cb->CmdBindPipeline(0, compute);
    Topology(cb, TopologyTriangles);
    cb->CmdBeginQuery(*pool, 0, 0, 0);
    cb->funcTable.cmdDraw(cb, 0, 6, 0, 3); // 2 triangles x 3
    cb->CmdBeginQuery(*pool, 0, 1, 0);
    cb->funcTable.cmdDispatch(cb, 3, 2, 1);
    cb->CmdEndQuery(*pool, 0, 1);
    cb->CmdEndQuery(*pool, 0, 0);
    ASSERT_EQ(cb->End(), ::Platform::Success);
    Run(queue, {cb});

    ASSERT_EQ(cb->RecordingError(), ::Platform::Success);
    ::Platform::Result r = ::Platform::ErrorUnknown;
    const std::vector<uint64_t> results = Results(pool, 0, 0, 2, 11, &r);
    EXPECT_EQ(r, ::Platform::Success);
    // PS, C prims, C invocations, VS, GS, GS prims, IA prims, IA vertices,
    // HS, DS, CS; then the availability.
    const uint64_t cs = 6 * 8 * 4 * 2;
    EXPECT_EQ(std::vector<uint64_t>(results.begin(), results.begin() + 12),
              (std::vector<uint64_t>{6, 6, 6, 18, 0, 0, 6, 18, 0, 0, cs, 1}));
    EXPECT_EQ(std::vector<uint64_t>(results.begin() + 12, results.end()),
              (std::vector<uint64_t>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, cs, 1}));
}

// Occlusion slots reset by the GPU: a range of 1024 bytes and more copies
// the device's reset image, 256 slots a copy, a smaller one is a fill;
// queries in both then count from zero, and the bytes past the pool stay.
TEST_F(QueryPoolDeviceTest, OcclusionResetsOnTheGpuClearEverySlotOfTheRange) {
    uint8_t* cpu = nullptr;
    ::Platform::GpuMemory* memory = Memory(1 << 20, &cpu);
    ASSERT_NE(memory, nullptr);
    Ardo4::QueryPoolBase* pool = Pool(0, 300, 0, 0, memory);
    ASSERT_NE(pool, nullptr);
    const uint64_t bytes = 300 * pool->SlotSize();
    const ::Platform::Pipeline* pipeline = Graphics();
    ::Platform::IQueue* queue = MakeQueue(::Platform::QueueTypeUniversal, ::Platform::EngineTypeUniversal);
    ::Platform::CmdBuffer* cb = MakeCmdBuffer(::Platform::QueueTypeUniversal, ::Platform::EngineTypeUniversal);
    ASSERT_NE(pipeline, nullptr);
    ASSERT_NE(queue, nullptr);
    ASSERT_NE(cb, nullptr);
    // Old samples, every one valid: they would read as counts.
    std::memset(cpu, 0xFF, bytes + 8);
    ASSERT_EQ(cb->Begin(::Platform::CmdBufferBuildInfo{}), ::Platform::Success);
    cb->CmdResetQueryPool(*pool, 0, 299);
    cb->CmdResetQueryPool(*pool, 299, 1);
    cb->CmdBindPipeline(1, pipeline);
    Topology(cb, TopologyPoints);
    cb->CmdBeginQuery(*pool, 0, 3, 0);
    cb->funcTable.cmdDraw(cb, 0, 7, 0, 1);
    cb->CmdEndQuery(*pool, 0, 3);
    cb->CmdBeginQuery(*pool, 0, 299, 0);
    cb->funcTable.cmdDraw(cb, 0, 2, 0, 3);
    cb->CmdEndQuery(*pool, 0, 299);
    ASSERT_EQ(cb->End(), ::Platform::Success);
    ASSERT_EQ(cb->RecordingError(), ::Platform::Success);
    Run(queue, {cb});

    ::Platform::Result r = ::Platform::ErrorUnknown;
    EXPECT_EQ(Results(pool, 0, 3, 1, 1, &r), (std::vector<uint64_t>{7, 1}));
    EXPECT_EQ(Results(pool, 0, 299, 1, 1, &r), (std::vector<uint64_t>{6, 1}));
    for (uint32_t slot : {0u, 255u, 256u, 298u}) {
        Results(pool, 0, slot, 1, 1, &r);
        EXPECT_EQ(r, ::Platform::NotReady) << "slot " << slot << " was reset";
    }
    uint64_t past = 0;
    std::memcpy(&past, cpu + bytes, 8);
    EXPECT_EQ(past, ~uint64_t{0}) << "the bytes after the pool";
}

// The copy of occlusion counts runs on the GPU: each result is the sum of
// its slot's back ends, cleared first or added to what is there; a slot
// past the pool adds nothing, and the destination's words after the range
// stay. Other copies need the resolve shaders and say "unavailable"; a range
// past the destination is refused.
TEST_F(QueryPoolDeviceTest, OcclusionCopiesSumTheSlotsOnTheGpu) {
    uint8_t* cpu = nullptr;
    ::Platform::GpuMemory* memory = Memory(1 << 16, &cpu);
    ASSERT_NE(memory, nullptr);
    Ardo4::QueryPoolBase* pool = Pool(0, 3, 0, 0, memory);
    ASSERT_NE(pool, nullptr);
    ASSERT_EQ(pool->ResetOnCpu(0, 3), ::Platform::Success);
    const ::Platform::Pipeline* pipeline = Graphics();
    ::Platform::IQueue* queue = MakeQueue(::Platform::QueueTypeUniversal, ::Platform::EngineTypeUniversal);
    ::Platform::CmdBuffer* cb = MakeCmdBuffer(::Platform::QueueTypeUniversal, ::Platform::EngineTypeUniversal);
    ASSERT_NE(pipeline, nullptr);
    ASSERT_NE(queue, nullptr);
    ASSERT_NE(cb, nullptr);
    constexpr uint64_t Results = 0x8000;
    constexpr uint32_t Copy = 0x3; // 64-bit, waited for
    constexpr uint32_t Accumulate = 0x10;
    const uint64_t before[5] = {0xAAAA, 0xBBBB, 100, 0xCCCC, 0xDDDD};
    std::memcpy(cpu + Results, before, sizeof before);
    ASSERT_EQ(cb->Begin(::Platform::CmdBufferBuildInfo{}), ::Platform::Success);
    cb->CmdBindPipeline(1, pipeline);
    Topology(cb, TopologyTriangles);
    cb->CmdBeginQuery(*pool, 0, 1, 0);
    cb->funcTable.cmdDraw(cb, 0, 9, 0, 2); // 6 triangles
    cb->CmdEndQuery(*pool, 0, 1);
    cb->CmdBeginQuery(*pool, 0, 2, 0);
    cb->funcTable.cmdDraw(cb, 0, 3, 0, 1);
    cb->CmdEndQuery(*pool, 0, 2);
    cb->CmdCopyQueryResults(*pool, 0, 1, 3, *memory, Results, Copy); // slots 1, 2 and one past the pool
    cb->CmdCopyQueryResults(*pool, 0, 1, 1, *memory, Results + 16, Copy | Accumulate);
    ASSERT_EQ(cb->End(), ::Platform::Success);
    ASSERT_EQ(cb->RecordingError(), ::Platform::Success);
    Run(queue, {cb});
    uint64_t after[5] = {};
    std::memcpy(after, cpu + Results, sizeof after);
    EXPECT_EQ(after[0], 6u);
    EXPECT_EQ(after[1], 1u);
    EXPECT_EQ(after[2], 100u + 6u) << "accumulated onto what was there";
    EXPECT_EQ(after[3], 0xCCCCu);
    EXPECT_EQ(after[4], 0xDDDDu);

    struct Row {
        uint32_t queryType;
        uint32_t count;
        uint64_t offset;
        uint32_t flags;
        ::Platform::Result error;
    };
    const Row rows[] = {
        {0, 1, (1 << 16) - 8, Copy, ::Platform::Success}, // the last result that fits
        {0, 1, (1 << 16) - 7, Copy, ::Platform::ErrorInvalidValue},
        {0, 2, (1 << 16) - 8, Copy, ::Platform::ErrorInvalidValue},
        {0, 0, 0, Copy, ::Platform::ErrorInvalidValue},
        {0, 1, 0, 0x1, ::Platform::ErrorUnavailable}, // not waited for
        {0, 1, 0, Copy | 0x4, ::Platform::ErrorUnavailable}, // with availability
        {1, 1, 0, Copy, ::Platform::ErrorUnavailable},
    };
    for (const Row& r : rows) {
        ::Platform::CmdBuffer* each = MakeCmdBuffer(::Platform::QueueTypeUniversal, ::Platform::EngineTypeUniversal);
        ASSERT_NE(each, nullptr);
        ASSERT_EQ(each->Begin(::Platform::CmdBufferBuildInfo{}), ::Platform::Success);
        each->CmdCopyQueryResults(*pool, r.queryType, 0, r.count, *memory, r.offset, r.flags);
        EXPECT_EQ(each->RecordingError(), r.error)
            << r.queryType << " " << r.count << " " << r.offset << " " << r.flags;
        each->End();
    }
}

// A performance experiment the device makes, over its block table, counts
// on the simulated GPU's shader-sequencer counters: two counters of one
// instance take slots of their own and each reads the draws between the
// experiment's begin and end (the results' end half less their begin
// half); a block the device lacks is refused.
TEST_F(QueryPoolDeviceTest, APerfExperimentCountsTheDrawsBetweenItsBeginAndEnd) {
    const ::Platform::PerfExperimentCreateInfo info{0, false, false, 0};
    ::Platform::Result r = ::Platform::ErrorUnknown;
    const size_t size = Gfx()->GetPerfExperimentSize(&r);
    ASSERT_EQ(r, ::Platform::Success);
    void* object = nullptr;
    ASSERT_EQ(Gfx()->CreatePerfExperiment(&info, Place(size), &object), ::Platform::Success);
    auto* experiment = static_cast<::Platform::PerfExperiment*>(object);
    ASSERT_EQ(experiment->AddCounter({0, 6, 0, 4, 0, {}}), ::Platform::Success);
    ASSERT_EQ(experiment->AddCounter({0, 6, 0, 5, 0, {}}), ::Platform::Success);
    EXPECT_EQ(experiment->AddCounter({0, 16, 0, 1, 0, {}}), ::Platform::ErrorInvalidValue) << "no SRBM counters";
    ASSERT_EQ(experiment->Finalize(), ::Platform::Success);
    ::Platform::PerfMemoryRequirements needs{};
    ASSERT_EQ(experiment->GetGpuMemoryRequirements(&needs), ::Platform::Success);
    uint8_t* results = nullptr;
    ::Platform::GpuMemory* memory = Memory((needs.size + 0xFFF) & ~uint64_t{0xFFF}, &results);
    ASSERT_NE(memory, nullptr);
    std::memset(results, 0x5A, needs.size);
    ASSERT_EQ(experiment->BindGpuMemory(memory, 0), ::Platform::Success);

    ::Platform::IQueue* queue = nullptr;
    ::Platform::CmdBuffer* cb = nullptr;
    ASSERT_TRUE(BeginTriangles(&queue, &cb));
    cb->funcTable.cmdDraw(cb, 0, 3, 0, 1); // before the begin: not counted
    cb->CmdBeginPerfExperiment(experiment);
    cb->funcTable.cmdDraw(cb, 0, 9, 0, 2);
    cb->funcTable.cmdDraw(cb, 0, 6, 0, 1);
    cb->funcTable.cmdDraw(cb, 0, 3, 0, 1);
    cb->CmdEndPerfExperiment(experiment);
    cb->funcTable.cmdDraw(cb, 0, 3, 0, 1); // after the end: not counted
    ASSERT_EQ(cb->End(), ::Platform::Success);
    Run(queue, {cb});

    uint32_t count = 0;
    ASSERT_EQ(experiment->GetGlobalCounterLayout(&count, nullptr), ::Platform::Success);
    ASSERT_EQ(count, 2u);
    ::Platform::PerfCounterLayoutEntry entries[2] = {};
    ASSERT_EQ(experiment->GetGlobalCounterLayout(&count, entries), ::Platform::Success);
    EXPECT_NE(entries[0].slot, entries[1].slot);
    for (const ::Platform::PerfCounterLayoutEntry& e : entries) {
        uint64_t begin = 0, end = 0;
        std::memcpy(&begin, results + e.beginOffset, 8);
        std::memcpy(&end, results + e.endOffset, 8);
        EXPECT_EQ(begin, 0u) << "slot " << e.slot;
        EXPECT_EQ(end - begin, 3u) << "slot " << e.slot;
    }
    experiment->Destroy();
}

} // namespace
