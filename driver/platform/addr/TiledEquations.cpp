// Address equations of the tiled back ends: the micro-tile bits, then the
// bank-tile bits, with the pipe and bank functions spliced in as XOR terms
// at the interleave, so shaders address a tiled block without the library.
#include "TiledLib.h"
#include "LayoutMath.h"

#include <cstring>

namespace SurfaceAddr {
inline namespace Lib {

namespace {

enum Channel : uint8_t { ChX = 0, ChY = 1, ChZ = 2 };

ChannelByte Term(uint32_t channel, uint32_t index) { return ChannelByte(1u | (channel << 1) | (index << 3)); }

ChannelByte* TermsOf(Equation* e, uint32_t slot) { return slot == 0 ? e->addr : slot == 1 ? e->xor1 : e->xor2; }

// One address bit: up to three terms, packed to the front.
struct BitTerms {
    ChannelByte t[3];
};

void PutBit(Equation* e, uint32_t position, BitTerms bit) {
    uint32_t n = 0;
    ChannelByte packed[3] = {};
    for (ChannelByte term : bit.t) {
        if (term != 0) {
            packed[n++] = term;
        }
    }
    for (uint32_t slot = 0; slot < 3; ++slot) {
        TermsOf(e, slot)[position] = packed[slot];
    }
}

bool Append(Equation* e, BitTerms bit) {
    if (e->numBits >= EquationMaxBits) {
        return false;
    }
    PutBit(e, e->numBits++, bit);
    return true;
}

// Inserts the bits at a position; the bits there and above move up.
bool Insert(Equation* e, uint32_t position, const BitTerms* bits, uint32_t count) {
    if (position > e->numBits || e->numBits + count > EquationMaxBits) {
        return false;
    }
    for (uint32_t slot = 0; slot < 3; ++slot) {
        ChannelByte* terms = TermsOf(e, slot);
        std::memmove(terms + position + count, terms + position, e->numBits - position);
    }
    for (uint32_t i = 0; i < count; ++i) {
        PutBit(e, position + i, bits[i]);
    }
    e->numBits += count;
    return true;
}

// Pipe terms by configuration: per bit up to three coordinate bits, each
// coded as channel * 16 + bit index (0 for none).
constexpr uint8_t X(uint32_t b) { return uint8_t(0x10 | b); }
constexpr uint8_t Y(uint32_t b) { return uint8_t(0x20 | b); }
struct PipeRow {
    uint32_t config;
    uint32_t bits;
    uint8_t terms[4][3];
};
constexpr PipeRow kPipeRows[] = {
    {1, 1, {{X(3), Y(3)}}},
    {5, 2, {{X(4), Y(3)}, {X(3), Y(4)}}},
    {6, 2, {{X(3), Y(3), X(4)}, {X(4), Y(4)}}},
    {7, 2, {{X(3), Y(3), X(4)}, {X(4), Y(5)}}},
    {8, 2, {{X(3), Y(3), X(5)}, {X(5), Y(5)}}},
    {9, 3, {{X(4), Y(3), X(5)}, {X(3), Y(5)}, {}}},
    {10, 3, {{X(4), Y(3), X(5)}, {X(3), Y(4)}, {X(4), Y(5)}}},
    {11, 3, {{X(4), Y(3), X(5)}, {X(3), Y(4)}, {X(5), Y(5)}}},
    {12, 3, {{X(3), Y(3), X(4)}, {X(5), Y(4)}, {X(4), Y(5)}}},
    {13, 3, {{X(3), Y(3), X(4)}, {X(4), Y(4)}, {X(5), Y(5)}}},
    {14, 3, {{X(3), Y(3), X(4)}, {X(4), Y(6)}, {X(5), Y(5)}}},
    {15, 3, {{X(3), Y(3), X(5)}, {X(6), Y(5)}, {X(5), Y(6)}}},
    {17, 4, {{X(4), Y(3)}, {X(3), Y(4)}, {X(5), Y(6)}, {X(6), Y(5)}}},
    {18, 4, {{X(3), Y(3), X(4)}, {X(4), Y(4)}, {X(5), Y(6)}, {X(6), Y(5)}}},
};

// Bank terms: tx i coded 0x10 | i, ty i coded 0x20 | i.
struct BankRow {
    uint32_t banks;
    uint32_t aspectMask; // bit log2(aspect) set for the aspects the row serves
    uint8_t terms[4][3];
};
constexpr uint8_t TX(uint32_t i) { return X(i); }
constexpr uint8_t TY(uint32_t i) { return Y(i); }
constexpr BankRow kBankRows[] = {
    {2, 0x1, {{TY(0), TX(0)}}},
    {2, 0xE, {{TX(0), TY(0)}}},
    {4, 0x1, {{TY(1), TX(0)}, {TY(0), TX(1)}}},
    {4, 0x2, {{TX(0), TY(1)}, {TY(0), TX(1)}}},
    {4, 0xC, {{TX(0), TY(1)}, {TX(1), TY(0)}}},
    {8, 0x1, {{TY(2), TX(0)}, {TY(1), TY(2), TX(1)}, {TY(0), TX(2)}}},
    {8, 0x2, {{TX(0), TY(2)}, {TY(1), TY(2), TX(1)}, {TY(0), TX(2)}}},
    {8, 0xC, {{TX(0), TY(2)}, {TX(1), TY(1), TY(2)}, {TY(0), TX(2)}}},
    {16, 0x1, {{TY(3), TX(0)}, {TY(2), TY(3), TX(1)}, {TY(1), TX(2)}, {TY(0), TX(3)}}},
    {16, 0x2, {{TX(0), TY(3)}, {TY(2), TY(3), TX(1)}, {TY(1), TX(2)}, {TY(0), TX(3)}}},
    {16, 0x4, {{TX(0), TY(3)}, {TX(1), TY(2), TY(3)}, {TY(1), TX(2)}, {TY(0), TX(3)}}},
    {16, 0x8, {{TX(0), TY(3)}, {TX(1), TY(2), TY(3)}, {TX(2), TY(1)}, {TY(0), TX(3)}}},
};

// "Unlimited" extent of a macro tile whose mode does not wrap.
constexpr uint32_t kNoLimit = 32;

} // namespace

uint32_t TiledLib::MicroEquation(uint32_t elementClass, int32_t mode, uint32_t kind, Equation* equation) {
    *equation = Equation{};
    MicroBit order[9];
    const uint32_t count = MicroOrder(kind, 8u << elementClass, std::max(Thickness(mode), 1u), order);
    if (count == 0 || elementClass > 4) {
        return 4;
    }
    // The x channel counts bytes: the element's own bytes come first.
    for (uint32_t b = 0; b < elementClass; ++b) {
        Append(equation, {{Term(ChX, b)}});
    }
    for (uint32_t i = 0; i < count; ++i) {
        const MicroBit& m = order[i];
        const uint32_t channel = m.channel == 'x' ? ChX : m.channel == 'y' ? ChY : ChZ;
        const uint32_t index = m.index + (channel == ChX ? elementClass : 0);
        if (m.channel == 0 || !Append(equation, {{Term(channel, index)}})) {
            return 4;
        }
    }
    return 0;
}

uint32_t TiledLib::PipeEquation(uint32_t elementClass, uint32_t log2Width, uint32_t log2Height, const TileInfo& info,
                                Equation* equation) const {
    const PipeRow* row = nullptr;
    for (const PipeRow& r : kPipeRows) {
        if (r.config == info.pipeLayout) {
            row = &r;
        }
    }
    if (row == nullptr) {
        return 4;
    }
    BitTerms bits[4] = {};
    for (uint32_t i = 0; i < row->bits; ++i) {
        for (uint32_t j = 0; j < 3; ++j) {
            const uint8_t code = row->terms[i][j];
            const uint32_t b = code & 0xF;
            const bool isX = (code & 0x10) != 0;
            // A coordinate bit past the macro tile's extent is no term.
            if (code == 0 || b + 1 > (isX ? log2Width : log2Height)) {
                continue;
            }
            bits[i].t[j] = isX ? Term(ChX, b + elementClass) : Term(ChY, b);
        }
    }
    if (row->bits == 4 && (chipFlags_ & 0x100000) != 0) {
        const BitTerms first = bits[0];
        bits[0] = bits[1];
        bits[1] = bits[2];
        bits[2] = bits[3];
        bits[3] = first;
    }
    *equation = Equation{};
    for (uint32_t i = 0; i < row->bits; ++i) {
        Append(equation, bits[i]);
    }
    return 0;
}

uint32_t TiledLib::BankEquation(uint32_t elementClass, uint32_t log2Width, uint32_t log2Height, const TileInfo& info,
                                Equation* equation) const {
    // These configurations' first bank bit is not an XOR of coordinate bits.
    if ((info.pipeLayout == 8 || info.pipeLayout == 15) && info.bankTilesWide == 1) {
        return 4;
    }
    const BankRow* row = nullptr;
    for (const BankRow& r : kBankRows) {
        if (r.banks == info.bankCount && (r.aspectMask & (1u << Log2Of(info.macroAspect))) != 0 &&
            (info.macroAspect & (info.macroAspect - 1)) == 0 && info.macroAspect != 0 && info.macroAspect <= 8) {
            row = &r;
        }
    }
    if (row == nullptr) {
        return 4;
    }
    const uint32_t b = Log2Of(PipesOfConfig(info.pipeLayout)) + Log2Of(info.bankTilesWide) + 3;
    const uint32_t h = Log2Of(info.bankTilesHigh) + 3;
    *equation = Equation{};
    for (uint32_t i = 0; i < Log2Of(info.bankCount); ++i) {
        BitTerms bit = {};
        for (uint32_t j = 0; j < 3; ++j) {
            const uint8_t code = row->terms[i][j];
            const uint32_t n = code & 0xF;
            if (code == 0) {
                continue;
            }
            if ((code & 0x10) != 0) {
                bit.t[j] = b + n < log2Width ? Term(ChX, b + n + elementClass) : 0;
            } else {
                bit.t[j] = h + n < log2Height ? Term(ChY, h + n) : 0;
            }
        }
        Append(equation, bit);
    }
    return 0;
}

uint32_t TiledLib::MacroEquation(uint32_t elementClass, int32_t mode, uint32_t kind, const TileInfo& info,
                                 Equation* equation) const {
    if (MicroEquation(elementClass, mode, kind, equation) != 0) {
        return 4;
    }
    const uint32_t pipes = PipesOfConfig(info.pipeLayout);
    const uint32_t lp = Log2Of(pipes);
    for (uint32_t i = 0; i < Log2Of(info.bankTilesWide); ++i) {
        if (!Append(equation, {{Term(ChX, lp + 3 + elementClass + i)}})) {
            return 4;
        }
    }
    for (uint32_t i = 0; i < Log2Of(info.bankTilesHigh); ++i) {
        if (!Append(equation, {{Term(ChY, 3 + i)}})) {
            return 4;
        }
    }
    uint32_t w = kNoLimit, h = kNoLimit;
    if ((TileModeProps(mode) & TileProp::Wrap) != 0 && info.macroAspect != 0) {
        w = Log2Of(pipes * info.macroAspect * info.bankTilesWide * 8);
        h = Log2Of(info.bankTilesHigh * info.bankCount * 8 / info.macroAspect);
    }
    Equation part{};
    if (PipeEquation(elementClass, w, h, info, &part) != 0) {
        return 4;
    }
    const uint32_t at = Log2Of(interleaveBytes_);
    BitTerms bits[EquationMaxBits];
    auto spliceAt = [&](uint32_t position) {
        for (uint32_t i = 0; i < part.numBits; ++i) {
            bits[i] = {{part.addr[i], part.xor1[i], part.xor2[i]}};
        }
        return Insert(equation, position, bits, part.numBits);
    };
    if (!spliceAt(at) || BankEquation(elementClass, w, h, info, &part) != 0 || !spliceAt(at + lp)) {
        return 4;
    }
    return 0;
}

int32_t TiledLib::StoreEquation(const Equation& equation, uint32_t key, uint32_t width, uint32_t height,
                                uint32_t depth) {
    if (equationCount_ >= kMaxEquations) {
        return -1;
    }
    const uint32_t i = equationCount_++;
    equations_[i] = equation;
    equationKeys_[i] = key;
    blockWidth_[i] = width;
    blockHeight_[i] = height;
    blockDepth_[i] = depth;
    return int32_t(i);
}

void TiledLib::BuildEquationTable() {
    equationCount_ = 0;
    firstExtraEquation_ = 0;
    for (auto& byClass : equationIndex_) {
        for (int32_t& index : byClass) {
            index = -1;
        }
    }
    for (uint32_t k = 0; k < 5; ++k) {
        const uint32_t d = 8u << k;
        for (uint32_t j = 0; j < tileModeCount_ && j < TileModeEntryCount; ++j) {
            TileInfo info = tileModes_[j].info;
            int32_t mode = tileModes_[j].tileMode;
            uint32_t kind = tileModes_[j].microKind;
            MacroModeOfIndex(int32_t(j), 0, d, 1, &info, &mode, &kind);
            const bool micro = IsMicroMode(mode);
            const bool macro = IsMacroMode(mode);
            const uint32_t thickness = std::max(Thickness(mode), 1u);
            bool usable = (micro || macro) && mode != int32_t(TileMode::MacroThick) &&
                          mode != int32_t(TileMode::MacroThinRotating) &&
                          mode != int32_t(TileMode::MacroThickRotating) && mode != int32_t(TileMode::MacroThicker) &&
                          mode != int32_t(TileMode::MacroThickerRotating);
            usable = usable && !(kind == uint32_t(MicroKind::Depth) && d > 32);
            if (usable && macro) {
                usable = info.splitBytes >= thickness * (d / 8) * 64 && MacroRowTakesEquation(j, k);
            }
            if (!usable) {
                continue;
            }
            const uint32_t keyKind = kind == uint32_t(MicroKind::Depth) ? uint32_t(MicroKind::Thin) : kind;
            const uint32_t key = k | (uint32_t(mode & 0x1F) << 3) | ((keyKind & 7u) << 8) |
                                 ((info.pipeLayout & 0x1Fu) << 11) | ((Log2Of(info.bankCount) & 7u) << 16) |
                                 ((info.bankTilesWide & 0xFu) << 19) | ((info.bankTilesHigh & 0xFu) << 23) |
                                 ((info.macroAspect & 7u) << 27) | EquationKeyExtra(j);
            int32_t index = -1;
            for (uint32_t e = 0; e < equationCount_ && index < 0; ++e) {
                if (equationKeys_[e] == key) {
                    index = int32_t(e);
                }
            }
            if (index < 0) {
                Equation eq{};
                const uint32_t built =
                    micro ? MicroEquation(k, mode, kind, &eq) : MacroEquation(k, mode, kind, info, &eq);
                if (built != 0) {
                    continue;
                }
                uint32_t width = 8, height = 8;
                if (macro) {
                    width = PipesOfConfig(info.pipeLayout) * info.macroAspect * info.bankTilesWide * 8;
                    height = info.macroAspect != 0 ? info.bankTilesHigh * info.bankCount * 8 / info.macroAspect : 0;
                }
                const uint64_t bytes = uint64_t(width) * height * (d / 8);
                if ((key & (1u << 30)) != 0 && bytes != 0 && bytes < 65536) {
                    // Sparse blocks are 64 KiB: widen with more x bits.
                    const uint32_t r = uint32_t(65536 / bytes);
                    const uint32_t from = k + Log2Of(width);
                    bool fits = true;
                    for (uint32_t l = 0; l < Log2Of(r) && fits; ++l) {
                        fits = Append(&eq, {{Term(ChX, from + l)}});
                    }
                    if (!fits) {
                        continue;
                    }
                    width *= r;
                }
                index = StoreEquation(eq, key, width, height, thickness);
            }
            equationIndex_[k][j] = index;
        }
    }
    BuildExtraEquations();
}

uint32_t TiledLib::GetEquationTable(const Equation** first) const {
    *first = equationCount_ != 0 ? equations_ : nullptr;
    return equationCount_;
}

bool TiledLib::EquationBlock(int32_t index, uint32_t* width, uint32_t* height, uint32_t* depth) const {
    if (index < 0 || uint32_t(index) >= equationCount_) {
        return false;
    }
    *width = blockWidth_[index];
    *height = blockHeight_[index];
    *depth = blockDepth_[index];
    return true;
}

} // namespace Lib
} // namespace SurfaceAddr
