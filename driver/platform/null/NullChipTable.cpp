#include "null/NullChipTable.h"

namespace Platform {

namespace {

// The PCI identifiers are this driver's own numbering of the chips. Entry 14
// is a placeholder without a revision or a device identifier; entry 15 is
// empty.
constexpr NullChipEntry kChips[NullChipCount] = {
    {"DURNOK", 110, 5, 0, 10, 0x6700},     {"VESPARO", 110, 70, 129, 10, 0x6701},
    {"KILMARO", 120, 20, 129, 10, 0x6800}, {"TORVESH", 120, 40, 128, 10, 0x6801},
    {"MERRILAN", 125, 129, 0, 10, 0x6850}, {"FENWIRE", 125, 161, 1, 10, 0x6851},
    {"LOSTRAM", 130, 1, 129, 10, 0x6900},  {"WEMBLIN", 135, 1, 196, 10, 0x6950},
    {"PRAVEL", 130, 21, 0, 10, 0x6901},    {"ZOLTER", 130, 60, 204, 10, 0x6902},
    {"HUSKARN", 135, 97, 128, 10, 0x6951}, {"ARDIVEN", 141, 1, 195, 13, 0x7300},
    {"TEVOLA", 142, 1, 129, 13, 0x7400},   {"GORVENT", 141, 20, 0, 13, 0x7301},
    {"SALVIRN", 141, 0, 0, 13, 0},         {"", 0, 0, 0, 0, 0},
};

} // namespace

const NullChipEntry* GetNullChip(uint32_t index) { return index < NullChipCount ? &kChips[index] : nullptr; }

bool IsValidNullChip(const NullChipEntry& entry) {
    return entry.familyId != 0 && entry.revisionId != 0 && entry.engineVersion != 0 && entry.deviceId != 0;
}

} // namespace Platform
