#pragma once
// What the simulated kernel driver reports of a GPU's chip: the shader-core
// layout of its family and revision band, the IP value its firmware
// announces, memory and engine nodes. Every family and revision band the
// hardware layers tell apart has a row; other chips get the family's
// smallest layout.
#include <cstdint>

namespace kmt {

struct ChipFacts {
    uint32_t shaderEngines;
    uint32_t shaderArrays;
    uint32_t cuPerArray;
    uint32_t rbPerEngine;
    uint32_t l2Channels;
    uint32_t ipVersion; // IP value of block 1 when machine.json gives none
    uint32_t firmware; // universal-engine firmware version
    uint32_t addrConfig; // the chip's address configuration word
    bool newestGeneration;
};

ChipFacts LookUpChipFacts(uint32_t familyId, uint32_t revisionId);

// Kernel node kinds of the simulated engines, in node order; further nodes
// are unused (0xFF).
inline constexpr uint8_t kNodeKinds[] = {0, 5, 6, 4, 18, 24};

} // namespace kmt
