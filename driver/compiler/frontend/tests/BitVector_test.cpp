/*
 * Checks the word-packed bit vector, the sparse set that turns to such a vector for large
 * universes, and the debug map, against values worked out by hand or a bit-by-bit model. The
 * fixture makes a compiler over a fake client before each test and takes its scratch arena; the
 * vectors, sets and maps under test get their storage there and are not freed one by one. gtest
 * builds a new fixture for each test, so no bits or entries carry over from one to the next.
 */
#include "support/Arena.h"
#include "core/Compiler.h"
#include "core/CompilerEntry.h"
#include "support/SparseSet.h"
#include "support/BitVector.h"
#include "frontend/DbgMap.h"
#include "tools/FakeClient.h"

#include <gtest/gtest.h>

using namespace sc;

namespace {

// The arena comes from the compiler, so it may be used only between SetUp and TearDown. The client
// is a member and TearDown runs before members are destroyed, so the client is still there when
// the compiler goes.
class BitVectorTest : public ::testing::Test {
protected:
    void SetUp() override {
        compiler = client.Create(14);
        arena = compiler->EnsureArena(CompilerBase::kArenaScratch);
    }
    void TearDown() override { DestroyCompiler(compiler); }

    FakeClient client;
    Compiler* compiler = nullptr;
    Arena* arena = nullptr;
};

TEST_F(BitVectorTest, SizesAndBits) {
    // A vector of no bits is a valid object without words. 33 bits round up to two 32-bit words,
    // so bit 32 is the first bit of the second word, and bit 31 next to it must stay clear.
    EXPECT_EQ(BitVector::Create(0, arena)->WordCount(), 0u);
    BitVector* v = BitVector::Create(33, arena);
    EXPECT_EQ(v->WordCount(), 2u);
    v->Set(32);
    v->Set(3);
    EXPECT_EQ(v->Test(32), 1u);
    EXPECT_EQ(v->Test(31), 0u);
    v->ClearAll();
    EXPECT_EQ(v->Test(3), 0u);
}

// Each range against a bit-by-bit model: word edges, a range in one word,
// one whole word, and runs of 0 and 1 that still mark their first bit.
TEST_F(BitVectorTest, SetRangeAndRunMatchBitModel) {
    struct Case {
        const char* name;
        uint64_t start, count;
        bool run;
    };
    const Case cases[] = {
        {"inside one word", 3, 5, false},    {"one whole word", 32, 32, false},  {"crosses one edge", 30, 4, false},
        {"spans three words", 5, 90, false}, {"ends on word end", 0, 64, false}, {"last bit of vector", 126, 2, false},
        {"run of zero", 40, 0, true},        {"run of one", 63, 1, true},        {"run of many", 31, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BitVector* v = BitVector::Create(128, arena);
        EXPECT_TRUE(v->IsEmpty());
        if (c.run) {
            // SetRun hands back the vector it was called on, so calls can be chained.
            EXPECT_EQ(v->SetRun(c.start, c.count), v);
        } else {
            v->SetRange(c.start, c.count);
        }
        // One past the last bit expected. The run of 0 at 40 gives 41, so bit 40 is marked; the
        // run of 1 at 63 gives 64; the run of 2 at 31 gives 33, bits 31 and 32 on both sides of a
        // word edge.
        uint64_t end = c.start + (c.run && c.count < 2 ? 1 : c.count);
        for (uint64_t bit = 0; bit < 128; ++bit)
            ASSERT_EQ(v->Test(bit), bit >= c.start && bit < end ? 1u : 0u) << "bit " << bit;
        EXPECT_FALSE(v->IsEmpty());
    }
    BitVector* word = BitVector::Create(128, arena);
    // A whole word is the case where a mask built by shifting goes wrong, since shifting a 32-bit
    // value by 32 is undefined. The words on both sides must stay zero.
    word->SetRange(32, 32);
    EXPECT_EQ(word->Word(0), 0u);
    EXPECT_EQ(word->Word(1), ~0u);
    EXPECT_EQ(word->Word(2), 0u);
    EXPECT_TRUE(BitVector::Create(0, arena)->IsEmpty());
}

TEST_F(BitVectorTest, FindFirstSet) {
    BitVector* v = BitVector::Create(100, arena);
    // -1 stands for no set bit, as 0 is a valid position. Bit 70 lies in the third word and 33 in
    // the second, so the search has to pass empty words, and a lower bit set later becomes the
    // answer.
    EXPECT_EQ(v->FindFirstSet(), -1);
    v->Set(70);
    EXPECT_EQ(v->FindFirstSet(), 70);
    v->Set(33);
    EXPECT_EQ(v->FindFirstSet(), 33);
}

TEST_F(BitVectorTest, CopyFromLongerClearsBitsAboveCount) {
    BitVector* big = BitVector::Create(64, arena);
    for (uint64_t i = 0; i < 64; ++i) big->Set(i);
    BitVector* small = BitVector::Create(40, arena);
    small->CopyFrom(*big);
    // 40 bits leave 40 - 32 = 8 in the second word, so the copy keeps 0xFF of the source's full
    // word. Copying the shorter vector into the longer one below also clears the words the source
    // lacks, which is why bit 90 goes.
    EXPECT_EQ(small->Word(1), 0xFFu);
    BitVector* longer = BitVector::Create(96, arena);
    longer->Set(90);
    longer->CopyFrom(*small);
    EXPECT_EQ(longer->Test(90), 0u);
    EXPECT_EQ(longer->Word(0), 0xFFFFFFFFu);
}

TEST_F(BitVectorTest, OrWithinLengthKeepsALongerVectorsBitsOut) {
    BitVector* big = BitVector::Create(64, arena);
    for (uint64_t i = 32; i < 64; ++i) big->Set(i);
    big->Set(3);
    struct Case {
        uint64_t bits;
        uint32_t high;
    };
    // 40 cuts the second word at bit 8; 63 at its last bit; 64 takes it whole.
    for (const Case& c : {Case{40, 0xFFu}, Case{63, 0x7FFFFFFFu}, Case{64, 0xFFFFFFFFu}}) {
        BitVector* v = BitVector::Create(c.bits, arena);
        v->Set(0);
        v->OrWithinLength(*big);
        // Bit 0 was in the vector before and bit 3 comes from the longer one: 1 | 8 = 9, so the
        // vector's own bits survive the OR.
        EXPECT_EQ(v->Word(0), 0x9u) << c.bits;
        EXPECT_EQ(v->Word(1), c.high) << c.bits;
    }
    // A 32-bit vector ends at a word boundary: nothing to cut.
    BitVector* word = BitVector::Create(32, arena);
    word->OrWithinLength(*big);
    EXPECT_EQ(word->Word(0), 0x8u);
}

TEST_F(BitVectorTest, FindClearRun) {
    BitVector* v = BitVector::Create(96, arena);
    for (uint64_t i = 0; i < 32; ++i) v->Set(i);
    v->Set(34);
    struct Case {
        uint64_t start, length, align;
        bool found;
        uint64_t position;
    };
    // Bits 0 to 31 and bit 34 are taken. With alignment 8, a start of 5 reaches 32, but a start of
    // 33 may not go back to 32 and moves up to 40. A run of 6 from 90 ends exactly at the count of
    // 96; one of 7 does not fit, and the position is then 0.
    const Case cases[] = {
        {0, 1, 0, true, 32}, // full first word skipped; align 0 as 1
        {0, 2, 1, true, 32}, // bits 32, 33 clear
        {0, 3, 1, true, 35}, // bit 34 set
        {0, 4, 4, true, 36}, {90, 6, 1, true, 90}, {90, 7, 1, false, 0}, // would pass the bit count
        {5, 2, 8, true, 32}, {33, 2, 8, true, 40},
    };
    for (const Case& c : cases) {
        BitVector::Run run = v->FindClearRun(c.start, c.length, c.align);
        EXPECT_EQ(run.found, c.found) << c.start << " " << c.length << " " << c.align;
        EXPECT_EQ(run.position, c.position) << c.start << " " << c.length << " " << c.align;
    }
}

TEST_F(BitVectorTest, OrShiftedWithOnesMatchesAShiftWithOnesShiftedIn) {
    for (uint64_t bits : {64u, 70u, 96u, 100u}) {
        for (uint32_t shift : {0u, 1u, 5u, 31u, 32u, 33u}) {
            BitVector* src = BitVector::Create(bits, arena);
            for (uint64_t i = 0; i < bits; i += 3) src->Set(i);
            BitVector* dst = BitVector::Create(bits, arena);
            dst->OrShiftedWithOnes(*src, shift);
            // The last 32 source positions are left out of the comparison, because ones may come
            // in there. With 64 bits and a shift of 5, i runs from 0 to 26.
            for (uint64_t i = 0; i + shift < bits && i + shift + 32 < bits; ++i)
                EXPECT_EQ(dst->Test(i), src->Test(i + shift)) << bits << " " << shift << " " << i;
            // Bits at or above the count stay clear.
            uint64_t tail = 32 * dst->WordCount() - bits;
            // 70 bits take three words and leave 96 - 70 = 26 unused, so the last word shifted
            // right by 6 must be zero. With 64 or 96 bits nothing is unused, and the shift by 32
            // that would follow is undefined.
            if (tail) {
                EXPECT_EQ(dst->Word(dst->WordCount() - 1) >> (32 - tail), 0u) << bits << " " << shift;
            }
        }
    }
}

TEST_F(BitVectorTest, OrShiftedWithOnesBelowThirtyTwoBitsStaysInRange) {
    for (uint64_t bits : {1u, 5u, 31u}) {
        BitVector* src = BitVector::Create(bits, arena);
        BitVector* dst = BitVector::Create(bits, arena);
        dst->OrShiftedWithOnes(*src, 2);
        EXPECT_EQ(dst->Word(0) >> bits, 0u) << bits;
        for (uint64_t i = 0; i < bits; ++i) {
            // The source is empty, so a set bit can only be a one shifted in. With 5 bits and a
            // shift of 2 these are bits 3 and 4; with 1 bit the whole vector is filled.
            bool beyond = i + 2 >= bits;
            EXPECT_EQ(dst->Test(i), beyond ? 1u : 0u) << bits << " " << i;
        }
    }
    BitVector* empty = BitVector::Create(0, arena);
    // No word exists to read or write, so the call just has to return.
    empty->OrShiftedWithOnes(*empty, 3);
}

TEST_F(BitVectorTest, SparseSetSwitchesToBitsForLargeUniverses) {
    SparseSet small;
    small.Init(524287, arena);
    EXPECT_FALSE(small.UsesBitVector());
    SparseSet large;
    // The switch comes at a universe of 524288, which is 2 to the power 19; one less still uses
    // the other form. Both must behave alike: a repeated insert counts once, and a value beyond
    // the universe is simply not contained.
    large.Init(524288, arena);
    EXPECT_TRUE(large.UsesBitVector());
    for (SparseSet* set : {&small, &large}) {
        set->Insert(7);
        set->Insert(7);
        set->Insert(524000);
        EXPECT_EQ(set->Count(), 2u);
        EXPECT_TRUE(set->Contains(7));
        EXPECT_FALSE(set->Contains(8));
        EXPECT_FALSE(set->Contains(600000));
        set->Clear();
        EXPECT_FALSE(set->Contains(7));
    }
}

TEST_F(BitVectorTest, DebugMapKeepsEntriesThroughSplitsAndMasks) {
    DbgMap map(arena, arena, true);
    EXPECT_TRUE(map.AddComponentEntry(1, 5, 0, 8));
    EXPECT_TRUE(map.AddComponentEntry(1, 5, 1, 8));
    EXPECT_FALSE(map.RemapEntries(1, 2, 3)); // kind 4 only: kept
    EXPECT_EQ(map.CountEntries(1), 2u);
    EXPECT_TRUE(map.TransferEntries(1, 9, true));
    EXPECT_EQ(map.CountEntries(1), 0u);
    EXPECT_EQ(map.CountEntries(9), 2u);
    // The mask has a letter for each component: the D at component 1 drops that entry, and the w
    // at component 0 keeps the other.
    EXPECT_TRUE(map.RemoveMaskedEntries(9, "wDDD"));
    EXPECT_EQ(map.CountEntries(9), 1u);
    map.ForEachEntry(9, [](const DbgMapInput& entry) { EXPECT_EQ(entry.component, 0); });
    // Register 42 has no entries, so no position is recorded for it.
    EXPECT_FALSE(map.RecordMachinePositions(42, 0, 0, 0, 0, 1));
    EXPECT_TRUE(map.RecordMachinePositions(9, 1, 10, 2, 3, 2));
    EXPECT_EQ(map.PositionCount(), 2u);
    EXPECT_FALSE(map.AddOrUpdateEntry(9, 10, 0)); // kind 4 never

    DbgMap other(arena, arena, true);
    EXPECT_TRUE(other.CopyEntriesFrom(map, 9, 4, -1));
    EXPECT_FALSE(other.CopyEntriesFrom(map, 9, 4, 3));

    // A map made with false as its last argument refuses entries and counts none.
    DbgMap off(arena, arena, false);
    EXPECT_FALSE(off.AddComponentEntry(1, 1, 0, 0));
    EXPECT_EQ(off.CountEntries(1), 0u);
}

} // namespace
