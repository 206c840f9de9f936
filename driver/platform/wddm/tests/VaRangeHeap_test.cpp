/*
 * Tests an allocator of address ranges that keeps its free space as a linked list of blocks and
 * adds a search tree once the list is badly fragmented. Small cases pin down splitting, coalescing
 * and refusals on a 64-page heap. Larger ones drive the heap into tree mode and compare it with a
 * page bitmap, or make the record allocator fail at a chosen point. The allocation hooks are
 * process-wide state, so they are installed before a heap's Init and stay the same until its
 * ReleaseAll.
 */
#include "wddm/VaRangeHeap.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <random>
#include <utility>
#include <vector>

namespace {

using Wddm::VaRange;
using Wddm::VaRangeHeap;

// 0x100000 is page 256, a multiple of the 1, 2 and 4 page alignments used below, so aligned
// offsets and aligned addresses agree. Being nonzero, it also leaves 0 free to mean "no address"
// in the page model.
constexpr uint64_t kBase = 0x100000;
constexpr uint64_t kPage = 4096;

// Copies the free list as (offset from kBase, size in bytes) pairs in list order. Nothing is
// sorted or merged here, so a comparison also catches blocks that are out of order or were left
// uncoalesced.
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
    // The free block now starts at page 1, and the next multiple of four pages is page 4. Pages 4
    // and 5 are taken, pages 1 to 3 stay behind as a block, and pages 6 to 63 form the other: 3 +
    // 58 = 61 free pages.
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
    // At the start pages 0 to 2 are taken and pages 3 to 63 are one block. The steps build on each
    // other, so their order matters; a refused step must leave the block count as it was.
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
    // The refused frees must not have been added to the total either.
    EXPECT_EQ(heap.FreeBytes(), 64 * kPage);
}

TEST_F(VaRangeHeapTest, AllocateAtSplitsMovesUpAndRefuses) {
    VaRange r{};
    // One page starting 10 bytes into page 4 ends 10 bytes into page 5, so both pages are taken.
    ASSERT_EQ(heap.AllocateAt(kBase + 4 * kPage + 10, kPage, false, &r), Wddm::VaSuccess);
    EXPECT_EQ(r.address, kBase + 4 * kPage);
    EXPECT_EQ(r.size, 2 * kPage); // the range covers the pages it touches
    // The third argument decides what a taken address means: false refuses, true searches upwards,
    // here from page 5 to page 6.
    EXPECT_EQ(heap.AllocateAt(kBase + 5 * kPage, kPage, false, &r), Wddm::VaRangeNotFree);
    ASSERT_EQ(heap.AllocateAt(kBase + 5 * kPage, kPage, true, &r), Wddm::VaSuccess);
    EXPECT_EQ(r.address, kBase + 6 * kPage);
    // Free now are pages 0 to 3 and 7 to 63. The first block is too small for 57 pages, so the
    // request moves up to page 7 and uses the second one exactly.
    ASSERT_EQ(heap.AllocateAt(kBase, 64 * kPage - 7 * kPage, true, &r), Wddm::VaSuccess);
    VaRange rest{};
    ASSERT_EQ(heap.AllocateFirstFit(4 * kPage, kPage, &rest), Wddm::VaSuccess);
    EXPECT_EQ(heap.BlockCount(), 0u);
    // With no free block left, a fixed address reports VaOutOfRecords, not the VaRangeNotFree it
    // gave above while blocks remained.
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
    // The fixed seed repeats the same shuffles on each run, so a failing page number can be
    // reproduced.
    std::mt19937 rng(7);
    std::shuffle(order.begin(), order.end(), rng);
    for (uint64_t i : order) {
        ASSERT_EQ(heap.Free(kBase + i * kPage, kPage), Wddm::VaSuccess);
    }
    EXPECT_TRUE(heap.TreeMode());
    // Even pages have allocated odd neighbours, so none of the 600 frees can merge.
    EXPECT_EQ(heap.BlockCount(), pages / 2);
    EXPECT_EQ(heap.TreeNodeCount(), heap.BlockCount());
    // Odd pages now join their neighbours, in random order.
    std::vector<uint64_t> odd;
    for (uint64_t i = 1; i < pages; i += 2) {
        odd.push_back(i);
    }
    std::shuffle(odd.begin(), odd.end(), rng);
    // An odd page joins the blocks on both sides into one. Page 1199 is the exception: it is the
    // last page and only extends the block before it. So 600 blocks shrink by 599 merges to 1.
    for (uint64_t i : odd) {
        ASSERT_EQ(heap.Free(kBase + i * kPage, kPage), Wddm::VaSuccess) << i;
        // The page now lies inside a larger block, so the lookup has to notice an overlap and not
        // just an equal start address.
        ASSERT_EQ(heap.Free(kBase + i * kPage, kPage), Wddm::VaBadRange) << i;
        ASSERT_EQ(heap.TreeNodeCount(), heap.BlockCount());
    }
    EXPECT_EQ(heap.BlockCount(), 1u);
    EXPECT_EQ(heap.FreeBytes(), pages * kPage);
    heap.ReleaseAll();
}

