// The state objects' register images from their create records: MSAA,
// colour blend, depth-stencil and the border-colour palette.
#include "CmdStreamWalker.h"
#include "StreamFixture.h"

#include "core/GpuMemory.h"
#include "newest/BorderColorPalette.h"
#include "newest/ColorBlendState.h"
#include "newest/DepthStencilState.h"
#include "newest/MsaaState.h"
#include "newest/Settings.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Ardo4::BlendOptPair;
using Ardo4::ColorBlendState;
using Ardo4::DepthStencilState;
using Ardo4::MsaaState;
using GfxIp::ColorBlendStateCreateInfo;
using GfxIp::DepthStencilStateCreateInfo;
using GfxIp::MsaaStateCreateInfo;

// Returned by value, so a test can change one setting without touching the others.
Ardo4::Settings Defaults() {
    Ardo4::Settings s;
    Ardo4::SetSettingDefaults(&s);
    return s;
}

// Every packet of an image split by the walker, so a wrong length fails.
std::vector<PlatformTest::WalkedPacket> Packets(const uint32_t* image, uint32_t dwords) {
    PlatformTest::CmdStreamWalker walker({});
    // A failed walk is recorded but does not stop the test; the caller then gets the packets split
    // up to that point.
    EXPECT_TRUE(walker.WalkHost(image, dwords)) << walker.Error();
    return walker.Packets();
}

// ---- MSAA ----

MsaaStateCreateInfo Msaa(uint32_t samples, uint32_t mask) {
    MsaaStateCreateInfo info = {};
    for (uint32_t& v : info.values) {
        v = samples;
    }
    // Must follow the loop, which fills every entry including this one with the sample count.
    info.values[MsaaStateCreateInfo::SampleMask] = mask;
    // A field of its own outside the array, so the loop doesn't reach it.
    info.samplesC = samples;
    return info;
}

// The values that vary between states. Most are named by their register; chip belongs to the
// register whose number the constructor is given, and the last two are the data dwords of
// read-modify-write packets.
struct MsaaValues {
    uint32_t a201, maskRegister, a292, a2dc, chip, a2f8Data, a313Data;
};

MsaaValues ValuesOf(const MsaaState& state) {
    const auto packets = Packets(state.Image(), state.ImageDwords());
    EXPECT_EQ(packets.size(), 8u);
    EXPECT_EQ(state.ImageDwords(), 26u);
    const auto& p = packets;
    // The two sample mask registers always get the same value, so one of them is enough for the
    // result.
    EXPECT_EQ(p[1].dwords[2], p[1].dwords[3]);
    // The masks of both read-modify-write packets and the closing event are the same for every
    // state, and so are checked here rather than in the tables.
    EXPECT_EQ(p[5].dwords[2], 0xF3FE1FF8u);
    EXPECT_EQ(p[6].dwords[2], 0xFFDFFFDFu);
    EXPECT_EQ(p[7].dwords[1], 0x12u);
    // A read-modify-write packet has its mask at index 2 and its data at index 3, while a plain
    // register write has its first value at index 2.
    return {p[0].dwords[2], p[1].dwords[2], p[2].dwords[2], p[3].dwords[2],
            p[4].dwords[2], p[5].dwords[3], p[6].dwords[3]};
}

TEST(MsaaStateImage, PacketsAndRegistersInOrder) {
    const MsaaState state(Msaa(1, 1), Defaults(), 0xA019);
    // Eight packets add up to 26 dwords: 3 + 4 + 3 + 3 + 3 for the register writes, 4 + 4 for the
    // read-modify-writes and 2 for the event. The register 0xA019 given to the constructor appears
    // as its context offset 0x019.
    const uint32_t expected[26] = {0xC0016900, 0x201,      0x00170000, 0xC0026900, 0x30E,      0xFFFFFFFF, 0xFFFFFFFF,
                                   0xC0016900, 0x292,      0x22,       0xC0016900, 0x2DC,      0x18701,    0xC0016900,
                                   0x019,      0,          0xC0025100, 0x2F8,      0xF3FE1FF8, 0,          0xC0025100,
                                   0x313,      0xFFDFFFDF, 0x00100000, 0xC0004600, 0x12};
    ASSERT_EQ(state.ImageDwords(), 26u);
    for (uint32_t i = 0; i < 26; ++i) {
        EXPECT_EQ(state.Image()[i], expected[i]) << i;
    }
}

