#include "TileWords.h"

namespace kmt {

namespace {

// Micro kinds.
constexpr uint32_t kDisplay = 0, kThin = 1, kDepth = 2, kRotated = 3, kThick = 4;

// Register codes of the tile-mode field (the family-110 layout reads codes
// 8 as the 8-thick mode; the later layout adds the sparse codes).
enum Code : uint32_t {
    Linear = 0,
    LinearPadded = 1,
    MicroThin = 2,
    MicroThick = 3,
    MacroThin = 4,
    SparseWrapThin = 5,
    SparseThin = 6,
    MacroThick = 7,
    MacroThicker = 8,
    SparseWrapThick = 9,
    MacroThinRotating = 12,
    MacroThickRotating = 13,
    MacroThickerRotating = 14,
};

uint32_t Log2(uint32_t v) {
    uint32_t n = 0;
    while (v > 1) {
        v >>= 1;
        ++n;
    }
    return n;
}

// Register field of a pipe layout with this many pipes: layouts 1, 6, 10
// and 17 (field = layout - 1).
uint32_t PipeField(uint32_t pipes) {
    switch (pipes) {
    case 4: return 5;
    case 8: return 9;
    case 16: return 16;
    default: return 0;
    }
}

// Family 110: every row holds its own banks (8), bank width 1, bank height
// and aspect chosen so the interleave never has to raise them, and a split.
uint32_t WordA(uint32_t code, uint32_t kind, uint32_t pipeField, uint32_t splitBytes, uint32_t bankHigh,
               uint32_t aspect) {
    if (code == Linear) {
        return 0;
    }
    const bool macro = code == MacroThin || code == MacroThick || code == MacroThicker;
    const uint32_t banks = macro ? 2u : 0u; // 2 << 2 = 8 banks
    return kind | (code << 2) | (pipeField << 6) | (Log2(splitBytes / 64) << 11) | (Log2(bankHigh) << 16) |
           (Log2(aspect) << 18) | (banks << 20);
}

// Later families: the row holds mode, kind, pipe layout and a split (bytes
// for depth rows, a sample count otherwise); banks come from the macro modes.
uint32_t WordB(uint32_t code, uint32_t kind, uint32_t pipeField, uint32_t split) {
    if (code == Linear && kind == kDisplay) {
        return 0;
    }
    const uint32_t splitBits = kind == kDepth ? Log2(split / 64) << 11 : Log2(split) << 25;
    return (code << 2) | (pipeField << 6) | splitBits | (kind << 22);
}

void FillA(uint32_t pipes, TileWords* w) {
    const uint32_t p = PipeField(pipes);
    struct Row {
        uint32_t code, kind, split, bankHigh, aspect;
    };
    // clang-format off
    const Row rows[32] = {
        {MacroThin, kDepth, 256, 2, 1},   {MacroThin, kDepth, 512, 2, 1},   {MacroThin, kDepth, 2048, 2, 1},
        {MacroThin, kDepth, 2048, 2, 1},  {MicroThin, kDepth, 64, 1, 1},    {MacroThin, kDepth, 1024, 2, 1},
        {MacroThin, kDepth, 2048, 2, 1},  {MacroThin, kDepth, 4096, 2, 1},  {LinearPadded, kDisplay, 64, 1, 1},
        {MicroThin, kDisplay, 64, 1, 1},  {MacroThin, kDisplay, 2048, 4, 2}, {MacroThin, kDisplay, 2048, 2, 1},
        {MacroThin, kDisplay, 2048, 1, 1}, {MicroThin, kThin, 64, 1, 1},    {MacroThin, kThin, 2048, 4, 2},
        {MacroThin, kThin, 2048, 2, 1},   {MacroThin, kThin, 2048, 1, 1},   {MacroThin, kThin, 2048, 1, 1},
        {MicroThick, kThin, 64, 1, 1},    {MacroThicker, kThin, 2048, 1, 1}, {MacroThick, kThin, 2048, 1, 1},
        {MacroThin, kThin, 2048, 4, 2},   {MacroThin, kThin, 2048, 2, 1},   {MacroThin, kThin, 2048, 1, 1},
        {MacroThin, kThin, 2048, 1, 1},   {MacroThin, kThin, 2048, 1, 1},   {MacroThick, kThin, 2048, 1, 1},
        {MacroThick, kThin, 2048, 1, 1},  {MacroThick, kThin, 2048, 1, 1},  {MacroThick, kThin, 2048, 1, 1},
        {MacroThick, kThin, 2048, 1, 1},  {Linear, kDisplay, 64, 1, 1},
    };
    // clang-format on
    for (uint32_t i = 0; i < 32; ++i) {
        const Row& r = rows[i];
        w->tileModes[i] = WordA(r.code, r.kind, p, r.split, r.bankHigh, r.aspect);
    }
}

void FillB(uint32_t pipes, TileWords* w) {
    const uint32_t p = PipeField(pipes);
    struct Row {
        uint32_t code, kind, split;
    };
    // Rows 7, 12 and 31 are not programmed; rows 17 and 23 repeat the sparse
    // rows before them with another sample split, for surfaces whose tiles
    // miss 64 KiB with the first.
    // clang-format off
    const Row rows[32] = {
        {MacroThin, kDepth, 64},       {MacroThin, kDepth, 128},        {MacroThin, kDepth, 256},
        {MacroThin, kDepth, 512},      {MacroThin, kDepth, 2048},       {MicroThin, kDepth, 64},
        {SparseWrapThin, kDepth, 256}, {Linear, kDisplay, 1},           {LinearPadded, kDisplay, 1},
        {MicroThin, kDisplay, 1},      {MacroThin, kDisplay, 1},        {SparseWrapThin, kDisplay, 1},
        {Linear, kDisplay, 1},         {MicroThin, kThin, 1},           {MacroThin, kThin, 2},
        {MacroThinRotating, kThin, 2}, {SparseWrapThin, kThin, 1},      {SparseWrapThin, kThin, 4},
        {MicroThick, kThin, 1},        {MicroThick, kThick, 1},         {MacroThick, kThick, 1},
        {MacroThickRotating, kThick, 1}, {SparseWrapThick, kThick, 1},  {SparseWrapThick, kThick, 4},
        {MacroThick, kThin, 1},        {MacroThicker, kThick, 1},       {MacroThickerRotating, kThick, 1},
        {MicroThin, kRotated, 1},      {MacroThin, kRotated, 1},        {SparseWrapThin, kRotated, 1},
        {SparseThin, kRotated, 1},     {Linear, kDisplay, 1},
    };
    // clang-format on
    for (uint32_t i = 0; i < 32; ++i) {
        w->tileModes[i] = WordB(rows[i].code, rows[i].kind, p, rows[i].split);
    }
    auto macroWord = [](uint32_t banks, uint32_t wide, uint32_t high, uint32_t aspect) {
        return Log2(wide) | (Log2(high) << 2) | (Log2(aspect) << 4) | (Log2(banks / 2) << 6);
    };
    // Modes 0-7 by tile bytes (64 B to 8 KiB): 8 banks, taller banks for
    // small tiles so a bank row holds a whole interleave.
    const uint32_t high[8] = {4, 2, 1, 1, 1, 1, 1, 1};
    const uint32_t aspect[8] = {2, 2, 2, 1, 1, 1, 1, 1};
    for (uint32_t i = 0; i < 8; ++i) {
        w->macroModes[i] = macroWord(8, 1, high[i], aspect[i]);
    }
    // Modes 8-15 serve sparse surfaces, whose tiles are 64 KiB: banks x bank
    // width x bank height = 65536 / (64 x element bytes x pipes).
    for (uint32_t i = 0; i < 8; ++i) {
        const uint32_t bytes = 1u << (i < 4 ? i : 4);
        uint32_t target = 1024 / (bytes * pipes);
        if (target < 2) {
            target = 2;
        }
        const uint32_t banks = target < 16 ? target : 16;
        uint32_t rest = target / banks;
        const uint32_t bankHigh = rest < 8 ? rest : 8;
        rest /= bankHigh;
        const uint32_t bankWide = rest < 8 ? rest : 8;
        w->macroModes[8 + i] = macroWord(banks, bankWide, bankHigh, 1);
    }
}

} // namespace

uint32_t TilePipes(uint32_t familyId, uint32_t revisionId) {
    const uint32_t rev = revisionId;
    switch (familyId) {
    case 110: return rev < 40 ? 8 : rev < 70 ? 4 : 2;
    case 120: return rev >= 40 && rev < 60 ? 16 : rev >= 20 && rev < 40 ? 4 : 2;
    case 125: return rev >= 1 && rev <= 64 ? 4 : 2;
    case 130:
        if ((rev >= 20 && rev < 40) || (rev >= 80 && rev < 90)) {
            return 8;
        }
        if (rev >= 60 && rev < 80) {
            return 16;
        }
        if (rev >= 90 && rev < 110) {
            return 4;
        }
        return rev >= 110 ? 16 : 2;
    case 135: return 2;
    default: return 0;
    }
}

TileWords LookUpTileWords(uint32_t familyId, uint32_t revisionId) {
    TileWords w{};
    const uint32_t pipes = TilePipes(familyId, revisionId);
    if (familyId == 110) {
        FillA(pipes, &w);
    } else if (pipes != 0) {
        FillB(pipes, &w);
    }
    return w;
}

} // namespace kmt
