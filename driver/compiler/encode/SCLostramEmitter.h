#pragma once
#include "SCKilmaroEmitter.h"

namespace sc {

// Compiler families 4 and 5: wider vector opcodes, the two-word scalar
// memory encoding, renumbered scalar and atomic opcodes.
class SCLostramEmitter : public SCKilmaroEmitter {
public:
    using SCKilmaroEmitter::SCKilmaroEmitter;

    void EncodeSOP1(uint32_t op, uint32_t sdst, uint32_t ssrc0) override;
    void EncodeSOP2(uint32_t op, uint32_t sdst, uint32_t ssrc0, uint32_t ssrc1) override;
    void EncodeSOPK(uint32_t op, uint32_t sdst, uint32_t simm16) override;
    void EncodeScalarMemImm(uint32_t op, uint32_t ignored, uint32_t sdst, uint32_t soffset, uint32_t sbase,
                            uint32_t offset, uint32_t glc) override;
    void EncodeScalarMemReg(uint32_t op, uint32_t ignored, uint32_t sdst, uint32_t soffset, uint32_t sbase,
                            uint32_t offset, uint32_t glc) override;

    uint32_t GetSopkMoveOpcode(uint32_t sop1) const override { return sop1 == 2 ? 1 : 0; }
    uint32_t GetSopkArithOpcode(uint32_t sop2) const override;
    uint32_t GetSopkCompareOpcode(uint32_t kind) const override { return kind <= 11 ? kind + 2 : 0; }
    uint32_t GetInterpVOP3Opcode(uint32_t vintrp) const override { return vintrp <= 3 ? vintrp + 624 : 0; }
    uint32_t GetVOP1AsVOP3Opcode(uint32_t op) const override { return op + 320; }
    uint32_t GetImageAtomicOpcode(uint32_t kind, bool isSigned, bool isFloat) const override;
    uint32_t GetBufferAtomicOpcode(uint32_t kind, bool isSigned, bool isFloat, bool is64) const override;
    uint32_t GetFlatAtomicOpcode(uint32_t kind, bool isSigned, bool isFloat, bool is64) const override {
        return SCLostramEmitter::GetBufferAtomicOpcode(kind, isSigned, isFloat, is64);
    }
    uint32_t GetLdsAtomicOpcode(uint32_t kind, bool isSigned, bool isFloat, bool is64, bool returns,
                                bool source2) const override;
    uint32_t GetScalarStoreOpcode(uint32_t opcode, uint32_t bytes) const override;
    uint32_t GetFlatScratchLoCode() const override { return 102; }
    uint32_t GetFlatScratchHiCode() const override { return 103; }
    uint32_t GetVOP3OpcodeOfWord(uint32_t word) const override { return (word >> 16) & 0x3FFu; }
    uint32_t EncodeSDWA(const SCInstVectorAlu& inst, uint32_t dstBytes, bool pad) override {
        return SdwaWord(inst, dstBytes, pad, false);
    }
    uint32_t EncodeDPP(const SCInstVectorAluDPP& inst) override;
    // The 9-bit lane pattern of a DPP instruction; raises the assembler's
    // operand flag for a pattern kind the form does not have.
    uint32_t GetDppControl(const SCInstVectorAluDPP& inst);

protected:
    const SCFormatLayout& Layout() const override;
    int OpcodeTable() const override { return 2; }
    // Word 0 of the two-word scalar memory encoding, without the newest
    // generation's offset-register bit.
    static uint32_t ScalarMemWord0(uint32_t op, uint32_t sdst, uint32_t sbase, uint32_t glc, bool imm);
    // The SDWA word; `newest` adds the newest generation's scalar source 0,
    // source-1 kind bit and output modifier.
    uint32_t SdwaWord(const SCInstVectorAlu& inst, uint32_t dstBytes, bool pad, bool newest);
};

} // namespace sc