TEST(MsaaStateImage, SampleCountsMasksAndModes) {
    struct Case {
        const char* name;
        MsaaStateCreateInfo info;
        bool oneSampleSetting;
        MsaaValues want;
    };
    MsaaStateCreateInfo alt = Msaa(1, 1);
    alt.flags = 1;
    alt.altDetailMode = 1;
    alt.chipValue = 0xBEEF;
    // Samples B and A are set apart from the other counts to show which fields follow them. The
    // low digits of 0xA201 stay at 3333 for eight samples, while the 0xA2F8 data drops to 2 << 20,
    // the log2 of A's four.
    MsaaStateCreateInfo mixed = Msaa(8, 0xFF);
    mixed.values[MsaaStateCreateInfo::SamplesB] = 2;
    mixed.values[MsaaStateCreateInfo::SamplesA] = 4;
    // The low four digits of 0xA201 repeat the log2 of the count: 2222 for four samples, 4444 for
    // sixteen. The sample mask is repeated until it fills both halves of its register, so 0x5 for
    // four samples becomes 0x55555555. A mask bit beyond the count is ignored: mask 2 with one
    // sample gives 0.
    const Case cases[] = {
        {"one sample, mask bit 0", Msaa(1, 1), false, {0x00170000, 0xFFFFFFFF, 0x22, 0x18701, 0, 0, 0x00100000}},
        {"one sample, setting on", Msaa(1, 1), true, {0x00170000, 0x00010001, 0x22, 0x18701, 0, 0, 0x00100000}},
        {"one sample, mask bit 0 clear", Msaa(1, 2), true, {0x00170000, 0, 0x22, 0x18701, 0, 0, 0x00100000}},
        {"four samples, mask 0x5",
         Msaa(4, 5),
         false,
         {0x00172222, 0x55555555, 0x23, 0x18701, 0, 0x00200000, 0x00100000}},
        {"eight samples", Msaa(8, 0xFF), false, {0x00173333, 0xFFFFFFFF, 0x23, 0x18701, 0, 0x00300000, 0x00100000}},
        {"eight samples, B of 2", mixed, false, {0x02173333, 0xFFFFFFFF, 0x23, 0x18701, 0, 0x00200000, 0x00100000}},
        {"sixteen samples",
         Msaa(16, 0xFFFF),
         false,
         {0x00174444, 0xFFFFFFFF, 0x23, 0x18701, 0, 0x00400000, 0x00100000}},
        {"alternative raster and detail", alt, false, {0x04170000, 0xFFFFFFFF, 0x22, 0xAA01, 0xBEEF, 0x10, 0x01C00441}},
    };
    for (const Case& c : cases) {
        Ardo4::Settings settings = Defaults();
        // Matters for one sample: the first two rows have the same create record, yet the mask
        // register reads 0xFFFFFFFF with the setting off and 0x00010001 with it on.
        settings.h2042380720 = c.oneSampleSetting;
        const MsaaState state(c.info, settings, 0xA019);
        const MsaaValues v = ValuesOf(state);
        EXPECT_EQ(v.a201, c.want.a201) << c.name;
        EXPECT_EQ(v.maskRegister, c.want.maskRegister) << c.name;
        EXPECT_EQ(v.a292, c.want.a292) << c.name;
        EXPECT_EQ(v.a2dc, c.want.a2dc) << c.name;
        EXPECT_EQ(v.chip, c.want.chip) << c.name;
        EXPECT_EQ(v.a2f8Data, c.want.a2f8Data) << c.name;
        EXPECT_EQ(v.a313Data, c.want.a313Data) << c.name;
    }
}

