/*
 * Tests the manager that hands out GPU address ranges from a main heap, carves sections out of it,
 * and obtains a page-table block for each span it touches. An Owner stands behind the callbacks:
 * it counts allocations and locks, records table blocks, and can refuse a lock or a block on
 * request. The fixture creates a manager over 256 MiB and checks on teardown that records and
 * blocks were all returned. The last tests put GpuVaManagerBase on top, which turns memory
 * properties into reservations and partitions and takes the manager down with it.
 */
#include "wddm/GpuVaManagerBase.h"
#include "wddm/VaRangeManager.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <vector>

namespace {

using namespace Wddm;

constexpr uint64_t kStart = 0x100000;
constexpr uint64_t kSize = 256ull << 20;
// The directory sizes follow from this: 64 bytes cover 8 pages, so 8 bytes per page, and the
// growth test gets one-page spans from a block size of 8.
constexpr uint32_t kBlock = 64; // one span = 8 pages
constexpr uint64_t kSpan = 8 * 4096;
constexpr uint32_t kCoarse = 64 * 1024;

// Passed as the user pointer to the callbacks, which cast it back without a check, so a manager
// using these callbacks must be created with an Owner that outlives it.
struct Owner {
    std::vector<uint64_t> blockSpans;
    std::vector<uint64_t> freedBlocks;
    bool failBlocks = false;
    bool refuseLock = false;
    int locks = 0;
    int unlocks = 0;
    int liveAllocations = 0;
    int lockObject = 0;
};

void* Alloc(void* user, size_t size) {
    ++static_cast<Owner*>(user)->liveAllocations;
    return std::malloc(size);
}
void Free(void* user, void* p) {
    --static_cast<Owner*>(user)->liveAllocations;
    std::free(p);
}
// A return of 0 means no block. Handles count up from 0x1001, since the span is stored before the
// size is read; the growth test relies on 0x1001 and 0x1002.
uint64_t AllocBlock(void* user, uint64_t span) {
    auto* o = static_cast<Owner*>(user);
    if (o->failBlocks) {
        return 0;
    }
    o->blockSpans.push_back(span);
    return 0x1000 + o->blockSpans.size();
}
void FreeBlock(void* user, uint64_t handle) { static_cast<Owner*>(user)->freedBlocks.push_back(handle); }
// A nonzero return refuses the lock. The attempt is counted before the answer, so locks equals
// unlocks only while nothing is refused.
int32_t LockCb(void* user, VaLockArgs* args) {
    auto* o = static_cast<Owner*>(user);
    EXPECT_EQ(args->lockObject, &o->lockObject);
    EXPECT_EQ(args->value, 1u);
    ++o->locks;
    return o->refuseLock ? 1 : 0;
}
void UnlockCb(void* user, void*) { ++static_cast<Owner*>(user)->unlocks; }

VaRangeManagerCreateInfo MakeInfo(Owner& owner, uint64_t size = kSize, uint32_t flags = 0) {
    VaRangeManagerCreateInfo info{};
    info.size = VaCreateInfoSize;
    info.version = VaInterfaceVersion;
    info.allocate = Alloc;
    info.free = Free;
    info.allocateTableBlock = AllocBlock;
    info.freeTableBlock = FreeBlock;
    info.lock = LockCb;
    info.unlock = UnlockCb;
    info.start = kStart;
    // The end address is inclusive, hence the -1.
    info.end = kStart + size - 1;
    info.tableBlockSize = kBlock;
    info.coarseGranularity = kCoarse;
    info.lockObject = &owner.lockObject;
    info.flags = flags;
    // Asking for batch frees needs an accepted parameter as well: 1 passes, while Create refuses
    // 2.
    info.batchParameter = flags != 0 ? 1 : 0;
    return info;
}

class VaRangeManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetVaAllocHooks({Alloc, Free});
        manager = VaRangeManager::Create(&owner, MakeInfo(owner, kSize, VaManagerFreeBatch));
        ASSERT_NE(manager, nullptr);
    }
    void TearDown() override {
        // Tests whose partitions have already destroyed the manager set the pointer to null, and
        // the counts below still apply to them.
        if (manager != nullptr) {
            manager->Destroy();
        }
        EXPECT_EQ(owner.liveAllocations, 0) << "every record goes back through the hooks";
        EXPECT_EQ(owner.freedBlocks.size(), owner.blockSpans.size());
    }
    VaAllocResult Alloc1(uint64_t size, uint32_t alignment, uint32_t flags = 0, uint64_t fixed = 0,
                         VaResult expect = VaSuccess, VaSection* section = nullptr) {
        // The address and size start as all ones, so a test can tell an output that was cleared to
        // 0 from one that Allocate never wrote.
        VaAllocResult r{~0ull, ~0ull, nullptr};
        EXPECT_EQ(manager->Allocate({size, alignment, flags, fixed, 0, section}, &r), expect);
        return r;
    }
    Owner owner;
    VaRangeManager* manager = nullptr;
};

