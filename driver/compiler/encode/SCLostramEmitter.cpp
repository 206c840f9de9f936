#include "SCLostramEmitter.h"

#include "SCEmitterFields.h"

namespace sc {

void SCLostramEmitter::EncodeVOP3(uint32_t op, uint32_t vdst, uint32_t src0, uint32_t src1, uint32_t src2,
                                  uint32_t clamp, uint32_t abs, uint32_t neg, uint32_t omod, uint32_t) {
    const uint32_t word0 = 0xD0000000u | Field(vdst, 8) | Field(abs, 3) << 8 | Flag(clamp) << 15 | Field(op, 10) << 16;
    if (Write64(word0, VOP3Word1(src0, src1, src2, omod, neg))) CountVector();
}

void SCLostramEmitter::EncodeVOP3SDst(uint32_t op, uint32_t vdst, uint32_t src0, uint32_t src1, uint32_t src2,
                                      uint32_t sdst, uint32_t clamp, uint32_t neg, uint32_t omod) {
    const uint32_t word0 = 0xD0000000u | Field(vdst, 8) | Field(sdst, 7) << 8 | Flag(clamp) << 15 | Field(op, 10) << 16;
    if (Write64(word0, VOP3Word1(src0, src1, src2, omod, neg))) CountVector();
}

void SCLostramEmitter::CountScalarAlu(uint32_t op, bool isMove) {
    (void)op;
    HazardSteps(1);
    Bump(&ShaderStats::NumInst);
    Bump(&ShaderStats::uNumSALUInst);
    if (isMove) {
        Bump(&ShaderStats::uNumSMovInst);
        Bump(&ShaderStats::uNumMovInst);
    }
}

void SCLostramEmitter::EncodeSOP1(uint32_t op, uint32_t sdst, uint32_t ssrc0) {
    if (!Write32(SOP1Word(op, sdst, ssrc0))) return;
    op &= 0xFFu;
    if ((op >= 28 && op <= 30) || op == 46) {
        HazardSteps(1);
        Bump(&ShaderStats::NumInst);
        Bump(&ShaderStats::uNumBranchInst);
        Bump(&ShaderStats::uNumCFlowInst);
        return;
    }
    CountScalarAlu(op, op == 0 || op == 1 || (op >= 42 && op <= 45));
}

void SCLostramEmitter::EncodeSOP2(uint32_t op, uint32_t sdst, uint32_t ssrc0, uint32_t ssrc1) {
    if (!Write32(SOP2Word(op, sdst, ssrc0, ssrc1))) return;
    if ((op & 0x7Fu) != 41) {
        CountScalarAlu(op, false);
        return;
    }
    HazardSteps(1);
    Bump(&ShaderStats::NumInst);
    Bump(&ShaderStats::uNumBranchInst);
    Bump(&ShaderStats::uNumCFlowInst);
}

void SCLostramEmitter::EncodeSOPK(uint32_t op, uint32_t sdst, uint32_t simm16) {
    if (Write32(SOPKWord(op, sdst, simm16))) CountScalarAlu(op, (op & 0x1Fu) <= 3);
}

void SCLostramEmitter::EncodeDS(uint32_t op, uint32_t gds, uint32_t vdst, uint32_t addr, uint32_t offset,
                                uint32_t data0) {
    WriteDS(0xD8000000u | Field(offset, 16) | Flag(gds) << 16 | Field(op, 8) << 17, addr, data0, 0, vdst);
}

void SCLostramEmitter::EncodeDSTwoOffsets(uint32_t op, uint32_t gds, uint32_t vdst, uint32_t addr, uint32_t offset0,
                                          uint32_t offset1, uint32_t data0, uint32_t data1) {
    const uint32_t word0 =
        0xD8000000u | Field(offset0, 8) | Field(offset1, 8) << 8 | Flag(gds) << 16 | Field(op, 8) << 17;
    WriteDS(word0, addr, data0, data1, vdst);
}

void SCLostramEmitter::EncodeDSTwoData(uint32_t op, uint32_t gds, uint32_t vdst, uint32_t addr, uint32_t offset,
                                       uint32_t data0, uint32_t data1) {
    WriteDS(0xD8000000u | Field(offset, 16) | Flag(gds) << 16 | Field(op, 8) << 17, addr, data0, data1, vdst);
}

void SCLostramEmitter::EncodeMTBUF(uint32_t op, uint32_t, uint32_t glc, uint32_t slc, uint32_t dfmt, uint32_t nfmt,
                                   uint32_t offen, uint32_t idxen, uint32_t vaddr, uint32_t soffset, uint32_t offset,
                                   uint32_t vdata, uint32_t srsrc, uint32_t) {
    const uint32_t word0 = 0xE8000000u | Field(offset, 12) | Flag(offen) << 12 | Flag(idxen) << 13 | Flag(glc) << 14 |
                           Field(op, 4) << 15 | Field(dfmt, 4) << 19 | Field(nfmt, 3) << 23;
    const uint32_t word1 =
        Field(vaddr, 8) | Field(vdata, 8) << 8 | Field(srsrc, 5) << 16 | Flag(slc) << 22 | Field(soffset, 8) << 24;
    if (Write64(word0, word1)) CountVectorMemory();
}

void SCLostramEmitter::EncodeMUBUF(uint32_t op, uint32_t, uint32_t glc, uint32_t slc, uint32_t offen, uint32_t idxen,
                                   uint32_t vaddr, uint32_t soffset, uint32_t offset, uint32_t vdata, uint32_t srsrc,
                                   uint32_t, uint32_t tfe, uint32_t lds) {
    const uint32_t word0 = 0xE0000000u | Field(offset, 12) | Flag(offen) << 12 | Flag(idxen) << 13 | Flag(glc) << 14 |
                           Flag(lds) << 16 | Flag(slc) << 17 | Field(op, 7) << 18;
    const uint32_t word1 =
        Field(vaddr, 8) | Field(vdata, 8) << 8 | Field(srsrc, 5) << 16 | Flag(tfe) << 23 | Field(soffset, 8) << 24;
    if (Write64(word0, word1)) CountVectorMemory();
}

void SCLostramEmitter::EncodeMIMG(uint32_t op, uint32_t, uint32_t cacheBits, uint32_t r128, uint32_t dim,
                                  uint32_t unorm, uint32_t dmask, uint32_t ssamp, uint32_t vaddr, uint32_t vdata,
                                  uint32_t srsrc) {
    const bool arrayed = dim == 8 || dim == 9 || dim == 10 || dim == 13;
    const uint32_t word0 = 0xF0000000u | Field(dmask, 4) << 8 | Flag(unorm) << 12 | (cacheBits >> 4 & 1u) << 13 |
                           (arrayed ? 1u : 0u) << 14 | Flag(r128) << 15 | (cacheBits & 1u) << 16 |
                           (cacheBits >> 1 & 1u) << 17 | Field(op, 7) << 18 | (cacheBits >> 5 & 1u) << 25;
    const uint32_t word1 = Field(vaddr, 8) | Field(vdata, 8) << 8 | Field(srsrc, 5) << 16 | Field(ssamp, 5) << 21 |
                           (cacheBits >> 3 & 1u) << 31;
    if (Write64(word0, word1)) CountVectorMemory();
}

uint32_t SCLostramEmitter::ScalarMemWord0(uint32_t op, uint32_t sdst, uint32_t sbase, uint32_t glc, bool imm) {
    return 0xC0000000u | Field(sbase, 6) | Field(sdst, 7) << 6 | Flag(glc) << 16 | (imm ? 1u : 0u) << 17 |
           Field(op, 8) << 18;
}

void SCLostramEmitter::CountScalarMemory() {
    HazardSteps(1);
    Bump(&ShaderStats::NumInst);
    Bump(&ShaderStats::uNumSMemInst);
}

void SCLostramEmitter::EncodeScalarMemImm(uint32_t op, uint32_t, uint32_t sdst, uint32_t, uint32_t sbase,
                                          uint32_t offset, uint32_t glc) {
    if (Write64(ScalarMemWord0(op, sdst, sbase, glc, true), Field(offset, 20))) CountScalarMemory();
}

void SCLostramEmitter::EncodeScalarMemReg(uint32_t op, uint32_t, uint32_t sdst, uint32_t, uint32_t sbase,
                                          uint32_t offset, uint32_t glc) {
    if (Write64(ScalarMemWord0(op, sdst, sbase, glc, false), Field(offset, 20))) CountScalarMemory();
}

void SCLostramEmitter::EncodeVINTRP(uint32_t op, uint32_t vdst, uint32_t vsrc, uint32_t attr, uint32_t attrchan) {
    const uint32_t word = 0xD4000000u | Field(vsrc, 8) | Field(attrchan, 2) << 8 | Field(attr, 6) << 10 |
                          Field(op, 2) << 16 | Field(vdst, 8) << 18;
    if (Write32(word)) CountVector();
}

void SCLostramEmitter::EncodeEXP(uint32_t en, uint32_t tgt, uint32_t compr, uint32_t vm, uint32_t vsrc0, uint32_t vsrc1,
                                 uint32_t vsrc2, uint32_t vsrc3, uint32_t done) {
    const uint32_t word0 =
        0xC4000000u | Field(en, 4) | Field(tgt, 6) << 4 | Flag(compr) << 10 | Flag(done) << 11 | Flag(vm) << 12;
    const uint32_t word1 = Field(vsrc0, 8) | Field(vsrc1, 8) << 8 | Field(vsrc2, 8) << 16 | Field(vsrc3, 8) << 24;
    if (!Write64(word0, word1)) return;
    HazardSteps(1);
    Bump(&ShaderStats::NumInst);
    Bump(&ShaderStats::uNumExportInst);
}

uint32_t SCLostramEmitter::GetSopkArithOpcode(uint32_t sop2) const {
    if (sop2 == 2) return 14;
    return sop2 == 36 ? 15 : 0;
}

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
    static const uint32_t kPlain[12] = {0, 71, 69, 66, 76, 75, 0, 67, 64, 72, 73, 74};
    if (kind == 0 || kind > 11) return 0;
    if ((kind == 1 || kind == 2) && isFloat) return 0;
    uint32_t op = kPlain[kind];
    if (kind == 1 && isSigned) op = 70;
    if (kind == 2 && isSigned) op = 68;
    return op != 0 && is64 ? op + 32 : op;
}

uint32_t SCLostramEmitter::GetLdsAtomicOpcode(uint32_t kind, bool isSigned, bool isFloat, bool is64, bool returns,
                                              bool source2) const {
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
