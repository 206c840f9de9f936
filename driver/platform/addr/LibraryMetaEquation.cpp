// Metadata equations: the data surface's bit layout, its pipe and back-end
// bits, and from them the bits of a metadata address; and the addressing of
// the three metadata surfaces through them.
#include "EquationOrders.h"
#include "Library.h"
#include "RecordSizes.h"
#include "LayoutMath.h"

#include <algorithm>
#include <cstring>

namespace SurfaceAddr {
inline namespace Lib {
namespace {

// Tiled data equations are filled up to this many bits.
constexpr uint32_t kDataBits = 27;
// Length of linear data equations and of aligned metadata equations, whose upper bits come from
// the block index.
constexpr uint32_t kLinearBits = 49;

// The key of a metadata equation; block and unit extents in elements.
MetaEquationKey MetaKey(uint32_t layout, uint32_t elemLog2, uint32_t fragLog2, uint32_t flags, MetaKind kind,
                        uint32_t mode, uint32_t resourceType, Dims3 block, Dims3 unit) {
    // An extent of 0 is treated as 1, so it gives a log2 of 0.
    auto log2 = [](uint32_t v) { return static_cast<int32_t>(Log2Floor(std::max(v, 1u))); };
    // Just the low three flag bits enter the key. Other flags therefore share a cached equation,
    // and a flag that BuildMetaEquation starts to depend on must lie within these three.
    return {static_cast<int32_t>(layout),
            static_cast<int32_t>(elemLog2),
            static_cast<int32_t>(fragLog2),
            static_cast<int32_t>(flags & 7u),
            kind,
            static_cast<int32_t>(mode),
            static_cast<int32_t>(resourceType),
            log2(block.width),
            log2(block.height),
            log2(block.depth),
            log2(unit.width),
            log2(unit.height),
            log2(unit.depth)};
}

// Depth and colour-mask metadata keep one unit per 8 x 8 pixels.
constexpr Dims3 kPixelUnit = {8, 8, 1};

// A slice count of 0 stands for one slice, whereas a width or height of 0 rejects every
// coordinate.
bool Inside(uint32_t x, uint32_t y, uint32_t slice, uint32_t width, uint32_t height, uint32_t slices) {
    return x < width && y < height && slice < std::max(slices, 1u);
}

BitTerm Term(char channel, uint32_t index) { return {channel, static_cast<uint8_t>(index)}; }

// Places a row of the unit order tables ("x0y0x1...") from bit `at` on.
uint32_t PlaceRow(BitEquation* eq, const char* row, uint32_t at) {
    // Unlike AppendRow, x is not moved by the element size: these equations count x in elements,
    // and the caller skips the byte bits through `at`. The result is the first bit after the row.
    for (const char* c = row; c[0] != '\0' && c[1] != '\0'; c += 2, ++at) {
        eq->AddTerm(at, Term(c[0], static_cast<uint32_t>(c[1] - '0')));
    }
    return at;
}

// Drops every empty bit, moving the ones above down.
void Compact(BitEquation* eq) {
    // The index stays put after an erase, because the next bit has just moved into its place.
    for (uint32_t bit = 0; bit < eq->BitCount();) {
        if (eq->TermsOf(bit).count == 0) {
            eq->EraseBit(bit);
        } else {
            ++bit;
        }
    }
}

// May leave bits without terms; callers run Compact when those bits should vanish from the
// address.
template <class Pred> void RemoveTermsIf(BitEquation* eq, Pred pred) {
    for (uint32_t bit = 0; bit < eq->BitCount(); ++bit) {
        TermList& list = eq->At(bit);
        // Runs backwards so that a removal can't make the loop skip a term.
        for (uint32_t t = list.count; t-- > 0;) {
            if (pred(list.terms[t])) {
                list.Remove(list.terms[t]);
            }
        }
    }
}

// Taking out a term that was alone in its bit also closes the gap, which makes the metadata
// address one bit shorter.
void RemoveTerm(BitEquation* eq, BitTerm term) {
    RemoveTermsIf(eq, [term](BitTerm t) { return t == term; });
    Compact(eq);
}

// Compares term by term in stored order, so both lists must be ordered alike. A pipe row of x4,
// y4, z1 matches a back-end row of x4, y4.
bool SameIgnoringZ(const TermList& backEnd, const TermList& pipe) {
    TermList stripped{};
    for (uint32_t t = 0; t < pipe.count; ++t) {
        if (pipe.terms[t].channel != 'z') {
            stripped.terms[stripped.count++] = pipe.terms[t];
        }
    }
    return backEnd.count == stripped.count &&
           std::equal(stripped.terms, stripped.terms + stripped.count, backEnd.terms);
}

// Substitutes a solved term by the rest of its row: the rows are XOR sums,
// so a term the row already holds cancels out.
void MergeInto(TermList* row, const TermList& from, BitTerm skip) {
    BitEquation one;
    one.At(0) = *row;
    one.SetBitCount(1);
    // With x5 in the row and y4, x5, x6 in `from`, skipping y4, the two x5 cancel and x6 remains.
    for (uint32_t t = 0; t < from.count; ++t) {
        if (from.terms[t] == skip) {
            continue;
        }
        if (!one.At(0).Remove(from.terms[t])) {
            one.AddTerm(0, from.terms[t]);
        }
    }
    *row = one.TermsOf(0);
}

// Counts blocks along x, then y, then slices; bw and bh must not be 0. With 64 x 64 blocks, pitch
// 256 and height 128, the point (70, 65) in slice 1 gives 1 + 4 * (1 + 1 * 2) = 13.
uint64_t BlockIndex(uint32_t x, uint32_t y, uint32_t slice, uint32_t bw, uint32_t bh, uint32_t pitch, uint32_t height) {
    return uint64_t{x / bw} + uint64_t{pitch / bw} * (uint64_t{y / bh} + uint64_t{slice} * (height / bh));
}

} // namespace

// Compares raw bytes, so a member that brought padding into the key could make equal keys differ
// and miss the cache.
bool MetaEquationKey::operator==(const MetaEquationKey& other) const {
    return std::memcmp(this, &other, sizeof *this) == 0;
}

// Gives the coordinate bits behind each bit of a data address; e is the log2 of the element's
// bytes and f that of the fragments. Bits below e stay empty for tiled layouts, since they pick a
// byte within an element.
BitEquation Library::BuildDataEquation(int32_t kind, uint32_t mode, uint32_t type, uint32_t e, uint32_t f) const {
    BitEquation eq;
    uint32_t xi = 0, yi = 0;
    if (kind != MetaCompression) {
        // Depth and colour-mask data keep the samples of a pixel together, directly above the byte
        // bits. For compression metadata the thin layout puts them at the top of the block
        // instead.
        for (uint32_t s = 0; s < f; ++s) {
            eq.AddTerm(e + s, Term('s', s));
        }
        eq.FillAlternating('x', 'y', e + f, f + 6, &xi, &yi);
        // The counters carry over from the fill before, so no coordinate bit is repeated or left
        // out where the order swaps at bit f + 6.
        eq.FillAlternating('y', 'x', f + 6, kDataBits, &yi, &xi);
    } else if (HasProp(mode, SwizzleProp::Linear)) {
        for (uint32_t k = 0; k < kLinearBits; ++k) {
            eq.AddTerm(k, Term('m', k));
        }
    } else if (IsThick(type, mode)) {
        const uint32_t i = std::min(e, 4u);
        PlaceRow(&eq, kOrder1K[HasProp(mode, SwizzleProp::OrderZ) ? 0 : 1][i], e);
        // The start indices must follow the channel order of the fill below, z, y, x, which is the
        // reverse of the unit table's columns.
        uint32_t indices[3] = {Log2Floor(kUnit1K[i][2]), Log2Floor(kUnit1K[i][1]), Log2Floor(kUnit1K[i][0])};
        eq.FillCycle3('z', 'y', 'x', 10, kDataBits, indices);
    } else {
        const uint32_t i = std::min(e, 4u);
        PlaceRow(&eq, kOrder256[0][i], e);
        xi = Log2Floor(kUnit256[i][0]);
        yi = Log2Floor(kUnit256[i][1]);
        const uint32_t b = BlockLog2(mode);
        // The samples take the top f bits of the block. With b = 16 and f = 2, coordinates fill
        // bits 8 to 13, s0 and s1 take 14 and 15, and coordinates resume at 16.
        const uint32_t samplesAt = b > f ? b - f : 0;
        uint32_t bit = 8;
        bool yNext = true;
        for (; bit < samplesAt; ++bit, yNext = !yNext) {
            eq.AddTerm(bit, yNext ? Term('y', yi++) : Term('x', xi++));
        }
        for (uint32_t s = 0; s < f; ++s) {
            eq.AddTerm(samplesAt + s, Term('s', s));
        }
        // Keeps yNext from the first loop, so the alternation goes on across the sample bits as if
        // they were not there.
        for (bit = std::max(b, bit); bit < kDataBits; ++bit, yNext = !yNext) {
            eq.AddTerm(bit, yNext ? Term('y', yi++) : Term('x', xi++));
        }
    }
    eq.SetBitCount(HasProp(mode, SwizzleProp::Linear) && kind == MetaCompression ? kLinearBits : kDataBits);
    return eq;
}

// Writes n rows, each the XOR sum that selects one pipe bit; rows must have room for n entries. It
// works on a copy of the data equation, as the steps below move and clear bits.
uint32_t Library::BuildPipeRows(const BitEquation& dataIn, uint32_t n, uint32_t f, int32_t kind, uint32_t mode,
                                uint32_t type, TermList* rows) const {
    BitEquation data = dataIn;
    const uint32_t b = BlockLog2(mode);
    if (kind == MetaCompression && f > 0 && b >= f) {
        // In the thin layout the sample bits sit just below b. Moving the upper bits down over
        // them leaves coordinates for the pipe rows to draw on.
        data.Shift(-static_cast<int32_t>(f), b);
    }
    uint32_t start = pipeInterleaveLog2_;
    if (kind != MetaCompression) {
        // Skips sample bits and coordinate bits 0 to 2, which lie inside one 8 x 8 unit: all
        // pixels of a unit share one metadata entry and so must select the same pipe.
        while (start < BitEquation::MaxBits && data.TermsOf(start).count > 0 &&
               (data.TermsOf(start).terms[0].channel == 's' || data.TermsOf(start).terms[0].index < 3)) {
            ++start;
        }
    }
    // Clears what lies above the block, so that partners found there add nothing and the pipe
    // depends on the position within the block alone.
    if (HasProp(mode, SwizzleProp::BlockLocalXor)) {
        for (uint32_t bit = b; bit < 48 && bit < BitEquation::MaxBits; ++bit) {
            data.At(bit) = TermList{};
        }
    }
    const bool xorPartners = HasProp(mode, SwizzleProp::PipeBankXor);
    const bool thick = IsThick(type, mode);
    for (uint32_t k = 0; k < n; ++k) {
        BitEquation row;
        row.At(0) = data.TermsOf(start + k);
        row.SetBitCount(1);
        if (xorPartners) {
            // Mirrors the partners as the address equations do. For n = 2, thin rows 0 and 1 take
            // start + 3 and start + 2; thick rows take the pairs from start + 4 and from start +
            // 2.
            const uint32_t mirror = thick ? start + n + 2 * (n - 1 - k) : start + n + (n - 1 - k);
            row.MergeTerms(0, data.TermsOf(mirror));
            if (thick) {
                row.MergeTerms(0, data.TermsOf(mirror + 1));
            } else if (f == 0 && !HasProp(mode, SwizzleProp::BlockLocalXor)) {
                row.AddTerm(0, Term('z', n - 1 - k));
            }
        }
        rows[k] = row.TermsOf(0);
    }
    return n;
}

// Builds the XOR sums that select a back end, or no rows at all if the surface is not aligned to
// them.
uint32_t Library::BuildBackEndRows(bool aligned, TermList* rows) const {
    const uint32_t a = aligned ? rbPerSeLog2_ : 0;
    const uint32_t b = aligned ? seLog2_ : 0;
    const uint32_t count = a + b;
    BitEquation eq;
    eq.SetBitCount(count);
    uint32_t xi = a != 0 ? 4 : 5, yi = xi, o = 0;
    // With a single rbPerSeLog2_ bit, row 0 is fixed as x4 ^ y4 ^ y5, and the other rows start
    // from bit 5 of both coordinates.
    if (b != 0 && a == 1) {
        eq.AddTerm(0, Term('x', 4));
        eq.AddTerm(0, Term('y', 4));
        eq.AddTerm(0, Term('y', 5));
        xi = yi = 5;
        o = 1;
    }
    const uint32_t steps = 2 * (count - o);
    for (uint32_t j = 0; j < steps; ++j) {
        const BitTerm term = j % 2 == 0 ? Term('y', yi++) : Term('x', xi++);
        // Terms are dealt out upwards and then back down, so each row gets two. For two rows
        // starting at 4, row 0 becomes y4 ^ x5 and row 1 becomes x4 ^ y5.
        const uint32_t bit = o + j < count ? o + j : o + (steps - j - 1);
        eq.AddTerm(bit, term);
    }
    for (uint32_t k = 0; k < count; ++k) {
        rows[k] = eq.TermsOf(k);
    }
    return count;
}

// Starts from all coordinate bits, drops those fixed by the unit, the block, the pipe rows or the
// back-end rows, and then puts the pipe and back-end rows in at the interleave. The result
// addresses half bytes, so callers shift the value right by one to get bytes.
BitEquation Library::BuildMetaEquation(const MetaEquationKey& key) const {
    const uint32_t mode = static_cast<uint32_t>(key.mode);
    const uint32_t type = static_cast<uint32_t>(key.resourceType);
    const uint32_t e = static_cast<uint32_t>(key.elemLog2);
    const uint32_t f = static_cast<uint32_t>(key.fragLog2);
    const uint32_t il = pipeInterleaveLog2_;
    const bool thick = IsThick(type, mode);
    const uint32_t n = MetaPipeBits((key.flags & MetaFlag::PipeAligned) != 0, mode);
    const BitEquation data = BuildDataEquation(key.kind, mode, type, e, f);
    TermList pipeRows[8] = {};
    BuildPipeRows(data, n, f, key.kind, mode, type, pipeRows);

    if ((key.flags & MetaFlag::Unaligned) != 0) {
        BitEquation meta = data;
        if (HasProp(mode, SwizzleProp::Linear)) {
            if (n > 0) {
                // The pipe bits have to come out before the shift by 8 and go back in after it, so
                // that they end up at the interleave position again.
                meta.Shift(-static_cast<int32_t>(n), il + n);
            }
            meta.Shift(-8, 8);
            if (n > 0) {
                meta.Shift(static_cast<int32_t>(n), il);
                for (uint32_t k = 0; k < n; ++k) {
                    meta.At(il + k) = pipeRows[k];
                }
            }
        }
        // Makes room for the half-byte bit, so that unaligned equations have the same scale as
        // aligned ones.
        meta.Shift(1, 0);
        return meta;
    }

    uint32_t v = f;
    if (key.kind == MetaCompression) {
        // Compression metadata keeps at most this many sample bits in its low part; the rest go in
        // above the back-end rows at the end.
        v = std::min(v, maxCompFragsLog2_);
    }
    BitEquation meta;
    uint32_t xi = 0, yi = 0;
    if (thick) {
        uint32_t indices[3] = {0, 0, 0};
        if (key.layout != 0) {
            meta.FillCycle3('y', 'x', 'z', 0, kDataBits, indices);
        } else {
            meta.FillCycle3('x', 'y', 'z', 0, kDataBits, indices);
        }
    } else {
        for (uint32_t s = 0; s < v; ++s) {
            meta.AddTerm(s, Term('s', s));
        }
        if (key.layout != 0) {
            meta.FillAlternating('y', 'x', v, kDataBits, &yi, &xi);
        } else {
            meta.FillAlternating('x', 'y', v, kDataBits, &xi, &yi);
        }
    }
    const bool unitKind = key.kind != MetaCompression;
    // One entry covers a whole unit, so coordinate bits within it can't affect the address. For a
    // unit width of 8, x0 to x2 go.
    RemoveTermsIf(&meta, [&](BitTerm t) {
        return (t.channel == 'x' && t.index < key.unitWidthLog2) ||
               (t.channel == 'y' && t.index < key.unitHeightLog2) ||
               (t.channel == 'z' && t.index < key.unitDepthLog2) || (unitKind && t.channel == 's');
    });
    // Bits at or above the block's extent are already covered by the block index, which enters
    // through the 'm' terms.
    auto outsideBlock = [&](BitTerm t) {
        return (t.channel == 'x' && t.index >= key.blockWidthLog2) ||
               (t.channel == 'y' && t.index >= key.blockHeightLog2) ||
               (t.channel == 'z' && t.index >= key.blockDepthLog2);
    };
    RemoveTermsIf(&meta, outsideBlock);
    Compact(&meta);
    // This reduced copy serves only to find redundant bits. The full pipeRows go into the final
    // equation, including terms from outside the block.
    BitEquation pipes;
    for (uint32_t k = 0; k < n; ++k) {
        pipes.At(k) = pipeRows[k];
    }
    pipes.SetBitCount(n);
    RemoveTermsIf(&pipes, outsideBlock);
    Compact(&pipes);

    TermList backEndRows[8] = {};
    const uint32_t rbCount = BuildBackEndRows((key.flags & MetaFlag::BackEndAligned) != 0, backEndRows);
    TermList working[8];
    bool marked[8] = {};
    std::copy(backEndRows, backEndRows + rbCount, working);
    const bool wa3 = (workaroundFlags_ & (1u << 3)) != 0;
    for (uint32_t r = 0; r < rbCount; ++r) {
        for (uint32_t p = 0; p < pipes.BitCount(); ++p) {
            // A back-end row equal to a pipe row would store the same bit twice, so it is cleared.
            // With wa3 set, the slice terms of the pipe row don't count in the comparison.
            if (wa3 ? SameIgnoringZ(working[r], pipes.TermsOf(p)) : working[r] == pipes.TermsOf(p)) {
                working[r] = TermList{};
                break;
            }
        }
    }
    for (uint32_t p = 0; p < pipes.BitCount(); ++p) {
        const TermList row = pipes.TermsOf(p);
        if (row.count == 0) {
            continue;
        }
        // Each pipe row makes one coordinate bit redundant: if the pipe bit is x4 ^ y5, then x4
        // follows from it and y5, and need not be stored again.
        const BitTerm first = row.terms[0];
        RemoveTerm(&meta, first);
        for (uint32_t q = p + 1; q < pipes.BitCount(); ++q) {
            pipes.At(q).Remove(first);
        }
        for (uint32_t r = 0; r < rbCount; ++r) {
            if (working[r].Remove(first)) {
                // Replaces the solved term by what it equals, so that the back-end row is
                // expressed in terms that are still open.
                MergeInto(&working[r], row, first);
                marked[r] = true;
            }
        }
    }
    uint32_t kept[8] = {};
    uint32_t keptCount = 0;
    for (uint32_t r = 0; r < rbCount; ++r) {
        // An empty row follows entirely from the rows before it and needs no address bit. With wa3
        // set, a row altered by substitution is also dropped once it is down to a single term.
        const bool empty = working[r].count == 0 || (wa3 && working[r].count == 1 && marked[r]);
        if (empty) {
            continue;
        }
        // Records the index rather than the reduced row, because the final equation uses the
        // original back-end sum.
        kept[keptCount++] = r;
        const BitTerm first = working[r].terms[0];
        RemoveTerm(&meta, first);
        for (uint32_t later = r + 1; later < rbCount; ++later) {
            if (working[later].Remove(first)) {
                MergeInto(&working[later], working[r], first);
                marked[later] = marked[later] || marked[r];
            }
        }
    }

    // Above the bits within a block comes the block index, so consecutive blocks follow one
    // another in the metadata.
    for (uint32_t bit = meta.BitCount(), m = 0; bit < kLinearBits; ++bit, ++m) {
        meta.AddTerm(bit, Term('m', m));
    }
    meta.SetBitCount(kLinearBits);
    // The shift sets the entry size in half bytes: two, or one byte, for compression, eight, or
    // four bytes, for depth, and a single half byte for colour masks.
    if (key.kind == MetaCompression) {
        meta.Shift(1, 0);
    } else if (key.kind == MetaDepth) {
        meta.Shift(3, 0);
    }

    // Opens a gap for the bits placed below; v is subtracted because those sample bits are already
    // in the low part. With f = 3, v = 2, n = 4 and one kept row, the gap is 3 + 1 + 4 - 2 = 6
    // bits. It starts at il + 1 because bit 0 selects the half byte.
    const int32_t lift = static_cast<int32_t>(f + keptCount + n) - static_cast<int32_t>(v);
    if (lift != 0) {
        meta.Shift(lift, il + 1);
    }
    uint32_t at = il + 1;
    for (uint32_t k = 0; k < n; ++k, ++at) {
        meta.At(at) = pipeRows[k];
    }
    for (uint32_t k = 0; k < keptCount; ++k, ++at) {
        meta.At(at) = backEndRows[kept[k]];
    }
    // For f = 3 and v = 2 this places s2 alone, in the last bit of the gap.
    for (uint32_t s = v; s < f; ++s, ++at) {
        meta.At(at) = TermList{};
        meta.AddTerm(at, Term('s', s));
    }
    meta.SetBitCount(std::min<uint32_t>(meta.BitCount(), BitEquation::MaxBits));
    return meta;
}

// Keeps the last two equations built, replaced in turn; a hit doesn't change which slot goes next.
// The lock is held during the build, so threads asking for the same key don't build it twice, and
// the copy returned stays valid when the slot is reused.
BitEquation Library::MetaEquationFor(const MetaEquationKey& key) const {
    std::lock_guard<std::mutex> hold(metaLock_);
    for (uint32_t i = 0; i < 2; ++i) {
        if (metaValid_[i] && metaKeys_[i] == key) {
            return metaEquations_[i];
        }
    }
    const uint32_t slot = metaNext_;
    metaNext_ ^= 1u;
    metaEquations_[slot] = BuildMetaEquation(key);
    metaKeys_[slot] = key;
    metaValid_[slot] = true;
    ++metaBuilds_;
    return metaEquations_[slot];
}

uint64_t Library::MetaEquationBuilds() const {
    std::lock_guard<std::mutex> hold(metaLock_);
    return metaBuilds_;
}

// Keeps the pipe bits of the XOR value and moves them to the interleave position of a byte
// address. With three bits, an interleave of 8 and a value of 22, 22 & 7 = 6 gives 6 << 8 = 1536.
uint64_t Library::MetaPipeBankBits(uint32_t flags, uint32_t mode, uint32_t pipeBankXor) const {
    const uint32_t bits = MetaPipeBits((flags & MetaFlag::PipeAligned) != 0, mode);
    return uint64_t{pipeBankXor & ((1u << bits) - 1)} << pipeInterleaveLog2_;
}

// Fills info first, since the block extents in it are part of the equation's key. The equation is
// written only on success, and a fragment count of 0 is taken as 1.
Result Library::DepthMetaEquation(uint32_t flags, uint32_t mode, uint32_t bpe, uint32_t width, uint32_t height,
                                  uint32_t slices, uint32_t mipLevels, uint32_t fragments, BitEquation* equation,
                                  DepthMetaOutput* info) const {
    if (mipLevels > 1) {
        return Result::NotAvailable;
    }
    if (bpe == 0 || bpe % 8 != 0 || bpe > 128 || fragments > 16) {
        return Result::InvalidInput;
    }
    DepthMetaInput in{sizeof(DepthMetaInput), flags, 0, mode, width, height, slices, 1, 0};
    *info = {};
    info->size = sizeof(DepthMetaOutput);
    if (const Result r = DepthMetaInfo(&in, info); r != Result::Ok) {
        return r;
    }
    const MetaEquationKey key = MetaKey(0, ElemLog2(bpe), Log2Floor(std::max(fragments, 1u)), flags, MetaDepth, mode,
                                        Resource2D, {info->blockWidth, info->blockHeight, 1}, kPixelUnit);
    *equation = MetaEquationFor(key);
    return Result::Ok;
}

Result Library::DepthMetaAddress(const DepthMetaAddressInput* input, MetaAddressOutput* output) const {
    if (!RecordsFit(input, output)) {
        return Result::RecordSizeMismatch;
    }
    const DepthMetaAddressInput& in = *input;
    BitEquation eq;
    DepthMetaOutput info{};
    const Result r = DepthMetaEquationOf(in, &eq, &info);
    if (r != Result::Ok) {
        return r;
    }
    // Checked only after the surface itself is accepted, so an invalid surface reports its own
    // error first.
    if (!Inside(in.x, in.y, in.slice, in.width, in.height, in.slices)) {
        return Result::InvalidInput;
    }
    const uint64_t block = BlockIndex(in.x, in.y, in.slice, info.blockWidth, info.blockHeight, info.pitch, info.height);
    const uint64_t value = eq.Evaluate({in.x, in.y, in.slice, 0, static_cast<uint32_t>(block)});
    // The XOR value applies to byte addresses, so it comes in after the half-byte bit has been
    // shifted out.
    output->address = (value >> 1) ^ MetaPipeBankBits(in.flags, in.swizzleMode, in.pipeBankXor);
    return Result::Ok;
}

// Inverse of DepthMetaAddress: undoes the pipe XOR, solves the equation for the block and the
// position in it, and rebuilds the full coordinates from both.
Result Library::DepthMetaCoord(const DepthMetaCoordInput* input, DepthMetaCoordOutput* output) const {
    if (!RecordsFit(input, output)) {
        return Result::RecordSizeMismatch;
    }
    const DepthMetaCoordInput& in = *input;
    BitEquation eq;
    DepthMetaOutput info{};
    const Result r = DepthMetaEquationOf(in, &eq, &info);
    if (r != Result::Ok) {
        return r;
    }
    if (in.address >= info.metaSize) {
        return Result::InvalidInput;
    }
    // Applying the same XOR again cancels it. This must happen before the shift, which restores
    // the half-byte bit the equation expects.
    const uint64_t address = (in.address ^ MetaPipeBankBits(in.flags, in.swizzleMode, in.pipeBankXor)) << 1;
    BitCoords solved{};
    eq.Solve(address, info.blocksPerSlice, &solved);
    // At least 1, here and for the pitch below, so that the divisions can't be by zero.
    const uint32_t perSlice = std::max(info.blocksPerSlice, 1u);
    const uint32_t pitchBlocks = std::max(info.pitch / info.blockWidth, 1u);
    const uint32_t inSlice = solved.block % perSlice;
    output->slice = solved.block / perSlice;
    // With 8 blocks per slice and 4 per row, block 13 is slice 1, row 1, column 1. The masks keep
    // the part within the block and need power-of-two block extents.
    output->y = (inSlice / pitchBlocks) * info.blockHeight + (solved.y & (info.blockHeight - 1));
    output->x = (inSlice % pitchBlocks) * info.blockWidth + (solved.x & (info.blockWidth - 1));
    return Result::Ok;
}

Result Library::ColorMaskMetaAddress(const ColorMaskMetaAddressInput* input, ColorMaskMetaAddressOutput* output) const {
    if (!RecordsFit(input, output)) {
        return Result::RecordSizeMismatch;
    }
    const ColorMaskMetaAddressInput& in = *input;
    if ((in.flags & MetaFlag::Unaligned) != 0 || in.resourceType > Resource3D) {
        return Result::InvalidInput;
    }
    ColorMaskMetaInput infoIn{
        sizeof(ColorMaskMetaInput), in.flags, 0, 0, in.swizzleMode, in.width, in.height, in.slices};
    ColorMaskMetaOutput info{};
    info.size = sizeof(info);
    if (const Result r = ColorMaskMetaInfo(&infoIn, &info); r != Result::Ok) {
        return r;
    }
    if (!Inside(in.x, in.y, in.slice, in.width, in.height, in.slices)) {
        return Result::InvalidInput;
    }
    const uint32_t maskBits = FmaskBitsPerPixel(in.samples, in.fragments);
    // The fragment log2 is 0 because the sample count enters through the element size instead: a
    // 32-bit mask gives log2(32 / 8) = 2, and masks below 8 bits count as one byte.
    const MetaEquationKey key =
        MetaKey(0, Log2Floor(std::max(maskBits, 8u) / 8), 0, in.flags, MetaColorMask, in.swizzleMode, in.resourceType,
                {info.blockWidth, info.blockHeight, 1}, kPixelUnit);
    const BitEquation eq = MetaEquationFor(key);
    const uint64_t block = BlockIndex(in.x, in.y, in.slice, info.blockWidth, info.blockHeight, info.pitch, info.height);
    const uint64_t value = eq.Evaluate({in.x, in.y, in.slice, 0, static_cast<uint32_t>(block)});
    output->address = (value >> 1) ^ MetaPipeBankBits(in.flags, in.swizzleMode, in.pipeBankXor);
    // Two entries share a byte, and the bit that the shift to a byte address drops tells which
    // half is meant.
    output->bitOffset = (value & 1u) != 0 ? 4 : 0;
    return Result::Ok;
}

// Handles a single mip level and aligned metadata only; other requests give NotAvailable before
// any layout is computed.
Result Library::CompressionMetaAddress(const CompressionMetaAddressInput* input, MetaAddressOutput* output) const {
    if (!RecordsFit(input, output)) {
        return Result::RecordSizeMismatch;
    }
    const CompressionMetaAddressInput& in = *input;
    if (in.mipLevels > 1 || in.layout > 1 || (in.flags & MetaFlag::Unaligned) != 0) {
        return Result::NotAvailable;
    }
    CompressionMetaInput infoIn{};
    infoIn.size = sizeof(infoIn);
    infoIn.flags = in.flags;
    infoIn.resourceType = in.resourceType;
    infoIn.swizzleMode = in.swizzleMode;
    infoIn.bitsPerElement = in.bitsPerElement;
    infoIn.width = in.width;
    infoIn.height = in.height;
    infoIn.depth = in.depth;
    infoIn.fragments = in.fragments;
    infoIn.mipLevels = 1;
    CompressionMetaOutput info{};
    info.size = sizeof(info);
    if (const Result r = CompressionMetaInfo(&infoIn, &info); r != Result::Ok) {
        return r;
    }
    const uint32_t frags = std::max(in.fragments, 1u);
    // Also protects the divisions by the block width below, and limits fragments to 16, with 0
    // counted as 1.
    if (info.blockWidth == 0 || in.x >= in.width || in.y >= in.height || in.sample >= frags ||
        in.slice >= std::max(in.depth, 1u) || frags > 16) {
        return Result::InvalidInput;
    }
    const MetaEquationKey key =
        MetaKey(in.layout, ElemLog2(in.bitsPerElement), Log2Floor(frags), in.flags, MetaCompression, in.swizzleMode,
                in.resourceType, {info.blockWidth, info.blockHeight, info.blockDepth},
                {info.unitWidth, info.unitHeight, info.unitDepth});
    const BitEquation eq = MetaEquationFor(key);
    // Same order as BlockIndex, except that the slice is first divided by the block depth, because
    // a thick block spans several slices.
    const uint64_t block =
        uint64_t{in.x / info.blockWidth} +
        uint64_t{info.pitch / info.blockWidth} *
            (uint64_t{in.slice / info.blockDepth} * (info.height / info.blockHeight) + in.y / info.blockHeight);
    // This is the only address path that passes a real sample index; the depth and colour-mask
    // ones pass 0.
    const uint64_t value = eq.Evaluate({in.x, in.y, in.slice, in.sample, static_cast<uint32_t>(block)});
    output->address = (value >> 1) ^ MetaPipeBankBits(in.flags, in.swizzleMode, in.pipeBankXor);
    return Result::Ok;
}

} // namespace Lib
} // namespace SurfaceAddr
