/*
 * Checks the functions that cut copy regions into pieces small enough to be reached through a
 * window of limited size. Tables of cases drive two parameterised tests, which call a splitter
 * twice: first with null arrays to learn the count, then with arrays of that size for the pieces
 * and their window bases. The results are compared with the listed pieces and also checked by
 * arithmetic, so that each piece lies inside its window and the pieces together make up the
 * request. Two further tests cover the limits: block allocation, running out of memory and windows
 * too small to use.
 */
#include "TestDoubles.h"
#include "gfxip/CopyRegionSplitting.h"
#include "gfxip/ImageRegionSplitting.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace GfxIp;
using ::Platform::ErrorInvalidValue;
using ::Platform::ErrorOutOfMemory;
using ::Platform::Success;

// ---- Memory regions ----

struct MemoryCase {
    const char* name;
    // Size in bytes of the destination span that one piece may touch.
    uint64_t window;
    std::vector<MemoryCopyRegion> regions;
    // Listed in the order the splitter returns them, each with its window base as an address, not
    // an offset.
    std::vector<CopyPiece> expect;
};

// Address of destination offset 0. Regions and pieces carry offsets while the returned window
// bases are absolute, so the checks add this before comparing. With a base of zero, a splitter
// that left it out would still pass.
constexpr uint64_t kBase = 0x10000;

// GoogleTest finds this through the argument's type, so it has to stay in the same namespace as
// the type. Without it a failing case is printed as raw bytes.
void PrintTo(const MemoryCase& c, std::ostream* os) { *os << c.name; }

class MemorySplitting : public ::testing::TestWithParam<MemoryCase> {};

// Compares each piece with the table and then tests the window rule on its own, so a wrong entry
// in the table cannot hide a piece that leaves its window.
TEST_P(MemorySplitting, PiecesFitTheWindowAndCoverTheRegions) {
    const MemoryCase& c = GetParam();
    TestDoubles::CountingAllocator allocator;
    const ::Platform::AllocCallbacks cb = allocator.Callbacks();
    uint32_t count = 0;
    const auto n = static_cast<uint32_t>(c.regions.size());
    ASSERT_EQ(SplitMemoryCopyRegions(cb, c.window, kBase, n, c.regions.data(), {&count, nullptr, nullptr}), Success);
    // Has to stop the test on a mismatch: the loop below indexes the expected pieces by this count
    // and would read past their end if it were larger.
    ASSERT_EQ(count, c.expect.size());
    EXPECT_EQ(allocator.Outstanding(), 0u) << "the count-only call frees its deque";
    std::vector<MemoryCopyRegion> out(count);
    std::vector<uint64_t> bases(count);
    // The same request again, now with room for the output. The count from the first call sized
    // both arrays.
    ASSERT_EQ(SplitMemoryCopyRegions(cb, c.window, kBase, n, c.regions.data(), {&count, out.data(), bases.data()}),
              Success);
    uint64_t covered = 0;
    for (uint32_t i = 0; i < count; ++i) {
        EXPECT_EQ(out[i].srcOffset, c.expect[i].region.srcOffset) << i;
        EXPECT_EQ(out[i].dstOffset, c.expect[i].region.dstOffset) << i;
        EXPECT_EQ(out[i].size, c.expect[i].region.size) << i;
        EXPECT_EQ(bases[i], c.expect[i].windowBase) << i;
        // The window is half open: a piece may start at its base and may end exactly at base plus
        // window. In ExactWindow the end is kBase + 4096, which is still allowed.
        EXPECT_GE(kBase + out[i].dstOffset, bases[i]) << i;
        EXPECT_LE(kBase + out[i].dstOffset + out[i].size, bases[i] + c.window) << i;
        covered += out[i].size;
    }
    uint64_t total = 0;
    for (const auto& r : c.regions) {
        total += r.size;
    }
    // The sizes have to add up to what was asked for, for example 10 + 250 + 10 = 270 bytes in the
    // last case, which comes back as 10 + 100 + 100 + 50 + 10.
    EXPECT_EQ(covered, total);
}