TEST(MsaaStateImage, DrawTimeValuesAndLog2) {
    MsaaStateCreateInfo info = Msaa(8, 0xF0);
    // Differs from the eight coverage samples, so the two log2 getters can't be mixed up
    // unnoticed.
    info.samplesC = 4;
    info.values[MsaaStateCreateInfo::PixelShaderSamples] = 2;
    const MsaaState state(info, Defaults(), 0xA019);
    EXPECT_EQ(state.Log2CoverageSamples(), 3u);
    EXPECT_EQ(state.Log2SamplesC(), 2u);
    // The mask comes back as given, not repeated as in the register, and the pixel shader's
    // samples come back as a count, not a log2.
    EXPECT_EQ(state.SampleMask(), 0xF0u);
    EXPECT_EQ(state.PixelShaderSamples(), 2u);
    // A count that is no power of two takes the next lower power's log2.
    for (const auto& [value, log] : {std::pair{0u, 0u}, {1u, 0u}, {2u, 1u}, {3u, 1u}, {15u, 3u}, {16u, 4u}}) {
        // Zero is accepted and gives 0, the same as one.
        EXPECT_EQ(MsaaState::Log2(value), log) << value;
    }
}

TEST(MsaaStateSamples, OrderNearestFirstAndRepeated) {
    // Two samples at equal distance: the lower index first.
    const int32_t two[2][2] = {{3, -3}, {-3, 3}};
    // Sixteen 4-bit sample indices, the first in the lowest digit of the first word.
    uint32_t out[2];
    MsaaState::ComputeSampleOrder(two, 2, out);
    // Both samples lie at squared distance 18, so index 0 takes the lowest digit and index 1 the
    // next. The pair then repeats through both words.
    EXPECT_EQ(out[0], 0x10101010u);
    EXPECT_EQ(out[1], 0x10101010u);
    // Four samples: farthest first in the input, order repeats four times.
    const int32_t four[4][2] = {{7, 7}, {-1, 0}, {2, -2}, {0, 4}};
    // The squared distances are 98, 1, 8 and 16, which gives the order 1, 2, 3, 0. Read from the
    // lowest digit up, that is 0x0321.
    MsaaState::ComputeSampleOrder(four, 4, out);
    EXPECT_EQ(out[0], 0x03210321u);
    EXPECT_EQ(out[1], 0x03210321u);
    // The one index, 0, fills all sixteen places, so both words are zero wherever the sample lies.
    const int32_t one[1][2] = {{-8, 7}};
    MsaaState::ComputeSampleOrder(one, 1, out);
    EXPECT_EQ(out[0], 0u);
    EXPECT_EQ(out[1], 0u);
}

TEST(MsaaStateSamples, PositionsPackAsNibbles) {
    // Indexed by pixel, sample and then x or y. Sample s of pixel p goes to byte s % 4 of word p *
    // 4 + s / 4, with x in the low four bits and y in the high four, as two's complement.
    int32_t pattern[4][16][2] = {};
    pattern[0][0][0] = -1; // 0xF
    pattern[0][0][1] = 2;
    pattern[0][5][0] = 3;
    pattern[0][5][1] = -8; // 0x8
    pattern[3][3][0] = 7;
    pattern[3][3][1] = 7;
    pattern[1][4][0] = 5; // beyond a count of 4: not packed
    uint32_t out[16] = {};
    MsaaState::PackSamplePositions(pattern, 8, out);
    // x = -1 is 0xF and y = 2 is 2, giving the byte 0x2F. Sample 5 below is byte 1 of word 1: 0x83
    // << 8.
    EXPECT_EQ(out[0], 0x2Fu);
    EXPECT_EQ(out[1], 0x8300u);
    // Pixel 3 starts at word 3 * 4 = 12, and its sample 3 is the top byte.
    EXPECT_EQ(out[12], 0x77000000u);
    // Starts at zero, so a word that is skipped and one written as 0 look the same here.
    uint32_t four[16] = {};
    MsaaState::PackSamplePositions(pattern, 4, four);
    EXPECT_EQ(four[0], 0x2Fu);
    // With a count of 4, sample 5 of pixel 0 and sample 4 of pixel 1 are left out. Counted, they
    // would show in words 1 and 5.
    EXPECT_EQ(four[1], 0u);
    EXPECT_EQ(four[5], 0u);
}

// ---- Colour blend ----

