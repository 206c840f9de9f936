// Query pools through the API over a GPU whose query-pool maker is the
// test's: creation records and checks, memory requirements and binding
// (freeing the memory first unbinds the pool), and reading results back
// with the range, binding and size misuse explained.
#include "DriverFixture.h"
#include "TestQueryPools.h"
#include "api/PhysicalGpu.h"
#include "api/QueryPool.h"
#include "core/Device.h"

#include <cstring>
#include <vector>

namespace {

using namespace apitest;

class QueryPoolTest : public WithDevice {
protected:
    void SetUp() override {
        WithDevice::SetUp();
        gpu = Gr::PhysicalGpu::FromHandle(gpus[0]);
        maker.emplace_back(gpu->platformDevice);
        gpu->queryPools = &maker.back();
    }
    // The GPU forgets the maker before the maker goes.
    void TearDown() override {
        gpu->queryPools = nullptr;
        WithDevice::TearDown();
    }
    GR_RESULT Create(GR_ENUM type, GR_UINT32 slots, GR_OBJECT* pool) {
        const GR_QUERY_POOL_CREATE_INFO info{type, slots};
        return Core(device, 32, &info, pool);
    }
    GR_RESULT Results(GR_OBJECT pool, GR_UINT32 first, GR_UINT32 count, GR_SIZE* size, void* data) {
        return Core(pool, 33, first, count, size, data);
    }
    // Slot i holds the count 100 + i, ready unless it is `notReady`.
    void FillSlots(GR_GPU_MEMORY memory, uint64_t offset, uint32_t slots, uint32_t notReady = ~0u) {
        void* data = nullptr;
        ASSERT_EQ(Core(memory, 11, GR_FLAGS{0}, &data), GR_RESULT_SUCCESS);
        for (uint32_t i = 0; i < slots; ++i) {
            const uint64_t words[2] = {100u + i, i == notReady ? 0u : 1u};
            std::memcpy(static_cast<uint8_t*>(data) + offset + i * 16, words, sizeof words);
        }
        ASSERT_EQ(Core(memory, 12), GR_RESULT_SUCCESS);
    }

    Gr::PhysicalGpu* gpu = nullptr;
    std::vector<TestQueryPoolMaker> maker;
};

TEST_F(QueryPoolTest, CreationChecksThenAsksTheMaker) {
    GR_OBJECT pool = reinterpret_cast<GR_OBJECT>(1);
    EXPECT_EQ(Core(device, 32, static_cast<const GR_QUERY_POOL_CREATE_INFO*>(nullptr), &pool),
              GR_RESULT_ERROR_INVALID_POINTER);
    EXPECT_EQ(Create(0x1A02, 8, &pool), GR_RESULT_ERROR_INVALID_VALUE) << "the first type past statistics";
    EXPECT_EQ(pool, reinterpret_cast<GR_OBJECT>(1)) << "a refused type leaves the output";
    EXPECT_TRUE(maker.back().asked.empty());

    // No slots: explained, and the platform decides (here it refuses, and
    // nothing is made).
    EXPECT_EQ(Create(GR_QUERY_OCCLUSION, 0, &pool), GR_RESULT_ERROR_INVALID_VALUE);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].code, 151u);
    EXPECT_EQ(Messages()[0].text, "Cannot create a query pool with no slots.");
    EXPECT_EQ(pool, nullptr);

    ASSERT_EQ(Create(GR_QUERY_OCCLUSION, 8, &pool), GR_RESULT_SUCCESS);
    ASSERT_NE(pool, nullptr);
    auto* occlusion = Gr::ObjectAs<Gr::QueryPool>(pool);
    EXPECT_EQ(occlusion->GetType(), Gr::QueryPoolObjectType);
    EXPECT_EQ(occlusion->PlatformQueryType(), 0u);
    EXPECT_EQ(occlusion->SlotCount(), 8u);
    GR_OBJECT stats = nullptr;
    ASSERT_EQ(Create(GR_QUERY_PIPELINE_STATISTICS, 3, &stats), GR_RESULT_SUCCESS);
    EXPECT_EQ(Gr::ObjectAs<Gr::QueryPool>(stats)->PlatformQueryType(), 2u);
    ASSERT_EQ(maker.back().asked.size(), 3u);
    const Gr::PlatformQueryPoolCreateInfo& last = maker.back().asked.back();
    EXPECT_EQ(last.poolType, 1u);
    EXPECT_EQ(last.slotCount, 3u);
    EXPECT_EQ(last.statisticsMask, 0x7FFu);
    EXPECT_EQ(Core(stats, 19), GR_RESULT_SUCCESS);
    EXPECT_EQ(Core(pool, 19), GR_RESULT_SUCCESS);

    // A GPU without a maker offers no pools.
    gpu->queryPools = nullptr;
    pool = reinterpret_cast<GR_OBJECT>(1);
    EXPECT_EQ(Create(GR_QUERY_OCCLUSION, 8, &pool), GR_RESULT_UNSUPPORTED);
    EXPECT_EQ(pool, nullptr);
}

