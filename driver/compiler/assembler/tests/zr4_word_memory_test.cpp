/*
 * Checks the sparse word store, which keeps its words in a linked list of blocks and joins
 * neighbours that touch. The tests write words in various orders, then look at the values, the
 * number of blocks and their bounds. They also cover the top of the 64-bit index range and the
 * callback that supplies words not yet held.
 */
#include "zr4/zr4_word_memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace sc;

namespace {

// The list is circular and its head, inside the memory object, holds no words: the walk ends on
// returning to it, and an empty list counts as 0.
int BlockCount(zr4_word_memory* m) {
    int n = 0;
    for (zr4_word_block* b = m->list.next; b != &m->list; b = b->next) ++n;
    return n;
}

TEST(Zr4WordMemory, HoldsTheGivenWords) {
    const uint32_t words[3] = {1, 2, 3};
    zr4_word_memory* m = zr4_word_memory_from_words(3, words);
    EXPECT_EQ(zr4_word_memory_get(m, 2), 3u);
    EXPECT_EQ(zr4_word_memory_has(m, 3), 0);
    // A missing word reads as 0, so only the has call tells it from a stored zero.
    EXPECT_EQ(zr4_word_memory_get(m, 3), 0u);
    zr4_word_memory_free(m);
    zr4_word_memory* empty = zr4_word_memory_from_words(0, nullptr);
    EXPECT_EQ(BlockCount(empty), 0);
    zr4_word_memory_free(empty);
}

TEST(Zr4WordMemory, ContiguousBlocksMerge) {
    zr4_word_memory* m = zr4_word_memory_new();
    zr4_word_memory_set(m, 130, 7);
    zr4_word_memory_set(m, 10, 5);
    EXPECT_EQ(BlockCount(m), 2);
    // Blocks cover 64 words: 130 lies in 128 to 191 and 10 in 0 to 63. Word 70 brings in 64 to
    // 127, which touches both, so the three become one block of 192.
    zr4_word_memory_set(m, 70, 6);
    EXPECT_EQ(BlockCount(m), 1);
    EXPECT_EQ(zr4_word_memory_get(m, 10), 5u);
    EXPECT_EQ(zr4_word_memory_get(m, 70), 6u);
    EXPECT_EQ(zr4_word_memory_get(m, 130), 7u);
    EXPECT_EQ(zr4_word_memory_get(m, 100), 0u);
    EXPECT_EQ(m->list.next->first, 0u);
    EXPECT_EQ(m->list.next->length, 192u);
    zr4_word_memory_free(m);
}

TEST(Zr4WordMemory, BlockAfterAnUnalignedRunFillsTheGap) {
    const uint32_t words[3] = {1, 2, 3};
    zr4_word_memory* m = zr4_word_memory_from_words(3, words);
    // The given words end at 2, inside the block that index 5 belongs to. The new part must join
    // that run without overwriting it or leaving a second block.
    zr4_word_memory_set(m, 5, 9);
    EXPECT_EQ(BlockCount(m), 1);
    EXPECT_EQ(zr4_word_memory_get(m, 0), 1u);
    EXPECT_EQ(zr4_word_memory_get(m, 5), 9u);
    EXPECT_EQ(zr4_word_memory_block(m, 1000, 0), nullptr);
    zr4_word_memory_free(m);
}

// The last block of the address space ends at its last word, which a
// branch backwards from a low address names: a new block there holds it,
// alone or beside a block below.
TEST(Zr4WordMemory, TheLastWordOfTheSpaceIsHeld) {
    constexpr uint64_t kLast = UINT64_MAX;
    struct Case {
        const char* name;
        std::vector<uint64_t> indices;
    };
    // The list positions matter, since each case writes its indices in that order. Index kLast -
    // 1000 lies 15 blocks below the last one, so those two stay apart, while the other pairs share
    // a block.
    const Case cases[] = {
        {"the last word alone", {kLast}},
        {"after a block below its own", {kLast - 1000, kLast}},
        {"after a word of its own block", {kLast - 1, kLast}},
        {"before a word of its own block", {kLast, kLast - 63}},
    };
    for (const Case& c : cases) {
        zr4_word_memory* m = zr4_word_memory_new();
        for (size_t i = 0; i < c.indices.size(); ++i)
            zr4_word_memory_set(m, c.indices[i], static_cast<uint32_t>(i + 1));
        // Read back only after all writes, so that a later block cannot have damaged an earlier
        // word unnoticed.
        for (size_t i = 0; i < c.indices.size(); ++i) {
            EXPECT_EQ(zr4_word_memory_has(m, c.indices[i]), 1) << c.name;
            EXPECT_EQ(zr4_word_memory_get(m, c.indices[i]), i + 1) << c.name;
        }
        // For this block first + length wraps round to 0 in 64 bits, so code that compares against
        // such an end would take every word as outside it.
        EXPECT_EQ(m->list.prev->first, kLast - 63) << c.name;
        EXPECT_EQ(m->list.prev->length, 64u) << c.name;
        zr4_word_memory_free(m);
    }
}

TEST(Zr4WordMemory, FillCallbackIsAskedFirst) {
    zr4_word_memory* m = zr4_word_memory_new();
    // The callback stores the word through the normal set call, and the read then returns it. The
    // counter travels through fill_data and must outlive the memory's use of it.
    m->fill = [](zr4_word_memory* mem, uint64_t index, void* data) {
        ++*static_cast<int*>(data);
        zr4_word_memory_set(mem, index, 42);
    };
    int calls = 0;
    m->fill_data = &calls;
    EXPECT_EQ(zr4_word_memory_get(m, 9), 42u);
    EXPECT_EQ(zr4_word_memory_has(m, 9), 1);
    // One call in all: the has check found the word already held.
    EXPECT_EQ(calls, 1);
    zr4_word_memory_free(m);
}

} // namespace