ColorBlendStateCreateInfo::Target Target(uint32_t enable, uint32_t srcColor, uint32_t dstColor, uint32_t colorFunc,
                                         uint32_t srcAlpha, uint32_t dstAlpha, uint32_t alphaFunc) {
    // As the tests use them, factor 0 is zero, 1 is one, 4 the destination colour, 6 and 7 source
    // alpha and one minus it, and 16 a second-source factor. Function 0 adds, 2 subtracts in
    // reverse, and 3 and 4 take the minimum and the maximum.
    return {enable, srcColor, dstColor, colorFunc, srcAlpha, dstAlpha, alphaFunc};
}

TEST(ColorBlendStateImage, AllTargetsOff) {
    const ColorBlendState state(ColorBlendStateCreateInfo{}, Defaults());
    const auto packets = Packets(state.Image(), state.ImageDwords());
    ASSERT_EQ(packets.size(), 2u);
    // A count of 8 covers the offset and eight values, one blend control for each target from
    // 0x1E0 on. The export optimisations follow the same way from 0x1D8.
    EXPECT_EQ(packets[0].dwords[0], 0xC0086900u);
    EXPECT_EQ(packets[0].dwords[1], 0x1E0u);
    EXPECT_EQ(packets[1].dwords[1], 0x1D8u);
    for (uint32_t t = 0; t < 8; ++t) {
        // Bit 29 is set even for a target that is off. Bit 30 comes on top when blending is
        // enabled, hence the leading 6 in the cases of the next test.
        EXPECT_EQ(state.BlendControl(t), 0x20000000u) << t;
        EXPECT_EQ(state.ExportOptimization(t), 0x06000600u) << t;
    }
    EXPECT_EQ(state.BlendEnableMask(), 0u);
    EXPECT_EQ(state.DstReadMask(), 0u);
    Ardo4::Settings off = Defaults();
    // Switches the export optimisations off as a whole. The field then reads 0 and not the
    // 0x06000600 of a target that is off.
    off.h639180784 = false;
    const ColorBlendState noExport(ColorBlendStateCreateInfo{}, off);
    EXPECT_EQ(noExport.ExportOptimization(0), 0u);
}

TEST(ColorBlendStateImage, BlendControlFields) {
    struct Case {
        const char* name;
        ColorBlendStateCreateInfo::Target target;
        uint32_t control;
        uint32_t exportOpt;
    };
    // In the control, colour has its source code in the lowest bits, the function from bit 5 and
    // the destination from bit 8; alpha repeats this from bit 16. In the first row, factors 6 and
    // 7 become codes 4 and 5, so colour reads 0x504, and alpha's one and zero read 0x001. In the
    // second, function code 2 and both factors at 1 give 0x100 | 2 << 5 | 1 = 0x141. A factor past
    // the table gets code 0.
    const Case cases[] = {
        // src alpha (6) + dst one-minus-src-alpha (7), add.
        {"alpha blending", Target(1, 6, 7, 0, 1, 0, 0), 0x60010504, 0x01010154},
        // Function 3 (code 2) ignores the factors: colour fields read 1.
        {"min ignores colour factors", Target(1, 6, 7, 3, 1, 0, 0), 0x60010141, 0x01010311},
        {"max ignores alpha factors", Target(1, 2, 3, 0, 6, 7, 4), 0x61610302, 0x04110132},
        // Destination colour (4) as source: bits 4-6 read 7.
        {"destination source", Target(1, 4, 0, 1, 8, 0, 2), 0x60860028, 0x05770277},
        {"factor past the table", Target(1, 40, 0, 0, 0, 0, 0), 0x60000000, 0x01000107},
    };
    for (const Case& c : cases) {
        ColorBlendStateCreateInfo info = {};
        // Any target but 0 would do: the single bit of the enable mask, 4 = 1 << 2, then also
        // proves the indexing.
        info.targets[2] = c.target;
        const ColorBlendState state(info, Defaults());
        EXPECT_EQ(state.BlendControl(2), c.control) << c.name;
        EXPECT_EQ(state.ExportOptimization(2), c.exportOpt) << c.name;
        EXPECT_EQ(state.BlendEnableMask(), 4u) << c.name;
        EXPECT_FALSE(state.UsesSecondSource()) << c.name;
    }
}

