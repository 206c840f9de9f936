// The device's tiled addressing over the real surface address library: the
// places copies move elements to and from.
#include "api/TiledAddresses.h"

#include <gtest/gtest.h>
#include <set>

namespace {

// A newest-generation chip with the generation's usual configuration word.
constexpr Gr::ChipAddressing kNewest{141, 1, 0x26010011u};
// Mode given to the tiled surfaces here; the refusal cases put 0 in the same field to get a linear
// one.
constexpr uint32_t kColorMode = 25;
constexpr uint64_t kBlock = 64 * 1024;

Gr::TiledSurface Rgba8(uint32_t width, uint32_t height, uint32_t samples) {
    return {kColorMode, 0, 32, width, height, samples, 0, 0};
}

// Uniqueness is shown through a set: two elements or samples sharing an offset would leave it
// smaller than the number of addresses asked for. The second pass repeats this with four samples
// an element.
TEST(TiledAddresses, EveryElementAndSampleHasAPlaceOfItsOwnWithinTheSurface) {
    Gr::TiledAddresses tiled;
    ASSERT_TRUE(tiled.Ready(kNewest));
    for (uint32_t samples : {1u, 4u}) {
        const Gr::TiledSurface surface = Rgba8(96, 40, samples);
        // Whole 64 KiB blocks of 96 x 40 elements (rows padded to the
        // block), samples side by side.
        const uint64_t size = (uint64_t(96) * 40 * 4 * samples + kBlock - 1) / kBlock * kBlock * 2;
        std::set<uint64_t> seen;
        for (uint32_t y = 0; y < 40; ++y) {
            for (uint32_t x = 0; x < 96; ++x) {
                for (uint32_t s = 0; s < samples; ++s) {
                    uint64_t offset = 0;
                    ASSERT_TRUE(tiled.Address(surface, x, y, s, &offset)) << x << "," << y << "," << s;
                    ASSERT_EQ(offset % 4, 0u);
                    // With one sample the 15360 bytes of elements round up to one block, and with
                    // four the 61440 bytes do too; doubled, the bound is 131072 in both passes.
                    ASSERT_LT(offset, size);
                    seen.insert(offset);
                }
            }
        }
        // That is 3840 distinct offsets for one sample and 15360 for four.
        EXPECT_EQ(seen.size(), size_t(96) * 40 * samples) << samples << " samples";
    }
}

TEST(TiledAddresses, ElementsAndSamplesPastTheSurfaceAreRefused) {
    Gr::TiledAddresses tiled;
    uint64_t offset = 0;
    // This call has to come before Ready, since an address is refused until there is a library.
    EXPECT_FALSE(tiled.Address(Rgba8(64, 64, 1), 0, 0, 0, &offset)) << "no library yet";
    ASSERT_TRUE(tiled.Ready(kNewest));
    const Gr::TiledSurface linear{0, 0, 32, 64, 64, 1, 0, 0};
    const struct {
        const char* what;
        Gr::TiledSurface surface;
        uint32_t x, y, sample;
        bool placed;
    } cases[] = {
        {"last column", Rgba8(64, 48, 4), 63, 0, 0, true}, {"one column past", Rgba8(64, 48, 4), 64, 0, 0, false},
        {"last row", Rgba8(64, 48, 4), 0, 47, 0, true},    {"one row past", Rgba8(64, 48, 4), 0, 48, 0, false},
        {"last sample", Rgba8(64, 48, 4), 0, 0, 3, true},  {"one sample past", Rgba8(64, 48, 4), 0, 0, 4, false},
        {"a linear surface", linear, 0, 0, 0, false},
    };
    // Each limit is tried from both sides: at a width of 64, column 63 is placed and column 64
    // refused.
    for (const auto& c : cases) {
        EXPECT_EQ(tiled.Address(c.surface, c.x, c.y, c.sample, &offset), c.placed) << c.what;
    }
}

TEST(TiledAddresses, TheLibraryIsMadeOnceAndItsAnswerKept) {
    Gr::TiledAddresses tiled;
    ASSERT_TRUE(tiled.Ready(kNewest));
    // A later call, whatever it names, keeps the library made first.
    EXPECT_TRUE(tiled.Ready({0, 0, 0}));
    uint64_t first = 0;
    uint64_t again = 0;
    // Both addresses are asked for after the second Ready, so the library made for kNewest must
    // still be answering.
    ASSERT_TRUE(tiled.Address(Rgba8(64, 64, 1), 9, 7, 0, &first));
    ASSERT_TRUE(tiled.Address(Rgba8(64, 64, 1), 9, 7, 0, &again));
    EXPECT_EQ(first, again);
}

} // namespace