// Hooks that count live blocks and can refuse from a given allocation on.
struct CountingHooks {
    static inline int64_t live = 0;
    static inline int64_t allowed = -1; // allocations left before refusing; -1 never refuses
    static void* Alloc(void*, size_t size) {
        // Zero is tested before the countdown, so a value of 1 grants one allocation and refuses
        // the next, while -1 passes both tests. Refused calls never reach the live count.
        if (allowed == 0) {
            return nullptr;
        }
        if (allowed > 0) {
            --allowed;
        }
        ++live;
        return std::malloc(size);
    }
    static void Free(void*, void* memory) {
        --live;
        std::free(memory);
    }
    // The counters are static and outlive a test, so they are reset here. Call it before a heap
    // allocates: resetting with blocks outstanding would drive live below zero when they are
    // freed.
    static void Install() {
        live = 0;
        allowed = -1;
        Wddm::SetVaAllocHooks({&Alloc, &Free});
    }
};

// Frees every other page of a fully allocated heap, which leaves pages / 2
// blocks: past the tree threshold for 1024 pages.
void AllocateAllThenFreeEvenPages(VaRangeHeap& heap, uint64_t pages) {
    VaRange r{};
    for (uint64_t i = 0; i < pages; ++i) {
        ASSERT_EQ(heap.AllocateFirstFit(kPage, kPage, &r), Wddm::VaSuccess);
    }
    for (uint64_t i = 0; i < pages; i += 2) {
        ASSERT_EQ(heap.Free(kBase + i * kPage, kPage), Wddm::VaSuccess);
    }
}

// Requires one node per block in both directions: the equal counts rule out stray nodes, and the
// walk checks that each block's node describes it. A node's end is inclusive, so a one-page block
// ends at start + 4095, and its value is the address of the list record.
void ExpectTreeFollowsTheList(const VaRangeHeap& heap) {
    ASSERT_EQ(heap.TreeNodeCount(), heap.BlockCount());
    for (const Wddm::VaFreeRange* b = heap.Head(); b != nullptr; b = b->next) {
        ASSERT_NE(b->node, nullptr);
        ASSERT_EQ(b->node->start, b->start);
        ASSERT_EQ(b->node->end, b->start + b->size - 1);
        ASSERT_EQ(b->node->value, reinterpret_cast<uintptr_t>(b));
    }
}

// A heap fragmented into tree mode: every odd page allocated, every even one
// a block of its own.
class VaRangeHeapTreeTest : public ::testing::Test {
protected:
    static constexpr uint64_t pages = 1024;
    void SetUp() override {
        CountingHooks::Install();
        ASSERT_EQ(heap.Init(kBase, pages * kPage), Wddm::VaSuccess);
        AllocateAllThenFreeEvenPages(heap, pages);
        ASSERT_TRUE(heap.TreeMode());
    }
    void TearDown() override {
        heap.ReleaseAll();
        // Counts tree nodes as well as list records, since both come from the same hooks.
        EXPECT_EQ(CountingHooks::live, 0);
    }
    VaRangeHeap heap;
};