TEST(ColorBlendStateImage, SecondSourceOnTargetZero) {
    ColorBlendStateCreateInfo info = {};
    info.targets[0] = Target(1, 16, 1, 0, 1, 0, 0);
    // An ordinary blend, so the zeros checked for target 3 below come from the second source on
    // target 0 and not from the target being off.
    info.targets[3] = Target(1, 1, 1, 0, 1, 1, 0);
    const ColorBlendState state(info, Defaults());
    EXPECT_TRUE(state.UsesSecondSource());
    // Target 1 is off in the create record, yet its control gets the enable bit, since the second
    // source takes it along.
    EXPECT_NE(state.BlendControl(1) & (1u << 30), 0u);
    for (uint32_t t = 0; t < 8; ++t) {
        // With a second source, the optimisations are dropped for all eight targets, in the
        // register as well as in the pairs used at draw time.
        EXPECT_EQ(state.ExportOptimization(t), 0u) << t;
        for (uint32_t k = 0; k < 3; ++k) {
            EXPECT_EQ(state.BlendOpt(t, k), (BlendOptPair{0, 0})) << t << " " << k;
        }
    }
    // A second-source factor on another target changes nothing.
    ColorBlendStateCreateInfo other = {};
    other.targets[1] = Target(1, 16, 1, 0, 1, 0, 0);
    EXPECT_FALSE(ColorBlendState(other, Defaults()).UsesSecondSource());
}

TEST(ColorBlendStateImage, DestinationReadsAndPassThroughTargets) {
    ColorBlendStateCreateInfo info = {};
    info.targets[0] = Target(1, 1, 0, 0, 1, 0, 0); // one, zero, add: the shader's colour
    info.targets[1] = Target(1, 6, 7, 0, 6, 7, 0); // alpha blending reads the destination
    info.targets[2] = Target(0, 1, 0, 0, 1, 0, 0); // off: no pass-through bit
    info.targets[3] = Target(1, 4, 0, 0, 8, 0, 0); // destination as source: reads, passes
    info.targets[4] = Target(1, 0, 1, 2, 0, 1, 2); // zero source, reverse: keeps the destination
    info.targets[5] = Target(1, 6, 0, 0, 1, 0, 0); // scaled by source alpha: blends
    info.targets[6] = Target(1, 6, 7, 3, 6, 7, 4); // minimum and maximum ignore the factors
    const ColorBlendState state(info, Defaults());
    // Targets 0, 1, 3, 4, 5 and 6; target 2 is the one left off.
    EXPECT_EQ(state.BlendEnableMask(), 0x7Bu);
    // Targets 1, 3, 4 and 6. Target 4 multiplies its source by zero but keeps the destination, so
    // it reads it. Target 5 scales the source alone and does not.
    EXPECT_EQ(state.DstReadMask(), 0x5Au);
    // Targets 3, 4 and 6. Target 0 is not among them, though it passes the shader's colour on
    // unchanged.
    EXPECT_EQ(state.NoOpBlendMask(), 0x58u);
}

// Adds nothing to the stream fixture; it gives these tests a suite name of their own.
class BlendOptimizationWrites : public NewestTest::StreamFixture {};

