// Random and mutated records through the tiled back ends' public
// operations: each answers a known result code, never reads past what it
// was given, and a surface it accepts has consistent sizes. Pointer fields
// are put back after mutation: they are the caller's to keep valid.
#include "TiledFixture.h"

#include "FuzzRecords.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace {

using namespace SurfaceAddr;
using Testing::KnownResult;
using Testing::Pick;
using Testing::Randomize;
using Testing::TiledFixture;

// Draws settings in three shapes. About a third stay all zero, the absent settings of
// TiledMetadata_test; the others get 2 to 16 banks, powers of two from 1 to 8 in the next three
// fields, 64 to 8192 in the fifth and a configuration from 1 to 20. The caller's generator
// supplies every value, so adding or removing a draw here shifts all later rounds of the tests.
TileInfo RandomInfo(std::mt19937& rng) {
    TileInfo info{};
    if (rng() % 3 != 0) {
        info = {2u << (rng() % 4), 1u << (rng() % 4),  1u << (rng() % 4),
                1u << (rng() % 4), 64u << (rng() % 8), 1 + rng() % 20};
    }
    // Applies to the zeroed record too, so settings with at most one field filled in also occur.
    if (rng() % 8 == 0) {
        (&info.bankCount)[rng() % 6] = Pick(rng);
    }
    return info;
}

// Feeds each accepted layout into an address query, and that address into a coordinate query, so
// the later calls mostly see geometry the library itself produced instead of noise it would refuse
// at once.
TEST(TiledFuzz, SurfaceAndAddressRecords) {
    for (uint32_t family : {110u, 130u}) {
        TiledFixture lib(family, 20, 0x22010001, (family == 130 ? 1u << 2 : 0) | (1u << 3));
        ASSERT_EQ(lib.CreateResult(), Result::Ok);
        // The seed is the family number, so a failing round comes back on every run and does not
        // depend on the other family's rounds.
        std::mt19937 rng(family);
        for (int round = 0; round < 20000; ++round) {
            TileInfo given = RandomInfo(rng);
            TiledSurfaceInput in = Testing::TiledSurface(TileMode(rng() % 26), 8u << (rng() % 5), 1 + rng() % 700,
                                                         1 + rng() % 500, 1 + rng() % 9);
            in.samples = 1u << (rng() % 4);
            in.microKind = rng() % 5;
            in.flags = rng() % 4 == 0 ? static_cast<uint32_t>(rng()) : 0;
            Randomize(rng, &in, rng() % 8 != 0);
            in.tileInfo = rng() % 2 != 0 ? &given : nullptr;
            TileInfo used{};
            StereoInfo stereo{};
            TiledSurfaceOutput out = Testing::TiledOutput(&used);
            out.stereo = rng() % 4 == 0 ? &stereo : nullptr;
            const TileInfo before = given;
            const Result r = lib->QuerySurfaceLayout(&in, &out);
            ASSERT_TRUE(KnownResult(r));
            // Checked before the result is looked at, because a refused request must leave the
            // caller's settings alone as well.
            ASSERT_EQ(std::memcmp(&before, &given, sizeof given), 0) << "caller's settings written";
            // A refused layout promises no usable sizes, and the remainders taken below need a
            // pitch that is not zero.
            if (r != Result::Ok) {
                continue;
            }
            ASSERT_GT(out.bytes, 0u) << "mode " << in.tileMode << " bits " << in.bitsPerPixel << " w " << in.width
                                     << " h " << in.height << " s " << in.slices << " fmt " << in.format << " flags "
                                     << std::hex << in.flags << std::dec << " pr " << in.pitchRequest << " hr "
                                     << in.heightRequest << " mip " << in.mipLevel << " out " << out.pitch << "x"
                                     << out.height << "x" << out.slices << " mode " << out.tileMode;
            ASSERT_GE(out.bytes, out.sliceBytes);
            // Guards the remainder by the pitch below: a failed ASSERT leaves the test before the
            // division.
            ASSERT_GE(out.pitch, 1u);

            ElementAddressInput a{};
            a.size = sizeof a;
            a.x = rng() % out.pitch;
            // No check above rules out a height of 0, so the divisor is raised to 1, which makes y
            // 0 in that case.
            a.y = rng() % std::max(out.height, 1u);
            a.bitsPerElement = out.bitsPerElement;
            a.pitch = out.pitch;
            a.height = out.height;
            a.slices = out.slices;
            a.samples = out.samples;
            a.tileMode = out.tileMode;
            a.microKind = out.microKind;
            Randomize(rng, &a, rng() % 8 != 0);
            // Normally passes the record handed to the layout query for its resulting settings,
            // not the ones drawn at the start of the round; one round in eight passes none.
            a.tileInfo = rng() % 8 != 0 ? &used : nullptr;
            ElementAddressOutput addr{sizeof addr, 0, 0, 0, 0};
            ASSERT_TRUE(KnownResult(lib->AddressFromCoord(&a, &addr)));

            // Copied from the address request after its mutation, so both queries describe the
            // same surface unless this record is changed in turn. The coordinates are not compared
            // with the starting ones, since either record may have been altered and the address
            // query may have been refused.
            ElementCoordInput c{};
            c.size = sizeof c;
            c.address = addr.address;
            c.bitsPerElement = a.bitsPerElement;
            c.pitch = a.pitch;
            c.height = a.height;
            c.slices = a.slices;
            c.samples = a.samples;
            c.tileMode = a.tileMode;
            c.microKind = a.microKind;
            Randomize(rng, &c, rng() % 8 != 0);
            c.tileInfo = rng() % 8 != 0 ? &used : nullptr;
            ElementCoordOutput back{sizeof back, 0, 0, 0, 0};
            ASSERT_TRUE(KnownResult(lib->CoordFromAddress(&c, &back)));
        }
    }
}

