#include "support/PointerFilter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace sc;

namespace {

// Addresses as an arena hands them out: one object after another.
const void* Object(uint32_t i) {
    static std::vector<uint64_t> arena(20000 * 8);
    return &arena[size_t{i} * 8];
}

// A filter sized for `expected` holds that many before it is full, and is
// full at the next one: its bits are the next power of two of the entries'.
TEST(PointerFilter, FullOneEntryPastWhatItWasSizedFor) {
    struct Case {
        uint32_t expected;
        uint32_t holds;
    };
    // 0 and 1 both get the smallest filter, a word of 64 bits: two entries.
    for (const Case c : {Case{0, 2}, Case{1, 2}, Case{2, 2}, Case{3, 4}, Case{64, 64}, Case{65, 128}}) {
        PointerFilter filter(c.expected);
        for (uint32_t i = 0; i < c.holds; ++i) {
            filter.Add(Object(i));
            EXPECT_FALSE(filter.Full()) << c.expected << " after " << i + 1;
        }
        filter.Add(Object(c.holds));
        EXPECT_TRUE(filter.Full()) << c.expected;
        EXPECT_EQ(filter.Held(), c.holds + 1);
    }
}

// Every address given answers "maybe", also past the size it was made for
// and after a reset made it larger; of the others few do, and a reset
// forgets what it held.
TEST(PointerFilter, HoldsWhatItWasGivenAndFewOthers) {
    constexpr uint32_t kGiven = 1000, kOthers = 10000;
    for (const uint32_t expected : {0u, kGiven}) {
        PointerFilter filter(expected);
        for (uint32_t i = 0; i < kGiven; ++i) {
            filter.Add(Object(2 * i));
            if (filter.Full()) {
                filter.Reset(2 * filter.Held());
                for (uint32_t k = 0; k <= i; ++k) filter.Add(Object(2 * k));
            }
        }
        uint32_t maybe = 0;
        for (uint32_t i = 0; i < kGiven; ++i) EXPECT_TRUE(filter.MayHold(Object(2 * i))) << expected << ": " << i;
        for (uint32_t i = 0; i < kOthers; ++i) maybe += filter.MayHold(Object(2 * kGiven + i)) ? 1 : 0;
        // 32 bits an entry: about 3% of the others share a bit.
        EXPECT_LT(maybe, kOthers / 10) << expected;
        filter.Reset(kGiven);
        maybe = 0;
        for (uint32_t i = 0; i < kGiven; ++i) maybe += filter.MayHold(Object(2 * i)) ? 1 : 0;
        EXPECT_EQ(maybe, 0u) << expected;
    }
}

// The hash reads the whole address: objects a page apart, whose low bits
// are all alike, and addresses that differ from the given ones only above
// their low 32 bits, are told apart as well as neighbours in an arena:
// about one in 32 of the others shares a bit with a given one, and a tenth
// fails. The addresses are only hashed, never read.
TEST(PointerFilter, AddressesAlikeInTheirLowOrHighBitsAreToldApart) {
    struct Case {
        const char* what;
        uint64_t stride;
        uint64_t othersFrom; // the others start this far past the given
    };
    constexpr uint32_t kGiven = 1000, kOthers = 10000;
    const Case cases[] = {
        {"arena neighbours", 64, 64 * kGiven},
        {"pages", 4096, 4096ull * kGiven},
        {"only the high half differs", 64, 1ull << 32},
        {"only bits above 40 differ", 64, 1ull << 40},
    };
    for (const Case& c : cases) {
        const uint64_t base = 0x7f0000000000ull;
        const auto at = [&](uint64_t i) { return reinterpret_cast<const void*>(static_cast<uintptr_t>(base + i)); };
        PointerFilter filter(kGiven);
        for (uint32_t i = 0; i < kGiven; ++i) filter.Add(at(i * c.stride));
        ASSERT_FALSE(filter.Full()) << c.what;
        for (uint32_t i = 0; i < kGiven; ++i) EXPECT_TRUE(filter.MayHold(at(i * c.stride))) << c.what << ": " << i;
        uint32_t maybe = 0;
        for (uint32_t i = 0; i < kOthers; ++i) maybe += filter.MayHold(at(c.othersFrom + i * c.stride)) ? 1 : 0;
        EXPECT_LT(maybe, kOthers / 10) << c.what;
    }
}

} // namespace
