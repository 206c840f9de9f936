#pragma once
#include "SCEmitter.h"

namespace sc {

// The oldest generation (compiler family 1): every format's layout and every
// opcode query; the newer emitters override what their generation changed.
class SCDurnokEmitter : public SCEmitter {
public:
    using SCEmitter::SCEmitter;

    bool Emit64(uint32_t word0, uint32_t word1) override;
    bool Emit32(uint32_t word) override;

    void EncodeVOP1(uint32_t op, uint32_t vdst, uint32_t src0) override;
    void EncodeVOP2(uint32_t op, uint32_t vdst, uint32_t src0, uint32_t vsrc1) override;
    void EncodeVOP3(uint32_t op, uint32_t vdst, uint32_t src0, uint32_t src1, uint32_t src2, uint32_t clamp,
                    uint32_t abs, uint32_t neg, uint32_t omod, uint32_t opSel) override;
    void EncodeVOP3SDst(uint32_t op, uint32_t vdst, uint32_t src0, uint32_t src1, uint32_t src2, uint32_t sdst,
                        uint32_t clamp, uint32_t neg, uint32_t omod) override;
    void EncodeVOPC(uint32_t op, uint32_t src0, uint32_t vsrc1) override;
    void EncodeSOP1(uint32_t op, uint32_t sdst, uint32_t ssrc0) override;
    void EncodeSOP2(uint32_t op, uint32_t sdst, uint32_t ssrc0, uint32_t ssrc1) override;
    void EncodeSOPK(uint32_t op, uint32_t sdst, uint32_t simm16) override;
    void EncodeSOPC(uint32_t op, uint32_t ssrc0, uint32_t ssrc1) override;
    void EncodeSOPP(uint32_t op, uint32_t simm16) override;
    void EncodeDS(uint32_t op, uint32_t gds, uint32_t vdst, uint32_t addr, uint32_t offset, uint32_t data0) override;
    void EncodeDSTwoOffsets(uint32_t op, uint32_t gds, uint32_t vdst, uint32_t addr, uint32_t offset0, uint32_t offset1,
                            uint32_t data0, uint32_t data1) override;
    void EncodeDSTwoData(uint32_t op, uint32_t gds, uint32_t vdst, uint32_t addr, uint32_t offset, uint32_t data0,
                         uint32_t data1) override;
    void EncodeMTBUF(uint32_t op, uint32_t ignored, uint32_t glc, uint32_t slc, uint32_t dfmt, uint32_t nfmt,
                     uint32_t offen, uint32_t idxen, uint32_t vaddr, uint32_t soffset, uint32_t offset, uint32_t vdata,
                     uint32_t srsrc, uint32_t addr64) override;
    void EncodeMUBUF(uint32_t op, uint32_t ignored, uint32_t glc, uint32_t slc, uint32_t offen, uint32_t idxen,
                     uint32_t vaddr, uint32_t soffset, uint32_t offset, uint32_t vdata, uint32_t srsrc, uint32_t addr64,
                     uint32_t tfe, uint32_t lds) override;
    void EncodeMIMG(uint32_t op, uint32_t ignored, uint32_t cacheBits, uint32_t r128, uint32_t dim, uint32_t unorm,
                    uint32_t dmask, uint32_t ssamp, uint32_t vaddr, uint32_t vdata, uint32_t srsrc) override;
    void EncodeScalarMemImm(uint32_t op, uint32_t ignored, uint32_t sdst, uint32_t soffset, uint32_t sbase,
                            uint32_t offset, uint32_t glc) override;
    void EncodeScalarMemReg(uint32_t op, uint32_t ignored, uint32_t sdst, uint32_t soffset, uint32_t sbase,
                            uint32_t offset, uint32_t glc) override;
    void EncodeVINTRP(uint32_t op, uint32_t vdst, uint32_t vsrc, uint32_t attr, uint32_t attrchan) override;
    void EncodeEXP(uint32_t en, uint32_t tgt, uint32_t compr, uint32_t vm, uint32_t vsrc0, uint32_t vsrc1,
                   uint32_t vsrc2, uint32_t vsrc3, uint32_t done) override;