// A region stays in the window already open if its end still fits: 3996 + 100 = 4096 shares it,
// while 3997 + 100 = 4097 opens a new one at the region's own start. In the last case the 250-byte
// region is larger than the window of 100, so it is cut into pieces with windows of their own at
// 20, 120 and 220. The shared window survives that: the region at 50 ends at 60 and goes back to
// kBase.
const MemoryCase kMemoryCases[] = {
    {"ExactWindow", 4096, {{0, 0, 4096}}, {{{0, 0, 4096}, kBase}}},
    {"OneByteOver", 4096, {{0, 0, 4097}}, {{{0, 0, 4096}, kBase}, {{4096, 4096, 1}, kBase + 4096}}},
    {"TwoRegionsShareAWindow",
     4096,
     {{0, 0, 100}, {200, 3996, 100}},
     {{{0, 0, 100}, kBase}, {{200, 3996, 100}, kBase}}},
    {"OneByteOutsideTheWindow",
     4096,
     {{0, 0, 100}, {200, 3997, 100}},
     {{{0, 0, 100}, kBase}, {{200, 3997, 100}, kBase + 3997}}},
    {"SplitRegionLeavesTheSharedWindow",
     100,
     {{0, 0, 10}, {0, 20, 250}, {0, 50, 10}},
     {{{0, 0, 10}, kBase},
      {{0, 20, 100}, kBase + 20},
      {{100, 120, 100}, kBase + 120},
      {{200, 220, 50}, kBase + 220},
      {{0, 50, 10}, kBase}}},
};