TEST_F(BlendOptimizationWrites, OnlyExportedWrittenChangedTargets) {
    ColorBlendStateCreateInfo info = {};
    for (auto& t : info.targets) {
        t = Target(1, 1, 1, 0, 1, 1, 0);
    }
    const ColorBlendState state(info, Defaults());
    Ardo4::CmdStream* s = NewStream();
    ASSERT_EQ(s->Begin(0, nullptr), Platform::Success);
    BlendOptPair cache[8];
    for (auto& c : cache) {
        // The reset value of the cache. A pair is written only if it differs from what the cache
        // holds for its target.
        c = {1, 1};
    }
    uint32_t exports[16] = {};
    uint8_t masks[8] = {};
    // Target t is looked up at index 2 * t, so these two entries are targets 0 and 3.
    exports[0] = exports[6] = 1;
    masks[0] = 0xF;
    masks[1] = 0x7; // target 1 not exported
    masks[3] = 0x8;
    exports[8] = 1; // target 4 exported but nothing written
    // Optimisations off: {1, 1} is what the cache holds, nothing goes out.
    uint32_t* p = s->ReserveCommands();
    // Getting the same pointer back means that no dword was written.
    EXPECT_EQ(state.WriteBlendOptimizations(*s, exports, masks, false, cache, p), p);
    // Writes from the same p, which is still at the start of the reserved space, and updates the
    // cache along the way.
    p = state.WriteBlendOptimizationsDirect(*s, exports, masks, true, cache, p);
    s->CommitCommands(p);
    ASSERT_EQ(s->End(), Platform::Success);
    EXPECT_TRUE(s->RegistersChanged());
    auto map = Memory({s});
    PlatformTest::CmdStreamWalker walker(map.Reader());
    ASSERT_TRUE(WalkStream(&walker, s)) << walker.Error();
    // Targets 0 (both written) and 3 (alpha only): every pair the state
    // holds has a low code of 0, so none equals the reset cache.
    const auto rmw = walker.OfOpcode(0x51);
    ASSERT_EQ(rmw.size(), 2u);
    // Targets lie 15 registers apart, so target 3 is found at 0x31C + 3 * 15 = 0x31C + 45.
    EXPECT_EQ(rmw[0].dwords[1], 0x31Cu);
    // The mask covers bits 20 to 25, two 3-bit codes side by side. The low code is 0 here, so the
    // data holds the high code alone, from bit 23.
    EXPECT_EQ(rmw[0].dwords[2], 0x03F00000u);
    // Pair 2 is used when colour and alpha are both written, as with mask 0xF, and pair 0 when
    // alpha alone is, as with 0x8.
    EXPECT_EQ(rmw[0].dwords[3], (state.BlendOpt(0, 2).highOpt & 7u) << 23);
    EXPECT_EQ(rmw[1].dwords[1], 0x31Cu + 45);
    EXPECT_EQ(rmw[1].dwords[3], (state.BlendOpt(3, 0).highOpt & 7u) << 23);
    // A second draw with the same exports writes nothing.
    uint32_t second[64];
    // The first draw left its pairs in the cache, so nothing differs any more. The separate buffer
    // is there for the pointer comparison.
    EXPECT_EQ(state.WriteBlendOptimizationsDirect(*s, exports, masks, true, cache, second), second);
    EXPECT_EQ(cache[0], state.BlendOpt(0, 2));
    // Targets that were skipped keep their old cache entry, so a later draw that does export them
    // still compares with what was last written.
    EXPECT_EQ(cache[1], (BlendOptPair{1, 1}));
    EXPECT_EQ(cache[4], (BlendOptPair{1, 1}));
    EXPECT_EQ(cache[3], state.BlendOpt(3, 0));
}

// ---- Depth-stencil ----

TEST(DepthStencilStateImage, ControlsAndFlags) {
    using Face = GfxIp::StencilFace;
    struct Case {
        const char* name;
        DepthStencilStateCreateInfo info;
        uint32_t depthControl, stencilControl, flags;
    };
    const Face zero = {0, 0, 0, 0};
    // Three operations, then the compare function.
    const Face ops = {1, 2, 7, 3};
    const Face unordered = {1, 0, 0, 5};
    // Depth control holds depth enable in bit 1, writes in bit 2, the depth function from bit 4
    // and the stencil functions from bits 8 and 20: function 3 with writes is 0x80 | 3 << 4 | 6 =
    // 0xB6. In the flags, bits 0 and 1 follow depth and stencil enable. Bit 2 marks depth writes
    // that can happen, so function 0 lacks it although its control keeps the write bit. Bit 3
    // marks stencil operations. Unordered depth writes clear bit 4, and one unordered stencil face
    // is enough to clear bit 5.
    const Case cases[] = {
        {"everything off", {0, 0, 0, 0, 0, zero, zero}, 0x80, 0, 0x30},
        {"depth function 3 with writes", {1, 1, 3, 0, 0, zero, zero}, 0xB6, 0, 0x75},
        {"writes with function 0", {1, 1, 0, 0, 0, zero, zero}, 0x86, 0, 0x71},
        {"unordered depth writes", {1, 1, 5, 1, 0, zero, zero}, 0xDE, 0, 0x25},
        {"stencil without operations", {0, 0, 0, 0, 1, {0, 0, 0, 5}, {0, 0, 0, 7}}, 0x700581, 0, 0x32},
        {"stencil operations, ordered", {0, 0, 0, 0, 1, ops, ops}, 0x300381, 0x931931, 0x3A},
        {"stencil operations, unordered back", {0, 0, 0, 0, 1, ops, unordered}, 0x500381, 0x001931, 0x1A},
        {"depth always, no early rejection", {1, 0, 7, 0, 0, zero, zero}, 0xF2, 0, 0x31},
    };
    for (const Case& c : cases) {
        const DepthStencilState state(c.info);
        const auto packets = Packets(state.Image(), state.ImageDwords());
        ASSERT_EQ(packets.size(), 2u) << c.name;
        EXPECT_EQ(packets[0].dwords[1], 0x200u) << c.name;
        EXPECT_EQ(packets[1].dwords[1], 0x10Bu) << c.name;
        EXPECT_EQ(state.DepthControl(), c.depthControl) << c.name;
        EXPECT_EQ(state.StencilControl(), c.stencilControl) << c.name;
        EXPECT_EQ(state.Flags(), c.flags) << c.name;
    }
}

