// Object migration on a GPU that offers it: query pools are bound to their
// new memory and the simulated GPU copies their slots there; a caller's
// fence signals with the copies, and the queue's own sets come back once
// they have run.
#include "DriverFixture.h"
#include "TestQueryPools.h"
#include "api/PhysicalGpu.h"
#include "api/Queue.h"
#include "core/Device.h"
#include "layers/decorators/DeviceDecorator.h"
#include "layers/decorators/QueueDecorator.h"
#include "wddm/Queue.h"

#include <cstring>
#include <vector>

namespace {

using namespace apitest;

// The parameter switches both debug layers on: the copies reach the kernel
// through the queue's decorators.
class QueueMigrationTest : public WithLayeredDevice {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        InitLayeredGpu();
        gpu = Gr::PhysicalGpu::FromHandle(gpus[0]);
        ASSERT_EQ(dynamic_cast<Layers::DeviceDecorator*>(gpu->platformDevice) != nullptr, GetParam());
        // The platform reports no migration record yet: the GPU is told it
        // has one.
        gpu->extensionMask |= 1u << Gr::Extension::ObjectMigration;
        maker.emplace_back(gpu->platformDevice);
        gpu->queryPools = &maker.back();
        ASSERT_EQ(MakeDevice({{GR_QUEUE_UNIVERSAL, 1}}), GR_RESULT_SUCCESS);
        ASSERT_EQ(Core(device, 1, GR_ENUM{GR_QUEUE_UNIVERSAL}, GR_UINT32{0}, &queue), GR_RESULT_SUCCESS);
        for (GR_GPU_MEMORY& m : memories) {
            m = NewMemory();
            ASSERT_NE(m, nullptr);
        }
    }
    void TearDown() override {
        for (GR_OBJECT pool : pools) {
            EXPECT_EQ(Core(pool, 19), GR_RESULT_SUCCESS);
        }
        for (GR_GPU_MEMORY m : memories) {
            EXPECT_EQ(Core(m, 9), GR_RESULT_SUCCESS);
        }
        gpu->queryPools = nullptr;
        WithDevice::TearDown();
    }
    // A pool of four slots bound at `offset` of `memory`, slot i counting
    // 100 * tag + i.
    GR_OBJECT NewPool(GR_GPU_MEMORY memory, uint64_t offset, uint32_t tag) {
        const GR_QUERY_POOL_CREATE_INFO info{GR_QUERY_OCCLUSION, 4};
        GR_OBJECT pool = nullptr;
        EXPECT_EQ(Core(device, 32, &info, &pool), GR_RESULT_SUCCESS);
        EXPECT_EQ(Core(pool, 21, memory, GR_UINT64{offset}), GR_RESULT_SUCCESS);
        void* data = nullptr;
        EXPECT_EQ(Core(memory, 11, GR_FLAGS{0}, &data), GR_RESULT_SUCCESS);
        for (uint32_t i = 0; i < 4; ++i) {
            const uint64_t words[2] = {100u * tag + i, 1};
            std::memcpy(static_cast<uint8_t*>(data) + offset + i * 16, words, sizeof words);
        }
        EXPECT_EQ(Core(memory, 12), GR_RESULT_SUCCESS);
        pools.push_back(pool);
        return pool;
    }
    std::vector<uint64_t> Counts(GR_OBJECT pool) {
        std::vector<uint64_t> counts(4);
        GR_SIZE size = 4 * 8;
        EXPECT_EQ(Core(pool, 33, GR_UINT32{0}, GR_UINT32{4}, &size, static_cast<void*>(counts.data())),
                  GR_RESULT_SUCCESS);
        return counts;
    }
    std::vector<uint64_t> Bound(GR_OBJECT pool) {
        std::vector<uint64_t> words(2);
        GR_SIZE size = 16;
        EXPECT_EQ(Core(pool, 20, GR_ENUM{GR_INFO_TYPE_BOUND_GPU_MEMORY}, &size, static_cast<void*>(words.data())),
                  GR_RESULT_SUCCESS);
        return words;
    }
    GR_RESULT Migrate(std::vector<GR_OBJECT_MIGRATION> moves, GR_FENCE fence = nullptr) {
        auto* header = reinterpret_cast<Gr::ObjectHeader*>(queue);
        auto migrate = reinterpret_cast<GR_RESULT (*)(GR_QUEUE, GR_UINT32, const GR_OBJECT_MIGRATION*, GR_FENCE)>(
            header->extension->slots[37]);
        return migrate(queue, static_cast<GR_UINT32>(moves.size()), moves.data(), fence);
    }
    uint32_t Submissions() const {
        Platform::IQueue* below = Gr::ObjectAs<Gr::Queue>(queue)->PlatformQueue();
        while (auto* layer = dynamic_cast<Layers::QueueDecorator*>(below)) {
            below = layer->GetNext();
        }
        return KmtSubmissionCount(static_cast<Wddm::Queue*>(below)->ContextHandle());
    }
    static uint64_t Id(GR_GPU_MEMORY memory) { return reinterpret_cast<uint64_t>(memory); }

