/*
 * Decides whether a draw uses primitive binning, how large its bins are, and what the bin size
 * register holds. The bytes a pixel takes in the colour targets and in the depth target each look
 * up a size in a table chosen by the device's topology. Choose takes the smaller of the two unless
 * a custom size overrides them, and PackRegister encodes the result. A size of 0 by 0 stands for
 * binning off all the way through.
 */
#include "newest/Binning.h"

#include "core/NumericConversions.h"

#include <cstddef>

namespace Ardo4 {

namespace {

// A row applies from its threshold upwards until the next row's; a row of size 0 by 0 turns
// binning off for larger pixels.
struct Row {
    uint32_t threshold;
    uint32_t x;
    uint32_t y;
};

// Each topology's rows end with a threshold of 0 past the first (unused).
struct Table {
    Row rows[9];
};

// Indexed by 3 * log2Se + log2Sh.
constexpr Table kColor[9] = {
    {{{0, 128, 128}, {1, 64, 128}, {2, 32, 128}, {3, 16, 128}, {17, 0, 0}}},
    {{{0, 128, 128}, {2, 64, 128}, {3, 32, 128}, {5, 16, 128}, {17, 0, 0}}},
    {{{0, 128, 128}, {3, 64, 128}, {5, 16, 128}, {17, 0, 0}}},
    {{{0, 128, 128}, {2, 64, 128}, {3, 32, 128}, {5, 16, 128}, {33, 0, 0}}},
    {{{0, 128, 128}, {3, 64, 128}, {5, 32, 128}, {9, 16, 128}, {33, 0, 0}}},
    {{{0, 256, 256}, {2, 128, 256}, {3, 128, 128}, {5, 64, 128}, {9, 16, 128}, {33, 0, 0}}},
    {{{0, 128, 256}, {2, 128, 128}, {3, 64, 128}, {5, 32, 128}, {9, 16, 128}, {33, 0, 0}}},
    {{{0, 256, 256}, {2, 128, 256}, {3, 128, 128}, {5, 64, 128}, {9, 32, 128}, {17, 16, 128}, {33, 0, 0}}},
    {{{0, 256, 512}, {2, 256, 256}, {3, 128, 256}, {5, 128, 128}, {9, 64, 128}, {17, 16, 128}, {33, 0, 0}}},
};

// Thresholds must rise within a table, since the last match wins. Tables 6 to 8 have no 0 by 0
// row, so there the depth size never turns binning off.
constexpr Table kDepth[9] = {
    {{{0, 128, 256}, {2, 128, 128}, {4, 64, 128}, {7, 32, 128}, {13, 16, 128}, {49, 0, 0}}},
    {{{0, 256, 256}, {2, 128, 256}, {4, 128, 128}, {7, 64, 128}, {13, 32, 128}, {25, 16, 128}, {49, 0, 0}}},
    {{{0, 256, 512}, {2, 256, 256}, {4, 128, 256}, {7, 128, 128}, {13, 64, 128}, {25, 16, 128}, {49, 0, 0}}},
    {{{0, 256, 256}, {2, 128, 256}, {4, 128, 128}, {7, 64, 128}, {13, 32, 128}, {25, 16, 128}, {97, 0, 0}}},
    {{{0, 256, 512},
      {2, 256, 256},
      {4, 128, 256},
      {7, 128, 128},
      {13, 64, 128},
      {25, 32, 128},
      {49, 16, 128},
      {97, 0, 0}}},
    {{{0, 512, 512},
      {2, 256, 512},
      {4, 256, 256},
      {7, 128, 256},
      {13, 128, 128},
      {25, 64, 128},
      {49, 16, 128},
      {97, 0, 0}}},
    {{{0, 256, 512}, {2, 256, 256}, {4, 128, 256}, {7, 128, 128}, {13, 64, 128}, {25, 32, 128}, {49, 16, 128}}},
    {{{0, 512, 512},
      {2, 256, 512},
      {4, 256, 256},
      {7, 128, 256},
      {13, 128, 128},
      {25, 64, 128},
      {49, 32, 128},
      {97, 16, 128}}},
    {{{0, 512, 512}, {4, 256, 512}, {7, 256, 256}, {13, 128, 256}, {25, 128, 128}, {49, 64, 128}, {97, 16, 128}}},
};

BinSize Lookup(const Table* tables, uint32_t log2Se, uint32_t log2Sh, uint32_t value) {
    // Larger values would index past the nine tables.
    if (log2Se > 2 || log2Sh > 2) {
        return {0, 0};
    }
    const Table& table = tables[3 * log2Se + log2Sh];
    BinSize size = {table.rows[0].x, table.rows[0].y};
    // The last row whose threshold is not above the value wins. In the first colour table 4 bytes
    // pass thresholds 1, 2 and 3 and give 16 by 128, 17 bytes give 0 by 0, and 0 bytes keep the
    // first row.
    for (size_t i = 1; i < 9 && table.rows[i].threshold != 0; ++i) {
        if (table.rows[i].threshold <= value) {
            size = {table.rows[i].x, table.rows[i].y};
        }
    }
    return size;
}

uint32_t SizeCode(uint32_t n) {
    const uint32_t log = ::Platform::FloorLog2(n);
    // Codes start at 32 pixels: 32 gives 0, 128 gives 2 and 512 gives 4. A size of 16 also gives
    // 0, which is why PackRegister marks it with a bit of its own.
    return log >= 5 ? log - 5 : 0;
}

constexpr uint32_t DepthTest = 1u << 0;
constexpr uint32_t StencilTest = 1u << 1;
constexpr uint32_t DepthWrites = 1u << 2;
constexpr uint32_t StencilWrites = 1u << 3;

// Shifting a 32-bit value by 32 is undefined, hence the separate case; 3 targets give 0x7.
uint32_t TargetMask(uint32_t count) { return count >= 32 ? ~0u : (1u << count) - 1; }

bool Bit(uint32_t value, uint32_t bit) { return ((value >> bit) & 1u) != 0; }

} // namespace

BinSize Binning::ColorTableSize(uint32_t log2Se, uint32_t log2Sh, uint32_t bytesPerPixel) {
    return Lookup(kColor, log2Se, log2Sh, bytesPerPixel);
}

BinSize Binning::DepthTableSize(uint32_t log2Se, uint32_t log2Sh, uint32_t bytesPerPixel) {
    return Lookup(kDepth, log2Se, log2Sh, bytesPerPixel);
}

bool Binning::ShouldEnable(const BinningState& s) {
    // Bit 7 turns binning off outright; bits 8 to 10 each arm one further test below, and a clear
    // bit skips its test.
    if (Bit(s.cachedSettings, 7)) {
        return false;
    }
    const uint32_t p = s.psA203;
    const uint32_t targets = TargetMask(s.colorTargetCount);
    // Depth or stencil writes the view does not mark, from a shader that
    // may kill or write depth: the bins would order them wrongly.
    const bool unmarkedWrites = s.depthStencilBound && s.depthTargetBound &&
                                (((s.depthStencilFlags & DepthWrites) != 0 && !s.viewFlagDepth) ||
                                 ((s.depthStencilFlags & StencilWrites) != 0 && !s.viewFlagStencil));
    if (Bit(s.cachedSettings, 8) && ((p & 0x1C0) != 0 || (s.msaaBound && (p & 0x800) == 0)) &&
        ((p & 0x1) == 0 || (p & 0x6000) != 0) && unmarkedWrites) {
        return false;
    }
    // Bit 9 turns binning off for draws with neither a depth target nor depth state, and for those
    // whose depth state writes neither depth nor stencil.
    if (Bit(s.cachedSettings, 9) &&
        ((!s.depthTargetBound && !s.depthStencilBound) ||
         (s.depthStencilBound && (s.depthStencilFlags & (DepthWrites | StencilWrites)) == 0))) {
        return false;
    }
    // Bit 10 asks for blending that reads the destination. The masks are cut to the bound targets,
    // so stale bits of higher targets don't count.
    if (Bit(s.cachedSettings, 10) &&
        (!s.blendBound || (s.blendEnableMask & targets) == 0 || (s.dstReadMask & targets) == 0)) {
        return false;
    }
    return true;
}

uint32_t Binning::ColorBytesPerPixel(const BinColorTarget* targets, uint32_t count, bool a293Bit16) {
    uint32_t value = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (!targets[i].hasImage) {
            continue;
        }
        const uint32_t fragments = targets[i].fragments;
        // A 32-bit target with 4 fragments counts 16 bytes with the bit set and 8 without it.
        const uint32_t m = fragments <= 1 ? 1 : a293Bit16 ? fragments : 2;
        value += targets[i].bitsPerElement / 8 * m;
    }
    return value;
}