// ---- Border-colour palette ----

class BorderColorPaletteTest : public NewestTest::StreamFixture {
protected:
    void TearDown() override {
        // The objects live in storage taken from the fixture's allocator, so each is destroyed
        // first and its storage freed after. Both must happen before the base class tears down.
        for (auto& [memory, place] : memories) {
            memory->Destroy();
            f.allocator.Callbacks().free(f.allocator.Callbacks().userData, place);
        }
        StreamFixture::TearDown();
    }
    // Flags 1: virtual memory, which has no heaps.
    Platform::GpuMemory* NewMemory(uint64_t size, uint32_t flags = 0) {
        Platform::GpuMemoryCreateInfo info = {};
        info.flags = flags;
        info.size = size;
        if (flags == 0) {
            info.heapCount = 1;
            info.heaps[0] = Platform::GpuHeapSysUswc;
        }
        Platform::Result check = Platform::Success;
        // The device reports how much storage the object needs, and the object is then created in
        // place in a block of that size.
        const size_t bytes = f.device->GetGpuMemorySize(info, &check);
        EXPECT_EQ(check, Platform::Success);
        void* place = f.allocator.Callbacks().alloc(f.allocator.Callbacks().userData, bytes, 8, Platform::AllocObject);
        Platform::GpuMemory* memory = nullptr;
        EXPECT_EQ(f.device->CreateGpuMemory(info, place, &memory), Platform::Success);
        // Keeps the block's own address beside the object, as that is what has to be handed back
        // to the allocator.
        memories.emplace_back(memory, place);
        return memory;
    }
    std::vector<std::pair<Platform::GpuMemory*, void*>> memories;
};

TEST_F(BorderColorPaletteTest, RequirementsBindingAndRegisters) {
    Ardo4::BorderColorPalette palette({4});
    const auto needs = palette.GetGpuMemoryRequirements();
    // Four entries of 16 bytes each. The alignment of 256 goes with registers that hold the
    // address from bit 8 up.
    EXPECT_EQ(needs.size, 64u);
    EXPECT_EQ(needs.alignment, 256u);
    ASSERT_EQ(needs.heapCount, 3u);
    EXPECT_EQ(needs.heaps[0], 0u);
    EXPECT_EQ(needs.heaps[1], 2u);
    EXPECT_EQ(needs.heaps[2], 3u);
    // Points into the palette, so the reads after binding see the address patched into the same
    // image.
    const uint32_t* compute = palette.ComputeImage();
    EXPECT_EQ(compute[0], 0xC0004600u);
    EXPECT_EQ(compute[1], 0x80000407u);
    EXPECT_EQ(compute[2], 0xC0027900u);
    EXPECT_EQ(compute[3], 0x380u);
    EXPECT_EQ(palette.GraphicsImage()[0], 0xC0026900u);
    EXPECT_EQ(palette.GraphicsImage()[1], 0x020u);
    // An event of two dwords and two register writes of four make up the ten.
    EXPECT_EQ(Packets(compute, 10).size(), 3u);

    Platform::GpuMemory* memory = NewMemory(0x1000);
    const uint64_t base = memory->GpuVirtAddr();
    // The table would end at 0x1000 - 63 + 64 = 0x1001, one byte past the memory. One byte lower
    // it ends exactly at the end and is taken.
    EXPECT_EQ(palette.BindGpuMemory(memory, 0x1000 - 63), Platform::ErrorInvalidMemorySize);
    ASSERT_EQ(palette.BindGpuMemory(memory, 0x1000 - 64), Platform::Success);
    const uint64_t address = base + 0x1000 - 64;
    EXPECT_EQ(compute[4], static_cast<uint32_t>(address >> 8));
    EXPECT_EQ(compute[5], static_cast<uint32_t>(address >> 40));
    EXPECT_EQ(palette.GraphicsImage()[2], compute[4]);
    EXPECT_EQ(palette.GraphicsImage()[3], compute[5]);
}

