// Query pools made by the GPU's own platform device: the simulated chips'
// hardware layer places the pools, the application binds memory and reads
// the counts the GPU would have written there, with the debug layers off and
// on. The refusals come from the platform: no slots, a type the layer does
// not know, and a device without a graphics IP device.
#include "DriverFixture.h"
#include "api/PhysicalGpu.h"
#include "api/PlatformQueryPools.h"
#include "api/QueryPool.h"
#include "core/Device.h"
#include "core/GpuMemory.h"
#include "core/QueryPool.h"
#include "core/Platform.h"
#include "api/GpuMemory.h"
#include "layers/decorators/DeviceDecorator.h"
#include "layers/decorators/ObjectDecorators.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace apitest;

struct PoolChip {
    const char* name;
    uint32_t family;
    uint32_t revision;
    bool layers;
};

class PlatformQueryPoolsTest : public WithDevice, public ::testing::WithParamInterface<PoolChip> {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        const PoolChip& chip = GetParam();
        UseAdapters({apitest::Gpu(chip.family, chip.revision)});
        OfferNewest(0);
        SetSetting(0, "#1196501327", "1");
        if (chip.layers) {
            SwitchDebugLayersOn(0);
        }
        ASSERT_EQ(Init(), GR_RESULT_SUCCESS);
        ASSERT_EQ(count, 1u);
        gpu = Gr::PhysicalGpu::FromHandle(gpus[0]);
        ASSERT_EQ(dynamic_cast<Layers::DeviceDecorator*>(gpu->platformDevice) != nullptr, chip.layers);
        ASSERT_EQ(MakeDevice({}), GR_RESULT_SUCCESS);
    }
    GR_RESULT Create(GR_ENUM type, GR_UINT32 slots, GR_OBJECT* pool) {
        const GR_QUERY_POOL_CREATE_INFO info{type, slots};
        return Core(device, 32, &info, pool);
    }
    GR_RESULT Results(GR_OBJECT pool, GR_UINT32 first, GR_UINT32 count, GR_SIZE* size, void* data) {
        return Core(pool, 33, first, count, size, data);
    }
    GR_MEMORY_REQUIREMENTS Requirements(GR_OBJECT pool) {
        GR_MEMORY_REQUIREMENTS req{};
        GR_SIZE size = sizeof req;
        EXPECT_EQ(Core(pool, 20, GR_ENUM{GR_INFO_TYPE_MEMORY_REQUIREMENTS}, &size, static_cast<void*>(&req)),
                  GR_RESULT_SUCCESS);
        return req;
    }
    // Writes words at `offset` of the memory, as the GPU's samples would land.
    void Write(GR_GPU_MEMORY memory, uint64_t offset, const std::vector<uint64_t>& words) {
        void* data = nullptr;
        ASSERT_EQ(Core(memory, 11, GR_FLAGS{0}, &data), GR_RESULT_SUCCESS);
        std::memcpy(static_cast<uint8_t*>(data) + offset, words.data(), words.size() * sizeof(uint64_t));
        ASSERT_EQ(Core(memory, 12), GR_RESULT_SUCCESS);
    }
    uint32_t RenderBackends() const {
        return gpu->platformDevice->BaseDevice()->GetChipProperties().newest.totalRbCount;
    }

    Gr::PhysicalGpu* gpu = nullptr;
};

TEST_P(PlatformQueryPoolsTest, TheGpusMakerIsItsPlatformDevices) {
    ASSERT_NE(gpu->queryPools, nullptr);
    auto* maker = dynamic_cast<Gr::PlatformQueryPoolMaker*>(gpu->queryPools);
    ASSERT_NE(maker, nullptr);
    EXPECT_EQ(maker->PlatformDevice(), gpu->platformDevice) << "the device through every layer";
}

