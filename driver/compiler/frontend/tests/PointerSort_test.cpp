/*
 * Checks two sorts of pointer arrays that share one comparator and differ in what they do with
 * equal keys. A small input with ties pins the order down by name, and a longer one checks only
 * that keys ascend.
 */
#include "support/PointerSort.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace sc;

namespace {

struct Item {
    int key;
    char name;
};

// The sign of the difference gives the order. Keys here stay within 0 to 100, so the subtraction
// cannot overflow.
int32_t ByKey(const void* a, const void* b) {
    return static_cast<const Item*>(a)->key - static_cast<const Item*>(b)->key;
}

std::string Names(void** items, uint32_t n) {
    std::string out;
    for (uint32_t i = 0; i < n; ++i) out += static_cast<Item*>(items[i])->name;
    return out;
}

TEST(PointerSort, TiesReversedAndShellSortStable) {
    // Three items tie on key 1, so their names show the tie order: a, b, c go in, and come out as
    // c, b, a or unchanged.
    Item two{2, 'z'}, a{1, 'a'}, b{1, 'b'}, c{1, 'c'};
    void* input[] = {&two, &a, &b, &c};
    void* reversed[4];
    std::copy(input, input + 4, reversed);
    SortPointersTiesReversed(reversed, 4, ByKey);
    EXPECT_EQ(Names(reversed, 4), "cbaz");
    void* shell[4];
    std::copy(input, input + 4, shell);
    ShellSortPointers(shell, 4, ByKey);
    EXPECT_EQ(Names(shell, 4), "abcz");
}

TEST(PointerSort, SortsLongArrays) {
    std::vector<Item> items;
    // 101 is prime, so the 100 keys are all different: 0, 37, 74, 10 and so on.
    for (int i = 0; i < 100; ++i) items.push_back(Item{(i * 37) % 101, 'x'});
    std::vector<void*> pointers;
    // Addresses are taken only once the vector is full, because a growing vector moves its items.
    for (Item& item : items) pointers.push_back(&item);
    std::vector<void*> copy = pointers;
    ShellSortPointers(pointers.data(), 100, ByKey);
    SortPointersTiesReversed(copy.data(), 100, ByKey);
    for (int i = 1; i < 100; ++i) {
        EXPECT_LE(static_cast<Item*>(pointers[i - 1])->key, static_cast<Item*>(pointers[i])->key);
        EXPECT_LE(static_cast<Item*>(copy[i - 1])->key, static_cast<Item*>(copy[i])->key);
    }
}

} // namespace
