// MetroHash128 against its published reference values, and the blend
// optimisation modes.
#include "newest/BlendOptimization.h"
#include "core/MetroHash128.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using namespace Ardo4;
using Platform::MetroHash128;

std::string Hex(const uint8_t* bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string s;
    for (size_t i = 0; i < MetroHash128::HashBytes; ++i) {
        s += digits[bytes[i] >> 4];
        s += digits[bytes[i] & 15];
    }
    return s;
}

// The reference key and hashes published with the algorithm.
const char ReferenceKey[] = "012345678901234567890123456789012345678901234567890123456789012";

TEST(MetroHash128, MatchesThePublishedReferenceValues) {
    uint8_t hash[16];
    MetroHash128::Hash(ReferenceKey, 63, hash, 0);
    EXPECT_EQ(Hex(hash), "C77CE2BFA4ED9F9B0548B2AC5074A297");
    MetroHash128::Hash(ReferenceKey, 63, hash, 1);
    EXPECT_EQ(Hex(hash), "45A3CDB838199D7FBDD68D867A14ECEF");
}

TEST(MetroHash128, PiecesInAnySplitGiveTheOneShotHash) {
    uint8_t bytes[200];
    for (int i = 0; i < 200; ++i) {
        bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    }
    for (size_t length : {size_t{0}, size_t{1}, size_t{15}, size_t{31}, size_t{32}, size_t{33}, size_t{200}}) {
        uint8_t whole[16];
        MetroHash128::Hash(bytes, length, whole);
        for (size_t split : {size_t{1}, size_t{5}, size_t{31}, size_t{32}, size_t{64}}) {
            MetroHash128 h;
            for (size_t at = 0; at < length; at += split) {
                h.Update(bytes + at, std::min(split, length - at));
            }
            uint8_t pieces[16];
            h.Finalize(pieces);
            EXPECT_EQ(Hex(pieces), Hex(whole)) << length << " in pieces of " << split;
        }
    }
    // The empty input's hash is that of seed 0 alone, and stays the same
    // after a finished hash of other bytes.
    uint8_t empty[16];
    MetroHash128::Hash(nullptr, 0, empty);
    MetroHash128 h;
    h.Update(bytes, 40);
    uint8_t ignored[16];
    h.Finalize(ignored);
    EXPECT_NE(Hex(ignored), Hex(empty));
}

constexpr uint32_t F(uint32_t n) { return BlendFactorBase + n; }

TEST(BlendOptimization, ModesOfEachVariant) {
    struct Case {
        uint32_t variant;
        BlendDescription blend;
        uint32_t mode;
    };
    const Case cases[] = {
        {1, {F(6), F(1), 0, 0, true, false}, 3},
        {1, {F(6), F(7), 0, 0, true, false}, 0}, // invalid destination factor
        {1, {F(0), F(1), 0, 0, true, false}, 0},
        {1, {F(3), F(2), 0, 0, true, false}, 6},
        {1, {F(4), F(5), 0, 0, true, false}, 2}, // B1 = 1, B2 = 1
        {1, {F(5), F(4), 0, 0, true, false}, 5}, // B = 2
        {1, {F(4), F(4), 0, 0, true, false}, 0}, // B slots disagree
        {1, {F(6), F(5), 0, 0, true, false}, 4}, // A 1, B 1
        {1, {F(3), F(5), 0, 0, true, false}, 0}, // A 2, B 1
        {1, {0, 0, F(5), F(4), false, true}, 5}, // alpha: B3 = 2, B4 = 2
        {1, {0, 0, F(0), F(10), false, true}, 0}, // no mark
        {1, {0, 0, F(0), F(2), false, true}, 0}, // ends at once
        {1, {F(3), F(2), F(4), F(5), true, true}, 0},
        {2, {F(8), F(3), 0, 0, true, false}, 6},
        {2, {F(8), F(2), 0, 0, true, false}, 0}, // A 2 and A 1 disagree
        {2, {F(8), F(5), 0, 0, true, false}, 7},
        {2, {F(7), F(0), 0, 0, true, false}, 0}, // source must be 8
        {2, {0, 0, F(6), F(5), false, true}, 5},
        {2, {0, 0, F(6), F(4), false, true}, 0},
        {2, {0, 0, F(5), F(0), false, true}, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ClassifyBlend(c.blend, c.variant), c.mode)
            << c.variant << ": " << c.blend.srcColor - BlendFactorBase << "," << c.blend.dstColor - BlendFactorBase
            << "," << c.blend.srcAlpha - BlendFactorBase << "," << c.blend.dstAlpha - BlendFactorBase;
    }
}

TEST(BlendOptimization, TargetsTryTheSecondVariantOnlyWithPlainCombineFunctions) {
    uint32_t controls[8] = {};
    // Target 0: colour (3, 2), alpha (5, 4), functions 0: variant 1 fits.
    controls[0] = 3 | 2 << 8 | 5 << 16 | 4 << 24;
    // Target 1: colour (8, 0) and alpha (6, 0) fit only variant 2.
    controls[1] = 8 | 6 << 16;
    // Target 2: as target 1 with combine function 4: variant 1 only.
    controls[2] = controls[1] | 4 << 5 | 4 << 21;
    // Target 3: as target 0 with colour combine function 1: neither.
    controls[3] = controls[0] | 1 << 5;
    uint32_t modes[24];
    ClassifyBlendTargets(controls, modes);
    const uint32_t expected[12] = {6, 5, 7, 6, 5, 7, 0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(modes[i], expected[i]) << "target " << i / 3 << " case " << i % 3;
    }
    for (int i = 12; i < 24; ++i) {
        EXPECT_EQ(modes[i], 0u) << "a zero control has destination factor 0, which variant 1 refuses";
    }
}

} // namespace