// Runs five kinds of metadata request in every round. None depends on another succeeding, so a
// refusal does not cut the round short.
TEST(TiledFuzz, MetadataRecords) {
    for (uint32_t family : {110u, 130u}) {
        TiledFixture lib(family, 20, 0x22010001, 1u << 2);
        ASSERT_EQ(lib.CreateResult(), Result::Ok);
        std::mt19937 rng(family + 1);
        for (int round = 0; round < 20000; ++round) {
            TileInfo given = RandomInfo(rng);
            TiledDepthMetaInput d{sizeof d, rng() % 4, rng() % 3000, rng() % 3000, rng() % 8, rng() % 2,
                                  8,        8,         nullptr,      -1,           -1};
            Randomize(rng, &d, rng() % 8 != 0);
            d.tileInfo = rng() % 3 != 0 ? &given : nullptr;
            TiledDepthMetaOutput dOut{};
            dOut.size = sizeof dOut;
            const Result dr = lib->ComputeDepthMetaInfo(&d, &dOut);
            ASSERT_TRUE(KnownResult(dr));
            if (dr == Result::Ok) {
                ASSERT_GE(dOut.bytes, dOut.sliceBytes);
            }

            TiledColorMaskInput c{sizeof c, rng() % 2, rng() % 3000, rng() % 3000, rng() % 8, rng() % 2, nullptr,
                                  -1,       -1};
            Randomize(rng, &c, rng() % 8 != 0);
            c.tileInfo = rng() % 3 != 0 ? &given : nullptr;
            TiledColorMaskOutput cOut{};
            cOut.size = sizeof cOut;
            const Result cr = lib->ComputeColorMaskMetaInfo(&c, &cOut);
            ASSERT_TRUE(KnownResult(cr));
            if (cr == Result::Ok) {
                // 0x3FFF is 16383, the limit TiledMetadata_test expects for a 16384 x 16384 mask:
                // 128 x 128 squares of 128 pixels, less one. Anything larger must have been
                // refused.
                ASSERT_LE(cOut.blockLimit, 0x3FFFu);
                ASSERT_GE(cOut.bytes, cOut.sliceBytes);
            }

            TiledFmaskInput f{sizeof f,  int32_t(rng() % 26), rng() % 2000, rng() % 2000, rng() % 6, 1u << (rng() % 5),
                              rng() % 9, rng() % 2,           nullptr,      -1,           -1};
            Randomize(rng, &f, rng() % 8 != 0);
            f.tileInfo = rng() % 3 != 0 ? &given : nullptr;
            TileInfo used{};
            TiledFmaskOutput fOut{};
            fOut.size = sizeof fOut;
            fOut.tileInfo = rng() % 2 != 0 ? &used : nullptr;
            // The output record carries a pointer owned by the caller, possibly null; the query
            // may fill what it points to but must hand the pointer back unchanged, even on
            // refusal.
            TileInfo* const kept = fOut.tileInfo;
            ASSERT_TRUE(KnownResult(lib->QueryFmaskLayout(&f, &fOut)));
            ASSERT_EQ(fOut.tileInfo, kept);

            // The settings are held by value here, so mutation may reach them too and there is no
            // pointer to restore.
            TiledCompressionInput k{sizeof k,
                                    8u << (rng() % 5),
                                    1u << (rng() % 4),
                                    0,
                                    uint64_t(rng()) << (rng() % 16),
                                    int32_t(rng() % 26),
                                    RandomInfo(rng),
                                    0};
            Randomize(rng, &k, rng() % 8 != 0);
            TiledCompressionOutput kOut{};
            kOut.size = sizeof kOut;
            ASSERT_TRUE(KnownResult(lib->CompressionMetaInfo(&k, &kOut)));

            TileInfo keyInfo = RandomInfo(rng);
            TiledMetaKeyInput key{sizeof key, uint8_t(rng() % 4), {}, 8u << (rng() % 5), 0, nullptr, 0};
            // With a shift of 0 the offset fits the 32 bits that depth keys accept; larger shifts
            // mostly exceed them, while colour-mask keys take any offset.
            key.byteOffset = uint64_t(rng()) << (rng() % 40) | rng();
            Randomize(rng, &key, rng() % 8 != 0);
            key.tileInfo = rng() % 4 != 0 ? &keyInfo : nullptr;
            TiledMetaKeyOutput keyOut{sizeof keyOut, 0, 0};
            ASSERT_TRUE(KnownResult(lib->ColorMaskAddressOfByte(&key, &keyOut)));
            // A mask entry is four bits, so it starts at bit 0 or 4 of its byte. The output starts
            // at 0, so a refusal that writes nothing passes as well.
            ASSERT_TRUE(keyOut.bit == 0 || keyOut.bit == 4);
            ASSERT_TRUE(KnownResult(lib->DepthMetaAddressOfByte(&key, &keyOut)));
        }
    }
}

