// Metadata equations and the addressing of metadata surfaces through them:
// the term order of a bit, the two-key cache under several threads, and over
// whole surfaces that every unit gets its own address inside the metadata,
// which the depth coordinate operation maps back.
#include "MetaInputs.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

namespace {

using namespace SurfaceAddr;
using namespace SurfaceAddr::Testing;

std::string Terms(const TermList& list) {
    std::string text;
    for (uint32_t t = 0; t < list.count; ++t) {
        text += list.terms[t].channel + std::to_string(list.terms[t].index) + " ";
    }
    return text;
}

TEST(MetaEquation, TermsKeepTheirOrderAndAreNeverRepeated) {
    BitEquation eq;
    EXPECT_EQ(eq.BitCount(), 0u);
    EXPECT_EQ(eq.TermsOf(5).count, 0u);
    EXPECT_EQ(eq.TermsOf(5).terms[3].channel, 'x');
    for (BitTerm t : {BitTerm{'y', 3}, BitTerm{'x', 3}, BitTerm{'s', 0}, BitTerm{'m', 1}, BitTerm{'x', 1}}) {
        ASSERT_TRUE(eq.AddTerm(2, t));
    }
    // Samples first, block indices last, the rest by index then letter.
    EXPECT_EQ(Terms(eq.TermsOf(2)), "s0 x1 x3 y3 m1 ");
    ASSERT_TRUE(eq.AddTerm(2, BitTerm{'y', 3}));
    EXPECT_EQ(Terms(eq.TermsOf(2)), "s0 x1 x3 y3 m1 ") << "a term already present is not added again";
    EXPECT_EQ(eq.BitCount(), 3u);
    for (uint8_t i = 0; i < 3; ++i) {
        ASSERT_TRUE(eq.AddTerm(2, BitTerm{'z', i}));
    }
    EXPECT_FALSE(eq.AddTerm(2, BitTerm{'z', 7})) << "eight terms at most";
}

TEST(MetaEquation, SolveUndoesEvaluate) {
    // bit 0 = x0; bit 1 = y0 ^ x0; bit 2 = x1 ^ y0 ^ m0; bit 3 = m0.
    BitEquation eq;
    eq.AddTerm(0, {'x', 0});
    eq.AddTerm(1, {'y', 0});
    eq.AddTerm(1, {'x', 0});
    eq.AddTerm(2, {'x', 1});
    eq.AddTerm(2, {'y', 0});
    eq.AddTerm(2, {'m', 0});
    eq.AddTerm(3, {'m', 0});
    for (uint32_t x = 0; x < 4; ++x) {
        for (uint32_t y = 0; y < 2; ++y) {
            for (uint32_t m = 0; m < 2; ++m) {
                BitCoords solved{};
                eq.Solve(eq.Evaluate({x, y, 0, 0, m}), 0, &solved);
                EXPECT_EQ(solved.x, x);
                EXPECT_EQ(solved.y, y);
                EXPECT_EQ(solved.block, m);
            }
        }
    }
}

MetaEquationKey DepthKey(int32_t mode) { return {0, 2, 0, kAligned, MetaDepth, mode, Resource2D, 9, 9, 0, 3, 3, 0}; }

TEST(MetaEquation, TheLastTwoKeysAreServedFromTheCache) {
    LibraryFixture lib;
    const BitEquation a = lib->MetaEquationFor(DepthKey(24));
    const BitEquation b = lib->MetaEquationFor(DepthKey(25));
    EXPECT_EQ(lib->MetaEquationBuilds(), 2u);
    EXPECT_TRUE(lib->MetaEquationFor(DepthKey(24)) == a);
    EXPECT_TRUE(lib->MetaEquationFor(DepthKey(25)) == b);
    EXPECT_EQ(lib->MetaEquationBuilds(), 2u) << "alternating keys are both kept";
    lib->MetaEquationFor(DepthKey(27)); // evicts the older of the two, mode 24
    EXPECT_EQ(lib->MetaEquationBuilds(), 3u);
    lib->MetaEquationFor(DepthKey(25));
    EXPECT_EQ(lib->MetaEquationBuilds(), 3u);
    EXPECT_TRUE(lib->MetaEquationFor(DepthKey(24)) == a) << "rebuilt the same";
    EXPECT_EQ(lib->MetaEquationBuilds(), 4u);
}

TEST(MetaEquation, ThreadsSharingALibraryGetTheSameAddresses) {
    LibraryFixture lib;
    const uint32_t modes[3] = {24, 25, 27};
    uint64_t expected[3][64];
    auto address = [&lib](uint32_t mode, uint32_t i) {
        const DepthMetaAddressInput in = DepthAt({kAligned, mode, 1024, 1024, 1}, (i * 37) % 1024, (i * 91) % 1024, 0);
        auto out = Sized<MetaAddressOutput>();
        return lib->DepthMetaAddress(&in, &out) == Result::Ok ? out.address : ~0ull;
    };
    for (uint32_t m = 0; m < 3; ++m) {
        for (uint32_t i = 0; i < 64; ++i) {
            expected[m][i] = address(modes[m], i);
        }
    }
    std::vector<std::thread> threads;
    std::atomic<uint32_t> wrong{0};
    for (uint32_t t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (uint32_t round = 0; round < 300; ++round) {
                const uint32_t m = (round + t) % 3;
                const uint32_t i = round % 64;
                if (address(modes[m], i) != expected[m][i]) {
                    ++wrong;
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(wrong.load(), 0u);
}

// The second chip revision changes the base of the metadata block and how
// back-end rows are matched against pipe rows.
class DepthRoundTrip : public testing::TestWithParam<uint32_t> {};

TEST_P(DepthRoundTrip, EveryDepthUnitHasItsOwnAddressAndMapsBack) {
    LibraryFixture lib(141, GetParam());
    ASSERT_EQ(lib.CreateResult(), Result::Ok);
    // Flags, mode, width, height, slices, levels, fragments, type and
    // pipe-bank value.
    const struct {
        const char* name;
        MetaSurface surface;
    } cases[] = {
        {"unaligned 4 KiB Z", {0, 4, 300, 200, 2}},
        {"aligned 64 KiB Z XOR", {kAligned, 24, 1000, 600, 2}},
        {"aligned with a pipe-bank value", {kAligned, 24, 640, 512, 3, 1, 1, Resource2D, 5}},
        {"pipe aligned only", {MetaFlag::PipeAligned, 25, 512, 520, 1, 1, 1, Resource2D, 3}},
        {"four fragments", {kAligned, 24, 700, 300, 2, 1, 4, Resource2D, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const MetaSurface& s = c.surface;
        const DepthMetaInput infoIn = DepthInfo(s);
        auto info = Sized<DepthMetaOutput>();
        ASSERT_EQ(lib->DepthMetaInfo(&infoIn, &info), Result::Ok);
        std::set<uint64_t> seen;
        for (uint32_t slice = 0; slice < s.slices; ++slice) {
            for (uint32_t y = 0; y < s.height; y += 8) {
                for (uint32_t x = 0; x < s.width; x += 8) {
                    const uint32_t ex = std::min(x + (x / 8) % 8, s.width - 1);
                    const uint32_t ey = std::min(y + (y / 8) % 8, s.height - 1);
                    const DepthMetaAddressInput in = DepthAt(s, ex, ey, slice);
                    auto out = Sized<MetaAddressOutput>();
                    ASSERT_EQ(lib->DepthMetaAddress(&in, &out), Result::Ok);
                    ASSERT_LT(out.address, info.metaSize) << x << "," << y << "," << slice;
                    ASSERT_EQ(out.address % 4, 0u) << "four bytes per unit";
                    ASSERT_TRUE(seen.insert(out.address).second) << "shared address at " << x << "," << y;

                    const DepthMetaCoordInput back = DepthCoordOf(s, out.address);
                    auto coord = Sized<DepthMetaCoordOutput>();
                    ASSERT_EQ(lib->DepthMetaCoord(&back, &coord), Result::Ok);
                    EXPECT_EQ(coord.x, ex & ~7u);
                    EXPECT_EQ(coord.y, ey & ~7u);
                    EXPECT_EQ(coord.slice, slice);
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(MetaEquation, DepthRoundTrip, testing::Values(1u, 20u));

// Every unit and fragment of the surface has an address of its own inside
// the metadata.
void ExpectEveryCompressionUnitApart(const Library& lib, const MetaSurface& c) {
    const CompressionMetaInput infoIn = CompressionInfo(c);
    auto info = Sized<CompressionMetaOutput>();
    ASSERT_EQ(lib.CompressionMetaInfo(&infoIn, &info), Result::Ok);
    std::set<uint64_t> seen;
    for (uint32_t z = 0; z < c.slices; z += info.unitDepth) {
        for (uint32_t y = 0; y < c.height; y += info.unitHeight) {
            for (uint32_t x = 0; x < c.width; x += info.unitWidth) {
                for (uint32_t s = 0; s < c.fragments; ++s) {
                    const CompressionMetaAddressInput in = CompressionAt(c, x, y, z, s);
                    auto out = Sized<MetaAddressOutput>();
                    ASSERT_EQ(lib.CompressionMetaAddress(&in, &out), Result::Ok);
                    ASSERT_LT(out.address, info.metaSize);
                    ASSERT_TRUE(seen.insert(out.address).second) << x << "," << y << "," << z << " s" << s;
                }
            }
        }
    }
}

TEST(MetaEquation, ColorMaskAndCompressionUnitsHaveTheirOwnPlaces) {
    LibraryFixture lib;
    for (uint32_t flags : {0u, kAligned}) {
        SCOPED_TRACE(flags);
        const MetaSurface surface{flags, 25, 1200, 700, 2, 1, 4};
        const ColorMaskMetaInput infoIn = ColorMaskInfo(surface);
        auto info = Sized<ColorMaskMetaOutput>();
        ASSERT_EQ(lib->ColorMaskMetaInfo(&infoIn, &info), Result::Ok);
        std::set<uint64_t> seen;
        for (uint32_t slice = 0; slice < 2; ++slice) {
            for (uint32_t y = 0; y < 700; y += 8) {
                for (uint32_t x = 0; x < 1200; x += 8) {
                    const ColorMaskMetaAddressInput in = ColorMaskAt(surface, x, y, slice);
                    auto out = Sized<ColorMaskMetaAddressOutput>();
                    ASSERT_EQ(lib->ColorMaskMetaAddress(&in, &out), Result::Ok);
                    ASSERT_LT(out.address, info.metaSize);
                    ASSERT_TRUE(seen.insert(out.address * 8 + out.bitOffset).second) << x << "," << y;
                }
            }
        }

        ExpectEveryCompressionUnitApart(*lib, {flags, 25, 700, 600, 1});
        // The slices of an array have places of their own too, and the
        // first slice past the array has none.
        const MetaSurface array{flags, 25, 700, 600, 3};
        ExpectEveryCompressionUnitApart(*lib, array);
        const CompressionMetaAddressInput past = CompressionAt(array, 0, 0, 3, 0);
        auto out = Sized<MetaAddressOutput>();
        EXPECT_EQ(lib->CompressionMetaAddress(&past, &out), Result::InvalidInput);
    }
}

TEST(MetaEquation, CompressionUnitsOfFragmentsAndVolumesHaveTheirOwnPlaces) {
    LibraryFixture lib;
    struct Case {
        const char* name;
        uint32_t type, mode, width, height, depth, fragments;
    } cases[] = {
        {"four fragments", Resource2D, 25, 300, 200, 1, 4},
        {"eight fragments, past the compressed count", Resource2D, 24, 200, 100, 1, 8},
        {"thick volume", Resource3D, 25, 100, 90, 40, 1},
        {"thick Z volume", Resource3D, 24, 64, 64, 64, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectEveryCompressionUnitApart(*lib, {kAligned, c.mode, c.width, c.height, c.depth, 1, c.fragments, c.type});
    }
}

TEST(MetaEquation, AddressingRefusesWhatTheSurfaceDoesNotHave) {
    LibraryFixture lib;
    auto out = Sized<MetaAddressOutput>();
    const DepthMetaAddressInput in = DepthAt({kAligned, 24, 64, 64, 2}, 63, 63, 1);
    EXPECT_EQ(lib->DepthMetaAddress(&in, &out), Result::Ok) << "last element of the last slice";
    for (auto edit : {+[](DepthMetaAddressInput& i) { i.x = 64; }, +[](DepthMetaAddressInput& i) { i.y = 64; },
                      +[](DepthMetaAddressInput& i) { i.slice = 2; }}) {
        DepthMetaAddressInput bad = in;
        edit(bad);
        EXPECT_EQ(lib->DepthMetaAddress(&bad, &out), Result::InvalidInput);
    }
    DepthMetaAddressInput chain = in;
    chain.mipLevels = 2;
    EXPECT_EQ(lib->DepthMetaAddress(&chain, &out), Result::NotAvailable);
    DepthMetaAddressInput shortRecord = in;
    shortRecord.size = 8;
    EXPECT_EQ(lib->DepthMetaAddress(&shortRecord, &out), Result::RecordSizeMismatch);

    CompressionMetaAddressInput comp = CompressionAt({0, 25, 64, 64, 64}, 0, 0, 0, 0);
    comp.fragments = 0;
    comp.layout = 2;
    EXPECT_EQ(lib->CompressionMetaAddress(&comp, &out), Result::NotAvailable);
    comp.layout = 0;
    comp.flags = MetaFlag::Unaligned;
    EXPECT_EQ(lib->CompressionMetaAddress(&comp, &out), Result::NotAvailable);
    comp.flags = 0;
    comp.sample = 1;
    EXPECT_EQ(lib->CompressionMetaAddress(&comp, &out), Result::InvalidInput) << "one fragment only";
}

} // namespace
