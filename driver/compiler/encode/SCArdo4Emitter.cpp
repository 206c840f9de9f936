/*
 * Packs instruction operands into the 32-bit and 64-bit machine words of one compiler family, and
 * maps operations to that family's opcode numbers. Each encoder shifts its fields into place,
 * hands the words to Write32 or Write64, and updates a statistics counter only if that call
 * returns true. The flat and scalar-memory encoders funnel into one private writer each. Lookups
 * that differ from the parent class only in some cases pass the rest on to it.
 */
#include "SCArdo4Emitter.h"

#include "SCEmitterFields.h"
#include "SCInstInternal.h"

namespace sc {

const SCFormatLayout& SCArdo4Emitter::Layout() const {
    // The layout of the generation before, with operand selection in the
    // three-operand form.
    static const SCFormatLayout layout = [](SCFormatLayout older) {
        // The parent layout arrives by value, so this change stays in the copy. The copy is built
        // once, on the first call, and later calls return the same object.
        older.vop3OpSelWidth = 4;
        return older;
    }(SCArdo31Emitter::Layout());
    return layout;
}

void SCArdo4Emitter::EncodeVOP3P(uint32_t op, uint32_t vdst, uint32_t src0, uint32_t src1, uint32_t src2,
                                 uint32_t opSel, uint32_t clamp, uint32_t neg) {
    // Both arguments pack six bits, and the masks below would silently drop anything higher.
    SC_FIELD_FITS((opSel & ~0x3Fu) == 0 && (neg & ~0x3Fu) == 0);
    // The six-bit groups are split over the two words. The upper three bits of neg go to bits 8 to
    // 10 here and the lower three to the top of word1. An opSel of 0x38 sets bit 14 here and bits
    // 27 and 28 of word1.
    const uint32_t word0 = 0xD3800000u | Field(vdst, 8) | (neg >> 3 & 7u) << 8 | (opSel & 7u) << 11 |
                           (opSel >> 5 & 1u) << 14 | Flag(clamp) << 15 | Field(op, 7) << 16;
    const uint32_t word1 =
        Field(src0, 9) | Field(src1, 9) << 9 | Field(src2, 9) << 18 | (opSel >> 3 & 3u) << 27 | (neg & 7u) << 29;
    if (Write64(word0, word1)) CountVector();
}

void SCArdo4Emitter::EncodeSOPK(uint32_t op, uint32_t sdst, uint32_t simm16) {
    if (!Write32(SOPKWord(op, sdst, simm16))) return;
    // The call with a 16-bit distance is a branch; no SOPK counts as a move here.
    if ((op & 0x1Fu) == 21) {
        CountBranch();
        return;
    }
    CountScalarAlu(false);
}

void SCArdo4Emitter::EncodeMIMG(uint32_t op, uint32_t, uint32_t cacheBits, uint32_t, uint32_t dim, uint32_t unorm,
                                uint32_t dmask, uint32_t ssamp, uint32_t vaddr, uint32_t vdata, uint32_t srsrc) {
    // The eight-bit opcode does not fit its seven-bit field at bit 18, so its top bit moves to bit
    // 0 of the word. Opcode 160 is stored as 32 in the field with bit 0 set, which is how the
    // results of GetImageHighOpcode are encoded.
    const uint32_t opcode = Field(op, 8);
    const uint32_t word0 = 0xF0000000u | (opcode >> 7) | Field(dmask, 4) << 8 | Flag(unorm) << 12 |
                           (cacheBits >> 4 & 1u) << 13 | ArrayedBit(dim) << 14 | (cacheBits >> 2 & 1u) << 15 |
                           (cacheBits & 1u) << 16 | (cacheBits >> 1 & 1u) << 17 | (opcode & 0x7Fu) << 18 |
                           (cacheBits >> 5 & 1u) << 25;
    const uint32_t word1 = Field(vaddr, 8) | Field(vdata, 8) << 8 | Field(srsrc, 5) << 16 | Field(ssamp, 5) << 21 |
                           (cacheBits >> 3 & 1u) << 31;
    if (Write64(word0, word1)) CountVectorMemory();
}

void SCArdo4Emitter::WriteScalarMem(uint32_t op, uint32_t sdst, uint32_t soffset, uint32_t sbase, uint32_t offset,
                                    uint32_t glc, bool imm) {
    // Offset register code 128 means none.
    const bool hasRegister = soffset != 128;
    const uint32_t word0 = ScalarMemWord0(op, sdst, sbase, glc, imm) | (hasRegister ? 1u : 0u) << 14;
    // Without an offset register, both bit 14 of word0 and the register field here stay zero, so
    // code 128 itself never reaches the instruction.
    const uint32_t word1 = SignedField(offset, 21) | (hasRegister ? Field(soffset, 7) : 0u) << 25;
    if (Write64(word0, word1)) CountScalarMemory();
}

void SCArdo4Emitter::EncodeScalarMemImm(uint32_t op, uint32_t, uint32_t sdst, uint32_t soffset, uint32_t sbase,
                                        uint32_t offset, uint32_t glc) {
    WriteScalarMem(op, sdst, soffset, sbase, offset, glc, true);
}

void SCArdo4Emitter::EncodeScalarMemReg(uint32_t op, uint32_t, uint32_t sdst, uint32_t soffset, uint32_t sbase,
                                        uint32_t offset, uint32_t glc) {
    WriteScalarMem(op, sdst, soffset, sbase, offset, glc, false);
}

void SCArdo4Emitter::WriteFlat(uint32_t op, uint32_t glc, uint32_t slc, uint32_t vdst, uint32_t addr, uint32_t nv,
                               uint32_t lds, uint32_t offsetField, uint32_t segment, uint32_t data, uint32_t saddr) {
    // The offset is ORed in unmasked, so callers must already have cut it to 13 bits; a wider
    // value would run into the lds bit and the segment.
    const uint32_t word0 = 0xDC000000u | offsetField | Flag(lds) << 13 | segment << 14 | Flag(glc) << 16 |
                           Flag(slc) << 17 | Field(op, 7) << 18;
    const uint32_t word1 =
        Field(addr, 8) | Field(data, 8) << 8 | Field(saddr, 7) << 16 | Flag(nv) << 23 | Field(vdst, 8) << 24;
    if (Write64(word0, word1)) CountVectorMemory();
}

void SCArdo4Emitter::EncodeFLAT(uint32_t op, uint32_t, uint32_t glc, uint32_t slc, uint32_t vdst, uint32_t addr,
                                uint32_t, uint32_t nv, uint32_t lds, uint32_t offset, uint32_t data) {
    // The flat segment takes an unsigned 12-bit offset; bit 12 stays clear.
    WriteFlat(op, glc, slc, vdst, addr, nv, lds, Field(offset, 12), 0, data, 0);
}

void SCArdo4Emitter::EncodeFLATGlobal(uint32_t op, uint32_t, uint32_t glc, uint32_t slc, uint32_t vdst, uint32_t addr,
                                      uint32_t, uint32_t nv, uint32_t lds, uint32_t offset, uint32_t data,
                                      uint32_t saddr) {
    // Unlike the flat segment, global and scratch offsets are signed and use bit 12 as well.
    WriteFlat(op, glc, slc, vdst, addr, nv, lds, SignedField(offset, 13), 2, data, saddr);
}

void SCArdo4Emitter::EncodeFLATScratch(uint32_t op, uint32_t, uint32_t glc, uint32_t slc, uint32_t vdst, uint32_t addr,
                                       uint32_t, uint32_t nv, uint32_t lds, uint32_t offset, uint32_t data,
                                       uint32_t saddr) {
    WriteFlat(op, glc, slc, vdst, addr, nv, lds, SignedField(offset, 13), 1, data, saddr);
}

// Returns the opcode 128 higher for the listed ones, such as 160 for 32, and 0 for any other, so a
// caller must read 0 as no such form.
uint32_t SCArdo4Emitter::GetImageHighOpcode(uint32_t op) const {
    static const uint32_t kHasHigh[] = {32, 33, 37, 38, 40, 41, 45, 46, 48, 49, 53, 54, 56, 57, 61, 62,
                                        64, 65, 69, 70, 72, 73, 77, 78, 80, 81, 85, 86, 88, 89, 93, 94};
    for (uint32_t o : kHasHigh)
        if (o == op) return op + 128;
    return 0;
}

uint32_t SCArdo4Emitter::GetScalarLoadOpcode(uint32_t opcode, uint32_t bytes) const {
    if (opcode == 476) {
        switch (bytes) {
        case 4: return 5;
        case 8: return 6;
        case 16: return 7;
        // An unsupported size ends here with 0 and is not passed to the parent class.
        default: return 0;
        }
    }
    return SCArdo31Emitter::GetScalarLoadOpcode(opcode, bytes);
}

// The three store opcodes are the load opcodes for the same sizes plus 16.
uint32_t SCArdo4Emitter::GetScalarStoreOpcode(uint32_t opcode, uint32_t bytes) const {
    if (opcode == 477) {
        switch (bytes) {
        case 4: return 21;
        case 8: return 22;
        case 16: return 23;
        default: return 0;
        }
    }
    return SCArdo31Emitter::GetScalarStoreOpcode(opcode, bytes);
}

uint32_t SCArdo4Emitter::GetScalarAtomicOpcode(uint32_t kind, bool isSigned, bool is64) const {
    // Scalar atomics use the buffer atomic numbering, asked for with the float argument fixed to
    // false.
    return GetBufferAtomicOpcode(kind, isSigned, false, is64);
}

uint32_t SCArdo4Emitter::GetSendMsgImmediate(const SCInstInternalMessage& inst) const {
    switch (inst.messageKind) {
    // These three kinds map to fixed immediates one higher than the kind, and messageArg is
    // ignored for them.
    case 6: return 7;
    case 7: return 8;
    case 8: return 9;
    default: return MessageImmediate(inst.messageKind, inst.messageArg);
    }
}

uint32_t SCArdo4Emitter::GetWaitCntImmediate(uint32_t vmcnt, uint32_t expcnt, uint32_t lgkmcnt) const {
    // Bits 4 and 5 of vmcnt go to bits 14 and 15, apart from the fields the parent fills. A count
    // of 63 adds 0xC000, while 15 or less adds nothing.
    return SCArdo31Emitter::GetWaitCntImmediate(vmcnt, expcnt, lgkmcnt) | (vmcnt >> 4 & 3u) << 14;
}

} // namespace sc
