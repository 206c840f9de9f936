#include "core/Deque.h"

#include "FlakyAllocator.h"

#include <gtest/gtest.h>

#include <deque>
#include <random>

namespace {

using namespace Platform;
using TestDoubles::FlakyAllocator;

// Random pushes and pops at both ends against a standard deque, across block
// boundaries (four per block), with one allocation in five refused: a
// refused push is -4 and changes nothing.
TEST(Deque, BothEndsAgreeWithAModelUnderRefusedAllocations) {
    FlakyAllocator flaky(17);
    const AllocCallbacks cb = flaky.Callbacks();
    {
        Deque<uint32_t, 4> deque(&cb);
        std::deque<uint32_t> model;
        std::mt19937 rng(17);
        flaky.FailOneIn(5);
        uint32_t refused = 0;
        for (uint32_t step = 0; step < 20000; ++step) {
            const uint32_t op = rng() % 4;
            if (op < 2 || model.empty()) {
                const bool back = (rng() & 1) != 0;
                const Result r = back ? deque.PushBack(step) : deque.PushFront(step);
                if (r == ErrorOutOfMemory) {
                    ++refused;
                } else {
                    ASSERT_EQ(r, Success);
                    back ? model.push_back(step) : model.push_front(step);
                }
            } else if (op == 2) {
                ASSERT_EQ(deque.Front(), model.front());
                ASSERT_EQ(deque.PopFront(), model.front());
                model.pop_front();
            } else {
                ASSERT_EQ(deque.Back(), model.back());
                ASSERT_EQ(deque.PopBack(), model.back());
                model.pop_back();
            }
            ASSERT_EQ(deque.Count(), model.size());
        }
        EXPECT_GT(refused, 0u);
        while (!model.empty()) {
            ASSERT_EQ(deque.PopBack(), model.back());
            model.pop_back();
        }
        EXPECT_TRUE(deque.IsEmpty());
        ASSERT_EQ(flaky.Live() <= 1, true) << "only the spare block is kept";
    }
    EXPECT_EQ(flaky.Live(), 0);
}

} // namespace