    uint32_t GetSopkMoveOpcode(uint32_t sop1) const override;
    uint32_t GetSopkArithOpcode(uint32_t sop2) const override;
    uint32_t GetSopkCompareOpcode(uint32_t kind) const override;
    uint32_t GetVOP1AsVOP3Opcode(uint32_t op) const override { return op + 384; }
    uint32_t GetVOP2AsVOP3Opcode(uint32_t op) const override { return op + 256; }
    uint32_t GetVOPCAsVOP3Opcode(uint32_t op) const override { return op; }
    uint32_t GetVOP3AsVOP2Opcode(uint32_t op) const override { return op - 256; }
    uint32_t MapImageOpcode(uint32_t op) const override { return op; }
    uint32_t GetImageClampOpcode(uint32_t op) const override;
    uint32_t GetImageBiasOpcode(uint32_t op) const override;
    uint32_t GetImageCompareOpcode(uint32_t op) const override;
    uint32_t GetImageOffsetOpcode(uint32_t op) const override;
    uint32_t GetImageAtomicOpcode(uint32_t kind, bool isSigned, bool isFloat) const override;
    uint32_t GetBufferAtomicOpcode(uint32_t kind, bool isSigned, bool isFloat, bool is64) const override;
    uint32_t GetLdsAtomicOpcode(uint32_t kind, bool isSigned, bool isFloat, bool is64, bool returns,
                                bool source2) const override;
    int GetHwOpcode(int32_t opcode) const override;
    uint32_t GetScalarLoadOpcode(uint32_t opcode, uint32_t bytes) const override;
    bool IsVOP1Word(uint32_t word) const override { return static_cast<int32_t>(word) > 0x7DFFFFFF; }
    bool IsVectorWord(uint32_t word) const override { return (word & 0x80000000u) == 0; }
    bool IsVOP3Word(uint32_t word) const override { return word >= 0xD0000000u && word < 0xD4000000u; }
    bool IsExportWord(uint32_t word) const override { return word >= 0xF8000000u && word < 0xFC000000u; }
    bool IsVOP2InVOP3Opcode(uint32_t op) const override { return op >= 256 && op < 320; }
    uint32_t GetBufferDataFormat(uint32_t index, uint32_t opcode) const override;
    uint32_t GetBufferNumberFormat(uint32_t index) const override;
    uint32_t GetVOP1OpcodeOfWord(uint32_t word) const override { return (word >> 9) & 0xFFu; }
    uint32_t GetVOP2OpcodeOfWord(uint32_t word) const override { return (word >> 25) & 0x3Fu; }
    uint32_t GetVOP3OpcodeOfWord(uint32_t word) const override { return (word >> 17) & 0x1FFu; }
    uint32_t GetSendMsgImmediate(const SCInstInternalMessage& inst) const override;
    uint32_t GetWaitCntImmediate(uint32_t vmcnt, uint32_t expcnt, uint32_t lgkmcnt) const override;

protected:
    // The opcode translation table this class starts its lookup at.
    virtual int OpcodeTable() const { return 0; }
    // Counts an instruction of one of the vector formats.
    void CountVector();
    // The message immediate of the kinds every generation has; 0 for others.
    static uint32_t MessageImmediate(uint32_t kind, uint32_t stream);
    // Writes the two words of a DS instruction with word 0's opcode bits.
    void WriteDS(uint32_t word0, uint32_t addr, uint32_t data0, uint32_t data1, uint32_t vdst);
    // The layout of the scalar one-word formats with their opcode field.
    static uint32_t SOP1Word(uint32_t op, uint32_t sdst, uint32_t ssrc0);
    static uint32_t SOP2Word(uint32_t op, uint32_t sdst, uint32_t ssrc0, uint32_t ssrc1);
    static uint32_t SOPKWord(uint32_t op, uint32_t sdst, uint32_t simm16);
    // Word 1 of the three-operand vector formats.
    static uint32_t VOP3Word1(uint32_t src0, uint32_t src1, uint32_t src2, uint32_t omod, uint32_t neg);
};

} // namespace sc
