#include "support/Arena.h"
#include "support/ArenaHost.h"
#include "support/ArenaVector.h"
#include "support/HugePages.h"
#include "core/Compiler.h"
#include "core/CompilerEntry.h"
#include "tools/FakeClient.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>

#if defined(__linux__)
#include <sys/mman.h>
#endif

using namespace sc;

namespace {

class ArenaTest : public ::testing::Test {
protected:
    void SetUp() override {
        compiler = client.Create(14);
        ASSERT_NE(compiler, nullptr);
    }
    void TearDown() override {
        DestroyCompiler(compiler);
        EXPECT_EQ(client.LiveAllocations(), 0u);
    }

    FakeClient client;
    Compiler* compiler = nullptr;
};

TEST_F(ArenaTest, SmallAllocationsShareOneBlockAndAreRoundedToEight) {
    Arena* arena = compiler->CreateArena();
    size_t before = client.AllocationCount();
    auto* a = static_cast<char*>(arena->Alloc(3));
    auto* b = static_cast<char*>(arena->Alloc(9));
    auto* c = static_cast<char*>(arena->AllocZeroed(3, 5));
    EXPECT_EQ(b - a, 8);
    EXPECT_EQ(c - b, 16);
    EXPECT_EQ(client.AllocationCount(), before + 1);
    EXPECT_EQ(client.LargestRequest(), Arena::kBlockSize + Arena::kBlockHeader);
    for (int i = 0; i < 15; ++i) EXPECT_EQ(c[i], 0);
    arena->~Arena();
    compiler->ClientFree(arena);
}

// A client whose memory arrives dirty: what must read as zero is cleared by
// the arena itself, never taken from the client.
class DirtyHost : public ArenaHost {
public:
    void* ClientAllocate(uint32_t bytes) override { return std::memset(std::malloc(bytes), 0xFF, bytes); }
    void ClientFree(void* memory) override { std::free(memory); }

protected:
    void Abandon(int32_t, int32_t) override { std::abort(); }
};

TEST(ArenaOverDirtyMemory, ZeroedAllocationsAndVectorGapsReadAsZero) {
    DirtyHost host;
    Arena arena(&host);
    auto* words = static_cast<uint32_t*>(arena.AllocZeroed(100, sizeof(uint32_t)));
    for (int i = 0; i < 100; ++i) EXPECT_EQ(words[i], 0u) << i;
    // A block of its own, larger than the standard one.
    auto* large = static_cast<uint8_t*>(arena.AllocZeroed(Arena::kBlockSize + 1, 1));
    EXPECT_EQ(large[0], 0);
    EXPECT_EQ(large[Arena::kBlockSize], 0);
    // Indexing past the capacity grows into fresh storage: the gap reads as zero.
    ArenaVector<uint64_t> v(&arena);
    v.PushBack(7);
    v[300] = 9;
    EXPECT_EQ(v[0], 7u);
    for (uint32_t i = 1; i < 300; ++i) EXPECT_EQ(v.At(i), 0u) << i;
    EXPECT_EQ(v[300], 9u);
    // With zero fill the whole new room reads as zero.
    ArenaVector<uint32_t> filled(&arena, true);
    filled[5] = 1;
    for (uint32_t i = 6; i < filled.Capacity(); ++i) EXPECT_EQ(filled.At(i), 0u) << i;
    // So does the first room: an element reached through Grow inside it
    // (a block's record by its id) starts as zero.
    ArenaVector<uint64_t> first(&arena, true);
    EXPECT_EQ(first.Grow(1), 0u);
    EXPECT_EQ(first.At(0), 0u);
}

TEST_F(ArenaTest, LargeRequestGetsItsOwnBlockThenSmallOnesTakeAStandardBlock) {
    Arena* arena = compiler->CreateArena();
    arena->Alloc(40000);
    EXPECT_EQ(client.LargestRequest(), 40000u + Arena::kBlockHeader);
    EXPECT_EQ(arena->Remaining(), 0u);
    size_t before = client.AllocationCount();
    arena->Alloc(8);
    EXPECT_EQ(client.AllocationCount(), before + 1);
    EXPECT_EQ(arena->Remaining(), static_cast<size_t>(Arena::kBlockSize) - 8);
    arena->~Arena();
    compiler->ClientFree(arena);
}

// From the size on which a block is carved on whole huge pages, its payload
// starts on one and is rounded up to them, however the client placed it
// (the client is asked for a page more); a byte short of it, nothing moves.
TEST_F(ArenaTest, LargeBlocksAreCarvedOnWholeHugePages) {
    struct Case {
        size_t request;
        bool onHugePages;
        size_t payload;
    } cases[] = {
        {Arena::kOnHugePages - 8, false, Arena::kOnHugePages - 8},
        {Arena::kOnHugePages, true, kHugePageSize},
        {kHugePageSize, true, kHugePageSize},
        {kHugePageSize + 8, true, 2 * kHugePageSize},
    }; // by size, so the largest request is the last case's
    for (const Case& c : cases) {
        Arena* arena = compiler->CreateArena();
        const auto at = reinterpret_cast<uintptr_t>(arena->Alloc(c.request));
        const size_t extra = c.onHugePages ? kHugePageSize : 0;
        EXPECT_EQ(client.LargestRequest(), c.payload + Arena::kBlockHeader + extra) << c.request;
        EXPECT_EQ(at % kHugePageSize == 0, c.onHugePages) << c.request;
        EXPECT_EQ(arena->Remaining(), c.payload - c.request) << c.request;
        EXPECT_TRUE(arena->Holds(reinterpret_cast<const void*>(at + c.payload - 1))) << c.request;
        arena->~Arena();
        compiler->ClientFree(arena);
    }
}

TEST_F(ArenaTest, ReleaseAllReturnsEveryBlockAndArenaStaysUsable) {
    Arena* arena = compiler->CreateArena();
    size_t live = client.LiveAllocations();
    arena->ReleaseAll(); // never allocated: nothing handed back
    EXPECT_EQ(client.LiveAllocations(), live);
    EXPECT_EQ(arena->BlockSize(), Arena::kBlockSize);
    for (int i = 0; i < 5; ++i) arena->Alloc(30000);
    EXPECT_EQ(client.LiveAllocations(), live + 5);
    arena->ReleaseAll();
    EXPECT_EQ(client.LiveAllocations(), live);
    EXPECT_FALSE(arena->HasBlocks());
    EXPECT_NE(arena->Alloc(16), nullptr);
    arena->~Arena();
    compiler->ClientFree(arena);
}

TEST_F(ArenaTest, ObjectsKnowTheirArena) {
    Arena* arena = compiler->CreateArena();
    struct Thing {
        int value;
    };
    Thing* thing = arena->New<Thing>(Thing{7});
    EXPECT_EQ(thing->value, 7);
    EXPECT_EQ(Arena::OwnerOf(thing), arena);
    arena->~Arena();
    compiler->ClientFree(arena);
}

// Holds answers for every block the arena has, header included, up to the
// last byte of each and not one past it; once the blocks are given back it
// holds none of them.
TEST_F(ArenaTest, HoldsEveryByteOfItsBlocksAndNothingPastThem) {
    Arena* arena = compiler->CreateArena();
    EXPECT_FALSE(arena->Holds(nullptr));
    // A standard block, then a large request's block of its own; taken as
    // addresses, since the bytes just outside a block are no object's.
    const auto first = reinterpret_cast<uintptr_t>(arena->Alloc(8));
    const auto large = reinterpret_cast<uintptr_t>(arena->Alloc(40000));
    ASSERT_EQ(client.LargestRequest(), 40000u + Arena::kBlockHeader);
    struct Case {
        const char* what;
        uintptr_t address;
        bool held;
    };
    const Case cases[] = {
        {"standard block's first byte", first - Arena::kBlockHeader, true},
        {"byte before the standard block", first - Arena::kBlockHeader - 1, false},
        {"standard block's last byte", first + Arena::kBlockSize - 1, true},
        {"byte past the standard block", first + Arena::kBlockSize, false},
        {"large block's first byte", large - Arena::kBlockHeader, true},
        {"large block's last byte", large + 40000 - 1, true},
        {"byte past the large block", large + 40000, false},
    };
    const auto at = [](uintptr_t address) { return reinterpret_cast<const void*>(address); };
    for (const Case& c : cases) EXPECT_EQ(arena->Holds(at(c.address)), c.held) << c.what;
    Arena* other = compiler->CreateArena();
    EXPECT_TRUE(other->Holds(other->Alloc(8)));
    EXPECT_FALSE(other->Holds(at(first)));
    EXPECT_FALSE(arena->Holds(other->Alloc(8)));
    arena->ReleaseAll();
    for (const Case& c : cases) EXPECT_FALSE(arena->Holds(at(c.address))) << c.what << " after the release";
    other->~Arena();
    compiler->ClientFree(other);
    arena->~Arena();
    compiler->ClientFree(arena);
}

TEST_F(ArenaTest, GrowingBlocksDoubleUpToTheirLimitAndStartAgainAfterRelease) {
    Arena* arena = compiler->CreateArena();
    arena->GrowBlocksUpTo(4 * Arena::kBlockSize);
    const auto fillBlock = [&] {
        const size_t before = client.AllocationCount();
        arena->Alloc(8);
        EXPECT_EQ(client.AllocationCount(), before + 1);
        const size_t size = arena->Remaining() + 8;
        arena->Alloc(arena->Remaining());
        return size;
    };
    const size_t standard = Arena::kBlockSize;
    // The third block reaches the limit exactly; the fourth stays there.
    for (size_t expected : {standard, 2 * standard, 4 * standard, 4 * standard}) EXPECT_EQ(fillBlock(), expected);
    arena->ReleaseAll();
    EXPECT_EQ(fillBlock(), standard);
    EXPECT_EQ(fillBlock(), 2 * standard);
    arena->~Arena();
    compiler->ClientFree(arena);
}

TEST_F(ArenaTest, ExhaustedClientMemoryUnwindsWithErrorTwo) {
    Arena* arena = compiler->EnsureArena(CompilerBase::kArenaScratch);
    client.FailAfter(0);
    bool returned = false;
    int32_t code = compiler->RunGuarded([&] {
        arena->Alloc(64);
        returned = true;
    });
    EXPECT_EQ(code, CompilerBase::kErrorOutOfMemory);
    EXPECT_EQ(compiler->ErrorValue(), -1);
    EXPECT_FALSE(returned);
    client.FailAfter(-1);
    compiler->ClearError();
}

TEST_F(ArenaTest, RequestsBeyondTheCallbacksRangeFailInsteadOfTruncating) {
    Arena* arena = compiler->EnsureArena(CompilerBase::kArenaScratch);
    EXPECT_EQ(compiler->RunGuarded([&] { arena->Alloc(0xFFFFFFF8u); }), CompilerBase::kErrorOutOfMemory);
    compiler->ClearError();
    EXPECT_EQ(compiler->RunGuarded([&] { arena->AllocZeroed(0x10000, 0x10001); }), CompilerBase::kErrorOutOfMemory);
    compiler->ClearError();
}

// Only whole 2 MB pages inside a block are advised: a block a byte short of
// covering one, at either end, gets no advice.
TEST(HugePagesInside, CoversOnlyWholeAlignedPagesOfTheBlock) {
    constexpr uintptr_t kPage = kHugePageSize;
    struct Case {
        uintptr_t address;
        size_t bytes;
        uintptr_t begin;
        uintptr_t end;
    } cases[] = {
        {4 * kPage, kPage, 4 * kPage, 5 * kPage}, // exactly one aligned page
        {4 * kPage, kPage - 1, 4 * kPage, 4 * kPage}, // one byte short
        {4 * kPage + 16, kPage, 5 * kPage, 5 * kPage}, // a malloc header in front
        {4 * kPage + 16, 2 * kPage - 16, 5 * kPage, 6 * kPage}, // the first whole page fits
        {4 * kPage + 16, 2 * kPage - 17, 5 * kPage, 5 * kPage}, // a byte short of it
        {4 * kPage + 16, 5 * kPage, 5 * kPage, 9 * kPage}, // tail past the last page left out
        {4 * kPage, 0x7F00 + 16, 4 * kPage, 4 * kPage}, // a standard block
    };
    for (const Case& c : cases) {
        const HugePageSpan span = HugePagesInside(c.address, c.bytes);
        EXPECT_EQ(span.begin, c.begin) << std::hex << c.address << " + " << c.bytes;
        EXPECT_EQ(span.end, c.end) << std::hex << c.address << " + " << c.bytes;
    }
}

#if defined(__linux__)
// A block handed out again over pages already made huge keeps what backs
// them: dropping them on every compile faulted and cleared 2 MB a page
// anew. Seen through the bytes: a page dropped reads back as zero.
TEST(AdviseHugePages, PagesAdvisedOnceAreNotDroppedAgain) {
    const size_t mapped = 3 * kHugePageSize;
    void* memory = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(memory, MAP_FAILED);
    const HugePageSpan span = HugePagesInside(reinterpret_cast<uintptr_t>(memory), mapped);
    ASSERT_GE(span.end - span.begin, kHugePageSize);
    auto* page = reinterpret_cast<unsigned char*>(span.begin);
    AdviseHugePages(page, kHugePageSize);
    std::memset(page, 0x5A, kHugePageSize);
    AdviseHugePages(page, kHugePageSize);
    EXPECT_EQ(page[0], 0x5A);
    EXPECT_EQ(page[kHugePageSize - 1], 0x5A);
    munmap(memory, mapped);
}

// A client that places each block where the test says, in memory of its own
// that it filled with a pattern first.
class PlacingHost : public ArenaHost {
public:
    void* ClientAllocate(uint32_t bytes) override {
        given = bytes;
        return next;
    }
    void ClientFree(void*) override {}

