/*
 * Walks an intrusive-node list through append, a failed append, erasing during iteration and
 * clearing. An allocator that can be told to fail, and that counts live blocks, shows that errors
 * reach the caller and that nodes are released.
 */
#include "core/List.h"

#include "FlakyAllocator.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace Platform;
using TestDoubles::FlakyAllocator;

struct Pair {
    uint64_t first;
    uint64_t second;
};

TEST(List, AppendEraseAndARefusedAppendThatKeepsTheList) {
    FlakyAllocator flaky;
    const AllocCallbacks cb = flaky.Callbacks();
    {
        // The inner scope destroys the list before the live count is read.
        List16<Pair> list(&cb, AllocPlatformChain);
        EXPECT_TRUE(list.Begin().AtEnd());
        for (uint64_t i = 0; i < 5; ++i) {
            ASSERT_EQ(list.PushBack({i, i * 10}), Success);
        }
        EXPECT_EQ(flaky.LastKind(), AllocPlatformChain);
        flaky.FailNext(1);
        EXPECT_EQ(list.PushBack({99, 99}), ErrorOutOfMemory) << "a lost entry is reported, not skipped";
        EXPECT_EQ(list.Count(), 5u);

        // Erase the first, a middle and the last node while walking.
        for (auto it = list.Begin(); !it.AtEnd();) {
            if (it.Get().first % 2 == 0) {
                // Erase moves the iterator on to the following node, so Next must not be called as
                // well. Values 0, 2 and 4 go, leaving 1 and 3 with seconds 10 and 30.
                list.Erase(&it);
            } else {
                it.Next();
            }
        }
        std::vector<uint64_t> left;
        for (auto it = list.Begin(); !it.AtEnd(); it.Next()) {
            left.push_back(it.Get().second);
        }
        EXPECT_EQ(left, (std::vector<uint64_t>{10, 30}));
        EXPECT_EQ(list.Count(), 2u);
        ASSERT_EQ(list.PushBack({7, 70}), Success);
        EXPECT_EQ(list.Begin().GetNode()->previous->previous, nullptr) << "the header has no previous node";
    }
    EXPECT_EQ(flaky.Live(), 0) << "the list frees its nodes";

    List8<uint64_t> small(&cb);
    ASSERT_EQ(small.PushBack(1), Success);
    small.Clear();
    EXPECT_TRUE(small.IsEmpty());
    EXPECT_TRUE(small.Begin().AtEnd());
}

} // namespace
