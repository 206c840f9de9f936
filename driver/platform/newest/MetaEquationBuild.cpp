// The metadata address equation of an image's compression metadata: from
// the data surface's own address bits, the pipe and bank bits the chip
// spreads the surface over and the units (engines and back ends) it
// interleaves, which bit of a metadata address each pixel coordinate moves.
#include "newest/MaskRam.h"

#include "newest/Settings.h"
#include "newest/UniversalCmdBuffer.h"

#include <algorithm>
#include <bit>

namespace Ardo4 {

namespace {

// The order of the channels matters: HighestTerm lets a later channel win over a higher bit of an
// earlier one, while LowestTerm settles a tie for the earlier one.
constexpr uint32_t X = 0;
constexpr uint32_t Y = 1;
constexpr uint32_t Z = 2;
constexpr uint32_t S = 3; // sample
constexpr uint32_t B = 4; // block index
constexpr uint32_t Entries = 27;

// Gives entries their next bit of a channel in turn.
struct Counters {
    uint32_t next[EquationKinds] = {};
    void Put(AddressEquation& eq, uint32_t row, uint32_t channel) {
        if (row < EquationMaxRows && next[channel] < 32) {
            eq.Mask(row, channel) |= 1u << next[channel];
        }
        // The counter moves on even when the row lies past the table or the mask is full, so a
        // dropped entry never renumbers the later ones.
        ++next[channel];
    }
};

void Clear(AddressEquation& eq, uint32_t count) {
    eq = AddressEquation();
    eq.SetRowCount(count);
}

bool SameRow(const AddressEquation& a, uint32_t i, const AddressEquation& b, uint32_t j) {
    for (uint32_t k = 0; k < EquationKinds; ++k) {
        if (a.Mask(i, k) != b.Mask(j, k)) {
            return false;
        }
    }
    return true;
}

// The highest bit of the last channel the row has terms in.
bool HighestTerm(const AddressEquation& eq, uint32_t row, EquationBit* out) {
    for (uint32_t k = EquationKinds; k-- > 0;) {
        const uint32_t m = eq.Mask(row, k);
        if (m != 0) {
            *out = {k, uint8_t(31 - std::countl_zero(m))};
            return true;
        }
    }
    return false;
}

// The lowest bit over the channels, the first channel holding it.
bool LowestTerm(const AddressEquation& eq, uint32_t row, EquationBit* out) {
    uint32_t best = 32;
    for (uint32_t k = 0; k < EquationKinds; ++k) {
        const uint32_t m = eq.Mask(row, k);
        if (m != 0 && uint32_t(std::countr_zero(m)) < best) {
            best = uint32_t(std::countr_zero(m));
            *out = {k, uint8_t(best)};
        }
    }
    return best < 32;
}

bool Has(const AddressEquation& eq, uint32_t row, const EquationBit& t) {
    return (eq.Mask(row, t.kind) >> t.index & 1u) != 0;
}

// Removes one channel's terms below the limit bit.
void RemoveBelow(AddressEquation& eq, uint32_t channel, uint32_t limit) {
    eq.Prune(TermOrder::Before, {channel, uint8_t(limit)}, channel);
}

// Removes one channel's terms above the limit bit; a limit of -1 removes
// them all.
void RemoveAbove(AddressEquation& eq, uint32_t channel, int32_t limit) {
    // Cast to uint8_t, -1 would turn into 255, so bit 0 and the bits after it are removed
    // separately.
    if (limit < 0) {
        eq.Prune(TermOrder::Equal, {channel, 0}, channel);
        eq.Prune(TermOrder::After, {channel, 0}, channel);
        return;
    }
    eq.Prune(TermOrder::After, {channel, uint8_t(limit)}, channel);
}

// Clears one term from every row, leaving empty rows in place.
void ClearTerm(AddressEquation& eq, const EquationBit& t) {
    for (uint32_t row = 0; row < eq.RowCount(); ++row) {
        eq.Mask(row, t.kind) &= ~(1u << t.index);
    }
}

// Row r is bit r of the address. Rows start at eps, because the bits below it address bytes inside
// one element and stay empty. beta, eps and sigma are the logs of the block's bytes, the element's
// bytes and the samples.
void FillDataEquation(bool dcc, uint32_t mode, bool thick, uint32_t beta, uint32_t eps, uint32_t sigma,
                      AddressEquation& d) {
    Clear(d, Entries);
    Counters c;
    // With eps = 2 the rows from 2 on read X0 Y0 X1 Z0 Y1 Z1 Y2 X2; the other element sizes also
    // end at row 9.
    if (thick && mode % 4 == 0) {
        const uint32_t e = eps == 0 ? 3 : eps <= 3 ? 4 : 5;
        uint32_t row = eps;
        for (uint32_t i = 0; row <= e; ++row, ++i) {
            c.Put(d, row, i % 2 == 0 ? X : Y);
        }
        const uint32_t g = eps == 0 || eps == 4 ? 2 : eps == 1 ? 3 : 1;
        for (uint32_t i = 0; i < g; ++i, ++row) {
            c.Put(d, row, Z);
        }
        if (eps == 2) {
            c.Put(d, 6, Y);
            c.Put(d, 7, Z);
        } else if (eps == 0 || eps == 3) {
            c.Put(d, 6, X);
            c.Put(d, 7, Z);
        }
        c.Put(d, 8, Y);
        c.Put(d, 9, X);
    } else if (thick && mode % 4 == 1) {
        for (uint32_t row = eps; row <= 3; ++row) {
            c.Put(d, row, X);
        }
        c.Put(d, 4, Y);
        c.Put(d, 5, Y);
        c.Put(d, 6, Z);
        c.Put(d, 7, Z);
        if (eps <= 1) {
            c.Put(d, 8, Z);
            c.Put(d, 9, Y);
        } else if (eps == 2) {
            c.Put(d, 8, Y);
            c.Put(d, 9, X);
        } else {
            c.Put(d, 8, X);
            c.Put(d, 9, X);
        }
    }
    if (thick) {
        static constexpr uint32_t kTurn[3] = {Z, Y, X};
        for (uint32_t row = 10; row < Entries; ++row) {
            c.Put(d, row, kTurn[(row - 10) % 3]);
        }
        return;
    }
    if (dcc) {
        for (uint32_t row = eps; row <= 3; ++row) {
            c.Put(d, row, X);
        }
        // Y gets half of the 8 - eps bits below row 8, rounded down: at eps = 2 the rows read X0
        // X1, Y0 Y1 Y2, then X2.
        const uint32_t e = (8 - eps) >> 1;
        for (uint32_t row = 4; row <= 3 + e; ++row) {
            c.Put(d, row, Y);
        }
        if (eps >= 1) {
            for (uint32_t row = 4 + e; row <= 7; ++row) {
                c.Put(d, row, X);
            }
        }
        for (uint32_t row = 8; row + sigma < beta; ++row) {
            c.Put(d, row, row % 2 == 0 ? Y : X);
        }
        for (uint32_t row = beta - sigma; row < beta; ++row) {
            c.Put(d, row, S);
        }
        // The alternation resumes where the sample rows broke it off: with beta = 16 and sigma =
        // 2, row 13 holds X, rows 14 and 15 hold S0 and S1, and row 16 takes Y.
        const bool startX = (sigma % 2) != (beta % 2);
        for (uint32_t row = beta, i = 0; row < Entries; ++row, ++i) {
            c.Put(d, row, (i % 2 == 0) == startX ? X : Y);
        }
        return;
    }
    for (uint32_t row = eps; row < eps + sigma; ++row) {
        c.Put(d, row, S);
    }
    for (uint32_t row = eps + sigma, i = 0; row <= sigma + 5; ++row, ++i) {
        c.Put(d, row, i % 2 == 0 ? X : Y);
    }
    // The turn changes to Y first here: with eps = 2 and sigma = 0, rows 2 to 5 read X0 Y0 X1 Y1,
    // and row 6 takes Y2.
    for (uint32_t row = sigma + 6, i = 0; row < Entries; ++row, ++i) {
        c.Put(d, row, i % 2 == 0 ? Y : X);
    }
}

} // namespace

// Each row of an equation is one address bit, the parity of the coordinate bits set in its masks.
// The pipe and unit rows are worked out first. The metadata then starts from a plain interleave of
// the pixel bits, gives up one coordinate bit for each pipe or unit row that can be solved for
// one, and gets the full pipe and unit rows inserted instead, so the address still tells blocks
// apart.
void MaskRam::BuildEquation(const MetaSurface& surface, const Settings& settings) {
    if (surface.gfxLevel != EquationGfxLevel) {
        return;
    }
    const bool dcc = IsDcc();
    const uint32_t mode = GetSwizzleMode(surface);
    const uint32_t block = SwizzleBlockBytes(mode);
    if (block == 0) {
        return;
    }
    const uint32_t beta = Log2Of(block);
    const uint32_t eps = std::min(GetLog2ElementBytes(surface), 4u);
    const uint32_t sigma = std::min(GetLog2Samples(surface), 4u);
    const uint32_t cfg = surface.addrConfig;
    const uint32_t interleave = AddrInterleave(cfg);
    const uint32_t fragLimit = AddrFragments(cfg);
    const uint32_t engines = AddrShaderEngines(cfg);
    const uint32_t backEnds = AddrBackEnds(cfg);
    // The subtraction is unsigned: a block too small for pipe bits takes
    // the chip's whole count.
    const uint32_t n = std::min(beta - interleave - 8, AddrPipes(cfg) + engines);
    // The bound on mode comes first, since a shift by 32 or more is undefined. The mask picks
    // modes whose remainder by 4 is 0 or 1, the two thick layouts FillDataEquation knows.
    const bool thick = surface.imageType == 2 && mode < 32 && ((0x33333332u >> mode) & 1u) != 0;
    const bool merge = settings.h3182155668;
    const uint32_t base = interleave + 8;

    // The data surface's address bits, and the pipe bits above the
    // interleave that lie above the compressed block.
    FillDataEquation(dcc, mode, thick, beta, eps, sigma, data_);
    AddressEquation t = data_;
    if (dcc && sigma > 0) {
        t.Shift(-int32_t(sigma), beta - sigma);
    }
    const uint32_t h = dcc ? 0 : 3;
    // Counts the rows from base up whose highest term is a sample or comes before X bit h; the
    // pipe rows start above them. An empty row ends the count.
    uint32_t k = 0;
    for (uint32_t row = base; row < EquationMaxRows; ++row, ++k) {
        EquationBit top{};
        if (!HighestTerm(t, row, &top) || top.kind == B ||
            !(top.kind == S || Relates(TermOrder::Before, top, {X, uint8_t(h)}))) {
            break;
        }
    }
    t.CopyRows(&pipe_, base + k, int32_t(n));
    if (mode >= 16 && mode <= 31) {
        AddressEquation v;
        v.SetRowCount(n);
        for (uint32_t j = 0; j < n; ++j) {
            for (uint32_t kind = 0; kind < EquationKinds; ++kind) {
                // Higher address bits are folded into the pipe rows in reverse: with n = 4, pipe
                // row 0 gains row base + k + 7 and pipe row 3 gains base + k + 4. A thick image
                // folds in two rows at a time, counted from base + n.
                const uint32_t a = thick ? base + n + 2 * j : base + k + n + j;
                uint32_t m = a < EquationMaxRows ? t.Mask(a, kind) : 0;
                if (thick && a + 1 < EquationMaxRows) {
                    m |= t.Mask(a + 1, kind);
                }
                v.Mask(j, kind) = m;
            }
            if (sigma == 0 && mode >= 20 && !thick) {
                pipe_.Mask(j, Y) |= 1u << (n - 1 - j);
            }
        }
        for (uint32_t j = 0; j < n; ++j) {
            for (uint32_t kind = 0; kind < EquationKinds; ++kind) {
                pipe_.Mask(j, kind) |= v.Mask(n - 1 - j, kind);
            }
        }
    }

    // The units the chip interleaves: engines and back ends.
    const uint32_t g = engines + backEnds > 0 ? engines : 0;
    const uint32_t r = engines + backEnds > 0 ? backEnds : 0;
    Clear(unit_, g + r);
    {
        uint32_t nextX = r > 0 ? 4 : 5;
        uint32_t nextY = nextX;
        uint32_t f = 0;
        // A single back-end bit pairs X4 with Y4, and with Y5 too unless merge is set; the other
        // rows then go on from bit 5.
        if (g > 0 && r == 1) {
            unit_.Mask(0, X) |= 1u << nextX;
            unit_.Mask(0, Y) |= 1u << nextY;
            if (!merge) {
                unit_.Mask(0, Y) |= 1u << (nextY + 1);
            }
            ++nextX;
            ++nextY;
            f = 1;
        }
        const uint32_t span = 2 * (g + r - f);
        for (uint32_t i = 0; i < span; ++i) {
            // Walks up the rows and back down, so that each gets one Y and one X bit: with g = 2
            // and r = 2 the rows become Y4 X7, X4 Y7, Y5 X6 and X5 Y6.
            const uint32_t row = f + i < g + r ? f + i : f + (span - i - 1);
            if (i % 2 == 0) {
                unit_.Mask(row, Y) |= 1u << nextY++;
            } else {
                unit_.Mask(row, X) |= 1u << nextX++;
            }
        }
    }

    // The metadata's own order of the pixel bits.
    const uint32_t q = dcc ? std::min(sigma, fragLimit) : sigma;
    // Sample bits past the chip's fragment limit stay out of the pixel order: with sigma = 3 and
    // fragLimit = 2 under DCC, S0 and S1 join it, and S2 is inserted above the interleave at the
    // end.
    const uint32_t extra = sigma - q;
    uint32_t cx = 0, cy = 0, cz = 0, mx = 0, my = 0, mz = 0;
    GetLog2CompBlockDims(&cx, &cy, &cz);
    GetLog2MetaBlockDims(&mx, &my, &mz);
    Clear(meta_, Entries);
    {
        Counters c;
        const bool chain = surface.mipLevels > 1;
        if (thick) {
            const uint32_t turn[3] = {chain ? Y : X, chain ? X : Y, Z};
            for (uint32_t row = 0; row < Entries; ++row) {
                c.Put(meta_, row, turn[row % 3]);
            }
        } else {
            for (uint32_t row = q, i = 0; row < Entries; ++row, ++i) {
                c.Put(meta_, row, (i % 2 == 0) != chain ? X : Y);
            }
            for (uint32_t row = 0; row < q; ++row) {
                c.Put(meta_, row, S);
            }
        }
        // Modes of 4 KiB blocks without XOR keep no pipe bits above the block.
        if (mode >= 16 && mode <= 19) {
            for (uint32_t row = beta; row < Entries; ++row) {
                for (uint32_t kind = 0; kind < EquationKinds; ++kind) {
                    meta_.Mask(row, kind) = 0;
                }
            }
        }
    }
    // The steps below trim and solve unit_ and pipe_, but the rows inserted into the address at
    // the end need all their terms.
    const AddressEquation unitKept = unit_;
    const AddressEquation pipeKept = pipe_;

    // One metadata element covers a whole compressed block, so with cx = 3 the bits X0 to X2
    // cannot move its address.
    RemoveBelow(meta_, X, cx);
    RemoveBelow(meta_, Y, cy);
    RemoveBelow(meta_, Z, cz);
    if (!dcc) {
        meta_.Prune(TermOrder::Before, {X, 0}, S);
    }
    for (AddressEquation* eq : {&meta_, &pipe_}) {
        // Bits past the metadata block are left to the block index. An extent of one pixel, mx =
        // 0, gives a limit of -1 and drops the channel.
        RemoveAbove(*eq, X, int32_t(mx) - 1);
        RemoveAbove(*eq, Y, int32_t(my) - 1);
        RemoveAbove(*eq, Z, int32_t(mz) - 1);
    }
    if (g + r > 0) {
        for (uint32_t u = 0; u < unit_.RowCount(); ++u) {
            for (uint32_t j = 0; j < n; ++j) {
                // A unit row equal to a pipe row adds nothing to the address. It is emptied rather
                // than removed, so that row numbers still match unitKept.
                if (SameRow(unit_, u, pipe_, j)) {
                    for (uint32_t kind = 0; kind < EquationKinds; ++kind) {
                        unit_.Mask(u, kind) = 0;
                    }
                    break;
                }
            }
        }
    }

    // Each pipe bit takes the place of its lowest term that the metadata
    // still tells apart: a term below the compressed block is the same for
    // all of the block's pixels, so substituting it would leave the bit it
    // stands for in place and give two blocks one metadata element.
    const auto lowestInside = [&](const AddressEquation& eq, uint32_t row, EquationBit* low) {
        // Trims a copy, since the terms the search passes over still count in the row's parity.
        AddressEquation inside = eq;
        inside.RemoveTerms(TermOrder::Before, {X, uint8_t(cx)}, row, X, X);
        inside.RemoveTerms(TermOrder::Before, {Y, uint8_t(cy)}, row, Y, Y);
        inside.RemoveTerms(TermOrder::Before, {Z, uint8_t(cz)}, row, Z, Z);
        if (!dcc) {
            inside.Mask(row, S) = 0;
        }
        return LowestTerm(inside, row, low);
    };
    // The term count at or below which a unit row gets no address bit of its own: 0, or 1 under
    // merge once a pipe row was folded into it.
    uint32_t merged[EquationMaxRows] = {};
    for (uint32_t j = 0; j < n && j < pipe_.RowCount(); ++j) {
        EquationBit low{};
        // The pipe bit is still inserted later, but the metadata gives up no coordinate bit for
        // it.
        if (!lowestInside(pipe_, j, &low)) {
            continue;
        }
        meta_.Prune(TermOrder::Equal, low, low.kind);
        // Has to come before the folding below, so that row j holds only its other terms. A pipe
        // row X5 ^ Y4, solved for Y4, turns a unit row Y4 ^ X6 into X5 ^ X6.
        ClearTerm(pipe_, low);
        for (uint32_t u = 0; u < unit_.RowCount(); ++u) {
            if (Has(unit_, u, low)) {
                // The rows are parities: the pipe row's other terms take
                // the solved term's place, and a term both hold cancels.
                unit_.Mask(u, low.kind) &= ~(1u << low.index);
                for (uint32_t kind = 0; kind < EquationKinds; ++kind) {
                    unit_.Mask(u, kind) ^= pipe_.Mask(j, kind);
                }
                merged[u] = merge ? 1 : merged[u];
            }
        }
    }

    // So does each unit bit still left.
    uint32_t kept = 0;
    bool isKept[EquationMaxRows] = {};
    for (uint32_t u = 0; u < unit_.RowCount(); ++u) {
        EquationBit low{};
        if (unit_.TermCount(u) <= merged[u] || !lowestInside(unit_, u, &low)) {
            continue;
        }
        meta_.Prune(TermOrder::Equal, low, 5);
        isKept[u] = true;
        ++kept;
        // Takes the solved term out of the later rows. Row u still holds it here, so the XOR
        // cancels it: Y4 ^ X7 turns Y4 ^ X5 into X5 ^ X7.
        for (uint32_t w = u + 1; w < unit_.RowCount(); ++w) {
            if (Has(unit_, w, low)) {
                for (uint32_t kind = 0; kind < EquationKinds; ++kind) {
                    unit_.Mask(w, kind) ^= unit_.Mask(u, kind);
                }
                merged[w] = merged[u];
            }
        }
    }

    // The block index above, the kind's leading entries below, then the
    // pipe, unit and remaining sample bits above the interleave.
    {
        const uint32_t used = meta_.RowCount();
        meta_.SetRowCount(EquationMaxRows);
        for (uint32_t row = used, bit = 0; row < EquationMaxRows; ++row, ++bit) {
            for (uint32_t kind = 0; kind < EquationKinds; ++kind) {
                meta_.Mask(row, kind) = 0;
            }
            meta_.Mask(row, B) = 1u << bit;
        }
    }
    const uint32_t lead = dcc ? 1 : Kind() == 2 ? 3 : 0;
    if (lead > 0) {
        meta_.Shift(int32_t(lead), 0);
    }
    const uint32_t inserted = kept + extra + n;
    if (inserted > 0 && interleave + 9 < EquationMaxRows) {
        // This row number already counts the lead entries, so their shift has to come first. The
        // gap must match what the three loops below write: n pipe rows, kept unit rows and extra
        // sample rows.
        const uint32_t at = interleave + 9;
        meta_.Shift(int32_t(inserted), at);
        uint32_t row = at;
        for (uint32_t j = 0; j < n && row < EquationMaxRows; ++j, ++row) {
            for (uint32_t kind = 0; kind < EquationKinds; ++kind) {
                meta_.Mask(row, kind) = pipeKept.Mask(j, kind);
            }
        }
        for (uint32_t u = 0; u < unit_.RowCount() && row < EquationMaxRows; ++u) {
            if (!isKept[u]) {
                continue;
            }
            for (uint32_t kind = 0; kind < EquationKinds; ++kind) {
                meta_.Mask(row, kind) = unitKept.Mask(u, kind);
            }
            ++row;
        }
        for (uint32_t bit = q; bit < sigma && row < EquationMaxRows; ++bit, ++row) {
            for (uint32_t kind = 0; kind < EquationKinds; ++kind) {
                meta_.Mask(row, kind) = 0;
            }
            meta_.Mask(row, S) = 1u << bit;
        }
    }
    meta_.SetRowCount(EquationEntries(Size()));

    uint32_t j = 0;
    for (uint32_t row = 0; row < meta_.RowCount(); ++row) {
        const uint32_t m = meta_.Mask(row, S);
        if (m != 0) {
            // Takes each row's lowest sample bit and keeps the highest of them: rows of S0 and S1
            // give j = 2 and a granularity of 4. Without sample bits the granularity is 1.
            j = std::max(j, uint32_t(std::countr_zero(m)) + 1);
        }
    }
    granularity_ = 1u << j;
    meta_.FindRuns(surface.usage, settings.h2912214255, fragLimit, uint32_t(FirstUploadedEntry()), &summary_);
}

void MaskRam::UploadEquation(UniversalCmdBuffer* cmdBuffer, const ::Platform::GpuMemory& memory,
                             uint64_t imageOffset) const {
    if (equationSize_ == 0) {
        return;
    }
    meta_.Upload(cmdBuffer, memory, imageOffset + equationGpuOffset_, uint32_t(FirstUploadedEntry()));
}

} // namespace Ardo4