// Free pages as a bitmap; the heap's blocks must be exactly its runs, and
// first fit must pick what a scan of the runs picks.
TEST_F(VaRangeHeapTreeTest, MixedCallsMatchAPageModel) {
    std::vector<bool> freePage(pages, false);
    for (uint64_t i = 0; i < pages; i += 2) {
        freePage[i] = true;
    }
    std::vector<VaRange> taken;
    for (uint64_t i = 1; i < pages; i += 2) {
        taken.push_back({kBase + i * kPage, kPage});
    }
    // Collects the longest runs of free pages in ascending order, in the form Blocks returns: free
    // pages 2 to 4 become {8192, 12288}.
    auto runs = [&] {
        std::vector<std::pair<uint64_t, uint64_t>> out;
        for (uint64_t p = 0; p < pages;) {
            if (!freePage[p]) {
                ++p;
                continue;
            }
            uint64_t q = p;
            while (q < pages && freePage[q]) {
                ++q;
            }
            out.emplace_back(p * kPage, (q - p) * kPage);
            p = q;
        }
        return out;
    };
    auto mark = [&](const VaRange& r, bool isFree) {
        for (uint64_t p = (r.address - kBase) / kPage; p < (r.address - kBase + r.size) / kPage; ++p) {
            freePage[p] = isFree;
        }
    };
    std::mt19937 rng(11);
    for (int step = 0; step < 3000; ++step) {
        SCOPED_TRACE(step);
        // Values 0 to 3 free a range, 4 to 6 do a first fit and 7 to 9 ask for a fixed address.
        // When nothing is taken, a would-be free falls through to the first fit.
        const uint32_t op = rng() % 10;
        VaRange r{};
        if (op < 4 && !taken.empty()) {
            const size_t at = rng() % taken.size();
            const VaRange f = taken[at];
            // Removes the entry by moving the last one into its place; f is a copy because the
            // slot is overwritten.
            taken[at] = taken.back();
            taken.pop_back();
            ASSERT_EQ(heap.Free(f.address, f.size), Wddm::VaSuccess);
            mark(f, true);
            ASSERT_EQ(heap.Free(f.address, f.size), Wddm::VaBadRange) << "a second free";
        } else if (op < 7) {
            const uint64_t size = (1 + rng() % 3) * kPage;
            const uint64_t align = (1u << (rng() % 3)) * kPage;
            uint64_t expected = 0;
            for (auto [start, length] : runs()) {
                // Rounds the absolute address up, then checks that the size still fits behind the
                // gap. For a run of pages 2 to 4 with a four-page alignment, one page fits at page
                // 4 but two do not.
                const uint64_t at = (kBase + start + align - 1) / align * align;
                if (at + size <= kBase + start + length) {
                    expected = at;
                    break;
                }
            }
            const Wddm::VaResult got = heap.AllocateFirstFit(size, align, &r);
            if (expected == 0) {
                ASSERT_EQ(got, Wddm::VaOutOfRecords);
            } else {
                ASSERT_EQ(got, Wddm::VaSuccess);
                ASSERT_EQ(r.address, expected);
                taken.push_back(r);
                mark(r, false);
            }
        } else {
            const uint64_t page = rng() % pages;
            const uint64_t count = 1 + rng() % 2;
            // A range that runs past the end counts as not free: page 1023 with two pages gives
            // 1025 > 1024.
            bool allFree = page + count <= pages;
            for (uint64_t p = page; allFree && p < page + count; ++p) {
                allFree = freePage[p];
            }
            const Wddm::VaResult got = heap.AllocateAt(kBase + page * kPage, count * kPage, false, &r);
            // Compares success alone, because a refusal's code may differ: VaRangeNotFree, or
            // VaOutOfRecords when no block is left.
            ASSERT_EQ(got == Wddm::VaSuccess, allFree);
            if (allFree) {
                ASSERT_EQ(r.address, kBase + page * kPage);
                taken.push_back(r);
                mark(r, false);
            }
        }
        ASSERT_EQ(Blocks(heap), runs());
        ExpectTreeFollowsTheList(heap);
    }
}