TEST(VaRangeManagerCreate, RefusesBadRecords) {
    struct Case {
        const char* name;
        void (*edit)(VaRangeManagerCreateInfo&);
    } cases[] = {
        {"version", [](VaRangeManagerCreateInfo& i) { i.version = 0x20002; }},
        {"block size", [](VaRangeManagerCreateInfo& i) { i.tableBlockSize = 0; }},
        {"granularity", [](VaRangeManagerCreateInfo& i) { i.coarseGranularity = 0; }},
        {"end zero", [](VaRangeManagerCreateInfo& i) { i.end = 0; }},
        {"start not below end", [](VaRangeManagerCreateInfo& i) { i.start = i.end; }},
        {"batch parameter",
         [](VaRangeManagerCreateInfo& i) {
             i.flags = VaManagerFreeBatch;
             i.batchParameter = 2;
         }},
    };
    Owner owner;
    SetVaAllocHooks({Alloc, Free});
    // Each case spoils one aspect of a record that is otherwise accepted. A null result leaves
    // nothing to destroy, so the allocation count must already be back at 0.
    for (const auto& c : cases) {
        VaRangeManagerCreateInfo info = MakeInfo(owner);
        c.edit(info);
        EXPECT_EQ(VaRangeManager::Create(&owner, info), nullptr) << c.name;
        EXPECT_EQ(owner.liveAllocations, 0) << c.name;
    }
}

TEST_F(VaRangeManagerTest, DirectoryCoversTheRangeInSpans) {
    const auto& dir = manager->Directory();
    EXPECT_EQ(dir.SpanSize(), kSpan);
    // The base is the start rounded down to a span; 0x100000 is exactly 32 spans of 0x8000, so
    // here it equals kStart.
    EXPECT_EQ(dir.BaseAddress(), kStart / kSpan * kSpan);
    EXPECT_EQ(dir.SpanCount(), kSize / kSpan);
    // 256 MiB in spans of 32 KiB makes 8192 spans, and with 256 spans to a slot that is 32 slots.
    EXPECT_EQ(dir.SlotCount(), 32u);
}

TEST_F(VaRangeManagerTest, AllocationResultsByRequest) {
    Alloc1(4096, 4096, 0, kStart + 16 * kCoarse); // occupies one coarse-aligned address
    // Coarse requests replace the heap's reason with VaCoarseSearchFailed: a bad alignment is
    // VaBadRange without the flag, and a taken address VaRangeNotFree. A misaligned coarse address
    // has a code of its own. With the lower-bound flag the address is a minimum, so the taken page
    // is passed over instead of refused.
    struct Case {
        const char* name;
        uint64_t size;
        uint32_t alignment;
        uint32_t flags;
        uint64_t fixed;
        VaResult result;
        uint64_t outSize;
    } cases[] = {
        {"size zero", 0, 4096, 0, 0, VaBadRange, ~0ull},
        {"alignment not a power of two", 4096, 3 * 4096, 0, 0, VaBadRange, 0},
        {"coarse, alignment not a power of two", 4096, 3 * 4096, VaAllocCoarse, 0, VaCoarseSearchFailed, 0},
        {"coarse fixed address misaligned", 4096, 4096, VaAllocCoarse, kStart + 4096, VaCoarseMisaligned, 0},
        {"fixed address taken", 4096, 4096, 0, kStart + 16 * kCoarse, VaRangeNotFree, 0},
        {"coarse fixed address taken", 4096, 4096, VaAllocCoarse, kStart + 16 * kCoarse, VaCoarseSearchFailed, 0},
        {"too large", kSize * 2, 4096, 0, 0, VaOutOfRecords, 0},
        {"coarse size rounds up", 4096, 4096, VaAllocCoarse, 0, VaSuccess, kCoarse},
        {"page size rounds up", 100, 1, 0, 0, VaSuccess, 4096},
        {"lower bound moves up", 4096, 4096, VaAllocLowerBound, kStart + 16 * kCoarse, VaSuccess, 4096},
    };
    for (const auto& c : cases) {
        VaAllocResult r = Alloc1(c.size, c.alignment, c.flags, c.fixed, c.result);
        EXPECT_EQ(r.size, c.outSize) << c.name;
        // Leaves out the zero size, where both outputs keep their initial all ones; the other
        // failures clear them.
        if (c.result != VaSuccess && c.outSize == 0) {
            EXPECT_EQ(r.address, 0u) << c.name;
        }
        EXPECT_EQ(r.nodeMask, nullptr) << c.name;
    }
    EXPECT_EQ(owner.locks, owner.unlocks);
    // One lock for the setup allocation and nine for the cases other than the zero size. A bad
    // alignment is therefore found under the lock, and the failing paths unlock too.
    EXPECT_EQ(owner.locks, 10) << "a zero size is refused before locking";
}