// Each render back end writes a begin and an end count with the valid bit;
// the result is the sum of the differences. A back end still missing its
// end leaves the slot not ready.
TEST_P(PlatformQueryPoolsTest, AnOcclusionPoolSumsItsBackEnds) {
    constexpr uint64_t Valid = uint64_t{1} << 63;
    GR_OBJECT pool = nullptr;
    ASSERT_EQ(Create(GR_QUERY_OCCLUSION, 4, &pool), GR_RESULT_SUCCESS);
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(Gr::ObjectAs<Gr::QueryPool>(pool)->PlatformQueryType(), 0u);
    const uint32_t backends = RenderBackends();
    ASSERT_GT(backends, 0u);
    const GR_MEMORY_REQUIREMENTS req = Requirements(pool);
    EXPECT_EQ(req.size, 4u * 16 * backends);
    EXPECT_EQ(req.alignment, 16u);
    EXPECT_GT(req.heapCount, 0u);

    uint64_t counts[4] = {};
    GR_SIZE size = sizeof counts;
    EXPECT_EQ(Results(pool, 0, 4, &size, counts), GR_RESULT_ERROR_MEMORY_NOT_BOUND);

    GR_GPU_MEMORY memory = NewMemory();
    ASSERT_NE(memory, nullptr);
    ASSERT_EQ(Core(pool, 21, memory, GR_UINT64{256}), GR_RESULT_SUCCESS);
    // With the layers on the application's pool is each layer's own, and the
    // pool below every layer is bound to the memory below every layer.
    Platform::IQueryPool* layered = Gr::ObjectAs<Gr::QueryPool>(pool)->PlatformObject();
    EXPECT_EQ(dynamic_cast<Layers::QueryPoolDecorator*>(layered) != nullptr, GetParam().layers);
    EXPECT_EQ(layered->BaseQueryPool()->BoundMemory(),
              Gr::ObjectAs<Gr::GpuMemory>(memory)->LayeredMemory()->BaseGpuMemory());
    EXPECT_EQ(layered->BaseQueryPool()->BoundOffset(), 256u);
    // Slot s, back end b: begin 1000 * s + b, end that plus 10 * (b + 1);
    // slot 3's last back end has no end yet.
    std::vector<uint64_t> words;
    for (uint32_t s = 0; s < 4; ++s) {
        for (uint32_t b = 0; b < backends; ++b) {
            const uint64_t begin = 1000u * s + b;
            words.push_back(begin | Valid);
            words.push_back(s == 3 && b + 1 == backends ? 0 : (begin + 10u * (b + 1)) | Valid);
        }
    }
    Write(memory, 256, words);
    const uint64_t sum = 10u * backends * (backends + 1) / 2;

    size = 0;
    EXPECT_EQ(Results(pool, 0, 3, &size, nullptr), GR_RESULT_SUCCESS);
    EXPECT_EQ(size, 3u * 8);
    ASSERT_EQ(Results(pool, 0, 3, &size, counts), GR_RESULT_SUCCESS);
    for (uint32_t s = 0; s < 3; ++s) {
        EXPECT_EQ(counts[s], sum) << s;
    }
    size = sizeof counts;
    EXPECT_EQ(Results(pool, 0, 4, &size, counts), GR_RESULT_NOT_READY);
    // The last slot is the last accepted; one past it is refused.
    size = sizeof counts;
    EXPECT_EQ(Results(pool, 3, 1, &size, counts), GR_RESULT_NOT_READY);
    Messages().clear();
    EXPECT_EQ(Results(pool, 3, 2, &size, counts), GR_RESULT_ERROR_INVALID_VALUE);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].code, 152u);

    EXPECT_EQ(Core(pool, 19), GR_RESULT_SUCCESS);
    EXPECT_EQ(Core(memory, 9), GR_RESULT_SUCCESS);
}

