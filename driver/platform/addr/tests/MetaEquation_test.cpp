// Metadata equations and the addressing of metadata surfaces through them:
// the term order of a bit, the two-key cache under several threads, and over
// whole surfaces that every unit gets its own address inside the metadata,
// which the depth coordinate operation maps back.
#include "TestAllocator.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

namespace {

using namespace SurfaceAddr;
using Testing::LibraryFixture;

constexpr uint32_t kAligned = MetaFlag::PipeAligned | MetaFlag::BackEndAligned;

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

DepthMetaAddressInput DepthAt(uint32_t flags, uint32_t mode, uint32_t width, uint32_t height, uint32_t slices) {
    DepthMetaAddressInput in{};
    in.size = sizeof(in);
    in.flags = flags;
    in.swizzleMode = mode;
    in.bitsPerElement = 32;
    in.width = width;
    in.height = height;
    in.slices = slices;
    in.mipLevels = 1;
    in.fragments = 1;
    return in;
}

TEST(MetaEquation, ThreadsSharingALibraryGetTheSameAddresses) {
    LibraryFixture lib;
    const uint32_t modes[3] = {24, 25, 27};
    uint64_t expected[3][64];
    auto address = [&lib](uint32_t mode, uint32_t i) {
        DepthMetaAddressInput in = DepthAt(kAligned, mode, 1024, 1024, 1);
        in.x = (i * 37) % 1024;
        in.y = (i * 91) % 1024;
        MetaAddressOutput out{sizeof(out), 0, 0};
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

struct DepthCase {
    const char* name;
    uint32_t flags, mode, width, height, slices, pipeBankXor, fragments;
};

// The second chip revision changes the base of the metadata block and how
// back-end rows are matched against pipe rows.
class DepthRoundTrip : public testing::TestWithParam<uint32_t> {};

TEST_P(DepthRoundTrip, EveryDepthUnitHasItsOwnAddressAndMapsBack) {
    LibraryFixture lib(141, GetParam());
    ASSERT_EQ(lib.CreateResult(), Result::Ok);
    const DepthCase cases[] = {
        {"unaligned 4 KiB Z", 0, 4, 300, 200, 2, 0, 1},
        {"aligned 64 KiB Z XOR", kAligned, 24, 1000, 600, 2, 0, 1},
        {"aligned with a pipe-bank value", kAligned, 24, 640, 512, 3, 5, 1},
        {"pipe aligned only", MetaFlag::PipeAligned, 25, 512, 520, 1, 3, 1},
        {"four fragments", kAligned, 24, 700, 300, 2, 1, 4},
    };
    for (const DepthCase& c : cases) {
        SCOPED_TRACE(c.name);
        DepthMetaInput infoIn{sizeof(DepthMetaInput), c.flags, 0, c.mode, c.width, c.height, c.slices, 1, 0};
        DepthMetaOutput info{};
        info.size = sizeof(info);
        ASSERT_EQ(lib->DepthMetaInfo(&infoIn, &info), Result::Ok);
        std::set<uint64_t> seen;
        for (uint32_t slice = 0; slice < c.slices; ++slice) {
            for (uint32_t y = 0; y < c.height; y += 8) {
                for (uint32_t x = 0; x < c.width; x += 8) {
                    DepthMetaAddressInput in = DepthAt(c.flags, c.mode, c.width, c.height, c.slices);
                    in.x = x + (x / 8) % 8;
                    in.y = y + (y / 8) % 8;
                    in.x = std::min(in.x, c.width - 1);
                    in.y = std::min(in.y, c.height - 1);
                    in.slice = slice;
                    in.pipeBankXor = c.pipeBankXor;
                    in.fragments = c.fragments;
                    MetaAddressOutput out{sizeof(out), 0, 0};
                    ASSERT_EQ(lib->DepthMetaAddress(&in, &out), Result::Ok);
                    ASSERT_LT(out.address, info.metaSize) << x << "," << y << "," << slice;
                    ASSERT_EQ(out.address % 4, 0u) << "four bytes per unit";
                    ASSERT_TRUE(seen.insert(out.address).second) << "shared address at " << x << "," << y;

                    DepthMetaCoordInput back{};
                    back.size = sizeof(back);
                    back.address = out.address;
                    back.flags = c.flags;
                    back.swizzleMode = c.mode;
                    back.bitsPerElement = 32;
                    back.width = c.width;
                    back.height = c.height;
                    back.slices = c.slices;
                    back.mipLevels = 1;
                    back.fragments = c.fragments;
                    back.pipeBankXor = c.pipeBankXor;
                    DepthMetaCoordOutput coord{sizeof(coord), 0, 0, 0};
                    ASSERT_EQ(lib->DepthMetaCoord(&back, &coord), Result::Ok);
                    EXPECT_EQ(coord.x, in.x & ~7u);
                    EXPECT_EQ(coord.y, in.y & ~7u);
                    EXPECT_EQ(coord.slice, slice);
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(MetaEquation, DepthRoundTrip, testing::Values(1u, 20u));

// A 32-bit surface with compression metadata.
struct CompressedSurface {
    uint32_t flags, type, mode, width, height, depth, fragments;
};

CompressionMetaInput CompressionInfoOf(const CompressedSurface& c) {
    CompressionMetaInput in{};
    in.size = sizeof(in);
    in.flags = c.flags;
    in.resourceType = c.type;
    in.swizzleMode = c.mode;
    in.bitsPerElement = 32;
    in.width = c.width;
    in.height = c.height;
    in.depth = c.depth;
    in.fragments = c.fragments;
    in.mipLevels = 1;
    return in;
}

CompressionMetaAddressInput CompressionAt(const CompressedSurface& c, uint32_t x, uint32_t y, uint32_t z,
                                          uint32_t sample) {
    CompressionMetaAddressInput in{};
    in.size = sizeof(in);
    in.x = x;
    in.y = y;
    in.slice = z;
    in.sample = sample;
    in.flags = c.flags;
    in.resourceType = c.type;
    in.swizzleMode = c.mode;
    in.bitsPerElement = 32;
    in.width = c.width;
    in.height = c.height;
    in.depth = c.depth;
    in.mipLevels = 1;
    in.fragments = c.fragments;
    return in;
}

// Every unit and fragment of the surface has an address of its own inside
// the metadata.
void ExpectEveryCompressionUnitApart(const Library& lib, const CompressedSurface& c) {
    const CompressionMetaInput infoIn = CompressionInfoOf(c);
    CompressionMetaOutput info{};
    info.size = sizeof(info);
    ASSERT_EQ(lib.CompressionMetaInfo(&infoIn, &info), Result::Ok);
    std::set<uint64_t> seen;
    for (uint32_t z = 0; z < c.depth; z += info.unitDepth) {
        for (uint32_t y = 0; y < c.height; y += info.unitHeight) {
            for (uint32_t x = 0; x < c.width; x += info.unitWidth) {
                for (uint32_t s = 0; s < c.fragments; ++s) {
                    const CompressionMetaAddressInput in = CompressionAt(c, x, y, z, s);
                    MetaAddressOutput out{sizeof(out), 0, 0};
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
        ColorMaskMetaInput infoIn{sizeof(ColorMaskMetaInput), flags, 0, 0, 25, 1200, 700, 2};
        ColorMaskMetaOutput info{};
        info.size = sizeof(info);
        ASSERT_EQ(lib->ColorMaskMetaInfo(&infoIn, &info), Result::Ok);
        std::set<uint64_t> seen;
        for (uint32_t slice = 0; slice < 2; ++slice) {
            for (uint32_t y = 0; y < 700; y += 8) {
                for (uint32_t x = 0; x < 1200; x += 8) {
                    ColorMaskMetaAddressInput in{};
                    in.size = sizeof(in);
                    in.x = x;
                    in.y = y;
                    in.slice = slice;
                    in.flags = flags;
                    in.resourceType = Resource2D;
                    in.swizzleMode = 25;
                    in.width = 1200;
                    in.height = 700;
                    in.slices = 2;
                    in.samples = 4;
                    in.fragments = 4;
                    ColorMaskMetaAddressOutput out{};
                    out.size = sizeof(out);
                    ASSERT_EQ(lib->ColorMaskMetaAddress(&in, &out), Result::Ok);
                    ASSERT_LT(out.address, info.metaSize);
                    ASSERT_TRUE(seen.insert(out.address * 8 + out.bitOffset).second) << x << "," << y;
                }
            }
        }

        ExpectEveryCompressionUnitApart(*lib, {flags, Resource2D, 25, 700, 600, 1, 1});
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
        ExpectEveryCompressionUnitApart(*lib, {kAligned, c.type, c.mode, c.width, c.height, c.depth, c.fragments});
    }
}

TEST(MetaEquation, AddressingRefusesWhatTheSurfaceDoesNotHave) {
    LibraryFixture lib;
    MetaAddressOutput out{sizeof(out), 0, 0};
    DepthMetaAddressInput in = DepthAt(kAligned, 24, 64, 64, 2);
    in.x = 63;
    in.y = 63;
    in.slice = 1;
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

    CompressionMetaAddressInput comp = CompressionAt({0, Resource2D, 25, 64, 64, 64, 1}, 0, 0, 0, 0);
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
