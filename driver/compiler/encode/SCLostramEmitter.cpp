/*
 * Encodes scalar instructions for this generation and translates abstract operation kinds into its
 * opcode numbers. The shared vector, buffer and export encoders read their bit positions from the
 * layout table returned by Layout. Each scalar encoder writes its words first and updates the
 * instruction counters only if the write succeeded. The opcode lookups return 0 when there is no
 * matching form.
 */
#include "SCLostramEmitter.h"

#include "SCEmitterFields.h"

namespace sc {

namespace {

// IsExportWord derives its range from expBase: with this value it accepts 0xC4000000 up to and
// including 0xC7FFFFFF.
constexpr SCFormatLayout kLostramLayout = {
    .vop3OpShift = 16,
    .vop3OpWidth = 10,
    .vop3ClampShift = 15,
    .vop3OpSelWidth = 0,
    .vop3SDstClamp = true,
    .dsGdsShift = 16,
    .dsOpShift = 17,
    .mtbufOpShift = 15,
    .mtbufOpWidth = 4,
    .bufferAddr64 = false,
    .mubufSlcInWord0 = true,
    .mimgD16 = true,
    .vintrpBase = 0xD4000000u,
    .expBase = 0xC4000000u,
};

} // namespace

const SCFormatLayout& SCLostramEmitter::Layout() const { return kLostramLayout; }

void SCLostramEmitter::EncodeSOP1(uint32_t op, uint32_t sdst, uint32_t ssrc0) {
    if (!Write32(SOP1Word(op, sdst, ssrc0))) return;
    // The counters are chosen by the low eight bits, while the word above was built from the
    // opcode as passed in.
    op &= 0xFFu;
    if ((op >= 28 && op <= 30) || op == 46) {
        CountBranch();
        return;
    }
    CountScalarAlu(op == 0 || op == 1 || (op >= 42 && op <= 45));
}

void SCLostramEmitter::EncodeSOP2(uint32_t op, uint32_t sdst, uint32_t ssrc0, uint32_t ssrc1) {
    if (!Write32(SOP2Word(op, sdst, ssrc0, ssrc1))) return;
    if ((op & 0x7Fu) == 41)
        CountBranch();
    else
        CountScalarAlu(false);
}

void SCLostramEmitter::EncodeSOPK(uint32_t op, uint32_t sdst, uint32_t simm16) {
    if (Write32(SOPKWord(op, sdst, simm16))) CountScalarAlu((op & 0x1Fu) <= 3);
}

uint32_t SCLostramEmitter::ScalarMemWord0(uint32_t op, uint32_t sdst, uint32_t sbase, uint32_t glc, bool imm) {
    return 0xC0000000u | Field(sbase, 6) | Field(sdst, 7) << 6 | Flag(glc) << 16 | (imm ? 1u : 0u) << 17 |
           Field(op, 8) << 18;
}

void SCLostramEmitter::EncodeScalarMemImm(uint32_t op, uint32_t, uint32_t sdst, uint32_t, uint32_t sbase,
                                          uint32_t offset, uint32_t glc) {
    if (Write64(ScalarMemWord0(op, sdst, sbase, glc, true), Field(offset, 20))) CountScalarMemory();
}

// Differs from the immediate form only in the cleared bit 17, which makes the offset field of word
// 1 name a register instead of a byte count. The soffset argument is dropped in both.
void SCLostramEmitter::EncodeScalarMemReg(uint32_t op, uint32_t, uint32_t sdst, uint32_t, uint32_t sbase,
                                          uint32_t offset, uint32_t glc) {
    if (Write64(ScalarMemWord0(op, sdst, sbase, glc, false), Field(offset, 20))) CountScalarMemory();
}

uint32_t SCLostramEmitter::GetSopkArithOpcode(uint32_t sop2) const {
    if (sop2 == 2) return 14;
    return sop2 == 36 ? 15 : 0;
}

// The table holds the unsigned opcodes; kinds 1 and 2 have separate signed ones, so kind 2 gives
// 21 unsigned and 20 signed. Kind 6 is a hole in the table.
uint32_t SCLostramEmitter::GetImageAtomicOpcode(uint32_t kind, bool isSigned, bool isFloat) const {
    static const uint32_t kPlain[12] = {0, 23, 21, 18, 28, 27, 0, 19, 16, 24, 25, 26};
    if (kind == 0 || kind > 11) return 0;
    // No float maximum or minimum, whatever the signed flag.
    if ((kind == 1 || kind == 2) && isFloat) return 0;
    if (kind == 1 && isSigned) return 22;
    if (kind == 2 && isSigned) return 20;
    return kPlain[kind];
}

uint32_t SCLostramEmitter::GetBufferAtomicOpcode(uint32_t kind, bool isSigned, bool isFloat, bool is64) const {
    // Each nonzero entry is the image opcode plus 48, and so are the signed cases below.
    static const uint32_t kPlain[12] = {0, 71, 69, 66, 76, 75, 0, 67, 64, 72, 73, 74};
    if (kind == 0 || kind > 11) return 0;
    if ((kind == 1 || kind == 2) && isFloat) return 0;
    uint32_t op = kPlain[kind];
    if (kind == 1 && isSigned) op = 70;
    if (kind == 2 && isSigned) op = 68;
    // The 64-bit forms lie 32 above the 32-bit ones: kind 8 gives 64, or 96 when wide. Zero must
    // stay zero, or a missing operation would look like opcode 32.
    return op != 0 && is64 ? op + 32 : op;
}

uint32_t SCLostramEmitter::GetLdsAtomicOpcode(uint32_t kind, bool isSigned, bool isFloat, bool is64, bool returns,
                                              bool source2) const {
    // A returning operation gets 53 whatever source2 says; that flag matters only when nothing is
    // returned.
    if (kind == 3 && isFloat) {
        if (returns) return 53;
        return source2 ? 149 : 21;
    }
    return SCDurnokEmitter::GetLdsAtomicOpcode(kind, isSigned, isFloat, is64, returns, source2);
}

uint32_t SCLostramEmitter::GetScalarStoreOpcode(uint32_t opcode, uint32_t bytes) const {
    if (opcode != 372) return 0;
    switch (bytes) {
    case 4: return 24;
    case 8: return 25;
    case 16: return 26;
    default: return 0;
    }
}

} // namespace sc
