#include "core/VirtualLinearAllocator.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace Platform;

TEST(VirtualLinearAllocator, RewindReleasesAndCanGiveWholePagesBack) {
    VirtualLinearAllocator a(1 << 20);
    ASSERT_EQ(a.Init(), Success);
    const uint64_t page = a.PageSize();
    char* base = static_cast<char*>(a.Base());
    ASSERT_NE(a.Allocate(16, 8), nullptr);
    void* mark = a.Current();
    char* big = static_cast<char*>(a.Allocate(3 * page, 16));
    ASSERT_NE(big, nullptr);
    std::memset(big, 0x5A, 3 * page);
    EXPECT_EQ(a.CommittedEnd(), base + 4 * page);

    // Without the flag the pages stay committed for the next burst.
    EXPECT_EQ(a.Rewind(mark), Success);
    EXPECT_EQ(a.Current(), mark);
    EXPECT_EQ(a.CommittedEnd(), base + 4 * page);

    // With it, every whole page past the mark goes; the mark's own page
    // stays, and allocating commits again.
    ASSERT_EQ(a.Allocate(3 * page, 16), big);
    EXPECT_EQ(a.Rewind(mark, true), Success);
    EXPECT_EQ(a.CommittedEnd(), base + page);
    base[page - 1] = 1;
    char* again = static_cast<char*>(a.Allocate(2 * page, 16));
    ASSERT_NE(again, nullptr);
    std::memset(again, 0x33, 2 * page);
    EXPECT_EQ(a.CommittedEnd(), base + 3 * page);

    // A mark on a page boundary keeps nothing past it; one outside what
    // was allocated changes nothing.
    EXPECT_EQ(a.Rewind(base, true), Success);
    EXPECT_EQ(a.CommittedEnd(), base);
    EXPECT_NE(a.Allocate(8, 8), nullptr) << "the first page is committed again";
    EXPECT_EQ(a.Rewind(base + 2 * page, true), ErrorInvalidValue);
    EXPECT_EQ(a.Rewind(base - 1), ErrorInvalidValue);
    EXPECT_EQ(a.CommittedEnd(), base + page);
}

TEST(VirtualLinearAllocator, RefusesBadAlignmentsAndSizesThatWouldWrap) {
    VirtualLinearAllocator a(4 << 20);
    ASSERT_EQ(a.Init(), Success);
    char* base = static_cast<char*>(a.Base());
    ASSERT_EQ(a.Allocate(1, 1), base);
    for (uint64_t align : {3ull, 6ull, 24ull, 0x8000000000000001ull}) {
        EXPECT_EQ(a.Allocate(8, align), nullptr) << align;
    }
    EXPECT_EQ(a.Current(), base + 1);
    // Sizes whose end would wrap the address space, or an alignment that
    // would carry the start past it, leave the allocator unchanged.
    for (uint64_t size : {~uint64_t{0}, ~uint64_t{0} - 7, uint64_t{1} << 63}) {
        EXPECT_EQ(a.Allocate(size, 8), nullptr) << size;
    }
    EXPECT_EQ(a.Allocate(8, uint64_t{1} << 63), nullptr);
    EXPECT_EQ(a.Current(), base + 1);

    // The last byte of the reserve can be had, one more cannot.
    const uint64_t room = (4u << 20) - 8;
    EXPECT_EQ(a.Allocate(room + 1, 8), nullptr);
    char* last = static_cast<char*>(a.Allocate(room, 8));
    ASSERT_EQ(last, base + 8);
    last[room - 1] = 1;
    EXPECT_EQ(a.Allocate(1, 1), nullptr);
    EXPECT_NE(a.Allocate(0, 1), nullptr);
}

// Offsets follow the requests' alignments, and pages are committed only as
// the position crosses into them: a request ending exactly on the committed
// end commits nothing, one byte more exactly one page.
TEST(VirtualLinearAllocator, PositionsAndCommitsAtTheirEdges) {
    VirtualLinearAllocator a(1 << 20);
    ASSERT_EQ(a.Init(), Success);
    char* base = static_cast<char*>(a.Base());
    const uint64_t page = a.PageSize();
    EXPECT_EQ(a.CommittedEnd(), base + page) << "Init commits the first page";
    EXPECT_EQ(a.Allocate(0, 1), base);
    EXPECT_EQ(a.Allocate(4, 4), base);
    EXPECT_EQ(a.Allocate(4, 4), base + 4);
    EXPECT_EQ(a.Allocate(8, 8), base + 8);
    EXPECT_EQ(a.Rewind(base), Success);
    EXPECT_EQ(a.Allocate(4, 4), base);
    EXPECT_EQ(a.Allocate(8, 8), base + 8) << "the four bytes between are skipped";
    EXPECT_EQ(a.Allocate(0, 64), base + 64) << "an empty request answers the aligned position";
    EXPECT_EQ(a.Current(), base + 64);
    EXPECT_EQ(a.CommittedEnd(), base + page) << "nothing so far crossed the first page";
    ASSERT_NE(a.Allocate(page - 64, 1), nullptr);
    EXPECT_EQ(a.CommittedEnd(), base + page) << "ending on the committed end commits nothing";
    ASSERT_NE(a.Allocate(1, 1), nullptr);
    EXPECT_EQ(a.CommittedEnd(), base + 2 * page) << "one byte more commits one page";
}

// An allocator whose reserve could not be made has nothing to give back.
TEST(VirtualLinearAllocator, AFailedInitLeavesNothingToRelease) {
    VirtualLinearAllocator a(~uint64_t{0} & ~uint64_t{0xFFFF});
    EXPECT_NE(a.Init(), Success);
    EXPECT_EQ(a.Base(), nullptr);
    EXPECT_EQ(a.Allocate(8, 8), nullptr);
}

} // namespace