uint32_t Binning::DepthBytesPerPixel(const BinningState& s, const BinDepthTarget& depth) {
    uint32_t a = 0;
    uint32_t b = 0;
    if (s.depthStencilBound) {
        a = (s.depthStencilFlags & DepthTest) != 0 && !s.viewFlagDepth ? 5 : 0;
        b = (s.depthStencilFlags & StencilTest) != 0 && !s.viewFlagStencil ? 1 : 0;
    }
    // Depth and stencil tests at 4 samples give (5 + 1) * 4 * 4 = 96, just below the 97 at which
    // several depth tables change row. With no depth state bound the result is 0, which takes the
    // first row.
    return (a + b) * depth.samples * 4;
}

BinSize Binning::Choose(bool enabled, BinSize custom, BinSize color, BinSize depth) {
    if (!enabled) {
        return {0, 0};
    }
    if (custom.x != 0 && custom.y != 0) {
        return custom;
    }
    // A 0 by 0 size has the smallest area, so if either table turns binning off, the draw does not
    // bin.
    return color.x * color.y < depth.x * depth.y ? color : depth;
}

uint32_t Binning::PackRegister(const BinningState& s, BinSize size, uint32_t defaults, bool keep) {
    // The low two bits both set mean binning off; the masked defaults leave them clear when it is
    // on.
    uint32_t v = 3;
    if (size.x != 0 && size.y != 0) {
        v = defaults & 0x0FFBFC00u;
        // 64 by 128 puts code 1 at bit 4 and code 2 at bit 7, giving 0x110 before the defaults; 16
        // by 128 sets bit 2 instead of an x code, giving 0x104.
        v |= size.x == 16 ? 1u << 2 : SizeCode(size.x) << 4;
        v |= size.y == 16 ? 1u << 3 : SizeCode(size.y) << 7;
    }
    v |= 1u << 18;
    const uint32_t p = s.psA203;
    const bool noBlend = !s.blendBound || (s.blendEnableMask & TargetMask(s.colorTargetCount)) == 0;
    // Bit 18 is cleared just for a binning draw with colour targets and no blending whose 0xA203
    // has bit 4 set and bits 5, 6, 9 and 10 clear. The test on the low bits keeps it when binning
    // is off.
    if (!keep && s.colorTargetCount != 0 && (v & 3u) == 0 && s.pipelineA08F != 0 && (p & 0x640) == 0 &&
        (p & 0x30) == 0x10 && noBlend) {
        v &= ~(1u << 18);
    }
    return v;
}

} // namespace Ardo4
