#include "TestDoubles.h"
#include "core/QueryPool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

using namespace Platform;
using namespace TestDoubles;

// Slots of 16 bytes in GPU memory: a value, then a word that says it is
// there. A result is the value alone (8 bytes).
class TestQueryPool final : public QueryPool {
public:
    TestQueryPool(Device* device, uint32_t slots) : QueryPool(device, slots, 16, 4096) {}
    uint64_t GetResultSize(uint32_t, uint32_t, uint32_t) const override { return 8; }
    bool ComputeResults(uint32_t, uint32_t, uint32_t count, uint64_t stride, const void* source,
                        void* destination) const override {
        bool all = true;
        for (uint32_t i = 0; i < count; ++i) {
            const auto* slot = static_cast<const uint64_t*>(source) + 2 * i;
            std::memcpy(static_cast<char*>(destination) + i * stride, slot, 8);
            all = all && slot[1] != 0;
        }
        return all;
    }
};

class QueryPoolTest : public ::testing::Test {
protected:
    explicit QueryPoolTest(const TestRegistry* registry = nullptr) : f(registry) {}
    GpuMemory* Memory(uint64_t size, uint32_t flags = 0) {
        GpuMemoryCreateInfo info{};
        info.flags = flags;
        info.size = size;
        info.heapCount = flags == 0 ? 1 : 0;
        info.heaps[0] = GpuHeapSysCache;
        places.emplace_back(f.device->GetGpuMemorySize(info, nullptr));
        GpuMemory* m = nullptr;
        EXPECT_EQ(f.device->CreateGpuMemory(info, places.back().data(), &m), Success);
        memories.push_back(m);
        return m;
    }
    void TearDown() override {
        for (GpuMemory* m : memories) {
            if (m != nullptr) {
                m->Destroy();
            }
        }
    }
    DeviceFixture f;
    std::vector<std::vector<char>> places;
    std::vector<GpuMemory*> memories;
};

TEST_F(QueryPoolTest, ReportsAndBindsItsMemory) {
    TestQueryPool pool(f.device, 4);
    QueryPoolMemoryRequirements r{};
    ASSERT_EQ(pool.GetGpuMemoryRequirements(&r), Success);
    EXPECT_EQ(r.size, 64u);
    EXPECT_EQ(r.alignment, 4096u);
    ASSERT_EQ(r.heapCount, 3u);
    EXPECT_EQ(r.heaps[0], GpuHeapSysCache);
    EXPECT_EQ(r.heaps[1], GpuHeapLocalVis);
    EXPECT_EQ(r.heaps[2], GpuHeapLocalInvis);
    GpuMemory* memory = Memory(4096);
    // The last offset that leaves room is taken, one more is not.
    EXPECT_EQ(pool.BindGpuMemory(memory, 4096 - 64), Success);
    EXPECT_EQ(pool.BindGpuMemory(memory, 4096 - 63), ErrorInvalidMemorySize);
    EXPECT_EQ(pool.BindGpuMemory(memory, ~uint64_t{0}), ErrorInvalidMemorySize);
    EXPECT_EQ(pool.BindGpuMemory(Memory(64 * 1024, 1), 0), ErrorUnavailable);
    EXPECT_EQ(pool.BoundMemory(), memory);
    EXPECT_EQ(pool.BindGpuMemory(nullptr, 12345), Success);
    EXPECT_EQ(pool.BoundMemory(), nullptr);
}

TEST_F(QueryPoolTest, ReadsResultsInRangeAndRefusesWhatDoesNotFit) {
    TestQueryPool pool(f.device, 4);
    GpuMemory* memory = Memory(4096);
    void* cpu = nullptr;
    ASSERT_EQ(memory->Map(&cpu), Success);
    auto* slots = static_cast<uint64_t*>(cpu);
    for (uint64_t i = 0; i < 4; ++i) {
        slots[2 * i] = 100 + i;
        slots[2 * i + 1] = i == 2 ? 0 : 1; // slot 2 not ready
    }
    memory->Unmap();

    // Unbound, without data: the size alone.
    uint64_t size = 0;
    EXPECT_EQ(pool.GetResults(0, 0, 0, 4, nullptr, &size, nullptr, 0), Success);
    EXPECT_EQ(size, 32u);
    uint64_t out[8] = {};
    size = sizeof out;
    EXPECT_EQ(pool.GetResults(0, 0, 0, 1, nullptr, &size, out, 0), ErrorMemoryNotBound);
    ASSERT_EQ(pool.BindGpuMemory(memory, 0), Success);

    const struct {
        uint32_t first;
        uint32_t count;
        uint64_t stride;
        uint64_t dataSize;
        Result result;
        uint64_t required;
    } cases[] = {
        {3, 1, 0, 8, Success, 8}, // the last slot
        {0, 2, 0, 16, Success, 16}, // ready ones
        {1, 2, 16, 24, NotReady, 24}, // slot 2 is not there yet
        {0, 2, 0, 15, ErrorInvalidMemorySize, 16}, // one byte short
        {4, 1, 0, 64, ErrorInvalidValue, 0}, // one past the end
        {0, 0, 0, 64, ErrorInvalidValue, 0}, // nothing asked
        {0xFFFFFFFFu, 2, 0, 64, ErrorInvalidValue, 0}, // first + count wraps
        {0, 4, ~uint64_t{0} / 2, 64, ErrorInvalidValue, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + " x" + std::to_string(c.count));
        std::memset(out, 0xEE, sizeof out);
        uint64_t dataSize = c.dataSize;
        EXPECT_EQ(pool.GetResults(0, 0, c.first, c.count, nullptr, &dataSize, out, c.stride), c.result);
        if (c.required != 0) {
            EXPECT_EQ(dataSize, c.required);
        }
        if (c.result == Success) {
            EXPECT_EQ(out[0], 100 + c.first);
        } else if (c.result != NotReady) {
            EXPECT_EQ(out[0], 0xEEEEEEEEEEEEEEEEull) << "untouched";
        }
    }
    EXPECT_EQ(memory->Map(&cpu), Success) << "every mapping of a read was undone";
    memory->Unmap();
}

class QueryPoolZeroFillTest : public QueryPoolTest {
protected:
    static const TestRegistry* Registry() {
        static TestRegistry registry = [] {
            TestRegistry r;
            r.SetI32(SettingScopeCore, "#3299864138", 1);
            return r;
        }();
        return &registry;
    }
    QueryPoolZeroFillTest() : QueryPoolTest(Registry()) {}
};

TEST_F(QueryPoolZeroFillTest, TheZeroFillSettingClearsWhatTheCallerGaveAndKeepsTheCheck) {
    TestQueryPool pool(f.device, 4);
    ASSERT_EQ(pool.BindGpuMemory(Memory(4096), 0), Success);
    uint64_t out[4];
    std::memset(out, 0xEE, sizeof out);
    uint64_t size = 15;
    EXPECT_EQ(pool.GetResults(0, 0, 0, 2, nullptr, &size, out, 0), ErrorInvalidMemorySize);
    EXPECT_EQ(out[0], 0u);
    EXPECT_EQ(out[1] & 0xFFFFFFFFFFFFFFull, 0u);
    EXPECT_EQ(out[2], 0xEEEEEEEEEEEEEEEEull) << "nothing past the caller's size";
}

} // namespace
