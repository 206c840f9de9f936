#include "support/Arena.h"
#include "core/Compiler.h"
#include "core/CompilerEntry.h"
#include "tools/FakeClient.h"

#include <gtest/gtest.h>

#include <cstring>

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

TEST_F(ArenaTest, SmallAllocationsShareOneZeroedBlockAndAreRoundedToEight) {
    Arena* arena = compiler->CreateArena();
    size_t before = client.AllocationCount();
    auto* a = static_cast<char*>(arena->Alloc(3));
    auto* b = static_cast<char*>(arena->Alloc(9));
    auto* c = static_cast<char*>(arena->AllocZeroed(3, 5));
    EXPECT_EQ(b - a, 8);
    EXPECT_EQ(c - b, 16);
    EXPECT_EQ(client.AllocationCount(), before + 1);
    EXPECT_EQ(client.LargestRequest(), Arena::kBlockSize + Arena::kBlockHeader);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(a[i], 0);
    arena->~Arena();
    compiler->ClientFree(arena);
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

} // namespace