TEST_F(VaRangeManagerTest, PageTableBlocksOncePerSpan) {
    // Straddles spans 0 and 1 of the directory.
    VaAllocResult a = Alloc1(kSpan, 4096, 0, kStart + kSpan / 2);
    EXPECT_EQ(a.address, kStart + kSpan / 2);
    // The callback receives the start address of the span, not of the allocation, which begins
    // half a span in.
    EXPECT_EQ(owner.blockSpans, (std::vector<uint64_t>{kStart, kStart + kSpan}));
    Alloc1(4096, 4096, 0, kStart);
    // The first range ends at one and a half spans, so this page is free and lies in span 1, which
    // already has its block.
    Alloc1(4096, 4096, 0, kStart + kSpan + kSpan / 2);
    EXPECT_EQ(owner.blockSpans.size(), 2u) << "spans already backed obtain no block";
}

TEST_F(VaRangeManagerTest, MissingPageTableBlockReturnsTheRange) {
    const uint64_t freeBefore = manager->MainHeap().FreeBytes();
    owner.failBlocks = true;
    VaAllocResult r = Alloc1(4096, 4096, 0, 0, VaNoPageTableBlock);
    // The range is taken before its table block is requested, so the failure has to undo the heap
    // allocation and clear the outputs.
    EXPECT_EQ(r.address, 0u);
    EXPECT_EQ(manager->MainHeap().FreeBytes(), freeBefore);
    r = Alloc1(4096, 4096, VaAllocCoarse, 0, VaNoPageTableBlock);
    EXPECT_EQ(r.size, 0u) << "a page-table failure keeps its own code for coarse requests";
    owner.failBlocks = false;
    r = Alloc1(4096, 4096);
    EXPECT_EQ(r.address, kStart) << "the range was free again";
}

TEST_F(VaRangeManagerTest, RefusedLockChangesNothing) {
    owner.refuseLock = true;
    VaAllocResult r{};
    EXPECT_EQ(manager->Allocate({4096, 4096, 0, 0, 0, nullptr}, &r), VaLockRefused);
    EXPECT_EQ(manager->ReserveFixedRange({kStart, 4096}), VaLockRefused);
    EXPECT_EQ(manager->CreateSection(kCoarse, 0, 0, 0), nullptr);
    // A refused lock was never held, so it must not be followed by an unlock.
    EXPECT_EQ(owner.unlocks, 0);
    EXPECT_EQ(manager->MainHeap().FreeBytes(), kSize);
}

TEST_F(VaRangeManagerTest, SectionsHoldTheirAllocations) {
    // The size is rounded up first, from one unit and a byte to two. The end then lies 100 bytes
    // past unit 6 and rounds up to 7, while the base rounds down to 4: 7 - 4 = 3 units.
    VaSection* s = manager->CreateSection(kCoarse + 1, 7, 9, kStart + 4 * kCoarse + 100);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->heap.Base(), kStart + 4 * kCoarse);
    EXPECT_EQ(s->heap.Size(), 3 * kCoarse) << "base aligned down, end aligned up";
    EXPECT_EQ(manager->SectionCount(), 1u);
    VaAllocResult r = Alloc1(4096, 4096, 0, 0, VaSuccess, s);
    EXPECT_EQ(r.address, kStart + 4 * kCoarse);
    // A section with a live allocation is refused and stays registered; it can be destroyed once
    // the range has gone back to the section's heap.
    EXPECT_EQ(manager->DestroySection(s), VaSectionBusy);
    EXPECT_EQ(manager->SectionCount(), 1u);
    EXPECT_EQ(manager->DestroySection(nullptr), VaBadRange);
    ASSERT_EQ(s->heap.Free(r.address, r.size), VaSuccess);
    const uint64_t freeBefore = manager->MainHeap().FreeBytes();
    EXPECT_EQ(manager->DestroySection(s), VaSuccess);
    EXPECT_EQ(manager->MainHeap().FreeBytes(), freeBefore + 3 * kCoarse);
    EXPECT_EQ(manager->SectionCount(), 0u);
}

