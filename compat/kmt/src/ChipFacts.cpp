/*
 * Turns a GPU's family and revision into chip facts, using a constant table and no other state. A
 * lookup starts from a small default layout and overwrites it from the matching row, so an
 * unlisted chip still gets an answer. The kernel multiplies engines by back ends per engine, and
 * hands the address word to the copy engine.
 */
#include "ChipFacts.h"

namespace kmt {

namespace {

struct Row {
    uint32_t family;
    // Both ends of a band are inclusive. Bands of one family must not overlap: the lookup runs on
    // after a match, so a later row would win.
    uint32_t revLo;
    uint32_t revHi;
    uint32_t se;
    uint32_t sa;
    uint32_t cu;
    uint32_t rb;
    uint32_t l2;
    uint32_t addrConfig; // 0: the generation's usual word
};

// clang-format off
const Row kRows[] = {
    {110,   5,  19, 2, 2,  8, 4, 12, 0x02011003}, {110,  21,  39, 2, 2, 5, 4,  8, 0}, {110, 41, 59, 1, 2, 5, 4, 4, 0},
    {110,  60,  69, 1, 1,  6, 2,  4, 0}, {110,  70, 254, 1, 1, 5, 1,  2, 0x02010001},
    {120,  20,  39, 2, 1,  7, 2,  4, 0x02011002}, {120,  40,  59, 4, 1, 11, 4, 16, 0x02011003},
    {125,   1,  64, 1, 1,  8, 2,  4, 0}, {125,  65, 128, 1, 1, 8, 2,  4, 0},
    {125, 129, 160, 1, 1,  2, 1,  2, 0x02010001}, {125, 161, 254, 1, 1, 2, 1,  2, 0x02010001},
    {130,   1,  19, 1, 1,  6, 2,  2, 0x22010001}, {130,  20,  39, 4, 1, 8, 2, 12, 0x22011003},
    {130, 60, 79, 4, 1, 16, 4, 16, 0x22011003}, {130,  80,  89, 4, 1,  9, 2,  8, 0},
    {130,  90,  99, 2, 1, 8, 2,  4, 0}, {130, 100, 109, 2, 1, 5, 2, 4, 0}, {130, 110, 254, 4, 1,  6, 4,  8, 0},
    {135,   1,  15, 1, 1,  8, 2,  4, 0x22011003}, {135,  16,  32, 1, 1, 8, 2,  4, 0x22011003},
    {135,  97, 254, 1, 1, 3, 1, 2, 0x22010001}, {141,   1,  19, 4, 1, 16, 4, 16, 0x2A110012},
    {141,  20,  39, 4, 1, 5, 2,  8, 0x26110011}, {142,   1, 128, 1, 1, 11, 2,  4, 0x26010011},
    {142, 129, 254, 1, 1, 3, 1,  2, 0},
};
// clang-format on

uint32_t DefaultIp(uint32_t family) {
    switch (family) {
    case 110: return 30;
    case 120:
    case 125: return 27;
    case 130:
    case 135: return 32;
    // Families 141 and 142 land here, as does any family not named above.
    default: return 40;
    }
}

} // namespace

ChipFacts LookUpChipFacts(uint32_t familyId, uint32_t revisionId) {
    // Chips without a word of their own keep the generation's usual one.
    ChipFacts f = {
        1, 1, 2, 1, 2, DefaultIp(familyId), 48, familyId >= 141 ? 0x26010011u : 0x22011003u, familyId >= 141};
    for (const Row& r : kRows) {
        if (r.family == familyId && revisionId >= r.revLo && revisionId <= r.revHi) {
            f.shaderEngines = r.se;
            f.shaderArrays = r.sa;
            f.cuPerArray = r.cu;
            f.rbPerEngine = r.rb;
            f.l2Channels = r.l2;
            // Family 110, revision 25 matches band 21-39: 2 engines of 4 back ends make 8, and its
            // zero word leaves 0x22011003 in place.
            if (r.addrConfig != 0) {
                f.addrConfig = r.addrConfig;
            }
        }
    }
    return f;
}

} // namespace kmt