// The case name becomes the end of the test name, so names must be unique within the table and
// made of letters and digits only.
INSTANTIATE_TEST_SUITE_P(Windows, MemorySplitting, ::testing::ValuesIn(kMemoryCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MemorySplittingLimits, DequeBlocksAndFailures) {
    TestDoubles::CountingAllocator allocator;
    const ::Platform::AllocCallbacks cb = allocator.Callbacks();
    // Each region yields its own piece even though all of them cover the same byte and would fit
    // one window, so the number of regions sets the number of pieces exactly.
    std::vector<MemoryCopyRegion> regions(257, MemoryCopyRegion{0, 0, 1});
    uint32_t count = 0;
    // The allocator's counter keeps running across calls, so each check takes the difference from
    // a fresh reading.
    uint64_t before = allocator.Allocations();
    ASSERT_EQ(SplitMemoryCopyRegions(cb, 16, 0, 256, regions.data(), {&count, nullptr, nullptr}), Success);
    EXPECT_EQ(allocator.Allocations() - before, 1u) << "256 pieces fill one block";
    before = allocator.Allocations();
    ASSERT_EQ(SplitMemoryCopyRegions(cb, 16, 0, 257, regions.data(), {&count, nullptr, nullptr}), Success);
    EXPECT_EQ(allocator.Allocations() - before, 2u) << "the 257th takes a second";
    EXPECT_EQ(count, 257u);

    // A marker unlike any real result here, so that a write to the count on the failing path would
    // show.
    count = 77;
    // The 257 pieces need two blocks, as measured above, so this failure strikes after work has
    // begun. The first block then has to be given back, which the outstanding count below
    // confirms.
    allocator.FailAfter(1);
    EXPECT_EQ(SplitMemoryCopyRegions(cb, 16, 0, 257, regions.data(), {&count, nullptr, nullptr}), ErrorOutOfMemory);
    EXPECT_EQ(count, 77u) << "nothing written after a failure";
    allocator.FailAfter(-1);
    EXPECT_EQ(allocator.Outstanding(), 0u);
    // A window of zero bytes can hold no piece and is refused as an invalid value.
    EXPECT_EQ(SplitMemoryCopyRegions(cb, 0, 0, 1, regions.data(), {&count, nullptr, nullptr}), ErrorInvalidValue);
}

// ---- Image regions ----

struct FakeImage final : ImageLayoutSource {
    // Answers with the same layout whatever subresource is asked for. Slices therefore differ only
    // by the depth pitch inside that layout, which is also how Addressing tells them apart.
    bool Layout(const Subresource&, SubresourceLayout* out) const override {
        *out = layout;
        return true;
    }
    SubresourceLayout layout;
};

// Linear layout without padding. The depth pitch is the row pitch times the height: 256 bytes by
// 16 rows puts slices 4096 bytes apart. The tile fields stay zero, so nothing may divide by them
// for a linear image.
SubresourceLayout Linear(uint32_t e, uint64_t pitch, Extent3d extent) {
    SubresourceLayout l = {};
    l.bytesPerElement = e;
    l.rowPitch = pitch;
    l.depthPitch = pitch * extent.height;
    l.extent = l.paddedExtent = extent;
    l.linear = true;
    l.imageAddress = 0x100000;
    return l;
}

// Tiled layout with square tiles one element deep. The padded size must be a multiple of the tile,
// because addresses are worked out from whole tile counts. With 4-byte elements, tiles of 8 and a
// padded size of 64 by 40, a tile takes 256 bytes, a row of 8 tiles takes 2048, and a slice of 5
// tile rows takes 10240.
SubresourceLayout Tiled(uint32_t e, uint32_t tile, Extent3d extent, Extent3d padded) {
    SubresourceLayout l = {};
    l.bytesPerElement = e;
    l.rowPitch = uint64_t{padded.width} * e;
    l.depthPitch = l.rowPitch * padded.height;
    l.extent = extent;
    l.paddedExtent = padded;
    l.tileWidth = l.tileHeight = tile;
    l.tileDepth = 1;
    l.paddedRowLength = padded.width;
    l.paddedHeight = padded.height;
    l.imageAddress = 0x200000;
    return l;
}

// Selects the splitter and with it the side the window slides over: the memory for ImageToMemory,
// the image for MemoryToImage, and the destination image for ImageCopy.
enum class Op { ImageCopy, ImageToMemory, MemoryToImage };

// The operation decides which of the two regions is read; the table leaves the other one empty.
struct ImageCase {
    const char* name;
    Op op;
    uint64_t window;
    SubresourceLayout layout;
    MemoryImageCopyRegion memoryRegion; // ImageToMemory, MemoryToImage
    ImageCopyRegion copyRegion; // ImageCopy
    // Pieces as {slice or z, y, height, x, width, slices}.
    std::vector<std::array<uint32_t, 6>> expect;
    // Set when the request spans the whole tiled subresource. Coverage is then measured against
    // the padded extent, since the pieces reach into the padding.
    bool wholeSubresource = false;
};

// Address of the linear memory in ImageToMemory cases. It is passed to that splitter and added
// again when the test checks the window.
constexpr uint64_t kMemory = 0x800000;

void PrintTo(const ImageCase& c, std::ostream* os) { *os << c.name; }

// Where an element of a piece lies on the windowed side, and how many bytes
// of it the window must hold (one element, or the tile that holds it).
struct Addressing {
    const SubresourceLayout& l;
    Op op;
    uint64_t SliceAddress(uint64_t s) const { return l.imageAddress + l.mipOffset + s * l.depthPitch; }
    // For linear images z is ignored, so the caller adds it to the slice. For tiled images the
    // result is the start and size of the whole tile, since a tile cannot be partly in the window.
    // With the 64 by 40 layout above, x = 20, y = 9 lies in tile column 2 of tile row 1, at 2048 +
    // 2 * 256 = 2560 bytes from the slice.
    std::pair<uint64_t, uint64_t> Image(uint64_t s, uint64_t x, uint64_t y, uint64_t z) const {
        if (l.linear) {
            return {SliceAddress(s) + y * l.rowPitch + x * l.bytesPerElement, l.bytesPerElement};
        }
        const uint64_t bt = uint64_t{l.tileWidth} * l.tileHeight * l.tileDepth * l.bytesPerElement;
        const uint64_t tileRow =
            SliceAddress(s) + (y / l.tileHeight + (z / l.tileDepth) * (l.paddedHeight / l.tileHeight)) *
                                  (l.paddedRowLength / l.tileWidth) * bt;
        return {tileRow + (x / l.tileWidth) * bt, bt};
    }
};

class ImageSplitting : public ::testing::TestWithParam<ImageCase> {};

// Each piece's bytes lie in its window; the pieces cover every element of
// the region once.
TEST_P(ImageSplitting, PiecesFitTheWindowAndCoverTheRegion) {
    const ImageCase& c = GetParam();
    TestDoubles::CountingAllocator allocator;
    const ::Platform::AllocCallbacks cb = allocator.Callbacks();
    FakeImage image;
    image.layout = c.layout;
    const Addressing at{c.layout, c.op};
    using Key = std::tuple<uint32_t, uint32_t, uint32_t, uint32_t>; // slice, z, y, x
    // Counts the visits to each element. The number of keys, the bounds and a count of one,
    // checked at the end, together prove that nothing is missed, doubled or outside the region.
    std::map<Key, int> seen;
    std::vector<std::array<uint32_t, 6>> got;
    uint32_t count = 0;
    if (c.op == Op::ImageCopy) {
        ASSERT_EQ(SplitImageCopyRegions(cb, c.window, image, 1, &c.copyRegion, {&count, nullptr, nullptr}), Success);
        std::vector<ImageCopyRegion> out(count);
        std::vector<uint64_t> bases(count);
        ASSERT_EQ(SplitImageCopyRegions(cb, c.window, image, 1, &c.copyRegion, {&count, out.data(), bases.data()}),
                  Success);
        for (uint32_t i = 0; i < count; ++i) {
            const ImageCopyRegion& p = out[i];
            // Cutting has to move source and destination by the same amount, so their difference
            // stays that of the region, for example 3 in x and 5 in y in the last case.
            EXPECT_EQ(p.srcOffset.x - p.dstOffset.x, c.copyRegion.srcOffset.x - c.copyRegion.dstOffset.x);
            EXPECT_EQ(p.srcOffset.y - p.dstOffset.y, c.copyRegion.srcOffset.y - c.copyRegion.dstOffset.y);
            // An extent depth of zero counts as one layer, here and in the expected coverage
            // below.
            const uint32_t depth = p.extent.depth == 0 ? 1 : p.extent.depth;
            // The first and last columns mean slices or depth layers depending on the case: a
            // linear copy with depth reports z and the layer count, other copies report the array
            // slice and the slice count.
            got.push_back({c.layout.linear ? p.dstSubres.arraySlice + p.dstOffset.z : p.dstSubres.arraySlice,
                           p.dstOffset.y, p.extent.height, p.dstOffset.x, p.extent.width,
                           c.layout.linear && c.copyRegion.extent.depth > 1 ? depth : p.numSlices});
            for (uint32_t s = 0; s < p.numSlices; ++s) {
                for (uint32_t z = p.dstOffset.z; z < p.dstOffset.z + depth; ++z) {
                    for (uint32_t y = p.dstOffset.y; y < p.dstOffset.y + p.extent.height; ++y) {
                        for (uint32_t x = p.dstOffset.x; x < p.dstOffset.x + p.extent.width; ++x) {
                            const uint32_t slice = p.dstSubres.arraySlice + s;
                            ++seen[{slice, z, y, x}];
                            // In a linear image a depth layer lies one depth pitch further on,
                            // just like a slice, so the two are added. A tiled image passes z
                            // separately because it selects tile rows.
                            const auto [a, n] = at.Image(c.layout.linear ? slice + z : slice, x, y, z);
                            ASSERT_GE(a, bases[i]) << i;
                            ASSERT_LE(a + n, bases[i] + c.window) << i;
                        }
                    }
                }
            }
        }
    } else {
        const bool toMemory = c.op == Op::ImageToMemory;
        // Hides the differing argument lists of the two splitters. The count is captured by
        // reference, so the call with null arrays leaves in it the size for the vectors that
        // follow.
        auto split = [&](MemoryImageCopyRegion* regions, uint64_t* bases) {
            return toMemory
                       ? SplitImageToMemoryRegions(cb, c.window, image, kMemory, 1, &c.memoryRegion,
                                                   {&count, regions, bases})
                       : SplitMemoryToImageRegions(cb, c.window, image, 1, &c.memoryRegion, {&count, regions, bases});
        };
        ASSERT_EQ(split(nullptr, nullptr), Success);
        std::vector<MemoryImageCopyRegion> out(count);
        std::vector<uint64_t> bases(count);
        ASSERT_EQ(split(out.data(), bases.data()), Success);
        for (uint32_t i = 0; i < count; ++i) {
            const MemoryImageCopyRegion& p = out[i];
            got.push_back({p.imageSubres.arraySlice, p.imageOffset.y, p.imageExtent.height, p.imageOffset.x,
                           p.imageExtent.width, p.numSlices});
            // Only the piece's first slice is walked. A piece that merged several slices would
            // leave elements unvisited and fail the coverage check.
            for (uint32_t y = p.imageOffset.y; y < p.imageOffset.y + p.imageExtent.height; ++y) {
                for (uint32_t x = p.imageOffset.x; x < p.imageOffset.x + p.imageExtent.width; ++x) {
                    ++seen[{p.imageSubres.arraySlice, 0, y, x}];
                    // The piece's memory offset must follow the element.
                    const uint64_t memory = p.gpuMemoryOffset + (y - p.imageOffset.y) * p.gpuMemoryRowPitch +
                                            (x - p.imageOffset.x) * c.layout.bytesPerElement;
                    // Worked out from the whole region, independently of the piece. In
                    // MemoryToImageRowsAtOffset the second piece starts at row 6 of a region
                    // starting at row 2, so its first element must lie at 0x40 + 4 * 400 = 1664.
                    const uint64_t expectMemory =
                        c.memoryRegion.gpuMemoryOffset +
                        (p.imageSubres.arraySlice - c.memoryRegion.imageSubres.arraySlice) *
                            c.memoryRegion.gpuMemoryDepthPitch +
                        (y - c.memoryRegion.imageOffset.y) * c.memoryRegion.gpuMemoryRowPitch +
                        (x - c.memoryRegion.imageOffset.x) * c.layout.bytesPerElement;
                    ASSERT_EQ(memory, expectMemory);
                    // Takes the side the window slides over: a single element in memory, or for an
                    // image the element or tile that Addressing reports.
                    const auto [a, n] = toMemory
                                            ? std::pair<uint64_t, uint64_t>{kMemory + memory, c.layout.bytesPerElement}
                                            : at.Image(p.imageSubres.arraySlice, x, y, 0);
                    ASSERT_GE(a, bases[i]) << i;
                    ASSERT_LE(a + n, bases[i] + c.window) << i;
                }
            }
        }
    }
    // Compares the order as well: by slice, then by row, then by column.
    EXPECT_EQ(got, c.expect);
    // Every element of the region, once.
    uint32_t slices, z0, depth, y0, height, x0, width, slice0;
    if (c.op == Op::ImageCopy) {
        const ImageCopyRegion& r = c.copyRegion;
        const Extent3d e = c.wholeSubresource ? c.layout.paddedExtent : r.extent;
        slice0 = r.dstSubres.arraySlice, slices = r.numSlices, z0 = r.dstOffset.z, depth = e.depth ? e.depth : 1;
        y0 = r.dstOffset.y, height = e.height, x0 = r.dstOffset.x, width = e.width;
    } else {
        const MemoryImageCopyRegion& r = c.memoryRegion;
        slice0 = r.imageSubres.arraySlice, slices = r.numSlices, z0 = 0, depth = 1;
        y0 = r.imageOffset.y, height = r.imageExtent.height, x0 = r.imageOffset.x, width = r.imageExtent.width;
    }
    EXPECT_EQ(seen.size(), uint64_t{slices} * depth * height * width);
    for (const auto& [key, n] : seen) {
        const auto [s, z, y, x] = key;
        EXPECT_EQ(n, 1);
        EXPECT_TRUE(s >= slice0 && s < slice0 + slices && z >= z0 && z < z0 + depth && y >= y0 && y < y0 + height &&
                    x >= x0 && x < x0 + width);
    }
    EXPECT_EQ(allocator.Outstanding(), 0u);
}

// Starts at a nonzero memory offset, so a piece that loses the region's own offset is noticed.
MemoryImageCopyRegion MemRegion(Offset3d offset, Extent3d extent, uint32_t slices, uint64_t rowPitch,
                                uint64_t depthPitch) {
    return {{0, 0, 0}, offset, extent, slices, 0x40, rowPitch, depthPitch};
}

ImageCopyRegion CopyRegion(Offset3d src, Offset3d dst, Extent3d extent, uint32_t slices) {
    return {{0, 0, 0}, src, {0, 0, 0}, dst, extent, slices};
}

// In TiledTwoTileRowsPerPiece a tile row takes 2048 bytes, so a window of 4096 holds two. Rows 4
// to 35 are cut at tile boundaries, giving 12, 16 and 4 rows. In TiledTileRowWiderThanTheWindow
// 512 bytes hold two tiles of 256, so columns 4 to 43 are cut at 16 and 32, and rows 6 to 9 at 8.
// In MemoryToImageRowsAtOffset four rows span 3 * 1024 + 400 = 3472 bytes and fit 4096, while a
// fifth would not.
const ImageCase kImageCases[] = {
    {"MemoryToImageSlicesStaySeparate",
     Op::MemoryToImage,
     65536,
     Linear(4, 256, {64, 16, 1}),
     MemRegion({0, 0, 0}, {64, 16, 1}, 4, 256, 4096),
     {},
     {{0, 0, 16, 0, 64, 1}, {1, 0, 16, 0, 64, 1}, {2, 0, 16, 0, 64, 1}, {3, 0, 16, 0, 64, 1}}},
    {"ImageCopySlicesInOneWindowMerge",
     Op::ImageCopy,
     65536,
     Linear(4, 256, {64, 16, 1}),
     {},
     CopyRegion({0, 0, 0}, {0, 0, 0}, {64, 16, 1}, 4),
     {{0, 0, 16, 0, 64, 4}}},
    {"ImageCopyDepthInOneWindowMerges",
     Op::ImageCopy,
     65536,
     Linear(4, 256, {64, 16, 1}),
     {},
     CopyRegion({0, 0, 0}, {0, 0, 0}, {64, 16, 3}, 1),
     {{0, 0, 16, 0, 64, 3}}},
    // A slice's range runs one row of elements past its last row (4,352
    // bytes from each slice start): the third slice no longer fits.
    {"ImageCopySlicesOverTwoWindows",
     Op::ImageCopy,
     12288,
     Linear(4, 256, {64, 16, 1}),
     {},
     CopyRegion({0, 0, 0}, {0, 0, 0}, {64, 16, 1}, 3),
     {{0, 0, 16, 0, 64, 2}, {2, 0, 16, 0, 64, 1}}},
    {"TenRowsInWindowsOfFour",
     Op::ImageToMemory,
     16384,
     Linear(4, 4096, {1000, 10, 1}),
     MemRegion({0, 0, 0}, {1000, 10, 1}, 1, 4096, 40960),
     {},
     {{0, 0, 4, 0, 1000, 1}, {0, 4, 4, 0, 1000, 1}, {0, 8, 2, 0, 1000, 1}}},
    {"RowWiderThanTheWindow",
     Op::ImageToMemory,
     4096,
     Linear(4, 8192, {2000, 2, 1}),
     MemRegion({0, 0, 0}, {2000, 2, 1}, 1, 8192, 16384),
     {},
     {{0, 0, 1, 0, 1024, 1}, {0, 0, 1, 1024, 976, 1}, {0, 1, 1, 0, 1024, 1}, {0, 1, 1, 1024, 976, 1}}},
    {"MemoryToImageRowsAtOffset",
     Op::MemoryToImage,
     4096,
     Linear(4, 1024, {256, 16, 1}),
     MemRegion({8, 2, 0}, {100, 9, 1}, 1, 400, 3600),
     {},
     {{0, 2, 4, 8, 100, 1}, {0, 6, 4, 8, 100, 1}, {0, 10, 1, 8, 100, 1}}},
    {"TiledTwoTileRowsPerPiece",
     Op::MemoryToImage,
     4096,
     Tiled(4, 8, {64, 40, 1}, {64, 40, 1}),
     MemRegion({0, 4, 0}, {64, 32, 1}, 1, 256, 8192),
     {},
     {{0, 4, 12, 0, 64, 1}, {0, 16, 16, 0, 64, 1}, {0, 32, 4, 0, 64, 1}}},
    {"TiledWholeRowsInOneWindow",
     Op::MemoryToImage,
     65536,
     Tiled(4, 8, {64, 40, 1}, {64, 40, 1}),
     MemRegion({0, 4, 0}, {64, 32, 1}, 2, 256, 8192),
     {},
     {{0, 4, 32, 0, 64, 1}, {1, 4, 32, 0, 64, 1}}},
    {"TiledTileRowWiderThanTheWindow",
     Op::MemoryToImage,
     512,
     Tiled(4, 8, {64, 16, 1}, {64, 16, 1}),
     MemRegion({4, 6, 0}, {40, 4, 1}, 1, 160, 640),
     {},
     {{0, 6, 2, 4, 12, 1},
      {0, 6, 2, 16, 16, 1},
      {0, 6, 2, 32, 12, 1},
      {0, 8, 2, 4, 12, 1},
      {0, 8, 2, 16, 16, 1},
      {0, 8, 2, 32, 12, 1}}},
    {"WholeTiledSubresourceUsesPadding",
     Op::ImageCopy,
     4096,
     Tiled(4, 8, {60, 30, 1}, {64, 32, 1}),
     {},
     CopyRegion({0, 0, 0}, {0, 0, 0}, {60, 30, 1}, 1),
     {{0, 0, 16, 0, 64, 1}, {0, 16, 16, 0, 64, 1}},
     true},
    {"SourceOffsetKeepsItsDifference",
     Op::ImageCopy,
     2048,
     Linear(4, 1024, {256, 8, 1}),
     {},
     CopyRegion({3, 5, 0}, {0, 0, 0}, {256, 4, 1}, 1),
     {{0, 0, 2, 0, 256, 1}, {0, 2, 2, 0, 256, 1}}},
};

INSTANTIATE_TEST_SUITE_P(Windows, ImageSplitting, ::testing::ValuesIn(kImageCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The smallest usable window is one element for linear data and one tile for a tiled image. Each
// limit is tried at the exact size and one byte below it.
TEST(ImageSplittingLimits, WindowsSmallerThanAnElementOrATileAreRefused) {
    TestDoubles::CountingAllocator allocator;
    const ::Platform::AllocCallbacks cb = allocator.Callbacks();
    FakeImage image;
    image.layout = Linear(16, 64, {4, 4, 1});
    const MemoryImageCopyRegion region = MemRegion({0, 0, 0}, {4, 4, 1}, 1, 64, 256);
    uint32_t count = 5;
    // The last window that holds one element, and the first that does not.
    EXPECT_EQ(SplitImageToMemoryRegions(cb, 16, image, kMemory, 1, &region, {&count, nullptr, nullptr}), Success);
    // With 16-byte elements and a 16-byte window every element becomes a piece of its own: 4 * 4 =
    // 16.
    EXPECT_EQ(count, 16u);
    // Set back to a known value, so the check after the refused call shows that the count was left
    // alone.
    count = 5;
    EXPECT_EQ(SplitImageToMemoryRegions(cb, 15, image, kMemory, 1, &region, {&count, nullptr, nullptr}),
              ErrorInvalidValue);
    EXPECT_EQ(count, 5u);
    image.layout = Tiled(4, 8, {64, 64, 1}, {64, 64, 1});
    const MemoryImageCopyRegion tiled = MemRegion({0, 0, 0}, {64, 64, 1}, 1, 256, 16384);
    EXPECT_EQ(SplitMemoryToImageRegions(cb, 256, image, 1, &tiled, {&count, nullptr, nullptr}), Success);
    // A tile takes 8 * 8 * 4 = 256 bytes, so each window holds one tile and the 64 by 64 image
    // gives 8 * 8 = 64 pieces.
    EXPECT_EQ(count, 64u);
    EXPECT_EQ(SplitMemoryToImageRegions(cb, 255, image, 1, &tiled, {&count, nullptr, nullptr}), ErrorInvalidValue);
    EXPECT_EQ(allocator.Outstanding(), 0u);
}

} // namespace
