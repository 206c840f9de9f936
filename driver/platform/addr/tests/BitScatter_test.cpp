// The mask form of an in-block bit sequence against a walk over its bytes.
#include "addr/BitScatter.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

using SurfaceAddr::BitScatter;

uint8_t Bit(uint32_t coordinate, uint32_t bit) { return static_cast<uint8_t>(1u | coordinate << 1 | bit << 3); }

// What each sequence byte says, one address bit at a time.
uint64_t Walk(const std::vector<uint8_t>& sequence, uint64_t x, uint64_t y, uint64_t z) {
    const uint64_t coords[4] = {x, y, z, 0};
    uint64_t value = 0;
    for (uint32_t p = 0; p < sequence.size(); ++p) {
        const uint8_t c = sequence[p];
        value |= ((coords[(c >> 1) & 3u] >> (c >> 3)) & (c & 1u)) << p;
    }
    return value;
}

// Sequences whose coordinates each rise, with constant bits among them,
// give the walk's value for any coordinates.
TEST(BitScatter, RisingSequencesGiveTheWalksValue) {
    if (!SurfaceAddr::FastBitDepositAvailable()) {
        GTEST_SKIP() << "this CPU has no fast bit deposit; addressing walks the sequence";
    }
    std::mt19937 rng(7);
    for (uint32_t round = 0; round < 200; ++round) {
        const uint32_t count = 1 + rng() % 40;
        uint32_t next[3] = {rng() % 4, rng() % 2, 0};
        std::vector<uint8_t> sequence;
        for (uint32_t p = 0; p < count; ++p) {
            const uint32_t pick = rng() % 8;
            if (pick == 7) {
                sequence.push_back(0); // a constant zero bit
            } else if (pick == 6) {
                sequence.push_back(static_cast<uint8_t>(1u | 3u << 1)); // the zero coordinate
            } else {
                const uint32_t k = pick % 3;
                next[k] += rng() % 2; // bits may be skipped
                sequence.push_back(Bit(k, next[k]++ & 31u));
            }
        }
        bool rising = true;
        int32_t last[3] = {-1, -1, -1};
        for (uint8_t c : sequence) {
            const uint32_t k = (c >> 1) & 3u;
            if ((c & 1u) != 0 && k < 3) {
                rising = rising && (c >> 3) > last[k];
                last[k] = c >> 3;
            }
        }
        const BitScatter s = SurfaceAddr::BitScatterOf(sequence.data(), count);
        ASSERT_EQ(s.usable, rising) << round;
        if (!rising) {
            continue;
        }
        for (uint32_t t = 0; t < 20; ++t) {
            const uint64_t x = rng(), y = rng(), z = rng();
            ASSERT_EQ(SurfaceAddr::Scatter(s, x, y, z), Walk(sequence, x, y, z)) << round;
        }
    }
}

// A coordinate read out of order or twice cannot be deposited: the walk
// stays in charge.
TEST(BitScatter, ACoordinateOutOfOrderOrReadTwiceIsLeftToTheWalk) {
    const std::vector<uint8_t> rising = {Bit(0, 0), Bit(1, 0), Bit(0, 1), Bit(1, 2)};
    const std::vector<uint8_t> falling = {Bit(0, 1), Bit(1, 0), Bit(0, 0)};
    const std::vector<uint8_t> twice = {Bit(1, 3), Bit(0, 0), Bit(1, 3)};
    EXPECT_EQ(SurfaceAddr::BitScatterOf(rising.data(), 4).usable, SurfaceAddr::FastBitDepositAvailable());
    EXPECT_FALSE(SurfaceAddr::BitScatterOf(falling.data(), 3).usable);
    EXPECT_FALSE(SurfaceAddr::BitScatterOf(twice.data(), 3).usable);
}

} // namespace
