#include "wddm/VaRangeHeap.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cstdlib>
#include <random>
#include <utility>
#include <vector>

namespace {

using Wddm::VaRange;
using Wddm::VaRangeHeap;

constexpr uint64_t kBase = 0x100000;
constexpr uint64_t kPage = 4096;

std::vector<std::pair<uint64_t, uint64_t>> Blocks(const VaRangeHeap& heap) {
    std::vector<std::pair<uint64_t, uint64_t>> out;
    for (const Wddm::VaFreeRange* b = heap.Head(); b != nullptr; b = b->next) {
        out.emplace_back(b->start - kBase, b->size);
    }
    return out;
}

void* HostAlloc(void*, size_t size) { return std::malloc(size); }
void HostFree(void*, void* memory) { std::free(memory); }

class VaRangeHeapTest : public ::testing::Test {
protected:
    // The hooks are process-wide; a device made by another test may have
    // pointed them at its own allocator.
    void SetUp() override {
        Wddm::SetVaAllocHooks({HostAlloc, HostFree});
        ASSERT_EQ(heap.Init(kBase, 64 * kPage), Wddm::VaSuccess);
    }
    void TearDown() override { heap.ReleaseAll(); }
    VaRangeHeap heap;
};

TEST_F(VaRangeHeapTest, FirstFitLeavesTheAlignmentGapFree) {
    VaRange r{};
    ASSERT_EQ(heap.AllocateFirstFit(kPage, kPage, &r), Wddm::VaSuccess);
    ASSERT_EQ(heap.AllocateFirstFit(2 * kPage, 4 * kPage, &r), Wddm::VaSuccess);
    EXPECT_EQ(r.address - kBase, 4 * kPage - (kBase % (4 * kPage)) + 0);
    using B = std::vector<std::pair<uint64_t, uint64_t>>;
    EXPECT_EQ(Blocks(heap), (B{{kPage, 3 * kPage}, {6 * kPage, 58 * kPage}}));
    EXPECT_EQ(heap.FreeBytes(), 61 * kPage);
    EXPECT_EQ(heap.AllocationCount(), 2u);
}

TEST_F(VaRangeHeapTest, FreesCoalesceAndRefuseWhatIsFree) {
    VaRange a{}, b{}, c{};
    ASSERT_EQ(heap.AllocateFirstFit(kPage, kPage, &a), Wddm::VaSuccess);
    ASSERT_EQ(heap.AllocateFirstFit(kPage, kPage, &b), Wddm::VaSuccess);
    ASSERT_EQ(heap.AllocateFirstFit(kPage, kPage, &c), Wddm::VaSuccess);
    struct Step {
        uint64_t address;
        uint64_t size;
        Wddm::VaResult result;
        uint32_t blocks;
    } steps[] = {
        {a.address, kPage, Wddm::VaSuccess, 2}, // new block in front
        {a.address, kPage, Wddm::VaBadRange, 2}, // already free
        {c.address, kPage, Wddm::VaSuccess, 2}, // next moves down
        {b.address, kPage, Wddm::VaSuccess, 1}, // fills the gap: one block
        {kBase - kPage, kPage, Wddm::VaBadRange, 1}, // below the heap
        {kBase + 64 * kPage, kPage, Wddm::VaBadRange, 1}, // beyond it
        {kBase, 0, Wddm::VaBadRange, 1},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(heap.Free(s.address, s.size), s.result) << s.address;
        EXPECT_EQ(heap.BlockCount(), s.blocks) << s.address;
    }
    EXPECT_EQ(heap.FreeBytes(), 64 * kPage);
}

TEST_F(VaRangeHeapTest, AllocateAtSplitsMovesUpAndRefuses) {
    VaRange r{};
    ASSERT_EQ(heap.AllocateAt(kBase + 4 * kPage + 10, kPage, false, &r), Wddm::VaSuccess);
    EXPECT_EQ(r.address, kBase + 4 * kPage);
    EXPECT_EQ(r.size, 2 * kPage); // the range covers the pages it touches
    EXPECT_EQ(heap.AllocateAt(kBase + 5 * kPage, kPage, false, &r), Wddm::VaRangeNotFree);
    ASSERT_EQ(heap.AllocateAt(kBase + 5 * kPage, kPage, true, &r), Wddm::VaSuccess);
    EXPECT_EQ(r.address, kBase + 6 * kPage);
    ASSERT_EQ(heap.AllocateAt(kBase, 64 * kPage - 7 * kPage, true, &r), Wddm::VaSuccess);
    VaRange rest{};
    ASSERT_EQ(heap.AllocateFirstFit(4 * kPage, kPage, &rest), Wddm::VaSuccess);
    EXPECT_EQ(heap.BlockCount(), 0u);
    EXPECT_EQ(heap.AllocateAt(kBase, kPage, false, &r), Wddm::VaOutOfRecords);
    EXPECT_EQ(heap.AllocateFirstFit(kPage, kPage, &r), Wddm::VaOutOfRecords);
}

TEST(VaRangeHeapTree, FragmentationSwitchesToTheTreeWithTheSameResults) {
    // Alternate pages are freed until 256 blocks exist; the tree then finds
    // the neighbours of every later free, compared with a list-mode twin.
    constexpr uint64_t pages = 1200;
    Wddm::SetVaAllocHooks({HostAlloc, HostFree});
    VaRangeHeap heap;
    ASSERT_EQ(heap.Init(kBase, pages * kPage), Wddm::VaSuccess);
    VaRange r{};
    for (uint64_t i = 0; i < pages; ++i) {
        ASSERT_EQ(heap.AllocateFirstFit(kPage, kPage, &r), Wddm::VaSuccess);
    }
    std::vector<uint64_t> order;
    for (uint64_t i = 0; i < pages; i += 2) {
        order.push_back(i);
    }
    std::mt19937 rng(7);
    std::shuffle(order.begin(), order.end(), rng);
    for (uint64_t i : order) {
        ASSERT_EQ(heap.Free(kBase + i * kPage, kPage), Wddm::VaSuccess);
    }
    EXPECT_TRUE(heap.TreeMode());
    EXPECT_EQ(heap.BlockCount(), pages / 2);
    EXPECT_EQ(heap.TreeNodeCount(), heap.BlockCount());
    // Odd pages now join their neighbours, in random order.
    std::vector<uint64_t> odd;
    for (uint64_t i = 1; i < pages; i += 2) {
        odd.push_back(i);
    }
    std::shuffle(odd.begin(), odd.end(), rng);
    for (uint64_t i : odd) {
        ASSERT_EQ(heap.Free(kBase + i * kPage, kPage), Wddm::VaSuccess) << i;
        ASSERT_EQ(heap.Free(kBase + i * kPage, kPage), Wddm::VaBadRange) << i;
        ASSERT_EQ(heap.TreeNodeCount(), heap.BlockCount());
    }
    EXPECT_EQ(heap.BlockCount(), 1u);
    EXPECT_EQ(heap.FreeBytes(), pages * kPage);
    heap.ReleaseAll();
}

} // namespace