TEST_F(QueryPoolTest, ResultsAreReadFromTheBoundMemory) {
    GR_OBJECT pool = nullptr;
    ASSERT_EQ(Create(GR_QUERY_OCCLUSION, 8, &pool), GR_RESULT_SUCCESS);
    GR_MEMORY_REQUIREMENTS req{};
    GR_SIZE size = sizeof req;
    ASSERT_EQ(Core(pool, 20, GR_ENUM{GR_INFO_TYPE_MEMORY_REQUIREMENTS}, &size, static_cast<void*>(&req)),
              GR_RESULT_SUCCESS);
    EXPECT_EQ(req.size, 8u * 16);
    EXPECT_EQ(req.alignment, 64u);
    EXPECT_GT(req.heapCount, 0u);

    uint64_t counts[8] = {};
    size = sizeof counts;
    Messages().clear();
    EXPECT_EQ(Results(pool, 0, 8, &size, counts), GR_RESULT_ERROR_MEMORY_NOT_BOUND);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].code, 82u);
    EXPECT_EQ(Messages()[0].object, pool);
    EXPECT_EQ(Messages()[0].text,
              "GR_QUERY_POOL object referenced in grGetQueryPoolResults doesn't have a valid memory binding.");

    GR_GPU_MEMORY memory = NewMemory();
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(Core(pool, 21, memory, GR_UINT64{64 + 32}), GR_RESULT_ERROR_INVALID_ALIGNMENT);
    ASSERT_EQ(Core(pool, 21, memory, GR_UINT64{128}), GR_RESULT_SUCCESS);
    uint64_t bound[2] = {};
    size = sizeof bound;
    ASSERT_EQ(Core(pool, 20, GR_ENUM{GR_INFO_TYPE_BOUND_GPU_MEMORY}, &size, static_cast<void*>(bound)),
              GR_RESULT_SUCCESS);
    EXPECT_EQ(bound[0], reinterpret_cast<uint64_t>(memory));
    EXPECT_EQ(bound[1], 128u);
    FillSlots(memory, 128, 8, 7);

    // The size alone, then slots 2 to 6 (all ready), then all eight (the last
    // is not ready yet).
    size = 0;
    EXPECT_EQ(Results(pool, 2, 5, &size, nullptr), GR_RESULT_SUCCESS);
    EXPECT_EQ(size, 5u * 8);
    ASSERT_EQ(Results(pool, 2, 5, &size, counts), GR_RESULT_SUCCESS);
    for (uint32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(counts[i], 102u + i) << i;
    }
    size = sizeof counts;
    EXPECT_EQ(Results(pool, 0, 8, &size, counts), GR_RESULT_NOT_READY);
    EXPECT_EQ(counts[6], 106u);

    // One byte short: explained with both sizes, nothing written.
    std::memset(counts, 0, sizeof counts);
    size = 8 * 8 - 1;
    Messages().clear();
    EXPECT_EQ(Results(pool, 0, 8, &size, counts), GR_RESULT_ERROR_INVALID_MEMORY_SIZE);
    EXPECT_EQ(size, 64u) << "the size needed is written back";
    EXPECT_EQ(counts[0], 0u);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].code, 51u);
    EXPECT_EQ(Messages()[0].text,
              "Insufficient amount of memory was provided to retrieve data in grGetQueryPoolResults. Need 64 bytes, "
              "but only 63 bytes were provided.");

    // Slots 4 to 9 of the 8; the last slot alone is accepted.
    size = sizeof counts;
    Messages().clear();
    EXPECT_EQ(Results(pool, 4, 6, &size, counts), GR_RESULT_ERROR_INVALID_VALUE);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].code, 152u);
    EXPECT_EQ(Messages()[0].text,
              "Invalid query pool slot range (4 to 9) is specified. Only 8 slots are available in a given query pool.");
    size = sizeof counts;
    EXPECT_EQ(Results(pool, 7, 1, &size, counts), GR_RESULT_NOT_READY);
    EXPECT_EQ(Core(pool, 33, GR_UINT32{0}, GR_UINT32{1}, static_cast<GR_SIZE*>(nullptr), static_cast<void*>(counts)),
              GR_RESULT_ERROR_INVALID_POINTER);

    // The memory goes first: the pool is unbound and says so.
    EXPECT_EQ(Core(memory, 9), GR_RESULT_SUCCESS);
    size = sizeof bound;
    ASSERT_EQ(Core(pool, 20, GR_ENUM{GR_INFO_TYPE_BOUND_GPU_MEMORY}, &size, static_cast<void*>(bound)),
              GR_RESULT_SUCCESS);
    EXPECT_EQ(bound[0], 0u);
    EXPECT_EQ(bound[1], 0u);
    size = sizeof counts;
    EXPECT_EQ(Results(pool, 0, 8, &size, counts), GR_RESULT_ERROR_MEMORY_NOT_BOUND);
    EXPECT_EQ(Core(pool, 19), GR_RESULT_SUCCESS);
}

// A pool that goes first leaves its memory's list: freeing the memory then
// touches nothing of it.
TEST_F(QueryPoolTest, APoolThatGoesFirstLeavesItsMemory) {
    GR_OBJECT pool = nullptr;
    ASSERT_EQ(Create(GR_QUERY_OCCLUSION, 4, &pool), GR_RESULT_SUCCESS);
    GR_GPU_MEMORY memory = NewMemory();
    ASSERT_EQ(Core(pool, 21, memory, GR_UINT64{0}), GR_RESULT_SUCCESS);
    EXPECT_EQ(Core(pool, 19), GR_RESULT_SUCCESS);
    EXPECT_EQ(Core(memory, 9), GR_RESULT_SUCCESS);
}

} // namespace