    char* next = nullptr;
    uint32_t given = 0;

protected:
    void Abandon(int32_t, int32_t) override { std::abort(); }
};

// What backs a block's huge pages is dropped (reads back as zero) before its
// first touch: that must stay inside the block the client handed over,
// wherever the client placed it, or the client's own bytes beside it are
// lost. A drop can only reach the huge pages the block's edges fall in, so
// the pattern reaches a huge page past either edge.
TEST(ArenaOverPlacedMemory, DroppingPagesLeavesEveryByteOutsideTheBlock) {
    const size_t requests[] = {Arena::kOnHugePages - 8, Arena::kOnHugePages, kHugePageSize,    kHugePageSize + 8,
                               2 * kHugePageSize,       4 * kHugePageSize,   5 * kHugePageSize};
    const size_t offsets[] = {0, 1, 16, kHugePageSize - 17, kHugePageSize - 16, kHugePageSize - 1};
    // Each case on addresses no other case used, so no drop is skipped as
    // done before. A block is at most its request, a page of rounding, the
    // header and a page of slack.
    const size_t slot = 12 * kHugePageSize;
    const size_t mapped = std::size(requests) * std::size(offsets) * slot + kHugePageSize;
    void* memory = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(memory, MAP_FAILED);
    const uintptr_t first = HugePagesInside(reinterpret_cast<uintptr_t>(memory), mapped).begin;
    size_t index = 0;
    for (size_t request : requests) {
        for (size_t offset : offsets) {
            char* base = reinterpret_cast<char*>(first + index++ * slot);
            char* filledEnd = base + kHugePageSize + offset + request + Arena::kBlockHeader + 3 * kHugePageSize;
            std::memset(base, 0x5A, static_cast<size_t>(filledEnd - base));
            PlacingHost host;
            host.next = base + kHugePageSize + offset;
            {
                Arena arena(&host);
                const char* at = static_cast<const char*>(arena.Alloc(request));
                const char* blockEnd = host.next + host.given;
                ASSERT_LE(blockEnd + kHugePageSize, filledEnd) << request << " at +" << offset;
                EXPECT_GE(at, host.next + Arena::kBlockHeader) << request << " at +" << offset;
                EXPECT_LE(at + request + arena.Remaining(), blockEnd) << request << " at +" << offset;
                size_t lost = 0;
                for (const char* p = base; p < host.next; ++p) lost += *p != 0x5A;
                for (const char* p = blockEnd; p < filledEnd; ++p) lost += *p != 0x5A;
                EXPECT_EQ(lost, 0u) << request << " at +" << offset;
            }
            // Give the touched pages back; their addresses are not used again.
            madvise(base, slot, MADV_DONTNEED);
        }
    }
    munmap(memory, mapped);
}
#endif

} // namespace
