// The binning decision and the bin size register from the bound state.
#include "newest/Binning.h"

#include <gtest/gtest.h>

#include <ostream>

namespace Ardo4 {
// Found by argument-dependent lookup because it sits in the namespace of BinSize; without it gtest
// would print a failed size as raw bytes.
std::ostream& operator<<(std::ostream& out, const BinSize& size) { return out << size.x << "x" << size.y; }
} // namespace Ardo4

namespace {

using Ardo4::Binning;
using Ardo4::BinningState;
using Ardo4::BinSize;

// The size that stands for no binning: the lookups return it past a table's last usable row, and
// Choose returns it when its first argument is false.
constexpr BinSize Off = {0, 0};

// Values are picked on both sides of a row's start. With colour at 0,0, a value of 16 still gives
// 16x128 and 17 gives Off, so a shifted row or a strict comparison fails here.
TEST(Binning, TableLookupsTakeTheLastRowAtOrBelowTheValue) {
    struct Case {
        bool color;
        uint32_t se;
        uint32_t sh;
        uint32_t value;
        BinSize size;
    };
    const Case cases[] = {
        {true, 0, 0, 0, {128, 128}},
        {true, 0, 0, 16, {16, 128}},
        {true, 0, 0, 17, Off},
        {true, 1, 1, 8, {32, 128}},
        {true, 1, 1, 9, {16, 128}},
        {true, 1, 1, 32, {16, 128}},
        {true, 1, 1, 33, Off},
        {true, 2, 2, 0, {256, 512}},
        {true, 2, 2, 2, {256, 256}},
        {true, 0, 2, 4, {64, 128}},
        {false, 0, 0, 20, {16, 128}},
        {false, 0, 0, 48, {16, 128}},
        {false, 0, 0, 49, Off},
        {false, 2, 0, 5000, {16, 128}},
        {false, 2, 2, 3, {512, 512}},
        {false, 2, 2, 4, {256, 512}},
        {false, 1, 2, 97, Off},
        // Outside the tables' topologies nothing bins.
        {true, 3, 0, 0, Off},
        {false, 0, 3, 0, Off},
    };
    for (const Case& c : cases) {
        const BinSize size =
            c.color ? Binning::ColorTableSize(c.se, c.sh, c.value) : Binning::DepthTableSize(c.se, c.sh, c.value);
        EXPECT_EQ(size, c.size) << (c.color ? "colour " : "depth ") << c.se << "," << c.sh << " value " << c.value;
    }
}

TEST(Binning, PixelBytesOfTheTargets) {
    // Each bound target adds its bits divided by 8: 32 / 8 = 4 bytes, so two give 8 and a bound
    // count of 1 gives 4.
    const Ardo4::BinColorTarget two32[] = {{true, 32, 1}, {true, 32, 1}};
    EXPECT_EQ(Binning::ColorBytesPerPixel(two32, 2, false), 8u);
    EXPECT_EQ(Binning::ColorBytesPerPixel(two32, 1, false), 4u) << "only the bound count";
    // The second entry has its first field false and must add nothing, or its 128 bits would bring
    // in 16 more bytes. The first gives 8 bytes, times 2 by default or times all 4 fragments when
    // the last argument is true.
    const Ardo4::BinColorTarget fragmented[] = {{true, 64, 4}, {false, 128, 1}};
    EXPECT_EQ(Binning::ColorBytesPerPixel(fragmented, 2, false), 16u) << "fragments count twice";
    EXPECT_EQ(Binning::ColorBytesPerPixel(fragmented, 2, true), 32u) << "fragments counted one by one";

    BinningState state = {};
    state.depthStencilBound = true;
    state.depthStencilFlags = 1; // depth test only
    EXPECT_EQ(Binning::DepthBytesPerPixel(state, {true, 1}), 20u);
    // The cost scales with the sample count: 20 * 4 = 80.
    EXPECT_EQ(Binning::DepthBytesPerPixel(state, {true, 4}), 80u);
    // Bit 1 adds 4 bytes to the 20 that bit 0 brings. The flagged view below removes just the 20,
    // leaving 4.
    state.depthStencilFlags = 3;
    EXPECT_EQ(Binning::DepthBytesPerPixel(state, {true, 1}), 24u);
    state.viewFlagDepth = true;
    EXPECT_EQ(Binning::DepthBytesPerPixel(state, {true, 1}), 4u) << "a flagged view's depth does not count";
    // The flags stay set on purpose, showing that an unbound depth stencil gives 0 whatever they
    // say.
    state.depthStencilBound = false;
    EXPECT_EQ(Binning::DepthBytesPerPixel(state, {true, 1}), 0u);
}

TEST(Binning, TheChosenSizeAndItsRegister) {
    // A depth-only pass, single-sampled, depth test on, on a 1 x 1 device.
    const BinSize color = Binning::ColorTableSize(0, 0, 0);
    // 20 is what DepthBytesPerPixel gives for a depth test at one sample, so this lookup yields
    // 16x128 against the colour table's 128x128.
    const BinSize depth = Binning::DepthTableSize(0, 0, 20);
    EXPECT_EQ(Binning::Choose(true, {0, 0}, color, depth), (BinSize{16, 128})) << "the smaller area";
    // Both areas are 8192, so only the tie rule decides.
    EXPECT_EQ(Binning::Choose(true, {0, 0}, {64, 128}, {128, 64}), (BinSize{128, 64})) << "depth wins a tie";
    EXPECT_EQ(Binning::Choose(true, {128, 128}, color, depth), (BinSize{128, 128})) << "the custom size";
    EXPECT_EQ(Binning::Choose(true, {128, 0}, color, depth), (BinSize{16, 128})) << "half a custom size is none";
    EXPECT_EQ(Binning::Choose(false, {128, 128}, color, depth), Off);

    // The settings' defaults: fields 1 - 1, 1 - 1, 63 and bit 27.
    const uint32_t defaults = 63u << 19 | 1u << 27 | 0x3FFu;
    BinningState state = {};
    // The low ten bits of the defaults are all ones, so size bits left uncleared would show. 128
    // is 32 << 2, hence code 2 in the field at bit 4 for x and at bit 7 for y.
    EXPECT_EQ(Binning::PackRegister(state, {128, 128}, defaults, false),
              63u << 19 | 1u << 27 | 1u << 18 | 2u << 4 | 2u << 7);
    // A side of 16 has no shift code and sets a bit of its own, bit 2 for x and bit 3 for y. 512
    // is 32 << 4, hence code 4.
    EXPECT_EQ(Binning::PackRegister(state, {16, 512}, 0, false), 1u << 18 | 1u << 2 | 4u << 7);
    EXPECT_EQ(Binning::PackRegister(state, {32, 16}, 0, false), 1u << 18 | 1u << 3);
    EXPECT_EQ(Binning::PackRegister(state, Off, defaults, false), Binning::OffValue) << "no defaults when off";

    // Bit 18 goes only when every condition holds.
    state.colorTargetCount = 1;
    state.pipelineA08F = 0xF;
    // With one target, this state and no blending, bit 18 is cleared. The cases below each change
    // one thing from here to show which condition keeps the bit.
    state.psA203 = 0x10;
    const uint32_t on = 1u << 18 | 2u << 4 | 2u << 7;
    EXPECT_EQ(Binning::PackRegister(state, {128, 128}, 0, false), on & ~(1u << 18));
    EXPECT_EQ(Binning::PackRegister(state, {128, 128}, 0, true), on) << "kept by draw time";
    EXPECT_EQ(Binning::PackRegister(state, Off, 0, false), Binning::OffValue) << "off keeps it";
    BinningState blended = state;
    blended.blendBound = true;
    blended.blendEnableMask = 1;
    EXPECT_EQ(Binning::PackRegister(blended, {128, 128}, 0, false), on);
    blended.blendEnableMask = 2; // a target past the bound count
    EXPECT_EQ(Binning::PackRegister(blended, {128, 128}, 0, false), on & ~(1u << 18));
    BinningState other = state;
    // Adds bit 5 to the base value; 0x50 below adds bit 6 instead. Either one alone keeps bit 18.
    other.psA203 = 0x30;
    EXPECT_EQ(Binning::PackRegister(other, {128, 128}, 0, false), on);
    other.psA203 = 0x50;
    EXPECT_EQ(Binning::PackRegister(other, {128, 128}, 0, false), on);
    // Starts again from the base so that pipelineA08F is the sole difference.
    other = state;
    other.pipelineA08F = 0;
    EXPECT_EQ(Binning::PackRegister(other, {128, 128}, 0, false), on);
}

// Bits 7 to 10 of cachedSettings each switch on a rule that can turn binning off; with none set,
// the empty state bins. Each group below sets one such bit and varies the state around it.
TEST(Binning, TheDecisionRules) {
    struct Case {
        const char* name;
        BinningState state;
        bool on;
    };
    // The base of the bit 8 group, which ends up off. The copies below alter it to show what lifts
    // the rule and what brings it back.
    BinningState writes = {};
    writes.cachedSettings = 1u << 8;
    writes.psA203 = 0x40; // may kill
    writes.depthStencilBound = true;
    writes.depthTargetBound = true;
    writes.depthStencilFlags = 1u << 2; // depth writes
    BinningState marked = writes;
    marked.viewFlagDepth = true;
    BinningState zOrder = writes;
    zOrder.psA203 = 0x41; // early tests without late ones
    BinningState msaa = writes;
    // Bit 0 is set as in zOrder and the kill bit is gone, so the off result has to come from the
    // multisampling side.
    msaa.psA203 = 0x1 | 0x2000;
    msaa.msaaBound = true;
    BinningState noDepth = {};
    noDepth.cachedSettings = 1u << 9;
    BinningState readOnlyDepth = noDepth;
    readOnlyDepth.depthStencilBound = true;
    readOnlyDepth.depthStencilFlags = 1;
    BinningState writingDepth = readOnlyDepth;
    // Replaces the test bit rather than adding to it: a write flag alone is enough to keep binning
    // on under bit 9.
    writingDepth.depthStencilFlags = 1u << 3;
    BinningState noBlend = {};
    noBlend.cachedSettings = 1u << 10;
    noBlend.colorTargetCount = 2;
    BinningState blendReads = noBlend;
    blendReads.blendBound = true;
    // Bit 1 is the second of the two bound targets. The read mask below names the first, so the
    // two masks need not overlap for binning to stay on.
    blendReads.blendEnableMask = 2;
    blendReads.dstReadMask = 1;
    BinningState blendNoRead = blendReads;
    // Bit 2 lies past the two bound targets, so this read is ignored and the state counts as
    // reading nothing.
    blendNoRead.dstReadMask = 4;
    BinningState never = {};
    never.cachedSettings = 1u << 7;
    const Case cases[] = {
        {"nothing asks otherwise", BinningState{}, true},
        {"binning off by setting", never, false},
        {"unmarked depth writes from a killing shader", writes, false},
        {"depth writes the view marks", marked, true},
        {"early tests only", zOrder, true},
        {"multisampled without the mask bit", msaa, false},
        {"no depth at all", noDepth, false},
        {"depth that is only read", readOnlyDepth, false},
        {"stencil writes", writingDepth, true},
        {"no blend state", noBlend, false},
        {"blending targets that read", blendReads, true},
        {"blending targets that read nothing bound", blendNoRead, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Binning::ShouldEnable(c.state), c.on) << c.name;
    }
}

} // namespace
