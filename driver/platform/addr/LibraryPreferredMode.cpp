/*
 * Picks the swizzle mode that suits a surface best, given its format, size, usage flags and the
 * caller's restrictions. The surface type first yields candidate kinds of element order and a bit
 * set of candidate block sizes. One kind is chosen, then restrictions and a comparison of padded
 * sizes thin out the block sizes. The kind, the largest block size left and the xor choice are
 * finally added up to a mode number. Some output fields are stored along the way, so a failing
 * call may leave part of the record written.
 */
#include "ElementLib.h"
#include "Library.h"

#include <algorithm>

namespace SurfaceAddr {
inline namespace Lib {
namespace {

// Favours the display order for ordinary 2-D surfaces.
constexpr uint32_t kFlagLowFootprint = 1u << 4;
// Besides turning xor off for some depth surfaces, this flag also affects the block sizes offered
// for two ranges of formats below.
constexpr uint32_t kFlagNoDepthXor = 1u << 9;
// Drops 4K and 64K blocks whose padded size is more than one and a half times that of the smallest
// block size allowed.
constexpr uint32_t kFlagSmallest = 1u << 13;
// Drops a block size as soon as a smaller allowed one pads to less. It is tested first, so it wins
// when kFlagSmallest is set as well.
constexpr uint32_t kFlagSmallestOrNear = 1u << 14;

// Works for steps that are not powers of two, and a step of zero leaves the value as it is.
uint64_t RoundUp(uint64_t value, uint64_t align) { return align == 0 ? value : (value + align - 1) / align * align; }

// Zero and one both give 1; 300 gives 512.
uint64_t NextPow2(uint64_t v) {
    uint64_t p = 1;
    while (p < v) {
        p <<= 1;
    }
    return p;
}

} // namespace

Result Library::PreferredSwizzleMode(const PreferredModeInput* input, PreferredModeOutput* output) const {
    if (input == nullptr || output == nullptr) {
        return Result::InvalidInput;
    }
    if (!CheckSizes(input->size, sizeof(PreferredModeInput), output->size, sizeof(PreferredModeOutput))) {
        return Result::RecordSizeMismatch;
    }
    const uint32_t flags = input->flags;
    uint32_t bits = input->bitsPerPixel;
    uint32_t width = std::max(input->width, 1u);
    uint32_t height = std::max(input->height, 1u);
    // A format overrides the caller's bits per pixel and turns the extents into elements, the unit
    // in which block sizes are compared later.
    if (input->format != 0) {
        uint32_t mode = 3, ex = 1, ey = 1, pitch = 0;
        bits = GetElementInfo(input->format, &mode, &ex, &ey);
        Elements()->ToElementUnits(mode, ex, ey, &bits, &pitch, &width, &height);
    }
    const uint32_t depth = std::max(input->depth, 1u);
    const uint32_t mips = std::max(input->mipLevels, 1u);
    uint32_t samples = std::max(input->samples, 1u);
    uint32_t fragments = input->fragments == 0 ? samples : input->fragments;
    uint32_t type = input->resourceType;
    // The mask's element already holds the data of all samples, so from here on it is an ordinary
    // single-sample 2-D surface.
    if ((flags & SurfaceFlag::Fmask) != 0) {
        bits = FmaskBitsPerPixel(samples, fragments);
        samples = fragments = 1;
        type = Resource2D;
    }
    // The lower limit of 8 bits also keeps the later division by bits / 8 from dividing by zero.
    if (bits < 8 || bits > 128 || type > Resource3D || fragments > 16 || samples > 16) {
        return Result::InvalidInput;
    }
    output->resourceType = type;
    if (type == Resource1D) {
        output->swizzleMode = 0;
        output->allowedBlocks = BlockBit::Linear;
        output->xorFlag = 0;
        return Result::Ok;
    }

    const bool forbidXor = input->forbidXor != 0;
    const bool units64K = (flags & SurfaceFlag::Units64K) != 0;
    const bool display = (flags & (SurfaceFlag::Display | SurfaceFlag::RotatedDisplay)) != 0;
    // Two forms of xor are tracked. With 64K units just the block-local form is possible; stereo
    // surfaces may start with both, and then the block-local form is taken for 64K blocks and the
    // other for 4K. forbidXor clears both.
    bool blockLocal = (units64K || (flags & SurfaceFlag::Stereo) != 0) && !forbidXor;
    bool xorFlag = !units64K && !forbidXor;
    uint32_t blocks = BlockBit::B4K | BlockBit::B64K;
    uint32_t preferred = SwizzleKind::Display;
    uint32_t kinds = 0;
    // An unsupported display setup is remembered here instead of returned at once, so that the
    // tests on kinds and block sizes still run first.
    Result pending = Result::Ok;

    const uint32_t format = input->format;
    if ((flags & (SurfaceFlag::Depth | SurfaceFlag::Stencil | SurfaceFlag::Fmask)) != 0) {
        kinds = preferred = SwizzleKind::Z;
        if ((flags & SurfaceFlag::Depth) != 0 && (flags & kFlagNoDepthXor) != 0 &&
            ((bits == 16 && fragments >= 4) || (bits == 32 && fragments >= 2))) {
            xorFlag = false;
            blockLocal = false;
        }
        // Layered 32-bit depth loses the general xor but keeps the block-local form if that was
        // set.
        if ((flags & SurfaceFlag::Depth) != 0 && depth > 1 && bits == 32 && fragments == 1) {
            xorFlag = false;
        }
    } else if ((format >= 49 && format <= 55) || (format >= 64 && format <= 79)) {
        kinds = SwizzleKind::Standard | SwizzleKind::Display;
        preferred = SwizzleKind::Display;
        const bool bothForbidden = (input->forbiddenBlocks & 6u) == 6u;
        // Bit 4 is offered on top of the two sizes in 6 when the caller forbids both of them;
        // otherwise nothing would be left to choose from.
        blocks = bothForbidden && (flags & kFlagNoDepthXor) == 0 ? 22u : 6u;
    } else if (format == 39 || format == 40) {
        blocks = 22;
        kinds = SwizzleKind::Standard | SwizzleKind::Display | SwizzleKind::Rotated;
        preferred = SwizzleKind::Standard;
    } else if (type == Resource3D) {
        blocks = 22;
        if (units64K || (mips > 1 && depth >= width && depth >= height)) {
            kinds = SwizzleKind::Z | SwizzleKind::Standard;
            preferred = SwizzleKind::Z;
        } else if ((flags & SurfaceFlag::Color) != 0) {
            kinds = SwizzleKind::Z | SwizzleKind::Standard | SwizzleKind::Display;
            preferred = SwizzleKind::Display;
        } else {
            kinds = bits == 128 ? SwizzleKind::Z | SwizzleKind::Display
                                : SwizzleKind::Z | SwizzleKind::Standard | SwizzleKind::Display;
            preferred = SwizzleKind::Z;
        }
    } else {
        kinds = SwizzleKind::Standard | SwizzleKind::Display | SwizzleKind::Rotated;
        preferred = ((flags & (kFlagLowFootprint | SurfaceFlag::Display)) != 0 || bits == 128) ? SwizzleKind::Display
                                                                                               : SwizzleKind::Standard;
        // Bit 0, the 256-byte block, is offered for single-level, single-sample surfaces alone.
        blocks = mips > 1 ? 22u : (samples > 1 || fragments > 1) ? 6u : 23u;
        if (display) {
            preferred = (flags & SurfaceFlag::RotatedDisplay) != 0 ? SwizzleKind::Rotated : SwizzleKind::Display;
            if (bits > 64) {
                // No block size remains for a display surface above 64 bits, which ends in
                // InvalidInput further down.
                blocks = 0;
            } else if ((DisplayModeFlags() & 1u) != 0) {
                kinds = SwizzleKind::Display | SwizzleKind::Rotated;
                blockLocal = false;
                blocks = bits == 32 ? 23u : 22u;
            } else if ((DisplayModeFlags() & 2u) != 0) {
                if (bits == 64) {
                    kinds = SwizzleKind::Standard | SwizzleKind::Display;
                    preferred = SwizzleKind::Display;
                } else {
                    kinds = SwizzleKind::Standard;
                }
                blocks = 22;
            } else {
                pending = Result::Unsupported;
            }
        }
    }

    // Zero means no restriction: all four kinds are allowed.
    const uint32_t allowedKinds = input->allowedKinds == 0 ? 15u : input->allowedKinds;
    output->kinds = kinds;
    output->allowedKinds = allowedKinds;
    const uint32_t usable = allowedKinds & kinds;
    if (usable == 0) {
        return Result::InvalidInput;
    }
    uint32_t kind;
    // Clearing the lowest set bit leaves zero exactly when one kind is usable, so there is nothing
    // to choose. Otherwise the preferred kind is taken, then display, Z, rotated and standard in
    // that order.
    if ((usable & (usable - 1)) == 0) {
        kind = usable;
    } else if ((usable & preferred) != 0) {
        kind = preferred;
    } else if ((usable & SwizzleKind::Display) != 0) {
        kind = SwizzleKind::Display;
    } else if ((usable & SwizzleKind::Z) != 0) {
        kind = SwizzleKind::Z;
    } else if ((usable & ~7u) != 0) {
        kind = SwizzleKind::Rotated;
    } else {
        kind = SwizzleKind::Standard;
    }

    // A block must hold one pipe interleave for every fragment, a rule ValidateSurfaceInput also
    // enforces. A 4096-byte block fails with 8 fragments and an interleave of 1024 bytes.
    if (fragments > 1 && uint64_t{BlockBytes(21)} < uint64_t{PipeInterleave()} * fragments) {
        blocks &= ~BlockBit::B4K;
    }
    if (units64K) {
        blocks &= BlockBit::B64K;
    }
    blocks &= ~input->forbiddenBlocks;
    // Each block size needs its own size as base alignment, so sizes above the caller's limit go.
    // Zero means no limit.
    if (input->maxBaseAlign != 0) {
        if (input->maxBaseAlign < BlockBytes(25)) {
            blocks &= ~BlockBit::B64K;
        }
        if (input->maxBaseAlign < BlockBytes(21)) {
            blocks &= ~BlockBit::B4K;
        }
        if (input->maxBaseAlign < BlockBytes(1)) {
            blocks &= ~BlockBit::B256;
        }
    }

    // Padded sizes in elements of each block size still allowed.
    const uint64_t granularity = NextPow2(input->granularity);
    // The granularity becomes a count of elements: 4096 bytes at 32 bits are 1024 elements, and it
    // never falls below one.
    const uint64_t granuleElements = std::max<uint64_t>(granularity / (bits / 8), 1);
    uint64_t estimate[3] = {0, 0, 0};
    constexpr uint32_t kModes[3] = {1, 21, 25};
    // Bit k of blocks belongs to entry k of kModes. The bit is tested afresh on every pass because
    // the first pass may remove the larger sizes; a skipped size keeps an estimate of zero.
    for (uint32_t k = 0; k < 3; ++k) {
        if ((blocks & (1u << k)) == 0) {
            continue;
        }
        Dims3 block{};
        const Result result = BlockDimsForSamples(bits, fragments, type, kModes[k], &block);
        if (result != Result::Ok) {
            return result;
        }
        // Display surfaces need a pitch that is a multiple of 32 elements, so that padding is part
        // of the estimate.
        const uint64_t blockWidth = display ? RoundUp(block.width, 32) : block.width;
        estimate[k] = RoundUp(width, blockWidth) * RoundUp(height, block.height) * RoundUp(depth, block.depth);
        // A surface that fits one 256-byte block gains nothing from larger ones, unless the
        // caller's granularity exceeds 256 bytes.
        if (k == 0 && width <= block.width && height <= block.height && depth <= block.depth && granularity <= 256) {
            blocks &= ~(BlockBit::B4K | BlockBit::B64K | BlockBit::Var);
        }
    }
    for (uint64_t& e : estimate) {
        e = RoundUp(e, granuleElements);
    }
    const bool has256 = (blocks & BlockBit::B256) != 0, has4K = (blocks & BlockBit::B4K) != 0;
    if ((flags & kFlagSmallestOrNear) != 0) {
        if ((blocks & BlockBit::B64K) != 0 &&
            ((has256 && estimate[0] < estimate[2]) || (has4K && estimate[1] < estimate[2]))) {
            blocks &= ~BlockBit::B64K;
        }
        if ((blocks & BlockBit::B4K) != 0 && has256 && estimate[0] < estimate[1]) {
            blocks &= ~BlockBit::B4K;
        }
    } else if ((flags & kFlagSmallest) != 0) {
        const uint64_t smallest = has256 ? estimate[0] : has4K ? estimate[1] : estimate[2];
        // A smallest estimate of 1000 elements admits larger blocks up to 1500. Sizes that were
        // not allowed have an estimate of zero and pass the tests without effect.
        const uint64_t reference = smallest + smallest / 2;
        if (estimate[2] > reference) {
            blocks &= ~BlockBit::B64K;
        }
        if (estimate[1] > reference) {
            blocks &= ~BlockBit::B4K;
        }
    } else if ((blocks & BlockBit::B64K) != 0 && (blocks & ~BlockBit::B64K) != 0 &&
               estimate[2] >= 2ull * width * height * depth) {
        // By default 64K blocks are given up once padding at least doubles the surface, provided
        // another size remains. With 128x128-element blocks, a 40x40 surface pads 1600 elements to
        // 16384 and drops them, while 100x100 keeps them.
        blocks &= ~BlockBit::B64K;
    }
    if (blocks == 0) {
        return pending != Result::Ok ? pending : Result::InvalidInput;
    }
    if (pending != Result::Ok && (blocks & BlockBit::B256) == 0) {
        return pending;
    }
    output->allowedBlocks = blocks;
    // Xor has no meaning for linear or 256-byte modes, so the flag is cleared when none of the
    // larger sizes is left.
    xorFlag = xorFlag && (blocks & (BlockBit::B4K | BlockBit::B64K | BlockBit::Var)) != 0;
    output->xorFlag = xorFlag ? 1 : 0;

    uint32_t mode;
    if ((blocks & (BlockBit::B4K | BlockBit::B64K)) != 0) {
        const bool use64K = (blocks & BlockBit::B64K) != 0;
        const uint32_t order = kind == SwizzleKind::Z          ? 0
                               : kind == SwizzleKind::Standard ? 1
                               : kind == SwizzleKind::Display  ? 2
                                                               : 3;
        // Modes come in groups of four, ordered as above: 4K starts at 4 and 64K at 8. Block-local
        // xor adds 8 and the general xor adds 16, so display order gives 18 or 26 with 64K blocks
        // and 22 with 4K blocks and general xor.
        mode = (use64K ? 8 : 4) + order;
        if (blockLocal && use64K) {
            mode += 8;
        } else if (xorFlag) {
            mode += 16;
        }
    } else if ((blocks & BlockBit::B256) != 0) {
        mode = kind == SwizzleKind::Standard ? 1 : kind == SwizzleKind::Display ? 2 : 3;
    } else if (blocks == BlockBit::Linear) {
        mode = 0;
    } else {
        return Result::Unsupported;
    }
    output->swizzleMode = mode;
    return Result::Ok;
}

} // namespace Lib
} // namespace SurfaceAddr
