#pragma once
#include <cstdint>

namespace sc {

// Native hardware encodings of an instruction, as the instruction lists name
// them. GLOBAL and SCRATCH are the flat encoding with its segment field set.
enum class SCHwFormat : uint8_t {
    None,
    SOP1,
    SOP2,
    SOPK,
    SOPC,
    SOPP,
    SMRD,
    SMEM,
    VOP1,
    VOP2,
    VOPC,
    VOP3,
    VOP3P,
    VINTRP,
    DS,
    MUBUF,
    MTBUF,
    MIMG,
    EXP,
    FLAT,
    GLOBAL,
    SCRATCH,
};

// The opcode translation tables, generated at build time: one per emitter
// generation (0 the oldest ... 4 the newest). The oldest table is complete;
// each newer one is an overlay in which kHwOpcodeUnchanged asks the next
// older table. kHwOpcodeNone marks an opcode the generation cannot encode.
constexpr int kHwOpcodeTables = 5;
constexpr int kHwOpcodeTableSize = 1000;
constexpr int16_t kHwOpcodeUnchanged = -2;
constexpr int16_t kHwOpcodeNone = -3;
extern const int16_t kHwOpcodeOverlay[kHwOpcodeTables][kHwOpcodeTableSize];
extern const uint8_t kHwOpcodeFormat[kHwOpcodeTables][kHwOpcodeTableSize];

// The emitter generation of a compiler family (1 oldest ... 7 newest): the
// second and third family share the second table, the fourth and fifth the
// third.
int HwOpcodeTableOfFamily(int family);

// The hardware opcode of a compiler opcode in the table's generation, after
// the overlays are resolved; kHwOpcodeNone when there is none (also for an
// opcode outside the tables).
int HwOpcodeOf(int table, int32_t opcode);
// The native encoding of that hardware opcode; None when there is none.
SCHwFormat HwFormatOf(int table, int32_t opcode);

} // namespace sc
