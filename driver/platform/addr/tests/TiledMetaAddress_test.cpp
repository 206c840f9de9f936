// Metadata addresses of tiled images: points worked out by hand, and every
// block of small images landing on its own metadata inside the metadata size.
#include "TiledFixture.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace SurfaceAddr::Testing {
namespace {

constexpr uint32_t kColorMask = 2;
constexpr uint32_t kDepth = 0;

MetaAddressRequest Request(const TileInfo& info, uint32_t kind, uint32_t x, uint32_t y, uint32_t slice = 0) {
    return MetaAddressRequest{256, 128, x, y, slice, 2, kind, false, &info};
}

TEST(TiledMetaAddress, TwoPipeColorMaskPointsByHand) {
    TiledFixture lib(130, 1, 0x22010001); // 256-byte interleave
    ASSERT_EQ(lib.CreateResult(), Result::Ok);
    const TileInfo info{4, 1, 1, 1, 1024, 1};
    // 2 pipes: the mask's macro tile is 256 x 128; 256 x 128 pixels hold
    // 256 bytes of mask, padded to 256 rows to reach 512 bytes a slice.
    struct Case {
        uint32_t x, y, slice;
        uint64_t address;
        uint32_t bit;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 0},     {7, 7, 0, 0, 0}, // one 8 x 8 block, one nibble
        {8, 0, 0, 256, 0}, // x bit 3 flips the pipe: the other interleave
        {16, 0, 0, 3, 4}, // pipe bits value 7
        {40, 8, 0, 4, 4}, // second 32 x 32 group, pipe bits value 1
        {0, 128, 0, 128, 0}, // second macro tile row
        {0, 0, 1, 512, 0}, // next slice
    };
    for (const Case& c : cases) {
        uint64_t address = 0;
        uint32_t bit = 9;
        ASSERT_TRUE(lib->MetaAddressFromCoord(Request(info, kColorMask, c.x, c.y, c.slice), &address, &bit))
            << c.x << "," << c.y;
        EXPECT_EQ(address, c.address) << c.x << "," << c.y << "," << c.slice;
        EXPECT_EQ(bit, c.bit) << c.x << "," << c.y << "," << c.slice;
    }
}

// The metadata pipe bits of each configuration, high to low, as terms of
// bit 1 of the block x and bits 0 and 1 of the block y. Inside the first 32
// x 32 group of a slice's first macro tile the block's bit address within
// its interleave is bits per block x that value, whatever the shift.
TEST(TiledMetaAddress, PipeBitsFollowTheirConfigurationsTableBitByBit) {
    TiledFixture lib(130, 1, 0x22010001); // 256-byte interleave: 2048 bits
    ASSERT_EQ(lib.CreateResult(), Result::Ok);
    const struct {
        uint32_t config;
        std::vector<std::string> terms;
    } rows[] = {
        {1, {"x1", "x1^y1", "x1^y0"}},
        {5, {"x1", "x1^y1"}},
        {6, {"x1", "x1^y0"}},
        {7, {"x1^y1", "x1^y0"}},
        {8, {"x1", "x1^y1", "x1^y0"}},
        {9, {"x1"}},
        {10, {"x0"}},
        {11, {"x1", "x1^y1"}},
        {12, {"x0"}},
        {13, {"x1", "x1^y0"}},
        {14, {"x1^y1", "x1^y0"}},
        {15, {"x1", "x1^y1", "x1^y0"}},
        {17, {"x1", "x1^y1"}},
        {18, {"x1", "x1^y0"}},
    };
    // A term is one or more of "x1", "y0", ... joined by '^'.
    auto termValue = [](const std::string& term, uint32_t bx, uint32_t by) {
        uint32_t value = 0;
        for (size_t at = 0; at + 1 < term.size(); at += 3) {
            const uint32_t coord = term[at] == 'x' ? bx : by;
            value ^= (coord >> (term[at + 1] - '0')) & 1u;
        }
        return value;
    };
    for (const auto& row : rows) {
        const TileInfo info{4, 1, 1, 1, 1024, row.config};
        for (uint32_t kind : {kColorMask, kDepth}) {
            const uint32_t bitsPerBlock = kind == kColorMask ? 4 : 32;
            for (uint32_t by = 0; by < 4; ++by) {
                for (uint32_t bx = 0; bx < 4; ++bx) {
                    uint32_t want = 0;
                    for (const std::string& term : row.terms) {
                        want = want << 1 | termValue(term, bx, by);
                    }
                    MetaAddressRequest r = Request(info, kind, bx * 8, by * 8);
                    r.macroBlock = true;
                    uint64_t address = 0;
                    uint32_t bit = 0;
                    ASSERT_TRUE(lib->MetaAddressFromCoord(r, &address, &bit));
                    EXPECT_EQ((address * 8 + bit) % 2048, want * bitsPerBlock)
                        << "configuration " << row.config << " kind " << kind << " block " << bx << "," << by;
                }
            }
        }
    }
}

