// Creation of the second tiled back end: chip flags, the decoding of the
// kernel driver's tile-mode and macro-mode words, and the alignment limits.
#include "TiledLibB.h"
#include "LayoutMath.h"

#include <algorithm>
#include <iterator>

namespace SurfaceAddr {
inline namespace Lib {

namespace {

int32_t RemapModeB(uint32_t field) {
    switch (field) {
    case 5: return int32_t(TileMode::SparseWrapThin);
    case 6: return int32_t(TileMode::SparseThin);
    case 8: return int32_t(TileMode::MacroThicker);
    case 9: return int32_t(TileMode::SparseWrapThick);
    case 10: return int32_t(TileMode::SparseThick);
    case 11: return int32_t(TileMode::SparseThinRotating);
    case 14: return int32_t(TileMode::MacroThickerRotating);
    case 15: return int32_t(TileMode::SparseThickRotating);
    default: return int32_t(field);
    }
}

struct RevisionBit {
    uint32_t family, lo, hi, bit;
};

constexpr uint32_t kFamilyBits[][2] = {{120, 0x40}, {125, 0x100}, {130, 0x2000}, {135, 0x2000 | 0x200000}};

constexpr RevisionBit kRevisionBits[] = {
    {120, 20, 39, 0x80},    {120, 40, 59, 0x1000},  {125, 1, 64, 0x200},      {125, 65, 128, 0x400},
    {125, 129, 254, 0x800}, {130, 0, 19, 0x4000},   {130, 20, 39, 0x8000},    {130, 60, 79, 0x10000},
    {130, 80, 89, 0x20000}, {130, 90, 99, 0x40000}, {130, 100, 109, 0x80000}, {130, 110, UINT32_MAX, 0x100000},
};

} // namespace

uint32_t TiledLibB::ChipFamilyToInternal(uint32_t family, uint32_t revision) {
    for (const RevisionBit& r : kRevisionBits) {
        if (r.family == family) {
            chipFlags_ &= ~r.bit;
        }
    }
    for (const auto& [f, bits] : kFamilyBits) {
        if (f == family) {
            chipFlags_ |= bits;
        }
    }
    for (const RevisionBit& r : kRevisionBits) {
        if (r.family == family && revision >= r.lo && revision <= r.hi) {
            chipFlags_ |= r.bit;
        }
    }
    return family == 130 || family == 135 ? 7 : 6;
}

bool TiledLibB::DecodeTileModes(const CreateInput& input) {
    uint32_t count = 0;
    const uint32_t* words = StartTileDecode(input, &count);
    if (words == nullptr) {
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t v = words[i];
        TileModeEntry& e = tileModes_[i];
        e.microKind = Field(v, 22, 3);
        e.info.pipeLayout = Field(v, 6, 5) + 1;
        e.info.splitBytes = e.microKind == uint32_t(MicroKind::Depth) ? 64u << Field(v, 11, 3) : 1u << Field(v, 25, 2);
        e.tileMode = RemapModeB(Field(v, 2, 4));
        if (!IsMacroMode(e.tileMode)) {
            e.info.bankCount = 2;
            e.info.bankTilesWide = 1;
            e.info.bankTilesHigh = 1;
            e.info.macroAspect = 1;
            e.info.splitBytes = 64;
        }
    }
    thickNeedsThinKind_ = (chipFlags_ & 0x80) != 0 || (tileModes_[18].tileMode == int32_t(TileMode::MicroThick) &&
                                                       tileModes_[18].microKind == uint32_t(MicroKind::Thin));
    chipPipes_ = PipesOfConfig(tileModes_[0].info.pipeLayout);
    return true;
}

bool TiledLibB::DecodeMacroModes(const CreateInput& input) {
    std::fill(std::begin(macroModes_), std::end(macroModes_), MacroModeEntry{});
    uint32_t count = 0;
    const uint32_t* words = MacroWords(input, &count);
    macroModeCount_ = count;
    if (words == nullptr || count > MacroModeEntryCount) {
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t v = words[i];
        MacroModeEntry& e = macroModes_[i];
        e.bankCount = 2u << Field(v, 6, 2);
        e.bankTilesWide = 1u << Field(v, 0, 2);
        e.bankTilesHigh = 1u << Field(v, 2, 2);
        e.macroAspect = 1u << Field(v, 4, 2);
        e.splitBytes = 64u << (i % 8);
    }
    return true;
}

bool TiledLibB::InitFromConfig(const CreateInput& input) {
    const bool addressOk = DecodeAddressConfig(input);
    const uint32_t f = chipFlags_;
    chipPipes_ = (f & 0x1000) != 0 ? 16 : (f & (0x80 | 0x200)) != 0 ? 4 : 2;
    if ((f & (0x8000 | 0x20000)) != 0) {
        chipPipes_ = 8;
    } else if ((f & 0x4000) != 0) {
        chipPipes_ = 2;
    } else if ((f & 0x10000) != 0) {
        chipPipes_ = 16;
    } else if ((f & (0x40000 | 0x80000)) != 0) {
        chipPipes_ = 4;
    } else if ((f & 0x100000) != 0) {
        chipPipes_ = 16;
    }
    if (!addressOk || !DecodeTileModes(input)) {
        return false;
    }
    if (!DecodeMacroModes(input)) {
        return false;
    }
    BuildEquationTable();
    return true;
}

uint32_t TiledLibB::MaxBaseAlignment() const {
    const uint64_t pipes = PipesOfConfig(tileModes_[0].info.pipeLayout);
    uint64_t largest = 65536;
    for (uint32_t i = 0; i < macroModeCount_; ++i) {
        const MacroModeEntry& e = macroModes_[i];
        largest = std::max(largest, uint64_t(e.bankCount) * e.bankTilesWide * e.bankTilesHigh * e.splitBytes * pipes);
    }
    return uint32_t(std::min<uint64_t>(largest, UINT32_MAX));
}

uint32_t TiledLibB::MaxMetaBaseAlignment() const {
    uint32_t banks = 1;
    if ((chipFlags_ & 0x2000) != 0) {
        for (uint32_t i = 0; i < macroModeCount_ && i < tileModeCount_; ++i) {
            if (IsMacroMode(tileModes_[i].tileMode)) {
                banks = std::max(banks, macroModes_[i].bankCount);
            }
        }
    }
    return WidestRowPipes() * interleaveBytes_ * banks;
}

} // namespace Lib
} // namespace SurfaceAddr