// Eleven begin counters, then eleven end counters a slot; every counter is
// enabled, and the results list the differences in the pool's counter
// order. A counter still all ones has not landed.
TEST_P(PlatformQueryPoolsTest, AStatisticsPoolReadsItsElevenCounters) {
    constexpr uint32_t Counters = 11;
    GR_OBJECT pool = nullptr;
    ASSERT_EQ(Create(GR_QUERY_PIPELINE_STATISTICS, 2, &pool), GR_RESULT_SUCCESS);
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(Gr::ObjectAs<Gr::QueryPool>(pool)->PlatformQueryType(), 2u);
    const GR_MEMORY_REQUIREMENTS req = Requirements(pool);
    EXPECT_EQ(req.size, 2u * (2 * Counters * 8 + 4)) << "the counters and a ready marker a slot";
    EXPECT_EQ(req.alignment, 8u);

    GR_GPU_MEMORY memory = NewMemory();
    ASSERT_NE(memory, nullptr);
    ASSERT_EQ(Core(pool, 21, memory, GR_UINT64{0}), GR_RESULT_SUCCESS);
    std::vector<uint64_t> words;
    for (uint32_t s = 0; s < 2; ++s) {
        for (uint32_t c = 0; c < Counters; ++c) {
            words.push_back(500u * s + c);
        }
        for (uint32_t c = 0; c < Counters; ++c) {
            words.push_back(s == 1 && c == 4 ? ~uint64_t{0} : 500u * s + c + 7u * (c + 1));
        }
    }
    Write(memory, 0, words);

    uint64_t values[2 * Counters] = {};
    GR_SIZE size = 0;
    EXPECT_EQ(Results(pool, 0, 2, &size, nullptr), GR_RESULT_SUCCESS);
    EXPECT_EQ(size, 2u * Counters * 8);
    size = Counters * 8;
    ASSERT_EQ(Results(pool, 0, 1, &size, values), GR_RESULT_SUCCESS);
    for (uint32_t c = 0; c < Counters; ++c) {
        EXPECT_EQ(values[c], 7u * (c + 1)) << c;
    }
    // One byte short is refused before anything is read.
    size = Counters * 8 - 1;
    EXPECT_EQ(Results(pool, 0, 1, &size, values), GR_RESULT_ERROR_INVALID_MEMORY_SIZE);
    EXPECT_EQ(size, Counters * 8u);
    size = sizeof values;
    EXPECT_EQ(Results(pool, 0, 2, &size, values), GR_RESULT_NOT_READY);

    EXPECT_EQ(Core(pool, 19), GR_RESULT_SUCCESS);
    EXPECT_EQ(Core(memory, 9), GR_RESULT_SUCCESS);
}

TEST_P(PlatformQueryPoolsTest, ThePlatformRefusesWhatItCannotMake) {
    // No slots: explained by the API, refused by the platform, nothing made.
    GR_OBJECT pool = reinterpret_cast<GR_OBJECT>(1);
    Messages().clear();
    EXPECT_EQ(Create(GR_QUERY_OCCLUSION, 0, &pool), GR_RESULT_ERROR_INVALID_VALUE);
    EXPECT_EQ(pool, nullptr);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].code, 151u);
    // One slot is the fewest made.
    ASSERT_EQ(Create(GR_QUERY_PIPELINE_STATISTICS, 1, &pool), GR_RESULT_SUCCESS);
    EXPECT_EQ(Core(pool, 19), GR_RESULT_SUCCESS);

    // The maker itself: stream-output statistics (type 2) are the last
    // kind, type 3 is refused with no size and no pool.
    Gr::QueryPoolMaker* maker = gpu->queryPools;
    Platform::Result result = Platform::ErrorUnknown;
    EXPECT_GT(maker->GetQueryPoolSize({2, 1, 0}, &result), 0u);
    EXPECT_EQ(result, Platform::Success);
    EXPECT_EQ(maker->GetQueryPoolSize({3, 1, 0}, &result), 0u);
    EXPECT_EQ(result, Platform::ErrorInvalidValue);
    alignas(16) unsigned char placement[4096];
    Platform::IQueryPool* made = reinterpret_cast<Platform::IQueryPool*>(placement);
    EXPECT_EQ(maker->CreateQueryPool({3, 1, 0}, placement, &made), Platform::ErrorInvalidValue);
    EXPECT_EQ(made, nullptr);
    EXPECT_EQ(maker->CreateQueryPool({0, 0, 0}, placement, &made), Platform::ErrorInvalidValue);
    EXPECT_EQ(made, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Chips, PlatformQueryPoolsTest,
                         ::testing::Values(PoolChip{"Family141", 141, 1, false},
                                           PoolChip{"Family141Layers", 141, 1, true},
                                           PoolChip{"Family142Late", 142, 129, false},
                                           PoolChip{"Family142LateLayers", 142, 129, true}),
                         [](const ::testing::TestParamInfo<PoolChip>& info) { return std::string(info.param.name); });