TEST_F(VaRangeHeapTreeTest, NoMemoryForATreeNodeChangesNothing) {
    VaRange r{};
    ASSERT_EQ(heap.Free(kBase + 3 * kPage, kPage), Wddm::VaSuccess);
    ASSERT_EQ(heap.Free(kBase + 5 * kPage, kPage), Wddm::VaSuccess); // pages 2..6 one block
    struct Case {
        const char* what;
        std::function<Wddm::VaResult()> call;
    } cases[] = {
        {"a split in the middle of a block", [&] { return heap.AllocateAt(kBase + 4 * kPage, kPage, false, &r); }},
        {"a first fit leaving an alignment gap", [&] { return heap.AllocateFirstFit(2 * kPage, 4 * kPage, &r); }},
    };
    // Both calls cut the block of pages 2 to 6 in two. Taking page 4 leaves 2 to 3 and 5 to 6; the
    // first fit takes 4 and 5 and leaves 2 to 3 and 6. The extra block needs a record and a node,
    // and when the node is refused the record has to go back.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto blocks = Blocks(heap);
        const uint64_t freeBytes = heap.FreeBytes();
        const int64_t live = CountingHooks::live;
        CountingHooks::allowed = 1; // the record comes, its node does not
        EXPECT_EQ(c.call(), Wddm::VaOutOfRecords);
        CountingHooks::allowed = -1;
        EXPECT_EQ(Blocks(heap), blocks);
        EXPECT_EQ(heap.FreeBytes(), freeBytes);
        EXPECT_EQ(CountingHooks::live, live);
        ExpectTreeFollowsTheList(heap);
    }
    // A free with allocated pages on both sides needs a block of its own.
    ASSERT_EQ(heap.AllocateAt(kBase + 2 * kPage, 5 * kPage, false, &r), Wddm::VaSuccess);
    const auto blocks = Blocks(heap);
    const int64_t live = CountingHooks::live;
    CountingHooks::allowed = 1;
    EXPECT_EQ(heap.Free(kBase + 4 * kPage, kPage), Wddm::VaOutOfRecords);
    CountingHooks::allowed = -1;
    EXPECT_EQ(Blocks(heap), blocks);
    EXPECT_EQ(CountingHooks::live, live);
    ExpectTreeFollowsTheList(heap);
    // The same free succeeds once memory is available, so the failed attempt left the page
    // allocated.
    EXPECT_EQ(heap.Free(kBase + 4 * kPage, kPage), Wddm::VaSuccess);
    ExpectTreeFollowsTheList(heap);
    heap.ReleaseAll();
    EXPECT_EQ(CountingHooks::live, 0);

    // Entering tree mode without memory for every node stays with the
    // list, and a later free tries again. The 256th isolated free is
    // the one that reaches the threshold.
    ASSERT_EQ(heap.Init(kBase, pages * kPage), Wddm::VaSuccess);
    EXPECT_EQ(heap.TreeNodeCount(), 0u);
    for (uint64_t i = 0; i < pages; ++i) {
        ASSERT_EQ(heap.AllocateFirstFit(kPage, kPage, &r), Wddm::VaSuccess);
    }
    // 256 isolated frees use 256 records, and building the tree then gets 10 of the nodes it
    // needs. The free that triggers it still succeeds, the 10 nodes are returned, and 256 live
    // records remain.
    CountingHooks::allowed = 256 + 10;
    for (uint64_t i = 0; i < 2 * 256; i += 2) {
        ASSERT_EQ(heap.Free(kBase + i * kPage, kPage), Wddm::VaSuccess) << i;
    }
    EXPECT_FALSE(heap.TreeMode());
    EXPECT_EQ(heap.TreeNodeCount(), 0u);
    EXPECT_EQ(CountingHooks::live, 256);
    CountingHooks::allowed = -1;
    // Page 512 becomes the 257th block, and this free builds the whole tree, including nodes for
    // the earlier blocks.
    ASSERT_EQ(heap.Free(kBase + 2 * 256 * kPage, kPage), Wddm::VaSuccess);
    EXPECT_TRUE(heap.TreeMode());
    ExpectTreeFollowsTheList(heap);
}

} // namespace