// Creates libraries from random configuration words. A refused creation must leave no allocation
// behind, and an accepted one must still answer a layout query.
TEST(TiledFuzz, CreationRecords) {
    std::mt19937 rng(5);
    uint32_t tile[32] = {};
    uint32_t macro[16] = {};
    for (int round = 0; round < 3000; ++round) {
        for (uint32_t& w : tile) {
            w = rng() % 3 == 0 ? static_cast<uint32_t>(rng()) : 0;
        }
        for (uint32_t& w : macro) {
            w = static_cast<uint32_t>(rng());
        }
        Testing::TiledConfig c;
        c.addrConfig = Pick(rng);
        c.bankCode = rng() % 5;
        c.rankCode = rng() % 3;
        c.tileWords = rng() % 16 != 0 ? tile : nullptr;
        // Counts are drawn without regard to the 32 and 16 words the arrays hold, and may
        // accompany a null pointer.
        c.tileCount = rng() % 4 == 0 ? Pick(rng) : 0;
        c.macroWords = rng() % 16 != 0 ? macro : nullptr;
        c.macroCount = rng() % 4 == 0 ? Pick(rng) : 0;
        // Half the rounds use family 110, the rest 120, 125, 130 or 135.
        const uint32_t family = rng() % 2 != 0 ? 110 : 120 + 5 * (rng() % 4);
        TiledFixture lib(family, rng() % 256, c);
        ASSERT_TRUE(KnownResult(lib.CreateResult()));
        if (lib.CreateResult() != Result::Ok) {
            // Looked at while the fixture is still alive, so its own teardown cannot hide a
            // leftover allocation.
            ASSERT_TRUE(lib.Allocator().live.empty());
            continue;
        }
        // This record is not mutated: the variety comes from the tables the library was created
        // with.
        TiledSurfaceInput in =
            Testing::TiledSurface(TileMode(rng() % 26), 8u << (rng() % 5), 1 + rng() % 300, 1 + rng() % 300);
        in.microKind = rng() % 5;
        TiledSurfaceOutput out = Testing::TiledOutput();
        ASSERT_TRUE(KnownResult(lib->QuerySurfaceLayout(&in, &out)));
    }
}

} // namespace