TEST_F(VaRangeManagerTest, FixedReservations) {
    // Bytes 100 to 299 lie in the first page, so that whole page is reserved, while the record
    // keeps the requested range next to the allocated one.
    EXPECT_EQ(manager->ReserveFixedRange({kStart + 100, 200}), VaSuccess);
    ASSERT_NE(manager->FirstReservation(), nullptr);
    EXPECT_EQ(manager->FirstReservation()->allocated.address, kStart);
    EXPECT_EQ(manager->FirstReservation()->allocated.size, 4096u);
    EXPECT_EQ(manager->FirstReservation()->requested.address, kStart + 100);
    EXPECT_EQ(manager->ReserveFixedRange({kStart, 4096}), VaRangeNotFree);
    EXPECT_EQ(manager->ReserveFixedRange({kStart - 4096, 4096}), VaBadRange);
    // Starts on the last page and runs one page past the end; a partial overlap with the managed
    // range is not enough.
    EXPECT_EQ(manager->ReserveFixedRange({kStart + kSize - 4096, 8192}), VaBadRange);
    EXPECT_EQ(manager->ReserveFixedRange({kStart + 8192, 0}), VaBadRange);
    EXPECT_EQ(manager->ReservationCount(), 1u);
}

TEST_F(VaRangeManagerTest, FreeBatchReturnsRangesToTheirHeaps) {
    VaSection* s = manager->CreateSection(kCoarse, 0, 0, kStart + kCoarse);
    ASSERT_NE(s, nullptr);
    VaAllocResult inSection = Alloc1(8192, 4096, 0, 0, VaSuccess, s);
    VaAllocResult inMain = Alloc1(4096, 4096);
    VaAllocResult owned = Alloc1(4096, 4096);
    // The layout is a 4-byte count followed by entries of 24 bytes, here four of them.
    alignas(8) unsigned char storage[4 + 4 * 24] = {};
    auto* batch = reinterpret_cast<VaFreeBatch*>(storage);
    batch->SetEntry(0, {inSection.address, inSection.size, 0});
    batch->SetEntry(1, {inMain.address, inMain.size, 0});
    batch->SetEntry(2, {inMain.address, inMain.size, 0}); // already free
    batch->SetEntry(3, {owned.address, owned.size, 0x55});
    batch->SetCount(4);
    // The bad entry decides the result but does not stop the loop: entry 3 comes after it and is
    // still freed, which the count of 1 in the main heap shows.
    EXPECT_EQ(manager->FreeBatch(batch), VaBadRange);
    EXPECT_EQ(batch->Count(), 0u) << "the batch is emptied even when an entry fails";
    // An address inside a section goes back to that section's heap, although the main heap holds
    // the whole section as one allocation.
    EXPECT_EQ(s->heap.AllocationCount(), 0u);
    EXPECT_EQ(s->heap.FreeBytes(), kCoarse);
    EXPECT_EQ(manager->MainHeap().AllocationCount(), 1u) << "only the section's range is still allocated";
}

TEST(VaRangeManagerFreeBatch, DisabledKeepsTheBatch) {
    Owner owner;
    SetVaAllocHooks({Alloc, Free});
    // MakeInfo sets no flags by default, so batch frees are off. FreeBatch then refuses and leaves
    // the count at 1, whereas an enabled manager empties the batch even on failure.
    VaRangeManager* m = VaRangeManager::Create(&owner, MakeInfo(owner));
    ASSERT_NE(m, nullptr);
    alignas(8) unsigned char storage[4 + 24] = {};
    auto* batch = reinterpret_cast<VaFreeBatch*>(storage);
    batch->SetEntry(0, {kStart, 4096, 0});
    batch->SetCount(1);
    EXPECT_EQ(m->FreeBatch(batch), VaBadRange);
    EXPECT_EQ(batch->Count(), 1u);
    m->Destroy();
    EXPECT_EQ(owner.liveAllocations, 0);
}