TEST(TiledMetaAddress, EveryBlockHasItsOwnMetadataInsideTheSize) {
    TiledFixture lib(130, 1, 0x22010001);
    ASSERT_EQ(lib.CreateResult(), Result::Ok);
    // 8, 11, 13, 14 and 15 shift the macro-tile index by less than their
    // pipe bits are wide, so the inverse must take bits back from the pipe.
    for (uint32_t config : {1u, 5u, 8u, 10u, 11u, 13u, 14u, 15u, 17u}) {
        const TileInfo info{4, 1, 1, 1, 1024, config};
        for (uint32_t kind : {kColorMask, kDepth}) {
            for (bool macroBlock : {false, true}) {
                MetaAddressRequest r = Request(info, kind, 0, 0);
                r.macroBlock = macroBlock;
                uint64_t bytes = 0;
                if (kind == kColorMask) {
                    TiledColorMaskOutput out{};
                    ASSERT_EQ(lib->ColorMaskMetaLayout(0, r.pitch, r.height, r.slices, macroBlock, &info, &out),
                              Result::Ok);
                    r.pitch = out.pitch, r.height = out.height, bytes = out.bytes;
                } else {
                    TiledDepthMetaOutput out{};
                    lib->DepthMetaLayout(0, r.pitch, r.height, r.slices, macroBlock, &info, &out);
                    r.pitch = out.pitch, r.height = out.height, bytes = out.bytes;
                }
                std::set<std::pair<uint64_t, uint32_t>> seen;
                for (r.slice = 0; r.slice < r.slices; ++r.slice) {
                    for (r.y = 0; r.y < r.height; r.y += 8) {
                        for (r.x = 0; r.x < r.pitch; r.x += 8) {
                            uint64_t address = 0;
                            uint32_t bit = 0;
                            ASSERT_TRUE(lib->MetaAddressFromCoord(r, &address, &bit));
                            ASSERT_LT(address, bytes) << config << " kind " << kind << " " << r.x << "," << r.y;
                            ASSERT_TRUE(seen.insert({address, bit}).second)
                                << config << " kind " << kind << " " << r.x << "," << r.y << "," << r.slice;
                            uint32_t x = 1, y = 1, slice = 9;
                            ASSERT_TRUE(lib->MetaCoordFromAddress(address, bit, r, &x, &y, &slice));
                            ASSERT_EQ(x, r.x) << config << " kind " << kind << " macro " << macroBlock;
                            ASSERT_EQ(y, r.y);
                            ASSERT_EQ(slice, r.slice);
                        }
                    }
                }
            }
        }
    }
}

TEST(TiledMetaAddress, RequestsOutsideTheImageOrWithoutSettingsAreRefused) {
    TiledFixture lib(130, 1, 0x22010001);
    ASSERT_EQ(lib.CreateResult(), Result::Ok);
    const TileInfo info{4, 1, 1, 1, 1024, 1};
    uint64_t address = 0;
    uint32_t bit = 0;
    // The padded mask is 256 x 256 with two slices: the last pixel is
    // accepted, the next column, row and slice are not.
    EXPECT_TRUE(lib->MetaAddressFromCoord(Request(info, kColorMask, 255, 255, 1), &address, &bit));
    EXPECT_FALSE(lib->MetaAddressFromCoord(Request(info, kColorMask, 256, 0), &address, &bit));
    EXPECT_FALSE(lib->MetaAddressFromCoord(Request(info, kColorMask, 0, 256), &address, &bit));
    EXPECT_FALSE(lib->MetaAddressFromCoord(Request(info, kColorMask, 0, 0, 2), &address, &bit));
    MetaAddressRequest r = Request(info, kDepth, 0, 0);
    r.tileInfo = nullptr;
    EXPECT_FALSE(lib->MetaAddressFromCoord(r, &address, &bit));
    uint32_t x = 0, y = 0, slice = 0;
    EXPECT_FALSE(lib->MetaCoordFromAddress(0, 0, r, &x, &y, &slice));

    // Back from the hand-worked nibble; the mask's two slices end at 1,024
    // bytes, and a nibble past them belongs to no block.
    ASSERT_TRUE(lib->MetaCoordFromAddress(3, 4, Request(info, kColorMask, 0, 0), &x, &y, &slice));
    EXPECT_EQ(x, 16u);
    EXPECT_EQ(y, 0u);
    EXPECT_EQ(slice, 0u);
    EXPECT_FALSE(lib->MetaCoordFromAddress(1024, 0, Request(info, kColorMask, 0, 0), &x, &y, &slice));
}

} // namespace
} // namespace SurfaceAddr::Testing
