#include "SwizzleAddressing.h"

#include <algorithm>

namespace kmt {

namespace {

// Mode properties: 1 linear, 2 256-byte block, 4 4 KiB, 8 64 KiB, 0x10
// variable block, 0x20 Z order, 0x40 standard, 0x80 display, 0x100
// rotated, 0x200 pipe-bank XOR, 0x400 XOR only inside the block.
constexpr uint16_t kProperties[32] = {0x1,   0x42,  0x82,  0x102, 0x24,  0x44,  0x84,  0x104, 0x28,  0x48,  0x88,
                                      0x108, 0x30,  0x50,  0x90,  0x110, 0x628, 0x648, 0x688, 0x708, 0x224, 0x244,
                                      0x284, 0x304, 0x228, 0x248, 0x288, 0x308, 0x230, 0x250, 0x290, 0x310};

// The 256-byte unit's width and height in elements, by element size.
constexpr uint8_t kUnitWidth[5] = {16, 16, 8, 8, 4};
constexpr uint8_t kUnitHeight[5] = {16, 8, 8, 4, 4};

// The bits of a 256-byte unit after the element's byte bits, as "x0"-style
// pairs; an empty row has no form.
const char* const kStandardRows[5] = {"x0x1x2x3y0y1y2y3", "x0x1x2y0y1y2x3", "x0x1y0y1y2x2", "x0y0y1x1x2", "y0y1x0x1"};
const char* const kDisplayRows[5] = {"x0x1x2y1y0y2x3y3", "x0x1x2y0y1y2x3", "x0x1y0x2y1y2", "x0y0x1x2y1", "x0y0x1y1"};
const char* const kRotatedRows[5] = {"y0y1y2x1x0x2x3y3", "y0y1y2x0x1x2x3", "y0y1x0y2x1x2", "y0x0y1x1x2", ""};

// The 1 KiB unit of thick volumes: its first ten address bits after the
// element's byte bits, and its width, height and depth in elements.
const char* const kThickZRows[5] = {"x0y0x1y1z0z1x2z2y2x3", "x0y0x1y1z0z1z2y2x2", "x0y0x1z0y1z1y2x2", "x0y0z0x1z1y1x2",
                                    "x0y0z0z1y1x1"};
const char* const kThickStandardRows[5] = {"x0x1x2x3y0y1z0z1z2y2", "x0x1x2y0y1z0z1z2y2", "x0x1y0y1z0z1y2x2",
                                           "x0y0y1z0z1x1x2", "y0y1z0z1x0x1"};
constexpr uint8_t kThickWidth[5] = {16, 8, 8, 8, 4};
constexpr uint8_t kThickHeight[5] = {8, 8, 8, 4, 4};
constexpr uint8_t kThickDepth[5] = {8, 8, 4, 4, 4};

constexpr uint8_t ChannelX = 0;
constexpr uint8_t ChannelY = 1;
constexpr uint8_t ChannelByte = 2;
constexpr uint8_t ChannelZ = 3;

uint8_t ChannelOf(char c) { return c == 'x' ? ChannelX : c == 'y' ? ChannelY : ChannelZ; }

uint32_t Log2(uint32_t v) {
    uint32_t n = 0;
    while ((v >>= 1) != 0) {
        ++n;
    }
    return n;
}

uint64_t Mask(uint32_t bits) { return bits >= 64 ? ~uint64_t{0} : (uint64_t{1} << bits) - 1; }

uint64_t ReverseBits(uint64_t value, uint32_t bits) {
    uint64_t out = 0;
    for (uint32_t k = 0; k < bits; ++k) {
        out |= ((value >> k) & 1) << (bits - 1 - k);
    }
    return out;
}

// The low bits of a XOR-ed with the next bits above them, reversed.
uint64_t FoldReversed(uint64_t a, uint32_t bits) {
    return (a & Mask(bits)) ^ ReverseBits((a >> bits) & Mask(bits), bits);
}

// The low bits of a XOR-ed with the even and with the odd bits of the
// pairs above them, each set reversed: a thick block's pipe and bank bits
// take two partners each.
uint64_t FoldReversedPairs(uint64_t a, uint32_t bits) {
    const uint64_t high = a >> bits;
    uint64_t even = 0;
    uint64_t odd = 0;
    for (uint32_t k = 0; k < bits; ++k) {
        even |= ((high >> (2 * k)) & 1) << k;
        odd |= ((high >> (2 * k + 1)) & 1) << k;
    }
    return (a & Mask(bits)) ^ ReverseBits(even, bits) ^ ReverseBits(odd, bits);
}

uint64_t Replace(uint64_t value, uint32_t at, uint32_t bits, uint64_t with) {
    return (value & ~(Mask(bits) << at)) | ((with & Mask(bits)) << at);
}

} // namespace

SwizzleGeometry DecodeAddrConfig(uint32_t word) {
    SwizzleGeometry g{};
    const uint32_t pipes = word & 7u;
    g.pipesLog2 = pipes <= 5 ? pipes : 0;
    const uint32_t interleave = (word >> 3) & 7u;
    g.pipeInterleaveLog2 = 8 + (interleave <= 3 ? interleave : 0);
    const uint32_t banks = (word >> 12) & 7u;
    g.banksLog2 = banks <= 4 ? banks : 0;
    g.enginesLog2 = (word >> 19) & 3u;
    return g;
}

bool SwizzledSurface::Init(const SwizzleGeometry& geometry, uint32_t mode, uint32_t elementLog2, uint32_t pitchElements,
                           uint32_t heightElements, uint32_t pipeBankXor) {
    return Place(geometry, mode, elementLog2, pitchElements, heightElements, pipeBankXor, false);
}

bool SwizzledSurface::InitVolume(const SwizzleGeometry& geometry, uint32_t mode, uint32_t elementLog2,
                                 uint32_t pitchElements, uint32_t heightElements, uint32_t pipeBankXor) {
    return Place(geometry, mode, elementLog2, pitchElements, heightElements, pipeBankXor, true);
}

bool SwizzledSurface::Place(const SwizzleGeometry& geometry, uint32_t mode, uint32_t elementLog2,
                            uint32_t pitchElements, uint32_t heightElements, uint32_t pipeBankXor, bool volume) {
    if (mode >= 32 || elementLog2 > 4) {
        return false;
    }
    const uint32_t p = kProperties[mode];
    blockLog2_ = (p & 2) != 0 ? 8 : (p & 4) != 0 ? 12 : (p & 8) != 0 ? 16 : 0;
    if ((p & 1) != 0 || blockLog2_ == 0) {
        return false; // linear and variable-size blocks are not placed here
    }
    // Volumes have no rotated or 256-byte form.
    if (volume && ((p & 0x100) != 0 || blockLog2_ == 8)) {
        return false;
    }
    const uint32_t b = blockLog2_;
    bitCount_ = 0;
    for (uint32_t k = 0; k < elementLog2; ++k) {
        bits_[bitCount_++] = {ChannelByte, static_cast<uint8_t>(k)};
    }
    thick_ = volume && (p & (0x20 | 0x40)) != 0;
    if (thick_) {
        if (!PlaceThick(p, elementLog2)) {
            return false;
        }
    } else {
        blockWidth_ = uint32_t{kUnitWidth[elementLog2]} << ((b - 8) / 2);
        blockHeight_ = uint32_t{kUnitHeight[elementLog2]} << (b - b / 2 - 4);
        blockDepth_ = 1;
        uint8_t nextX = 0;
        uint8_t nextY = 0;
        uint32_t from = 0; // the first address bit of the alternating run
        if ((p & 0x20) != 0) {
            if (elementLog2 > 3) {
                return false;
            }
            for (bool x = true; bitCount_ < 6; x = !x) {
                bits_[bitCount_++] = x ? Bit{ChannelX, nextX++} : Bit{ChannelY, nextY++};
            }
            from = 6;
        } else {
            // A thin volume's display order takes the standard unit.
            const char* row = (p & 0x40) != 0 || volume ? kStandardRows[elementLog2]
                              : (p & 0x80) != 0         ? kDisplayRows[elementLog2]
                                                        : kRotatedRows[elementLog2];
            if (row[0] == '\0') {
                return false;
            }
            for (; row[0] != '\0'; row += 2) {
                bits_[bitCount_++] = {ChannelOf(row[0]), static_cast<uint8_t>(row[1] - '0')};
            }
            nextX = static_cast<uint8_t>(Log2(kUnitWidth[elementLog2]));
            nextY = static_cast<uint8_t>(Log2(kUnitHeight[elementLog2]));
            from = 8;
        }
        // Above the unit: y bits on even address bits, x bits on odd ones, on
        // past the block for the XOR terms.
        for (uint32_t k = from; k < MaxBits; ++k) {
            bits_[bitCount_++] = (k % 2) == 0 ? Bit{ChannelY, nextY++} : Bit{ChannelX, nextX++};
        }
    }
    pipeBankXor_ = (p & 0x200) != 0;
    blockLocal_ = (p & 0x400) != 0;
    interleaveLog2_ = geometry.pipeInterleaveLog2;
    const uint32_t room = b > interleaveLog2_ ? b - interleaveLog2_ : 0;
    pipeBits_ = pipeBankXor_ ? std::min(room, geometry.enginesLog2 + geometry.pipesLog2) : 0;
    bankBits_ = pipeBankXor_ ? std::min(room - pipeBits_, geometry.banksLog2) : 0;
    // A XOR value wider than the pipe and bank bits is not the surface's.
    if ((!pipeBankXor_ && pipeBankXor != 0) || uint64_t{pipeBankXor} > Mask(pipeBits_ + bankBits_)) {
        return false;
    }
    xor_ = pipeBankXor;
    if (pitchElements == 0 || pitchElements % blockWidth_ != 0) {
        return false;
    }
    pitchBlocks_ = pitchElements / blockWidth_;
    heightBlocks_ = (heightElements + blockHeight_ - 1) / blockHeight_;
    return heightBlocks_ != 0;
}

// The 1 KiB unit of the mode's order, then x, slice and y bits in turn from
// address bit 10 (bit 10 a slice bit), on past the block for the XOR terms.
bool SwizzledSurface::PlaceThick(uint32_t properties, uint32_t elementLog2) {
    const char* row = (properties & 0x20) != 0 ? kThickZRows[elementLog2] : kThickStandardRows[elementLog2];
    for (; row[0] != '\0'; row += 2) {
        bits_[bitCount_++] = {ChannelOf(row[0]), static_cast<uint8_t>(row[1] - '0')};
    }
    auto nextX = static_cast<uint8_t>(Log2(kThickWidth[elementLog2]));
    auto nextY = static_cast<uint8_t>(Log2(kThickHeight[elementLog2]));
    auto nextZ = static_cast<uint8_t>(Log2(kThickDepth[elementLog2]));
    for (uint32_t k = 10; k < MaxBits; ++k) {
        bits_[bitCount_++] = k % 3 == 0   ? Bit{ChannelX, nextX++}
                             : k % 3 == 1 ? Bit{ChannelZ, nextZ++}
                                          : Bit{ChannelY, nextY++};
    }
    const uint32_t e = (blockLog2_ - 10) / 3;
    const uint32_t f = (blockLog2_ - 10) % 3;
    blockWidth_ = uint32_t{kThickWidth[elementLog2]} << e;
    blockHeight_ = uint32_t{kThickHeight[elementLog2]} << (e + f / 2);
    blockDepth_ = uint32_t{kThickDepth[elementLog2]} << (e + (f != 0 ? 1 : 0));
    return true;
}

uint64_t SwizzledSurface::SliceBytes() const { return uint64_t{pitchBlocks_} * heightBlocks_ << blockLog2_; }

uint64_t SwizzledSurface::BytesOfSlices(uint64_t slices) const {
    return (slices + blockDepth_ - 1) / blockDepth_ * SliceBytes();
}

uint64_t SwizzledSurface::InBlock(uint32_t x, uint32_t y, uint32_t slice) const {
    uint64_t e = 0;
    for (uint32_t k = 0; k < bitCount_; ++k) {
        const Bit& bit = bits_[k];
        const uint32_t coordinate = bit.channel == ChannelX   ? x
                                    : bit.channel == ChannelY ? y
                                    : bit.channel == ChannelZ ? slice
                                                              : 0;
        e |= uint64_t{(coordinate >> bit.index) & 1u} << k;
    }
    return e;
}

uint64_t SwizzledSurface::Offset(uint32_t x, uint32_t y, uint32_t slice) const {
    uint64_t e = InBlock(x, y, slice);
    if (pipeBankXor_) {
        if (blockLocal_) {
            e &= Mask(blockLog2_);
        }
        const uint32_t il = interleaveLog2_;
        const auto fold = thick_ ? FoldReversedPairs : FoldReversed;
        e = Replace(e, il, pipeBits_, fold(e >> il, pipeBits_));
        e = Replace(e, il + pipeBits_, bankBits_, fold(e >> (il + pipeBits_), bankBits_));
        // Thick blocks fold no slice term: their slices are address bits.
        if (!blockLocal_ && !thick_) {
            e ^= ReverseBits(slice, pipeBits_) << il;
            e ^= ReverseBits(slice >> pipeBits_, bankBits_) << (il + pipeBits_);
        }
        e ^= uint64_t{xor_} << il;
    }
    const uint64_t block =
        x / blockWidth_ + uint64_t{pitchBlocks_} * (y / blockHeight_ + uint64_t{heightBlocks_} * (slice / blockDepth_));
    return (e & Mask(blockLog2_)) | block << blockLog2_;
}

} // namespace kmt