    Gr::PhysicalGpu* gpu = nullptr;
    std::vector<TestQueryPoolMaker> maker;
    GR_QUEUE queue = nullptr;
    GR_GPU_MEMORY memories[2] = {};
    std::vector<GR_OBJECT> pools;
};

TEST_P(QueueMigrationTest, ThePoolsSlotsMoveWithTheirBinding) {
    const GR_OBJECT first = NewPool(memories[0], 0, 1);
    const GR_OBJECT second = NewPool(memories[1], 1024, 2);
    const uint32_t before = Submissions();
    // The two pools trade memories: each memory is a source and a
    // destination.
    ASSERT_EQ(Migrate({{first, memories[1], 256}, {second, memories[0], 512}}), GR_RESULT_SUCCESS);
    EXPECT_EQ(Submissions(), before + 1) << "the copies alone, tracked by the queue's own fence";
    ASSERT_EQ(Core(queue, 4), GR_RESULT_SUCCESS);
    EXPECT_EQ(Bound(first), (std::vector<uint64_t>{Id(memories[1]), 256}));
    EXPECT_EQ(Bound(second), (std::vector<uint64_t>{Id(memories[0]), 512}));
    EXPECT_EQ(Counts(first), (std::vector<uint64_t>{100, 101, 102, 103})) << "copied by the GPU";
    EXPECT_EQ(Counts(second), (std::vector<uint64_t>{200, 201, 202, 203}));

    // With the caller's fence the copies signal it, and an empty command
    // buffer behind them the set's own; the finished set is used again.
    const GR_FLAGS none = 0;
    GR_FENCE fence = nullptr;
    ASSERT_EQ(Core(device, 22, &none, &fence), GR_RESULT_SUCCESS);
    ASSERT_EQ(Migrate({{first, memories[0], 2048}}, fence), GR_RESULT_SUCCESS);
    EXPECT_EQ(Submissions(), before + 3);
    EXPECT_EQ(Core(device, 24, GR_UINT32{1}, static_cast<const GR_FENCE*>(&fence), GR_BOOL{1}, 5.0f),
              GR_RESULT_SUCCESS);
    EXPECT_EQ(Counts(first), (std::vector<uint64_t>{100, 101, 102, 103}));
    EXPECT_EQ(Bound(first), (std::vector<uint64_t>{Id(memories[0]), 2048}));
    EXPECT_EQ(Core(fence, 19), GR_RESULT_SUCCESS);
}

// Only query pools move: the first other object ends the migration with
// 0x11001, and a pool bound before it stays at its new place; a pool that
// does not fit its new place is refused by the bind; a GPU memory is needed
// as the destination.
TEST_P(QueueMigrationTest, ObjectsThatCannotMoveEndTheMigration) {
    const GR_OBJECT pool = NewPool(memories[0], 0, 3);
    GR_FENCE other = nullptr;
    const GR_FLAGS none = 0;
    ASSERT_EQ(Core(device, 22, &none, &other), GR_RESULT_SUCCESS);
    const uint32_t before = Submissions();
    EXPECT_EQ(Migrate({{pool, memories[1], 64}, {other, memories[1], 0}}), GR_RESULT_ERROR_UNAVAILABLE);
    EXPECT_EQ(Submissions(), before) << "nothing is copied";
    EXPECT_EQ(Bound(pool), (std::vector<uint64_t>{Id(memories[1]), 64})) << "what was bound stays bound";

    EXPECT_EQ(Migrate({{pool, memories[0], 64 * 1024 - 32}}), GR_RESULT_ERROR_INVALID_MEMORY_SIZE);
    EXPECT_EQ(Migrate({{pool, memories[0], 32}}), GR_RESULT_ERROR_INVALID_ALIGNMENT);
    EXPECT_EQ(Migrate({{pool, static_cast<GR_GPU_MEMORY>(other), 0}}), GR_RESULT_ERROR_INVALID_OBJECT_TYPE);
    EXPECT_EQ(Bound(pool), (std::vector<uint64_t>{Id(memories[1]), 64}));
    EXPECT_EQ(Submissions(), before);
    EXPECT_EQ(Core(other, 19), GR_RESULT_SUCCESS);
}

// Migrations of the queue's own sets outlive nothing: the device ends with
// sets in flight and free.
TEST_P(QueueMigrationTest, TheDeviceEndsWithMigrationSetsLeft) {
    const GR_OBJECT pool = NewPool(memories[0], 0, 4);
    for (uint32_t i = 0; i < 3; ++i) {
        ASSERT_EQ(Migrate({{pool, memories[(i + 1) % 2], 256u * (i + 1)}}), GR_RESULT_SUCCESS);
    }
    ASSERT_EQ(Core(queue, 4), GR_RESULT_SUCCESS);
    EXPECT_EQ(Counts(pool), (std::vector<uint64_t>{400, 401, 402, 403}));
}

INSTANTIATE_TEST_SUITE_P(Layers, QueueMigrationTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "On" : "Off"; });

} // namespace
