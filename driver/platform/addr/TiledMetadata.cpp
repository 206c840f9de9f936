// Metadata of tiled surfaces: depth and colour-mask metadata sizes and
// alignments, and the fragment mask of multisampled images.
#include "RecordSizes.h"
#include "TiledLib.h"
#include "LayoutMath.h"

namespace SurfaceAddr {
// Sizes the side data of tiled surfaces. The depth and colour-mask queries check the records, swap
// a tile index for its settings and pass padded extents to a layout function, which MetaGeometryOf
// also uses for addressing; depth metadata has a second, unblocked form worked out in the query
// itself. A fragment mask is instead laid out as an ordinary thin surface, whose element size and
// sample count FmaskBitsAndSamples derives from the image. The size arithmetic is done wide, and
// results that do not fit are refused.
inline namespace Lib {

namespace {

// Metadata bits for one block of 8 x 8 pixels.
constexpr uint32_t kDepthBitsPerBlock = 32;
constexpr uint32_t kColorMaskBlockLimit = 0x3FFF;
// As for surfaces: larger extents cannot be padded in the 32-bit fields.
constexpr uint32_t kMaxMetaExtent = 1u << 30;

// Block of metadata units: t units of 8 pixels across, growing downwards
// until the block is at least twice as tall (in pipe rows) as wide.
void MetaBlock(uint32_t t, uint32_t pipes, uint32_t* width, uint32_t* height) {
    // Each halving of the width doubles the height, so the number of units stays the same. For t =
    // 512 and 8 pipes the loop stops at t = 64 and v = 8, a block of 512 x 512 pixels.
    uint32_t v = 1;
    while (uint64_t(pipes) * v * 2 < t && t % 2 == 0) {
        t /= 2;
        v *= 2;
    }
    *width = t * 8;
    *height = pipes * v * 8;
}

bool ValidBankCount(uint32_t banks) { return banks == 2 || banks == 4 || banks == 8 || banks == 16; }

} // namespace

// Returns the size of all slices and stores that of one; a slice count of 0 counts as one.
uint64_t TiledLib::DepthMetaSize(uint32_t pitch, uint32_t height, uint32_t bitsPerBlock, uint32_t slices,
                                 uint64_t* sliceBytes) const {
    using Wide = unsigned __int128;
    // 64 pixels share one block's bits, so 512 x 512 at 32 bits is 131072 bits or 16384 bytes.
    Wide s = (Wide(pitch) * height * bitsPerBlock / 64 + 7) / 8;
    const Wide step = Wide(chipPipes_) * 2048;
    auto align = [](Wide v, Wide a) { return a == 0 ? v : (v + a - 1) / a * a; };
    Wide total = 0;
    // The setting decides whether each slice is padded or only the total. With 16 pipes the step
    // is 32768: three slices of 16384 bytes take 98304 bytes padded one by one, but 65536 padded
    // together.
    if (HasConfig(ConfigBit::PadMetaSlices)) {
        s = align(s, step);
        total = s * std::max(slices, 1u);
    } else {
        total = align(s * std::max(slices, 1u), step);
    }
    // A size past 64 bits saturates; the callers refuse it.
    *sliceBytes = s > UINT64_MAX ? UINT64_MAX : uint64_t(s);
    return total > UINT64_MAX ? UINT64_MAX : uint64_t(total);
}

// Cannot fail by itself: a size that does not fit shows as UINT64_MAX in out->bytes, which the
// caller has to test.
uint32_t TiledLib::DepthMetaLayout(uint32_t flags, uint32_t pitch, uint32_t height, uint32_t slices, bool macroBlock,
                                   const TileInfo* info, TiledDepthMetaOutput* out) const {
    const uint32_t pipes = PipeCount(info);
    uint32_t blockWidth = 0, blockHeight = 0;
    if (macroBlock) {
        blockWidth = blockHeight = MetaMacroTileSize(info);
    } else {
        MetaBlock(16384 / kDepthBitsPerBlock, pipes, &blockWidth, &blockHeight);
    }
    out->pitch = AlignUp32(pitch, blockWidth);
    out->height = AlignUp32(height, blockHeight);
    // One interleave unit on each pipe, or on each pipe of each bank when flag 1 is set: 4 pipes
    // of 256 bytes need 1024, and 8 banks raise that to 8192.
    uint64_t align = uint64_t(pipes) * interleaveBytes_;
    if ((flags & 1u) != 0 && info != nullptr) {
        align *= info->bankCount;
    }
    out->baseAlign = uint32_t(std::min<uint64_t>(align, UINT32_MAX));
    out->bytes = DepthMetaSize(out->pitch, out->height, kDepthBitsPerBlock, slices, &out->sliceBytes);
    out->blockWidth = blockWidth;
    out->blockHeight = blockHeight;
    return kDepthBitsPerBlock;
}

Result TiledLib::ColorMaskMetaLayout(uint32_t flags, uint32_t pitch, uint32_t height, uint32_t slices, bool macroBlock,
                                     const TileInfo* info, TiledColorMaskOutput* out) const {
    const uint32_t pipes = PipeCount(info);
    uint32_t blockWidth = 0, blockHeight = 0;
    if (macroBlock) {
        blockWidth = blockHeight = MetaMacroTileSize(info);
    } else {
        MetaBlock(256, pipes, &blockWidth, &blockHeight);
    }
    // Kept in 64 bits because padding and the loop below can carry the extents past 32; they are
    // narrowed only after the check.
    const uint64_t p = AlignUp(pitch, blockWidth);
    uint64_t h = AlignUp(height, blockHeight);
    uint64_t align = uint64_t(pipes) * interleaveBytes_;
    if ((flags & 1u) != 0 && info != nullptr) {
        align *= info->bankCount;
    }
    // Settings without a valid bank count give no alignment to reach (and
    // one of billions of bytes would be stepped towards row by row).
    if (align == 0 || ((flags & 1u) != 0 && info != nullptr && !ValidBankCount(info->bankCount))) {
        return Result::InvalidInput;
    }
    // Four bits for every 64 pixels, in bytes. A 256 x 128 slice takes 256 bytes; if the alignment
    // is 512, one more block row of 128 makes the height 256 and the slice 512 bytes.
    auto sliceOf = [&] { return (p * h * 4 + 7) / 512; };
    // Each block row adds the same number of bytes, so whole rows reach a
    // multiple of the alignment within as many rows as it has bytes.
    for (uint64_t i = 0; i <= align && sliceOf() % align != 0; ++i) {
        h += blockHeight;
    }
    const uint64_t slice = sliceOf();
    // Also catches a loop that ran out before reaching a multiple.
    if (slice % align != 0 || p > UINT32_MAX || h > UINT32_MAX) {
        return Result::InvalidInput;
    }
    out->pitch = uint32_t(p);
    out->height = uint32_t(h);
    out->baseAlign = uint32_t(align);
    const unsigned __int128 bytes = static_cast<unsigned __int128>(slice) * std::max(slices, 1u);
    if (bytes >= UINT64_MAX) {
        return Result::InvalidInput;
    }
    out->sliceBytes = slice;
    out->bytes = uint64_t(bytes);
    out->blockWidth = blockWidth;
    out->blockHeight = blockHeight;
    // The block index wraps as the hardware's 32-bit field does: an empty
    // surface has index -1, far past the limit.
    const uint32_t blocks = uint32_t(p * h / 16384) - 1u;
    // The limit counts areas of 16384 pixels, less one: 512 x 512 gives 16 areas and a limit of
    // 15. A surface with too many is refused only after out has been filled.
    out->blockLimit = std::min(kColorMaskBlockLimit, blocks);
    return blocks > kColorMaskBlockLimit ? Result::InvalidInput : Result::Ok;
}

Result TiledLib::ComputeDepthMetaInfo(const TiledDepthMetaInput* input, TiledDepthMetaOutput* output) const {
    if (!RecordsFit(input, output)) {
        return Result::RecordSizeMismatch;
    }
    // Works on a copy so that the settings pointer can be redirected without changing the caller's
    // record.
    TiledDepthMetaInput in = *input;
    if (in.pitch > kMaxMetaExtent || in.height > kMaxMetaExtent) {
        return Result::InvalidInput;
    }
    TileInfo local{};
    // A tile index takes precedence over settings passed in the request.
    const bool indexed = HasConfig(ConfigBit::UseTileIndex) && in.tileIndex != -1;
    if (indexed) {
        const Result r = TileInfoOfIndex(0, in.tileIndex, in.macroModeIndex, &local, nullptr, nullptr);
        if (r != Result::Ok) {
            return r;
        }
        in.tileInfo = &local;
    }
    // Without flag 1 the metadata is laid out in blocks, and the saturated size is turned into an
    // error here.
    if ((in.flags & 1u) == 0) {
        output->bitsPerBlock =
            DepthMetaLayout(in.flags, in.pitch, in.height, in.slices, in.macroBlock != 0, in.tileInfo, output);
        return output->bytes == UINT64_MAX ? Result::InvalidInput : Result::Ok;
    }
    // The unblocked layout reads the bank count of the tile settings: a
    // request that names none cannot be laid out.
    if (in.tileInfo == nullptr) {
        return Result::InvalidInput;
    }
    // Four bytes for every 64 pixels.
    const uint64_t bytes = uint64_t(in.pitch) * in.height * 4 / 64;
    const uint64_t align = uint64_t(PipeCount(in.tileInfo)) * interleaveBytes_ * in.tileInfo->bankCount;
    if (!ValidBankCount(in.tileInfo->bankCount)) {
        return Result::InvalidInput;
    }
    // Flag 2 asks for the bare size; otherwise the total is rounded up to the alignment.
    const bool exact = (in.flags & 2u) != 0;
    output->baseAlign = uint32_t(align);
    if (in.slices < 2) {
        output->bytes = exact ? bytes : AlignUp(bytes, align);
        output->sliceBytes = output->bytes;
        output->slicesUnaligned = 0;
    } else {
        output->sliceBytes = bytes;
        // A slice of at most 2^58 bytes (extents of 2^30) times 2^32 slices:
        // computed wide and refused past 64 bits.
        if (static_cast<unsigned __int128>(bytes) * in.slices + align >= UINT64_MAX) {
            return Result::InvalidInput;
        }
        output->bytes = exact ? bytes * in.slices : AlignUp(bytes * in.slices, align);
        // Slices after the first start unaligned unless one slice is a multiple of the alignment;
        // only the total is ever padded.
        output->slicesUnaligned = bytes % align != 0 ? 1 : 0;
    }
    output->slicesAligned = bytes % align == 0 ? 1 : 0;
    output->pitch = in.pitch;
    output->height = in.height;
    output->bitsPerBlock = kDepthBitsPerBlock;
    output->blockWidth = 0;
    return Result::Ok;
}

Result TiledLib::ComputeColorMaskMetaInfo(const TiledColorMaskInput* input, TiledColorMaskOutput* output) const {
    if (!RecordsFit(input, output)) {
        return Result::RecordSizeMismatch;
    }
    TiledColorMaskInput in = *input;
    if (in.pitch > kMaxMetaExtent || in.height > kMaxMetaExtent) {
        return Result::InvalidInput;
    }
    TileInfo local{};
    if (HasConfig(ConfigBit::UseTileIndex) && in.tileIndex != -1) {
        const Result r = TileInfoOfIndex(0, in.tileIndex, in.macroModeIndex, &local, nullptr, nullptr);
        if (r != Result::Ok) {
            return r;
        }
        in.tileInfo = &local;
    }
    return ColorMaskMetaLayout(in.flags, in.pitch, in.height, in.slices, in.macroBlock != 0, in.tileInfo, output);
}

// Returns the bits per element, or 0 for a combination that has no mask. A resolved mask packs all
// samples of a pixel into one element, an unresolved one keeps a sample each: 8 samples with 2
// fragments give one element of 16 bits, or 8 samples of 2 bits.
uint32_t TiledLib::FmaskBitsAndSamples(uint32_t s, uint32_t f, bool resolved, uint32_t* samplesOut) {
    // No fragment count means as many fragments as samples.
    if (f == 0) {
        f = s != 0 ? s : 1;
    }
    if (f == s) {
        if (resolved) {
            *samplesOut = 1;
            return s == 2 || s == 4 ? 8 : s == 8 ? 32 : 0;
        }
        *samplesOut = s == 2 ? 8 : s;
        return s == 2 ? 1 : s == 4 ? 2 : s == 8 ? 4 : 0;
    }
    if (resolved) {
        *samplesOut = 1;
        return f == 1 ? (s == 16 ? 16 : 8) : f == 2 ? 2 * s : f == 4 ? 4 * s : 64;
    }
    *samplesOut = f == 1 ? (s == 16 ? 16 : 8) : s;
    return f == 1 ? 1 : f == 2 ? 2 : 4;
}

// On failure out is left as it was, while laid may already have been changed.
Result TiledLib::LayoutFmaskCore(const TiledFmaskInput& in, int32_t tileIndex, int32_t macroIndex,
                                 TiledFmaskOutput* out, TiledSurfaceOutput* laid) const {
    uint32_t samples = 0;
    const uint32_t bits = FmaskBitsAndSamples(in.samples, in.fragments, (in.flags & 1u) != 0, &samples);
    if (bits == 0) {
        return Result::InvalidInput;
    }
    TiledSurfaceInput s{};
    s.size = sizeof s;
    s.tileMode = in.tileMode;
    s.bitsPerPixel = bits;
    s.samples = samples;
    // Zero extents are laid out as 1.
    s.width = std::max(in.width, 1u);
    s.height = std::max(in.height, 1u);
    s.slices = std::max(in.slices, 1u);
    s.mipLevels = 1;
    // The flag makes the macro mode choice count one sample instead of all of them.
    s.flags = TiledFlag::Fmask;
    s.tileInfo = in.tileInfo;
    s.microKind = uint32_t(MicroKind::Thin);
    s.tileIndex = tileIndex;
    *laid = TiledSurfaceOutput{};
    laid->size = sizeof *laid;
    // The settings the layout settles on go straight into the record out points at, so that
    // pointer must be set before the call.
    laid->tileInfo = out->tileInfo;
    // An index already resolved by the caller keeps the layout from deriving another.
    laid->macroModeIndex = macroIndex;
    laid->equationIndex = -1;
    const Result r = LayoutSurface(s, laid);
    if (r != Result::Ok) {
        return r;
    }
    out->pitch = laid->pitch;
    out->height = laid->height;
    out->slices = laid->slices;
    out->bytes = laid->bytes;
    out->baseAlign = laid->baseAlign;
    out->pitchAlign = laid->pitchAlign;
    out->heightAlign = laid->heightAlign;
    out->bitsPerElement = bits;
    out->samples = samples;
    out->sliceBytes = laid->slices > 1 ? laid->bytes / laid->slices : laid->bytes;
    out->tileIndex = laid->tileIndex;
    return Result::Ok;
}

Result TiledLib::QueryFmaskLayout(const TiledFmaskInput* input, TiledFmaskOutput* output) const {
    if (input == nullptr || output == nullptr) {
        return Result::InvalidInput;
    }
    if (input->tileMode < 0 || input->tileMode > 24 || Thickness(input->tileMode) > 1) {
        return Result::InvalidInput;
    }
    if (!RecordsFit(input, output)) {
        return Result::RecordSizeMismatch;
    }
    TiledFmaskInput in = *input;
    TileInfo local{};
    TileInfo* const callerInfo = output->tileInfo;
    // The lookups below need somewhere to put the settings. The local record dies with this call,
    // so each return from here on has to put the caller's pointer back.
    if (callerInfo == nullptr) {
        output->tileInfo = &local;
    }
    if (in.samples > maxSamples_ || in.fragments > maxSamples_) {
        output->tileInfo = callerInfo;
        return Result::InvalidInput;
    }
    if (HasConfig(ConfigBit::UseTileIndex) && in.tileIndex != -1) {
        in.tileInfo = output->tileInfo;
        uint32_t samples = 0;
        const uint32_t bits = FmaskBitsAndSamples(in.samples, in.fragments, (in.flags & 1u) != 0, &samples);
        in.macroModeIndex =
            MacroModeOfIndex(in.tileIndex, TiledFlag::Fmask, bits, in.samples, in.tileInfo, nullptr, nullptr);
        // A row that is not macro-tiled has no bank entry to name, so -3 is passed on and the
        // row's own settings are used.
        if (in.macroModeIndex == -3) {
            const Result r = TileInfoOfIndex(bits, in.tileIndex, -3, in.tileInfo, nullptr, nullptr);
            if (r != Result::Ok) {
                output->tileInfo = callerInfo;
                return r;
            }
        }
    }
    Result result = Result::InvalidInput;
    if (in.samples > 1) {
        result = LayoutFmask(in, output);
    } else {
        // A single-sampled image has no fragment mask: the record is emptied and the call still
        // reports invalid input.
        TiledFmaskOutput empty{};
        empty.size = sizeof empty;
        *output = empty;
    }
    // Emptying the record cleared the pointer too, so it is restored on this path as well.
    output->tileInfo = callerInfo;
    return result;
}

} // namespace Lib
} // namespace SurfaceAddr
