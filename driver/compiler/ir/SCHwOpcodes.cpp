/*
 * Resolves hardware opcodes and formats through per-generation overlay tables.
 */
#include "SCHwOpcodes.h"

namespace sc {

int HwOpcodeTableOfFamily(int family) {
    if (family <= 1) return 0;
    if (family <= 3) return 1;
    if (family <= 5) return 2;
    return family == 6 ? 3 : 4;
}

int HwOpcodeOf(int table, int32_t opcode) {
    if (opcode < 0 || opcode >= kHwOpcodeTableSize || table < 0 || table >= kHwOpcodeTables) return kHwOpcodeNone;
    // With table 3 unchanged and table 2 holding 17, the answer is 17; kHwOpcodeNone also ends the
    // search.
    for (int t = table; t >= 0; --t) {
        const int16_t entry = kHwOpcodeOverlay[t][opcode];
        if (entry != kHwOpcodeUnchanged) return entry;
    }
    return kHwOpcodeNone;
}

SCHwFormat HwFormatOf(int table, int32_t opcode) {
    // This also keeps out-of-range indices from the format table, which is read without overlays.
    if (HwOpcodeOf(table, opcode) < 0) return SCHwFormat::None;
    return static_cast<SCHwFormat>(kHwOpcodeFormat[table][opcode]);
}

} // namespace sc