// GPUs the driver does not offer keep their platform devices; a maker over
// one without a graphics IP device, or over none, makes nothing.
class UnofferedQueryPoolsTest : public DriverTest {};

TEST_F(UnofferedQueryPoolsTest, AnOlderChipsDeviceAnswersUnavailable) {
    UseAdapters({apitest::Gpu(141), apitest::Gpu(110)});
    OfferNewest(0);
    ASSERT_EQ(Init(), GR_RESULT_SUCCESS);
    ASSERT_EQ(count, 1u);
    Platform::IDevice* devices[Platform::MaxDevices] = {};
    uint32_t deviceCount = 0;
    ASSERT_FALSE(Platform::IsError(Gr::Driver::Instance()->GetPlatform()->EnumerateDevices(&deviceCount, devices)));
    Platform::Device* older = nullptr;
    for (uint32_t i = 0; i < deviceCount; ++i) {
        if (devices[i]->BaseDevice()->GetChipProperties().familyId == 110) {
            older = devices[i]->BaseDevice();
        }
    }
    ASSERT_NE(older, nullptr);

    alignas(16) unsigned char placement[4096];
    for (Platform::Device* device : {older, static_cast<Platform::Device*>(nullptr)}) {
        Gr::PlatformQueryPoolMaker maker(device);
        for (uint32_t type : {0u, 1u}) {
            Platform::Result result = Platform::Success;
            EXPECT_EQ(maker.GetQueryPoolSize({type, 8, 0x7FF}, &result), 0u);
            EXPECT_EQ(result, Platform::ErrorUnavailable) << type;
            Platform::IQueryPool* made = reinterpret_cast<Platform::IQueryPool*>(placement);
            EXPECT_EQ(maker.CreateQueryPool({type, 8, 0x7FF}, placement, &made), Platform::ErrorUnavailable);
            EXPECT_EQ(made, nullptr);
        }
    }
}

// Ordering the GPUs copies their records after the makers are set: a
// record moved as the ordering moves it still makes its pools on its own
// device, and the two GPUs never share a maker.
TEST_F(UnofferedQueryPoolsTest, EachGpuKeepsItsOwnMakerWhenRecordsMove) {
    UseAdapters({apitest::Gpu(141), apitest::Gpu(142, 129)});
    OfferNewest(0);
    OfferNewest(1);
    ASSERT_EQ(Init(), GR_RESULT_SUCCESS);
    ASSERT_EQ(count, 2u);
    Gr::Driver* driver = Gr::Driver::Instance();
    ASSERT_EQ(driver->GpuCount(), 2u);
    const Gr::PhysicalGpu moved = *driver->Gpu(0);
    *driver->Gpu(0) = *driver->Gpu(1);
    *driver->Gpu(1) = moved;
    EXPECT_NE(driver->Gpu(0)->queryPools, driver->Gpu(1)->queryPools);
    for (uint32_t i = 0; i < 2; ++i) {
        Gr::PhysicalGpu* record = driver->Gpu(i);
        auto* maker = dynamic_cast<Gr::PlatformQueryPoolMaker*>(record->queryPools);
        ASSERT_NE(maker, nullptr) << i;
        EXPECT_EQ(maker->PlatformDevice(), record->platformDevice) << i;
        Platform::Result result = Platform::ErrorUnknown;
        EXPECT_GT(maker->GetQueryPoolSize({0, 4, 0x7FF}, &result), 0u) << i;
        EXPECT_EQ(result, Platform::Success) << i;
    }
}

} // namespace
