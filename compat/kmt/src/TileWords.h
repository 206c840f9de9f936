#pragma once
// The tiling rows the simulated kernel driver programs for the older
// families: 32 tile-mode words and 16 macro-mode words, in the register
// layout of the family's generation. Each family's set covers the linear,
// one-dimensional, thin, thick, rotated and sparse rows the address
// library chooses among, with the chip's own pipe layout in every row.
#include <cstdint>

namespace kmt {

struct TileWords {
    uint32_t tileModes[32];
    uint32_t macroModes[16];
};

// All zero for the newest families and unknown chips.
TileWords LookUpTileWords(uint32_t familyId, uint32_t revisionId);

// Pipes of the chip's pipe layout (0 for chips without tiling rows).
uint32_t TilePipes(uint32_t familyId, uint32_t revisionId);

} // namespace kmt
