#include "ElementLib.h"
#include "Library.h"
#include "LayoutMath.h"
#include "RecentSurfaces.h"

#include <algorithm>
#include <iterator>

namespace SurfaceAddr {
inline namespace Lib {
namespace {

// The low n bits of a in reverse order; swaps of halves, bytes, nibbles,
// pairs and bits instead of a loop per bit, as addressing runs per element.
[[gnu::always_inline]] inline uint64_t ReverseBits(uint64_t a, uint32_t n) {
    if (n == 0) {
        return 0;
    }
    uint64_t r = __builtin_bswap64(a);
    r = ((r >> 4) & 0x0F0F0F0F0F0F0F0Full) | ((r & 0x0F0F0F0F0F0F0F0Full) << 4);
    r = ((r >> 2) & 0x3333333333333333ull) | ((r & 0x3333333333333333ull) << 2);
    r = ((r >> 1) & 0x5555555555555555ull) | ((r & 0x5555555555555555ull) << 1);
    return n >= 64 ? r : r >> (64 - n);
}

[[gnu::always_inline]] inline uint64_t LowBits(uint64_t a, uint32_t n) {
    return n >= 64 ? a : a & ((uint64_t{1} << n) - 1);
}

[[gnu::always_inline]] inline uint64_t FoldReversed(uint64_t a, uint32_t n) {
    return LowBits(a, n) ^ ReverseBits(a >> n, n);
}

uint64_t FoldReversedPairs(uint64_t a, uint32_t n) {
    const uint64_t high = a >> n;
    uint64_t even = 0, odd = 0;
    for (uint32_t k = 0; k < n; ++k) {
        even |= ((high >> (2 * k)) & 1u) << k;
        odd |= ((high >> (2 * k + 1)) & 1u) << k;
    }
    return LowBits(a, n) ^ ReverseBits(even, n) ^ ReverseBits(odd, n);
}

// Replaces bits [at, at + n) of value with bits.
uint64_t SetBits(uint64_t value, uint32_t at, uint32_t n, uint64_t bits) {
    const uint64_t mask = LowBits(~uint64_t{0}, n) << at;
    return (value & ~mask) | ((LowBits(bits, n) << at) & mask);
}

// Branch-free: positions below the element log2 name byte bits of x, which
// are 0 once x is given in bytes.
uint64_t EvalSequence(const uint8_t* sequence, uint32_t count, uint32_t elemLog2, uint32_t x, uint32_t y, uint32_t z) {
    const uint64_t coords[4] = {uint64_t{x} << elemLog2, y, z, 0};
    uint64_t value = 0;
    for (uint32_t p = 0; p < count; ++p) {
        const uint8_t c = sequence[p];
        value |= ((coords[(c >> 1) & 3u] >> (c >> 3)) & (c & 1u)) << p;
    }
    return value;
}

// What addressing needs of a surface's layout and its mode. Callers walk one surface
// element by element, so each thread keeps the last surface's layout rather
// than working it out again on every call; the key names the library by its
// serial, which changes whenever a library is made or reconfigured, so a new
// library at a freed one's address never sees the old one's layout.
struct SurfaceLayoutKey {
    uint64_t serial;
    uint32_t fields[12];
    // One pass without early exit: cheaper than a call to compare bytes.
    bool operator==(const SurfaceLayoutKey& other) const {
        uint64_t diff = serial ^ other.serial;
        for (uint32_t k = 0; k < std::size(fields); ++k) {
            diff |= fields[k] ^ other.fields[k];
        }
        return diff == 0;
    }
};

struct AddressingLayout {
    Dims3 block;
    Dims3 pos;
    uint32_t tailOffset;
    uint32_t mipChainPitch;
    uint32_t mipChainHeight;
    const uint8_t* sequence;
    uint32_t count;
    const BitScatter* scatter;
    uint32_t elemLog2;
    uint32_t blockLog2;
    uint32_t pipeBits;
    uint32_t bankBits;
    bool thick;
};

thread_local RecentSurfaces<SurfaceLayoutKey, AddressingLayout> tLayouts;

} // namespace

Result Library::TiledAddressFromCoord(const TiledAddressInput* input, TiledAddressOutput* output) const {
    if (input == nullptr || output == nullptr) {
        return Result::InvalidInput;
    }
    if (!CheckSizes(input->size, sizeof(TiledAddressInput), output->size, sizeof(TiledAddressOutput))) {
        return Result::RecordSizeMismatch;
    }
    const uint32_t mode = input->swizzleMode;
    const uint32_t type = input->resourceType;
    SurfaceInfoInput in{};
    in.size = sizeof(in);
    in.flags = input->flags & ~(SurfaceFlag::Stereo | SurfaceFlag::WantEquation);
    in.swizzleMode = mode;
    in.resourceType = type;
    in.bitsPerPixel = input->bitsPerElement;
    in.width = std::max(input->width, 1u);
    in.height = std::max(input->height, 1u);
    in.depth = std::max(input->depth, 1u);
    in.mipLevels = std::max(input->mipLevels, 1u);
    in.samples = std::max(input->samples, 1u);
    in.fragments = std::max(input->fragments, 1u);
    in.pitchInElements = in.mipLevels == 1 ? input->pitchInElements : 0;
    if (mode >= SwizzleModeCount || HasProp(mode, SwizzleProp::Linear) || in.bitsPerPixel == 0 ||
        in.bitsPerPixel % 8 != 0) {
        return Result::InvalidInput;
    }
    // Coordinates outside the level, or a slice, sample or level the surface
    // does not have, would address another subresource's memory.
    const uint32_t level = input->mipLevel;
    // Only fragments have storage: a sample index past the fragment count
    // would land on the next element's fragments.
    if (level >= in.mipLevels || level >= 32 || input->sample >= in.samples || input->sample >= in.fragments) {
        return Result::InvalidInput;
    }
    const uint32_t levelWidth = std::max(in.width >> level, 1u);
    const uint32_t levelHeight = std::max(in.height >> level, 1u);
    const uint32_t levelSlices = type == Resource3D ? std::max(in.depth >> level, 1u) : in.depth;
    if (input->x >= levelWidth || input->y >= levelHeight || input->slice >= levelSlices) {
        return Result::InvalidInput;
    }
    if (input->pipeBankXor != 0 && !HasProp(mode, SwizzleProp::PipeBankXor)) {
        return Result::InvalidInput;
    }
    const SurfaceLayoutKey key{layoutSerial_,     in.flags, mode,         type,       in.bitsPerPixel, in.width,
                               in.height,         in.depth, in.mipLevels, in.samples, in.fragments,    level,
                               in.pitchInElements};
    const AddressingLayout* cached = tLayouts.Find(key);
    if (cached == nullptr) {
        AddressingLayout fresh{};
        if ((!IsThin(type, mode) && !IsThick(type, mode)) || ValidateSurfaceInput(in) != Result::Ok) {
            return Result::InvalidInput;
        }
        SurfaceInfoOutput layout{};
        layout.size = sizeof(layout);
        if (TiledSurfaceInfo(in, &layout) != Result::Ok) {
            return Result::InvalidInput;
        }
        fresh.block = Dims3{layout.blockWidth, layout.blockHeight, layout.blockSlices};
        fresh.pos = Dims3{0, 0, 0};
        if (in.mipLevels > 1) {
            fresh.pos = MipPosition(type, mode, in.width, in.height, in.depth, fresh.block, level, &fresh.tailOffset);
        }
        fresh.mipChainPitch = layout.mipChainPitch;
        fresh.mipChainHeight = layout.mipChainHeight;
        fresh.elemLog2 = ElemLog2(in.bitsPerPixel);
        fresh.sequence = CachedSequence(type, mode, fresh.elemLog2, &fresh.count);
        if (fresh.sequence == nullptr) {
            return Result::InvalidInput;
        }
        fresh.scatter = CachedScatter(type, mode, fresh.elemLog2);
        fresh.blockLog2 = BlockLog2(mode);
        fresh.pipeBits = PipeXorBits(mode);
        fresh.bankBits = BankXorBits(mode);
        fresh.thick = IsThick(type, mode);
        cached = tLayouts.Remember(key, fresh);
    }
    const Dims3 block = cached->block;
    const Dims3 pos = cached->pos;
    const uint32_t tailOffset = cached->tailOffset;

    const uint32_t i = cached->elemLog2;
    const uint32_t count = cached->count;
    const uint8_t* sequence = cached->sequence;
    const uint32_t b = cached->blockLog2;
    const uint32_t il = pipeInterleaveLog2_;
    const uint32_t np = cached->pipeBits;
    const uint32_t nb = cached->bankBits;
    const bool xorMode = HasProp(mode, SwizzleProp::PipeBankXor);
    const bool blockLocal = HasProp(mode, SwizzleProp::BlockLocalXor);
    const bool thick = cached->thick;
    const uint32_t samples = in.fragments;
    const uint32_t sampleBits = Log2Of(samples);

    const uint32_t z = thick ? input->slice : 0;
    uint64_t e = cached->scatter->usable ? Scatter(*cached->scatter, uint64_t{input->x} << i, input->y, z)
                                         : EvalSequence(sequence, count, i, input->x, input->y, z);
    if (!thick) {
        if (HasProp(mode, SwizzleProp::OrderZ)) {
            if (samples > 1) {
                e = (((e >> i) * samples + input->sample) << i);
            }
        } else if (samples > 1) {
            const uint32_t at = b - sampleBits;
            if (xorMode && !blockLocal) {
                e ^= uint64_t{input->sample} << at;
            } else {
                e = LowBits(e, at) | (uint64_t{input->sample} << at);
            }
        }
    }
    if (xorMode) {
        if (blockLocal) {
            e = LowBits(e, b);
        }
        const uint64_t pipes = thick ? FoldReversedPairs(e >> il, np) : FoldReversed(e >> il, np);
        const uint64_t banks = thick ? FoldReversedPairs(e >> (il + np), nb) : FoldReversed(e >> (il + np), nb);
        e = SetBits(e, il, np, pipes);
        e = SetBits(e, il + np, nb, banks);
    }
    e |= tailOffset;
    if (xorMode && !blockLocal && !thick && samples == 1 && input->slice != 0) {
        e ^= ReverseBits(input->slice, np) << il;
        e ^= ReverseBits(input->slice >> np, nb) << (il + np);
    }
    if (input->pipeBankXor != 0) {
        if (uint64_t{input->pipeBankXor} >= (uint64_t{1} << (np + nb))) {
            return Result::InvalidInput;
        }
        e ^= uint64_t{input->pipeBankXor} << il;
    }
    // Block extents are powers of two: shifts stand in for the divisions.
    const uint32_t wShift = __builtin_ctz(block.width), hShift = __builtin_ctz(block.height);
    const uint64_t pitchBlocks = cached->mipChainPitch >> wShift;
    const uint64_t heightBlocks = cached->mipChainHeight >> hShift;
    const uint64_t s = thick ? input->slice >> __builtin_ctz(block.depth) : input->slice;
    const unsigned __int128 blockIndex =
        pos.width + (input->x >> wShift) +
        static_cast<unsigned __int128>(pitchBlocks) *
            (pos.height + (input->y >> hShift) + static_cast<unsigned __int128>(heightBlocks) * (s + pos.depth));
    if (blockIndex > (static_cast<unsigned __int128>(UINT64_MAX) >> b)) {
        return Result::InvalidInput;
    }
    output->address = LowBits(e, b) | (static_cast<uint64_t>(blockIndex) << b);
    return Result::Ok;
}

Result Library::PipeBankXor(const PipeBankXorInput* input, XorOutput* output) const {
    if (input == nullptr || output == nullptr) {
        return Result::InvalidInput;
    }
    if (!CheckSizes(input->size, sizeof(PipeBankXorInput), output->size, sizeof(XorOutput))) {
        return Result::RecordSizeMismatch;
    }
    if (input->swizzleMode >= SwizzleModeCount) {
        return Result::InvalidInput;
    }
    static constexpr uint32_t kWide[16] = {0, 7, 8, 15, 4, 3, 12, 11, 1, 6, 9, 14, 5, 2, 13, 10};
    static constexpr uint32_t kNarrow[16] = {0, 7, 4, 3, 8, 15, 12, 11, 1, 6, 5, 2, 9, 14, 13, 10};
    const uint32_t nb = BankXorBits(input->swizzleMode);
    const uint32_t np = PipeXorBits(input->swizzleMode);
    const uint32_t mask = (1u << nb) - 1;
    const uint32_t index = input->surfaceIndex & mask;
    const uint32_t bits = (input->flags & SurfaceFlag::Fmask) != 0
                              ? FmaskBitsPerPixel(input->samples, input->fragments)
                              : GetElementInfo(input->format, nullptr, nullptr, nullptr);
    uint32_t value = 0;
    if (nb == 4) {
        value = bits > 32 ? kWide[index] : kNarrow[index];
    } else if (nb >= 1) {
        value = (index * std::max((1u << (nb - 1)) - 1, 1u)) & mask;
    }
    output->value = value << np;
    return Result::Ok;
}

Result Library::SlicePipeBankXor(const SlicePipeBankXorInput* input, XorOutput* output) const {
    if (input == nullptr || output == nullptr) {
        return Result::InvalidInput;
    }
    if (!CheckSizes(input->size, sizeof(SlicePipeBankXorInput), output->size, sizeof(XorOutput))) {
        return Result::RecordSizeMismatch;
    }
    if (input->swizzleMode >= SwizzleModeCount) {
        return Result::InvalidInput;
    }
    const uint32_t np = PipeXorBits(input->swizzleMode);
    const uint32_t nb = BankXorBits(input->swizzleMode);
    const uint64_t value = ReverseBits(input->slice, np) | (ReverseBits(input->slice >> np, nb) << np);
    output->value = static_cast<uint32_t>(value) ^ input->basePipeBankXor;
    return Result::Ok;
}

Result Library::SubresourceXorOffset(const SubresourceOffsetInput* input, SubresourceOffsetOutput* output) const {
    if (input == nullptr || output == nullptr) {
        return Result::InvalidInput;
    }
    if (!CheckSizes(input->size, sizeof(SubresourceOffsetInput), output->size, sizeof(SubresourceOffsetOutput))) {
        return Result::RecordSizeMismatch;
    }
    SlicePipeBankXorInput sliceIn{sizeof(SlicePipeBankXorInput), input->swizzleMode, 0, input->basePipeBankXor,
                                  input->slice};
    XorOutput sliceOut{sizeof(XorOutput), 0};
    const Result result = SlicePipeBankXor(&sliceIn, &sliceOut);
    if (result != Result::Ok) {
        return result;
    }
    const uint32_t v = sliceOut.value << pipeInterleaveLog2_;
    const __int128 offset = static_cast<__int128>(input->slice) * input->sliceSize + input->mipOffset +
                            (static_cast<__int128>(input->mipTailOffset ^ v) - v);
    if (offset < 0 || offset > static_cast<__int128>(UINT64_MAX)) {
        return Result::InvalidInput;
    }
    output->offset = static_cast<uint64_t>(offset);
    return Result::Ok;
}

} // namespace Lib
} // namespace SurfaceAddr
