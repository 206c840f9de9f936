// Addressing of tiled surfaces: the byte and bit of an element from its
// coordinates and back, the pipe and bank functions, and base swizzles.
#include "RecordSizes.h"
#include "TiledLib.h"
#include "LayoutMath.h"
#include "RecentSurfaces.h"

#include <cstring>

namespace SurfaceAddr {
inline namespace Lib {

// A request in checked, uniform form, filled by SurfaceOf. Slices and samples are at least 1, and
// samples holds the fragment count when the request gives one. The info pointer is borrowed from
// the request, so whatever outlives the call must copy the settings and point info at the copy, as
// MacroPlan does.
struct AddressedSurface {
    uint32_t bits, pitch, height, slices, samples;
    int32_t mode;
    bool interleaved;
    uint32_t kind;
    const TileInfo* info;
    uint32_t bankSwizzle, pipeSwizzle;
};

namespace {

using Surface = AddressedSurface;

uint32_t Bit(uint32_t v, uint32_t k) { return (v >> k) & 1u; }

bool RotatesPipes(int32_t mode) {
    return mode == int32_t(TileMode::MacroThinRotating) || mode == int32_t(TileMode::MacroThickRotating) ||
           mode == int32_t(TileMode::MacroThickerRotating);
}

bool RotatesBanks(int32_t mode) {
    return mode == int32_t(TileMode::MacroThin) || mode == int32_t(TileMode::MacroThick) ||
           mode == int32_t(TileMode::MacroThicker);
}

bool SplitRotates(int32_t mode) {
    return mode == int32_t(TileMode::MacroThin) || mode == int32_t(TileMode::MacroThinRotating) ||
           mode == int32_t(TileMode::SparseThin) || mode == int32_t(TileMode::SparseThinRotating);
}

// The settings' extents are powers of two when they were checked, and an
// address is asked for often: shift then, and divide only otherwise.
uint32_t DivideBy(uint32_t value, uint32_t divisor) {
    // A zero divisor also takes the shift branch; the extra top bit keeps __builtin_ctz defined
    // there and yields value >> 31. Otherwise 40 by 8 becomes 40 >> 3 = 5, and 40 by 6 is a real
    // division giving 6.
    return (divisor & (divisor - 1)) == 0 ? value >> __builtin_ctz(divisor | (1u << 31)) : value / divisor;
}

bool Wraps(int32_t mode) { return (TileModeProps(mode) & TileProp::Wrap) != 0; }

// Later steps rely on these limits. An aspect no larger than the bank count keeps the macro tile
// at least one micro tile high and gives the search in MacroCoord at least one row, powers of two
// allow masks and shifts, and a nonzero split size can be divided by.
bool ValidBanks(const TileInfo& i) {
    return IsPow2Upto(i.bankCount, 16) && i.bankCount >= 2 && IsPow2Upto(i.bankTilesWide, 8) &&
           IsPow2Upto(i.bankTilesHigh, 8) && IsPow2Upto(i.macroAspect, 8) && i.bankCount >= i.macroAspect &&
           i.splitBytes != 0;
}

// Macro-tile geometry of a surface.
struct MacroGeometry {
    uint32_t pipes, banks, interleave, thickness;
    uint32_t tileBytes, splits, splitBytes; // micro-tile bytes (after split), splits, split size
    uint32_t width, height; // macro tile in elements
    uint64_t perBank; // bytes of one macro tile in one pipe and bank
};

} // namespace

// The coordinate bits of a pipe and a bank, and what the slice, swizzle and
// split add to them: the element address reads the bits from tables a
// surface's plan fills once, the pipe and bank functions work them out.
namespace {

// The pipe's bits from bits 3-6 of x and y; pipes is 0 for a layout without
// a pipe function (every pipe is then 0).
uint32_t PipeBits(const TiledLib& lib, uint32_t x, uint32_t y, const TileInfo& info, uint32_t* pipes) {
    // Each case XORs chosen bits of x and y into one bit of the pipe number. With layout 5, x = 8
    // and y = 0, p[0] is y3 ^ x4 = 0 and p[1] is y4 ^ x3 = 1, so the pipe is 2. A new case that
    // reads a bit outside 3 to 6 would break the 256-entry table in MacroPlan.
    uint32_t p[4] = {};
    *pipes = lib.PipesOfConfig(info.pipeLayout);
    switch (info.pipeLayout) {
    case 1: p[0] = Bit(y, 3) ^ Bit(x, 3); break;
    case 5: p[0] = Bit(y, 3) ^ Bit(x, 4), p[1] = Bit(y, 4) ^ Bit(x, 3); break;
    case 6: p[0] = Bit(y, 3) ^ Bit(x, 4) ^ Bit(x, 3), p[1] = Bit(y, 4) ^ Bit(x, 4); break;
    case 7: p[0] = Bit(y, 3) ^ Bit(x, 4) ^ Bit(x, 3), p[1] = Bit(y, 5) ^ Bit(x, 4); break;
    case 8: p[0] = Bit(y, 3) ^ Bit(x, 5) ^ Bit(x, 3), p[1] = Bit(y, 5) ^ Bit(x, 5); break;
    case 9: p[0] = Bit(y, 3) ^ Bit(x, 5) ^ Bit(x, 4), p[1] = Bit(y, 5) ^ Bit(x, 3); break;
    case 10:
        p[0] = Bit(y, 3) ^ Bit(x, 5) ^ Bit(x, 4), p[1] = Bit(y, 4) ^ Bit(x, 3), p[2] = Bit(y, 5) ^ Bit(x, 4);
        break;
    case 11:
        p[0] = Bit(y, 3) ^ Bit(x, 5) ^ Bit(x, 4), p[1] = Bit(y, 4) ^ Bit(x, 3), p[2] = Bit(y, 5) ^ Bit(x, 5);
        break;
    case 12:
        p[0] = Bit(y, 3) ^ Bit(x, 4) ^ Bit(x, 3), p[1] = Bit(y, 4) ^ Bit(x, 5), p[2] = Bit(y, 5) ^ Bit(x, 4);
        break;
    case 13:
        p[0] = Bit(y, 3) ^ Bit(x, 4) ^ Bit(x, 3), p[1] = Bit(y, 4) ^ Bit(x, 4), p[2] = Bit(y, 5) ^ Bit(x, 5);
        break;
    case 14:
        p[0] = Bit(y, 3) ^ Bit(x, 4) ^ Bit(x, 3), p[1] = Bit(y, 6) ^ Bit(x, 4), p[2] = Bit(y, 5) ^ Bit(x, 5);
        break;
    case 15:
        p[0] = Bit(y, 3) ^ Bit(x, 5) ^ Bit(x, 3), p[1] = Bit(y, 5) ^ Bit(x, 6), p[2] = Bit(y, 6) ^ Bit(x, 5);
        break;
    case 17:
        p[0] = Bit(y, 3) ^ Bit(x, 4), p[1] = Bit(y, 4) ^ Bit(x, 3), p[2] = Bit(y, 6) ^ Bit(x, 5),
        p[3] = Bit(y, 5) ^ Bit(x, 6);
        break;
    case 18:
        p[0] = Bit(y, 3) ^ Bit(x, 4) ^ Bit(x, 3), p[1] = Bit(y, 4) ^ Bit(x, 4), p[2] = Bit(y, 6) ^ Bit(x, 5),
        p[3] = Bit(y, 5) ^ Bit(x, 6);
        break;
    default: *pipes = 0; break;
    }
    // On chips with this flag the four bits of a 16-pipe layout move down one place and the lowest
    // goes to the top, so pipe 1 becomes 8 and pipe 2 becomes 1.
    if (*pipes == 16 && (lib.ChipFlags() & 0x100000) != 0) {
        const uint32_t first = p[0];
        p[0] = p[1];
        p[1] = p[2];
        p[2] = p[3];
        p[3] = first;
    }
    return p[0] | (p[1] << 1) | (p[2] << 2) | (p[3] << 3);
}

// What a slice adds to the pipe: the rotation of rotating modes, per group
// of thickness slices.
uint32_t PipeRotation(int32_t mode, uint32_t pipes) {
    // Gives 1 for up to 4 pipes, 3 for 8 and 7 for 16. These steps are odd, so successive slice
    // groups visit every pipe before one repeats. The value for 0 pipes has no effect, because the
    // callers then mask it away or return 0.
    return RotatesPipes(mode) ? (pipes <= 4 ? 1 : pipes / 2 - 1) : 0;
}

uint32_t PipeOf(const TiledLib& lib, uint32_t x, uint32_t y, uint32_t slice, int32_t mode, uint32_t pipeSwizzle,
                const TileInfo& info) {
    uint32_t pipes = 0;
    const uint32_t bits = PipeBits(lib, x, y, info, &pipes);
    const uint32_t t = std::max(Thickness(mode), 1u);
    const uint32_t r = (slice >> Log2Of(t)) * PipeRotation(mode, pipes);
    // Swizzle and rotation are added first and then XORed into the coordinate bits; the mask wraps
    // the sum because pipe counts are powers of two. With 8 pipes, a thin rotating mode, slice 3
    // and swizzle 2, the sum is 2 + 9 = 11, which wraps to 3.
    return pipes == 0 ? 0 : bits ^ ((pipes - 1) & (pipeSwizzle + r));
}

// The bank's bits from bits 0-3 of the bank tile's column tx and row ty, for
// n banks (0 for a count without a bank function).
uint32_t BankBits(uint32_t tx, uint32_t ty, uint32_t n) {
    // A count of n reads only the lowest log2(n) bits of the column and row, four at the most,
    // which is why a table over two 4-bit halves can replace this function. With 8 banks, column 1
    // and row 4, the bits are 0, 1 and 0, so the bank is 2.
    uint32_t b[4] = {};
    switch (n) {
    case 2: b[0] = Bit(ty, 0) ^ Bit(tx, 0); break;
    case 4: b[0] = Bit(ty, 1) ^ Bit(tx, 0), b[1] = Bit(ty, 0) ^ Bit(tx, 1); break;
    case 8:
        b[0] = Bit(ty, 2) ^ Bit(tx, 0), b[1] = Bit(ty, 2) ^ Bit(ty, 1) ^ Bit(tx, 1), b[2] = Bit(ty, 0) ^ Bit(tx, 2);
        break;
    case 16:
        b[0] = Bit(ty, 3) ^ Bit(tx, 0), b[1] = Bit(ty, 3) ^ Bit(ty, 2) ^ Bit(tx, 1), b[2] = Bit(ty, 1) ^ Bit(tx, 2),
        b[3] = Bit(ty, 0) ^ Bit(tx, 3);
        break;
    default: return 0;
    }
    return b[0] | (b[1] << 1) | (b[2] << 2) | (b[3] << 3);
}

// Layouts whose bank bit 0 also takes x4 ^ x5 when a bank is one tile wide.
bool BankTakesX45(const TileInfo& info) {
    return (info.pipeLayout == 8 || info.pipeLayout == 15) && info.bankTilesWide == 1;
}

// What a slice adds to the bank: (slice group x multiplier) >> shift.
struct BankRotation {
    uint32_t multiplier, shift;
};

// Bank-rotating modes advance by n / 2 - 1 banks per slice group: 3 for 8 banks, but 0 for 2
// banks. Pipe-rotating modes advance the bank only as the pipe rotation wraps: with 8 pipes, group
// 3 gives (3 * 3) >> 3 = 1.
BankRotation BankRotationOf(int32_t mode, uint32_t pipes, uint32_t n) {
    if (RotatesBanks(mode)) {
        return {n / 2 - 1, 0};
    }
    if (RotatesPipes(mode)) {
        // Pipe counts are powers of two.
        return {std::max(1u, pipes / 2 - 1), Log2Of(pipes)};
    }
    return {0, 0};
}

// With 8 banks each split contributes a multiple of 5. With 2 banks the factor is 2, which the
// caller's one-bit mask removes, so splits do not change the bank there.
uint32_t SplitRotation(int32_t mode, uint32_t n) { return SplitRotates(mode) ? n / 2 + 1 : 0; }

uint32_t BankOf(const TiledLib& lib, uint32_t x, uint32_t y, uint32_t slice, int32_t mode, uint32_t bankSwizzle,
                uint32_t split, const TileInfo& info) {
    const uint32_t pipes = lib.PipeCount(&info);
    const uint32_t n = info.bankCount;
    if (n != 2 && n != 4 && n != 8 && n != 16) {
        return 0;
    }
    // The column counts groups of micro tiles that share a bank across all pipes. With 4 pipes and
    // banks 2 tiles wide, x = 200 is micro tile 25 and column 25 / 8 = 3.
    const uint32_t tx = DivideBy(x / 8, pipes * info.bankTilesWide);
    const uint32_t ty = DivideBy(y / 8, info.bankTilesHigh);
    uint32_t bits = BankBits(tx, ty, n);
    if (BankTakesX45(info)) {
        bits |= Bit(x, 4) ^ Bit(x, 5);
    }
    const uint32_t t = std::max(Thickness(mode), 1u);
    const BankRotation rotation = BankRotationOf(mode, pipes, n);
    const uint32_t r = ((slice >> Log2Of(t)) * rotation.multiplier) >> rotation.shift;
    const uint32_t s = split * SplitRotation(mode, n);
    // The order matters: swizzle and rotation are added, then XORed with the coordinate bits and
    // the split term, and only the result is masked. PlannedMacroAddress repeats this formula from
    // its tables, so both must change together or addresses and bank queries would disagree.
    return (n - 1) & ((bankSwizzle + r) ^ bits ^ s);
}

} // namespace

uint32_t TiledLib::PipeFromCoord(uint32_t x, uint32_t y, uint32_t slice, int32_t mode, uint32_t pipeSwizzle,
                                 const TileInfo& info) const {
    return PipeOf(*this, x, y, slice, mode, pipeSwizzle, info);
}

uint32_t TiledLib::BankFromCoord(uint32_t x, uint32_t y, uint32_t slice, int32_t mode, uint32_t bankSwizzle,
                                 uint32_t split, const TileInfo& info) const {
    return BankOf(*this, x, y, slice, mode, bankSwizzle, split, info);
}

// Undoes JoinBaseSwizzle for a base address of 0. The base swizzle counts 256-byte units, so it is
// first scaled to interleave units; the pipe is then the low part and the bank the next. With a
// 256-byte interleave, 8 pipes and 4 banks, 13 splits into pipe 5 and bank 1.
void TiledLib::SplitBaseSwizzle(uint32_t baseSwizzle, const TileInfo& info, uint32_t* bankSwizzle,
                                uint32_t* pipeSwizzle) const {
    *bankSwizzle = 0;
    *pipeSwizzle = 0;
    if (baseSwizzle == 0) {
        return;
    }
    const uint32_t s = baseSwizzle / std::max(interleaveBytes_ / 256, 1u);
    const uint32_t pipes = PipeCount(&info);
    const bool pipesOk = pipes == 2 || pipes == 4 || pipes == 8 || pipes == 16;
    *pipeSwizzle = pipesOk ? s % pipes : 0;
    // The pipe test also guards the division, since s / pipes is evaluated only when the pipe
    // count is one of the accepted values.
    const uint32_t n = info.bankCount;
    *bankSwizzle = (n == 2 || n == 4 || n == 8 || n == 16) && pipesOk ? (s / pipes) % n : 0;
}

uint32_t TiledLib::JoinBaseSwizzle(uint32_t bankSwizzle, uint32_t pipeSwizzle, const TileInfo& info,
                                   uint64_t baseAddress) const {
    const uint32_t pipes = std::max(PipeCount(&info), 1u);
    // The product is formed in 64 bits and before the division by 256, so nothing is lost early.
    // Bank 1 and pipe 5 with 8 pipes join to 13, which a 512-byte interleave turns into 26 units
    // of 256 bytes.
    const uint64_t joined = (uint64_t(pipeSwizzle) + (uint64_t(bankSwizzle) << Log2Of(pipes))) * interleaveBytes_ / 256;
    return static_cast<uint32_t>(joined ^ (baseAddress / 256));
}

Result TiledLib::SliceSwizzle(int32_t mode, uint32_t baseSwizzle, uint32_t slice, uint64_t baseAddress,
                              const TileInfo* info, uint32_t* swizzle) const {
    // The bank count must be nonzero because the final bank is reduced modulo it.
    if (info == nullptr || info->bankCount == 0 || swizzle == nullptr) {
        return Result::InvalidInput;
    }
    // Only macro modes have banks and pipes to swizzle; for the others 0 is a valid answer and not
    // an error.
    if (!IsMacroMode(mode)) {
        *swizzle = 0;
        return Result::Ok;
    }
    const uint32_t pipes = std::max(PipeCount(info), 1u);
    const uint32_t n = info->bankCount;
    const uint32_t k = slice / std::max(Thickness(mode), 1u);
    const bool rotating = (TileModeProps(mode) & TileProp::Rotating) != 0;
    const bool plain = mode == int32_t(TileMode::MacroThin) || mode == int32_t(TileMode::MacroThick) ||
                       mode == int32_t(TileMode::MacroThicker) || mode == int32_t(TileMode::SparseThin) ||
                       mode == int32_t(TileMode::SparseThick);
    // g is at least 1 for a rotating mode and 0 otherwise, so the test below can use it to tell
    // the two apart. With 8 banks and a plain thin mode, slice 2 moves the bank by 3 * 2 = 6.
    const uint32_t g = rotating ? (pipes < 4 ? 1 : pipes / 2 - 1) : 0;
    const uint32_t h = plain ? n / 2 - 1 : rotating ? (pipes > 3 ? pipes / 2 - 1 : 1) : 0;
    uint32_t bank = 0, pipe = 0;
    SplitBaseSwizzle(baseSwizzle, *info, &bank, &pipe);
    if (g == 0) {
        bank += h * k;
    } else {
        // The pipe wraps at the pipe count while the bank takes the whole turns. With 8 pipes,
        // slice group 3 adds 9, which moves a pipe of 0 to 1 and the bank by 9 / 8 = 1.
        pipe = (pipe + g * k) % pipes;
        bank += h * k / pipes;
    }
    *swizzle = JoinBaseSwizzle(bank % n, pipe, *info, baseAddress);
    return Result::Ok;
}

// Spreads a running surface index over the banks, and in rotating modes over the pipes too. Flag
// bit 1 halves a bank count above 2, and flag bit 0 asks for banks in plain index order. The index
// is masked, so it repeats after n surfaces.
uint32_t TiledLib::IndexedBaseSwizzle(uint32_t flags, uint32_t index, int32_t mode, const TileInfo* info) const {
    uint32_t n = info != nullptr ? info->bankCount : 2;
    if ((flags & 2u) != 0 && n > 2) {
        n /= 2;
    }
    const uint32_t i = (n - 1) & index;
    uint32_t bank = 0;
    if ((flags & 1u) != 0) {
        bank = i;
    } else if (n == 4) {
        bank = i;
    } else if (n == 8) {
        // An odd multiplier reaches each bank once while keeping neighbouring indices apart: 8
        // banks are visited as 0, 3, 6, 1, 4, 7, 2, 5. With 2 banks and flag bit 0 clear, no
        // branch applies and the bank stays 0.
        bank = (3 * i) % 8;
    } else if (n == 16) {
        bank = (7 * i) % 16;
    }
    // Replaces missing settings, so PipeCount and JoinBaseSwizzle have a record to read when info
    // is null; its 2 banks match the default count above.
    const TileInfo none{2, 1, 1, 1, 64, 0};
    const TileInfo& settings = info != nullptr ? *info : none;
    const uint32_t pipes = std::max(PipeCount(&settings), 1u);
    const uint32_t pipe = (TileModeProps(mode) & TileProp::Rotating) != 0 ? index & (pipes - 1) : 0;
    return JoinBaseSwizzle(bank, pipe, settings, 0);
}

uint32_t TiledLib::StereoRightSwizzle(const TiledSurfaceOutput& output) const {
    if (!IsMacroMode(output.tileMode) || output.stereo == nullptr || output.tileInfo == nullptr ||
        output.tileInfo->bankCount == 0) {
        return 0;
    }
    // Finds the unswizzled bank of the first element in row output.height. That bank, with pipe 0,
    // becomes the returned swizzle; a surface without macro tiles, stereo record or bank settings
    // gets 0.
    const uint32_t bank = BankFromCoord(0, output.height, 0, output.tileMode, 0, 0, *output.tileInfo);
    return bank == 0 ? 0 : JoinBaseSwizzle(bank, 0, *output.tileInfo, 0);
}

// This query and the two after it answer without touching either record, so null pointers are
// harmless and the output keeps its old contents.
Result TiledLib::CompressionMetaInfo(const TiledCompressionInput*, TiledCompressionOutput*) const {
    return Result::Unsupported;
}

Result TiledLib::ColorMaskAddressOfByte(const TiledMetaKeyInput*, TiledMetaKeyOutput*) const {
    return Result::Unsupported;
}

Result TiledLib::DepthMetaAddressOfByte(const TiledMetaKeyInput*, TiledMetaKeyOutput*) const {
    return Result::Unsupported;
}

namespace {

// Works out the macro tile and reports whether the surface can be addressed with it: pitch and
// height must be whole numbers of macro tiles, and no derived size may be 0. After a false result
// g is filled but must not be used.
[[gnu::always_inline]] inline bool MacroGeometryOf(const Surface& s, uint32_t pipes, uint32_t interleave,
                                                   MacroGeometry* g) {
    const TileInfo& i = *s.info;
    g->pipes = pipes;
    g->banks = i.bankCount;
    g->interleave = interleave;
    g->thickness = Thickness(s.mode);
    const uint64_t microBits = uint64_t(s.bits) * g->thickness * s.samples * 64;
    uint64_t tileBytes = microBits / 8;
    g->splits = 1;
    g->splitBytes = i.splitBytes;
    // Only one-slice-thick tiles are split. At 32 bits and 4 samples a micro tile has 1024 bytes,
    // so a split size of 512 gives 2 splits of 512 bytes each.
    if (i.splitBytes < tileBytes && g->thickness == 1) {
        g->splits = uint32_t(tileBytes / i.splitBytes);
        tileBytes = i.splitBytes;
    }
    g->tileBytes = uint32_t(tileBytes);
    // For aspect 2, banks 1 by 1 tiles, 8 pipes and 8 banks, the macro tile is 2 * 1 * 8 * 8 = 128
    // elements wide and 8 * 8 / 2 = 32 high.
    g->width = i.macroAspect * i.bankTilesWide * pipes * 8;
    g->height = DivideBy(i.bankTilesHigh * i.bankCount * 8, i.macroAspect);
    // The aspect cancels out, leaving the tiles of one bank times their bytes. In a 128 by 32
    // macro tile with 256-byte micro tiles, 16 * 4 * 256 = 16384 bytes over 8 pipes and 8 banks
    // leave 256.
    g->perBank = (uint64_t(g->width / 8) * (g->height / 8) * tileBytes) >> (Log2Of(pipes) + Log2Of(g->banks));
    // Both extents are powers of two (the bank settings were checked).
    return g->width != 0 && g->height != 0 && g->tileBytes != 0 && g->perBank != 0 && (s.pitch & (g->width - 1)) == 0 &&
           (s.height & (g->height - 1)) == 0;
}

// Bit offset of the element inside its micro tile (all samples).
[[gnu::always_inline]] inline uint64_t MicroBitOffset(const Surface& s, uint32_t x, uint32_t y, uint32_t slice,
                                                      uint32_t sample) {
    const uint32_t t = std::max(Thickness(s.mode), 1u);
    const uint64_t index = TiledLib::MicroElementIndex(x % 8, y % 8, slice & (t - 1), s.bits, s.mode, s.kind);
    const uint64_t sampleBits = uint64_t(s.bits) * t * 64; // one sample's part of the tile
    // Interleaved samples of an element lie side by side; otherwise each sample has its own plane
    // in the tile. For 32 bits, 4 samples, a thin tile, index 3 and sample 2, the offsets are 384
    // + 64 = 448 bits and 96 + 4096 = 4192 bits.
    return s.interleaved ? index * s.bits * s.samples + uint64_t(sample) * s.bits
                         : index * s.bits + uint64_t(sample) * sampleBits;
}

} // namespace

// Resolves the request's surface: sample count, interleave, swizzles; false
// for what the surface cannot address.
template <class In> static bool SurfaceOf(const TiledLib& lib, const In& in, AddressedSurface* s) {
    s->bits = in.bitsPerElement;
    s->pitch = in.pitch;
    s->height = in.height;
    s->slices = std::max(in.slices, 1u);
    s->samples = std::max(in.fragments != 0 ? in.fragments : in.samples, 1u);
    s->mode = in.tileMode;
    s->kind = in.microKind;
    // The depth micro order forces interleaved samples whatever the request says.
    s->interleaved = in.interleaved != 0 || in.microKind == uint32_t(MicroKind::Depth);
    s->info = in.tileInfo;
    s->bankSwizzle = in.bankSwizzle;
    s->pipeSwizzle = in.pipeSwizzle;
    // The request's sample count is tested as well as the resolved one, because a nonzero fragment
    // count has replaced it in s.
    if (s->bits == 0 || s->bits > 128 || s->pitch == 0 || s->height == 0 || in.samples > lib.MaxSamples() ||
        s->samples > lib.MaxSamples()) {
        return false;
    }
    if (LaidOutMacro(s->mode)) {
        if (s->info == nullptr || !ValidBanks(*s->info)) {
            return false;
        }
        // For this back end the request's bank swizzle field holds a joined base swizzle, so
        // splitting it overwrites both swizzles copied above. It must follow the settings check,
        // which ensures that info is not null.
        if (lib.HasConfig(ConfigBit::OlderBackEnd)) {
            lib.SplitBaseSwizzle(in.bankSwizzle, *s->info, &s->bankSwizzle, &s->pipeSwizzle);
        }
    } else if (LaidOutMicro(s->mode)) {
        // Micro-tile addresses count whole tiles as pitch / 8, so a partial tile at the edge would
        // have no place.
        if (s->pitch % 8 != 0 || s->height % 8 != 0) {
            return false;
        }
    } else if (!LaidOutLinear(s->mode)) {
        return false;
    }
    return true;
}

namespace {

// What the element address of one macro-tiled surface needs besides the
// coordinates, worked out once per surface.
struct MacroPlan {
    AddressedSurface s; // s.info points at the plan's own copy
    TileInfo info;
    MacroGeometry g;
    // Its first three rows are indexed by the low bits of x, y and slice; ORing the three entries
    // gives the element's index in the micro tile.
    const uint16_t (*micro)[8]; // the micro-tile order's rows
    uint32_t wl, hl, sb, qb, nb, thickLog2;
    uint64_t rowTiles, tilesPerSlice, sampleBits;
    bool wraps;
    // Pipe bits by x3-x6 | y3-y6 << 4, and what a slice group adds to them;
    // pipeMask is 0 where the layout has no pipe function.
    uint8_t pipeBits[256];
    uint32_t pipeMask, pipeRotation;
    // Bank bits by tx0-tx3 | ty0-ty3 << 4 (the bank tile's column and row,
    // x >> bankShiftX and y >> bankShiftY), bit 0 ORed with x4 ^ x5 where
    // bankX45 is 1, and what a slice group and a split add to them.
    uint8_t bankBits[256];
    uint32_t bankShiftX, bankShiftY, bankX45;
    BankRotation bankRotation;
    uint32_t splitRotation, rotationShift;
};

void FillPipeAndBankTables(const TiledLib& lib, MacroPlan* plan) {
    const TileInfo& info = plan->info;
    const int32_t mode = plan->s.mode;
    uint32_t pipes = 0;
    for (uint32_t k = 0; k < 256; ++k) {
        // The shifts put each half of k back at coordinate bits 3 to 6, the only ones PipeBits
        // reads. Entry 0x21 therefore stands for x = 8 and y = 16. Every call reports the same
        // pipe count, so the value left after the loop is valid for the whole surface.
        plan->pipeBits[k] = uint8_t(PipeBits(lib, (k & 15) << 3, (k >> 4) << 3, info, &pipes));
    }
    plan->pipeMask = pipes == 0 ? 0 : pipes - 1;
    plan->pipeRotation = PipeRotation(mode, pipes);
    // The bank settings were checked: counts and extents are powers of two.
    const uint32_t n = info.bankCount;
    for (uint32_t k = 0; k < 256; ++k) {
        plan->bankBits[k] = uint8_t(BankBits(k & 15, k >> 4, n));
    }
    // The 3 accounts for the 8-element micro tile, so one shift replaces both divisions in BankOf.
    // With 4 pipes and banks 2 tiles wide the shift is 6, and x = 200 gives column 3.
    plan->bankShiftX = 3 + Log2Of(plan->g.pipes * info.bankTilesWide);
    plan->bankShiftY = 3 + Log2Of(info.bankTilesHigh);
    plan->bankX45 = BankTakesX45(info) ? 1 : 0;
    plan->bankRotation = BankRotationOf(mode, plan->g.pipes, n);
    plan->splitRotation = SplitRotation(mode, n);
    plan->rotationShift = Log2Of(std::max(Thickness(mode), 1u));
}

// Copies the settings before pointing s.info at them, so the plan does not depend on the caller's
// record. On false the later fields and tables are not filled, and the plan must be dropped.
bool MacroPlanOf(const TiledLib& lib, const AddressedSurface& s, MacroPlan* plan) {
    plan->info = *s.info;
    plan->s = s;
    plan->s.info = &plan->info;
    MacroGeometry& g = plan->g;
    if (!MacroGeometryOf(s, lib.PipeCount(&plan->info), lib.InterleaveBytes(), &g)) {
        return false;
    }
    const uint32_t t = std::max(Thickness(s.mode), 1u);
    plan->micro = TiledLib::MicroOrderParts(s.bits, s.mode, s.kind);
    plan->sampleBits = uint64_t(s.bits) * t * 64;
    // Macro-tile extents and pipe counts are powers of two.
    plan->wl = Log2Of(g.width);
    plan->hl = Log2Of(g.height);
    // MacroGeometryOf has accepted the pitch and height as multiples of the macro tile, so these
    // shifts lose nothing.
    plan->rowTiles = s.pitch >> plan->wl;
    plan->tilesPerSlice = plan->rowTiles * (s.height >> plan->hl);
    plan->sb = Log2Of(g.interleave);
    plan->qb = Log2Of(g.pipes);
    plan->nb = Log2Of(g.banks);
    plan->thickLog2 = Log2Of(g.thickness);
    plan->wraps = Wraps(s.mode);
    FillPipeAndBankTables(lib, plan);
    return true;
}

// Turns coordinates into an address using only shifts, masks and the plan's tables, apart from
// splits. It checks nothing: the plan must come from a successful MacroPlanOf, and the callers
// must have range-checked the coordinates.
[[gnu::always_inline]] inline void PlannedMacroAddress(const MacroPlan& plan, uint32_t x, uint32_t y, uint32_t slice,
                                                       uint32_t sample, uint64_t* address, uint32_t* bit) {
    const AddressedSurface& s = plan.s;
    const TileInfo& info = plan.info;
    const MacroGeometry& g = plan.g;
    const uint32_t t = std::max(Thickness(s.mode), 1u);
    const uint64_t index = plan.micro[0][x & 7] | plan.micro[1][y & 7] | plan.micro[2][slice & (t - 1) & 7];
    uint64_t w = s.interleaved ? index * s.bits * s.samples + uint64_t(sample) * s.bits
                               : index * s.bits + uint64_t(sample) * plan.sampleBits;
    *bit = uint32_t(w % 8);
    w /= 8;
    uint32_t split = 0;
    if (g.splits > 1) {
        // The part of w beyond the split size selects another split. Byte 700 with splits of 512
        // becomes split 1, byte 188.
        split = uint32_t(w / g.splitBytes);
        w %= g.splitBytes;
    }
    // Wrapping modes take the pipe and bank from the position inside the macro tile, so the
    // pattern repeats in each one. The tile number below still needs the full x and y.
    const uint32_t xw = plan.wraps ? x & (g.width - 1) : x;
    const uint32_t yw = plan.wraps ? y & (g.height - 1) : y;
    const uint64_t tile = uint64_t(x >> plan.wl) + plan.rowTiles * (y >> plan.hl);
    // v is the offset within a single pipe and bank. Each split of each slice group fills its own
    // run of macro tiles: with 2 splits, split 1 of group 3 is run 1 + 2 * 3 = 7. Inside a macro
    // tile come the micro tile's place in the bank and then the byte.
    const uint64_t v =
        ((split + uint64_t(g.splits) * (slice >> plan.thickLog2)) * plan.tilesPerSlice + tile) * g.perBank +
        uint64_t(g.tileBytes) * (info.bankTilesWide * ((y >> 3) & (info.bankTilesHigh - 1)) +
                                 ((x >> 3 >> plan.qb) & (info.bankTilesWide - 1))) +
        w;
    const uint32_t group = slice >> plan.rotationShift;
    const uint32_t p = plan.pipeBits[((xw >> 3) & 15) | ((yw >> 3) & 15) << 4] ^
                       (plan.pipeMask & (s.pipeSwizzle + group * plan.pipeRotation));
    const uint32_t tx = xw >> plan.bankShiftX;
    const uint32_t ty = yw >> plan.bankShiftY;
    const uint32_t bankBits = plan.bankBits[(tx & 15) | (ty & 15) << 4] | (plan.bankX45 & ((xw >> 4) ^ (xw >> 5)));
    const uint32_t r = (group * plan.bankRotation.multiplier) >> plan.bankRotation.shift;
    const uint32_t b = (g.banks - 1) & ((s.bankSwizzle + r) ^ bankBits ^ split * plan.splitRotation);
    // Pipe and bank are inserted above the interleave bits of v. With a 256-byte interleave, 8
    // pipes and 8 banks, v = 0x1234, pipe 5 and bank 2 give 0x48000 + 0x1000 + 0x500 + 0x34 =
    // 0x49534. MacroCoord reverses this step.
    const uint32_t sb = plan.sb, qb = plan.qb, nb = plan.nb;
    *address =
        (v & (g.interleave - 1)) | (uint64_t(p) << sb) | (uint64_t(b) << (sb + qb)) | ((v >> sb) << (sb + qb + nb));
}

// Each thread keeps the plans of the macro-tiled surfaces it addressed
// last; the key holds every request field and library value a plan is made
// from.
struct MacroPlanKey {
    // 22 fields and two of padding (always 0), so the key compares as six
    // vectors of four.
    uint32_t fields[24];
    // One pass without early exit: cheaper than a call to compare bytes.
    bool operator==(const MacroPlanKey& other) const {
        using Four = uint32_t __attribute__((vector_size(16)));
        Four diff = {};
#pragma GCC unroll 6
        for (uint32_t k = 0; k < 24; k += 4) {
            Four a, b;
            // The fields are only sure to be 4-byte aligned, so memcpy loads them without assuming
            // the vector's 16-byte alignment.
            std::memcpy(&a, fields + k, sizeof a);
            std::memcpy(&b, other.fields + k, sizeof b);
            diff |= a ^ b;
        }
        return (diff[0] | diff[1] | diff[2] | diff[3]) == 0;
    }
};

thread_local RecentSurfaces<MacroPlanKey, MacroPlan> tMacroPlans;

} // namespace

Result TiledLib::AddressFromCoord(const ElementAddressInput* input, ElementAddressOutput* output) const {
    if (!RecordsFit(input, output)) {
        return Result::RecordSizeMismatch;
    }
    const ElementAddressInput& in = *input;
    if (LaidOutMacro(in.tileMode)) {
        // Building the key reads the settings, so null must be refused before the lookup.
        if (in.tileInfo == nullptr) {
            return Result::InvalidInput;
        }
        const TileInfo& i = *in.tileInfo;
        // A new input to SurfaceOf, MacroPlanOf or the tables must also be added here, or a
        // surface could be addressed through another's plan. The coordinates stay out because
        // plans do not depend on them; unset fields are zero.
        const MacroPlanKey key{{in.bitsPerElement,
                                in.pitch,
                                in.height,
                                in.slices,
                                in.samples,
                                in.fragments,
                                uint32_t(in.tileMode),
                                in.interleaved,
                                in.microKind,
                                in.bankSwizzle,
                                in.pipeSwizzle,
                                i.bankCount,
                                i.bankTilesWide,
                                i.bankTilesHigh,
                                i.macroAspect,
                                i.splitBytes,
                                i.pipeLayout,
                                interleaveBytes_,
                                chipPipes_,
                                chipFlags_,
                                maxSamples_,
                                HasConfig(ConfigBit::OlderBackEnd) ? 1u : 0u}};
        const MacroPlan* plan = tMacroPlans.Find(key);
        if (plan == nullptr) {
            Surface s{};
            MacroPlan fresh{};
            // Only accepted surfaces are remembered, so a hit can skip these checks, while a
            // refused request is checked afresh each time.
            if (!SurfaceOf(*this, in, &s) || !MacroPlanOf(*this, s, &fresh)) {
                return Result::InvalidInput;
            }
            MacroPlan* kept = tMacroPlans.Remember(key, fresh);
            // The kept copy still points at the settings inside fresh, which ends with this block,
            // so it must be pointed at its own copy.
            kept->s.info = &kept->info;
            plan = kept;
        }
        const Surface& s = plan->s;
        // Coordinates address elements of the surface only: x = pitch is
        // already the next row.
        if (in.x >= s.pitch || in.y >= s.height || in.slice >= s.slices || in.sample >= s.samples) {
            return Result::InvalidInput;
        }
        PlannedMacroAddress(*plan, in.x, in.y, in.slice, in.sample, &output->address, &output->bit);
        return Result::Ok;
    }
    Surface s{};
    if (!SurfaceOf(*this, in, &s)) {
        return Result::InvalidInput;
    }
    // Coordinates address elements of the surface only: x = pitch is
    // already the next row.
    if (in.x >= s.pitch || in.y >= s.height || in.slice >= s.slices || in.sample >= s.samples) {
        return Result::InvalidInput;
    }
    if (LaidOutLinear(s.mode)) {
        // The product is kept in 128 bits because bits times elements can exceed 64. Elements run
        // along x, then y, slice and sample. At 32 bits, pitch 64, x = 3, y = 2 and slice and
        // sample 0, element 131 starts at bit 4192, which is byte 524.
        const unsigned __int128 v =
            static_cast<unsigned __int128>(s.bits) *
            (uint64_t(s.pitch) * (uint64_t(s.height) * (in.slice + uint64_t(in.sample) * s.slices) + in.y) + in.x);
        output->address = static_cast<uint64_t>(v / 8);
        output->bit = static_cast<uint32_t>(v % 8);
        return Result::Ok;
    }
    if (LaidOutMicro(s.mode)) {
        const uint32_t t = Thickness(s.mode);
        const uint64_t w = MicroBitOffset(s, in.x, in.y, in.slice, in.sample);
        const uint64_t microBits = uint64_t(s.bits) * t * s.samples * 64;
        const uint64_t sliceOffset = (in.slice / t) * ((uint64_t(s.bits) * t * s.height * s.samples * s.pitch + 7) / 8);
        // Micro tiles follow each other row by row. With pitch 64 and 256-byte tiles, x = 9 and y
        // = 17 lie in tile 2 * 8 + 1 = 17, at byte 4352 of the slice group.
        const uint64_t tileOffset = (uint64_t(in.y / 8) * (s.pitch / 8) + in.x / 8) * ((microBits + 7) / 8);
        output->address = tileOffset + w / 8 + sliceOffset;
        output->bit = static_cast<uint32_t>(w % 8);
        return Result::Ok;
    }
    return Result::InvalidInput;
}

// Inverts AddressFromCoord, separately for linear, micro and macro layouts. Results collect in
// locals, and the output is written only after the last range check, so a failed call leaves it
// untouched.
Result TiledLib::CoordFromAddress(const ElementCoordInput* input, ElementCoordOutput* output) const {
    if (!RecordsFit(input, output)) {
        return Result::RecordSizeMismatch;
    }
    const ElementCoordInput& in = *input;
    Surface s{};
    if (in.bit > 7 || !SurfaceOf(*this, in, &s)) {
        return Result::InvalidInput;
    }
    uint32_t x = 0, y = 0, slice = 0, sample = 0;
    // Works in bits and in 128 bits, since a large 64-bit address times 8 would overflow.
    const unsigned __int128 a8 = static_cast<unsigned __int128>(in.address) * 8 + in.bit;
    if (LaidOutLinear(s.mode)) {
        // The division drops the position inside the element, so any bit of a linear element leads
        // back to it.
        const unsigned __int128 e = a8 / s.bits;
        const uint64_t perSlice = uint64_t(s.pitch) * s.height;
        const unsigned __int128 sliceIndex = e / perSlice;
        x = uint32_t((e % perSlice) % s.pitch);
        y = uint32_t((e % perSlice) / s.pitch);
        slice = uint32_t(sliceIndex % s.slices);
        const unsigned __int128 sampleIndex = sliceIndex / s.slices;
        // Tested before narrowing, so an address far past the surface is refused and not cut down
        // to a small sample number.
        if (sampleIndex >= s.samples) {
            return Result::InvalidInput;
        }
        sample = uint32_t(sampleIndex);
    } else if (LaidOutMicro(s.mode)) {
        const uint32_t t = Thickness(s.mode);
        const unsigned __int128 sliceBits = static_cast<unsigned __int128>(s.bits) * t * s.pitch * s.height * s.samples;
        const uint64_t microBits = uint64_t(s.bits) * t * s.samples * 64;
        const uint64_t rowBits = uint64_t(s.pitch / 8) * microBits;
        const unsigned __int128 group = a8 / sliceBits;
        uint64_t p = uint64_t(a8 % sliceBits);
        y = uint32_t(p / rowBits) * 8;
        p %= rowBits;
        MicroCoord m{};
        MicroTileCoord(uint32_t(p % microBits), s.bits, s.samples, s.mode, in.componentOffset, in.componentBits, s.kind,
                       s.interleaved, &m);
        x = uint32_t(p / microBits) * 8 + m.x;
        y += m.y;
        // The slice count may end inside a thick tile, so the slice found in the last group can
        // still be out of range. The sum is tested at full width before it is narrowed.
        if (group * t + m.z >= s.slices) {
            return Result::InvalidInput;
        }
        slice = uint32_t(group) * t + m.z;
        sample = m.sample;
    } else if (!MacroCoord(s, in, &x, &y, &slice, &sample)) {
        return Result::InvalidInput;
    }
    if (x >= s.pitch || y >= s.height || slice >= s.slices || sample >= s.samples) {
        return Result::InvalidInput;
    }
    output->x = x;
    output->y = y;
    output->slice = slice;
    output->sample = sample;
    return Result::Ok;
}

// Recovers what the address states directly, then searches for the x and y bits that were folded
// into pipe and bank. The output pointers are written only when a candidate matches.
bool TiledLib::MacroCoord(const Surface& s, const ElementCoordInput& in, uint32_t* x, uint32_t* y, uint32_t* slice,
                          uint32_t* sample) const {
    const TileInfo& info = *s.info;
    // Made once: the candidates below are addressed through it.
    MacroPlan plan{};
    if (!MacroPlanOf(*this, s, &plan)) {
        return false;
    }
    const MacroGeometry& g = plan.g;
    const uint32_t sb = Log2Of(g.interleave), qb = Log2Of(g.pipes), nb = Log2Of(g.banks);
    // Removes the pipe and bank bits and closes the gap, giving back the v of PlannedMacroAddress.
    const uint64_t v = (in.address % g.interleave) | ((in.address >> (sb + qb + nb)) << sb);
    const uint64_t w = v % g.tileBytes;
    const uint64_t inner = (v / g.tileBytes) % (uint64_t(info.bankTilesWide) * info.bankTilesHigh);
    const uint64_t tileIndex = v / g.perBank;
    const uint64_t rowTiles = s.pitch / g.width;
    const uint64_t tilesPerSlice = rowTiles * (s.height / g.height);
    // Undoes the run numbering: with 2 splits, run 7 is split 1 of slice group 3.
    const uint64_t j = tileIndex / tilesPerSlice;
    const uint32_t split = uint32_t(j % g.splits);
    const uint64_t group = j / g.splits;
    const uint64_t tile = tileIndex % tilesPerSlice;
    // Puts the split back in front of the byte, because MicroTileCoord expects the bit offset
    // within the whole, unsplit micro tile.
    const uint64_t offset = (uint64_t(split) * g.splitBytes + w) * 8 + in.bit;
    MicroCoord m{};
    MicroTileCoord(uint32_t(offset), s.bits, s.samples, s.mode, in.componentOffset, in.componentBits, s.kind,
                   s.interleaved, &m);
    const uint64_t sliceIndex = group * g.thickness + m.z;
    if (sliceIndex >= s.slices) {
        return false;
    }
    const uint32_t baseX = uint32_t((tile % rowTiles) * g.width) + m.x;
    const uint32_t baseY = uint32_t((tile / rowTiles) * g.height) + m.y;
    const uint32_t qw = uint32_t(inner % info.bankTilesWide);
    const uint32_t qh = uint32_t(inner / info.bankTilesWide);
    // The pipe and bank bits of the address choose one micro tile of the
    // macro tile among those with the same place inside a bank; the one
    // whose address is this one is the answer.
    for (uint32_t ay = 0; ay < g.banks / info.macroAspect; ++ay) {
        for (uint32_t ax = 0; ax < info.macroAspect; ++ax) {
            for (uint32_t px = 0; px < g.pipes; ++px) {
                // With 8 pipes and banks one tile wide, px = 3 and ax = 1 lie 8 * (3 + 8) = 88
                // elements right of the base.
                const uint32_t cx = baseX + 8 * (px + g.pipes * (qw + info.bankTilesWide * ax));
                const uint32_t cy = baseY + 8 * (qh + info.bankTilesHigh * ay);
                uint64_t address = 0;
                uint32_t bit = 0;
                // PlannedMacroAddress does not check its coordinates, so candidates outside the
                // surface are skipped first.
                if (cx >= s.pitch || cy >= s.height) {
                    continue;
                }
                PlannedMacroAddress(plan, cx, cy, uint32_t(sliceIndex), m.sample, &address, &bit);
                if (address == in.address && bit == in.bit) {
                    *x = cx;
                    *y = cy;
                    *slice = uint32_t(sliceIndex);
                    *sample = m.sample;
                    return true;
                }
            }
        }
    }
    // No candidate gives this address back, for example because its pipe and bank bits fit none of
    // them; the caller reports invalid input.
    return false;
}

} // namespace Lib
} // namespace SurfaceAddr