TEST_F(BorderColorPaletteTest, AddressRegistersOfAKnownAddress) {
    // Binding hands the palette the address; given directly, the register
    // split shows exactly.
    Ardo4::BorderColorPalette palette({1});
    palette.SetGpuAddress(0x12345600);
    EXPECT_EQ(palette.ComputeImage()[4], 0x123456u);
    EXPECT_EQ(palette.ComputeImage()[5], 0u);
    EXPECT_EQ(palette.GraphicsImage()[2], 0x123456u);
    EXPECT_EQ(palette.GraphicsImage()[3], 0u);
    // Forty bits still fit the low register after the shift by 8. The next address has bit 40 set,
    // which is the first to reach the high register.
    palette.SetGpuAddress(0xAB12345600ull);
    EXPECT_EQ(palette.ComputeImage()[4], 0xAB123456u);
    EXPECT_EQ(palette.ComputeImage()[5], 0u);
    palette.SetGpuAddress(0x1AB12345600ull);
    EXPECT_EQ(palette.ComputeImage()[5], 1u);
}

TEST_F(BorderColorPaletteTest, UpdatesWithinTheTableOnly) {
    Ardo4::BorderColorPalette palette({4});
    const uint32_t colours[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Comes before the binding on purpose: with no memory there is nowhere to write, and the error
    // says so.
    EXPECT_EQ(palette.Update(0, 1, colours), Platform::ErrorMemoryNotBound);
    Platform::GpuMemory* memory = NewMemory(0x1000);
    ASSERT_EQ(palette.BindGpuMemory(memory, 0x40), Platform::Success);
    // Entries 3 and 4 are asked for, but the last entry is 3.
    EXPECT_EQ(palette.Update(3, 2, colours), Platform::ErrorInvalidValue);
    // 1 + 0xFFFFFFFF wraps to 0 in 32 bits, so a check on the plain sum would let this through.
    EXPECT_EQ(palette.Update(1, 0xFFFFFFFF, colours), Platform::ErrorInvalidValue);
    ASSERT_EQ(palette.Update(2, 2, colours), Platform::Success);
    void* cpu = nullptr;
    ASSERT_EQ(memory->Map(&cpu), Platform::Success);
    // The table starts at byte 0x40 and entry 2 lies 32 bytes into it, at byte 0x60, which is word
    // 24.
    const uint32_t* words = static_cast<const uint32_t*>(cpu) + (0x40 + 2 * 16) / 4;
    for (uint32_t i = 0; i < 8; ++i) {
        EXPECT_EQ(words[i], colours[i]) << i;
    }
    ASSERT_EQ(memory->Unmap(), Platform::Success);
}

TEST_F(BorderColorPaletteTest, VirtualMemoryIsRefused) {
    Ardo4::BorderColorPalette palette({1});
    // Far larger than the 16 bytes a single entry needs, so the refusal can't be about size.
    Platform::GpuMemory* memory = NewMemory(0x10000, 1);
    EXPECT_EQ(palette.BindGpuMemory(memory, 0), Platform::ErrorUnavailable);
    // A refused binding leaves the palette unbound.
    EXPECT_EQ(palette.BoundMemory(), nullptr);
}

} // namespace