TEST(VaRangeManagerDirectory, GrowsBeyondTheInitialTopLevel) {
    Owner owner;
    SetVaAllocHooks({Alloc, Free});
    // One span per page: 256 × 128 spans fill the capped top level.
    VaRangeManagerCreateInfo info = MakeInfo(owner, 4096ull * 256 * 130);
    info.tableBlockSize = 8;
    VaRangeManager* m = VaRangeManager::Create(&owner, info);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->Directory().SlotCount(), 128u);
    VaAllocResult r{};
    ASSERT_EQ(m->Allocate({4096, 4096, 0, kStart, 0, nullptr}, &r), VaSuccess);
    // Span 256 * 129 = 33024 belongs to slot 129. Backing it doubles the top level from 128 to 256
    // slots.
    const uint64_t high = kStart + 4096ull * 256 * 129;
    ASSERT_EQ(m->Allocate({4096, 4096, 0, high, 0, nullptr}, &r), VaSuccess);
    EXPECT_EQ(m->Directory().SlotCount(), 256u);
    EXPECT_EQ(m->Directory().Entry(0), 0x1001u) << "earlier entries survive the growth";
    EXPECT_EQ(m->Directory().Entry((high - m->Directory().BaseAddress()) / 4096), 0x1002u);
    m->Destroy();
    EXPECT_EQ(owner.liveAllocations, 0);
    EXPECT_EQ(owner.freedBlocks.size(), 2u);
}

// Gives the base class a manager made by the test. The overrides are inert because table blocks
// here come from the Owner callbacks the manager was created with.
class TestVaManager : public GpuVaManagerBase {
public:
    explicit TestVaManager(VaRangeManager* m) { manager_ = m; }
    Platform::Result CreateRangeManager() override { return Platform::Success; }
    Platform::Result AllocateVa(const GpuVaRequest&, uint64_t*) override { return Platform::Success; }
    void CountDeferredFree() override {}
    uint64_t AllocateTableBlock(uint64_t) override { return 0; }
    void FreeTableBlock(uint64_t) override {}
};

TEST_F(VaRangeManagerTest, PartitionsFromTheDeviceProperties) {
    Platform::MemoryProperties props{};
    props.reservedRangeCount = 1;
    props.reservedRanges[0] = {kStart, 4096};
    props.partitions[0] = {kStart + kCoarse, 4 * kCoarse};
    props.partitions[4] = {kStart + 8 * kCoarse, 2 * kCoarse};
    TestVaManager va(manager);
    // Partitions keep their index from the properties: 0 and 4 get sections, while the untouched
    // entry 1 stays null.
    ASSERT_EQ(va.InitPartitions(props), Platform::Success);
    EXPECT_NE(va.Partition(0), nullptr);
    EXPECT_EQ(va.Partition(1), nullptr);
    EXPECT_EQ(va.Partition(4)->heap.Base(), kStart + 8 * kCoarse);
    EXPECT_EQ(manager->ReservationCount(), 1u);
    Alloc1(4096, 4096, 0, 0, VaSuccess, va.Partition(4)); // a live allocation does not stop the release
    EXPECT_EQ(va.ReleasePartitions(), Platform::Success);
    EXPECT_EQ(va.Manager(), nullptr);
    // ReleasePartitions has destroyed the manager, so the fixture must not destroy it a second
    // time.
    manager = nullptr;

    TestVaManager none(nullptr);
    // Without a manager the setup fails with the same result as a range that cannot be placed.
    EXPECT_EQ(none.InitPartitions(props), Platform::ErrorOutOfGpuMemory);
}

TEST_F(VaRangeManagerTest, PartitionOverlappingAFixedRangeFails) {
    Platform::MemoryProperties props{};
    props.reservedRangeCount = 1;
    props.reservedRanges[0] = {kStart, 4096};
    // The partition contains the reserved first page, so the two cannot both be placed.
    props.partitions[0] = {kStart, kCoarse};
    TestVaManager va(manager);
    EXPECT_EQ(va.InitPartitions(props), Platform::ErrorOutOfGpuMemory);
    // A failed setup still has to be released: this call takes down the manager and whatever was
    // placed, and teardown checks that nothing is left.
    va.ReleasePartitions();
    manager = nullptr;
}

} // namespace
