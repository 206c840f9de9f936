/*
 * Describes how the first hardware family numbers and lays out its instructions, as a set of
 * overrides on the shared format encoders. The opcode queries answer with this family's numbers,
 * which then serve as the op argument of an Encode method. The word tests and OpcodeOfWord readers
 * go the other way and take a finished word apart. Moving between short and long vector forms is a
 * fixed offset in one opcode space, so the conversions, the range test and the field readers have
 * to change together.
 */
#pragma once
#include "SCFormatEmitter.h"

namespace sc {

// The oldest generation (compiler family 1): the formats of its own layout and
// every opcode query; the newer emitters override what their generation changed.
class SCDurnokEmitter : public SCFormatEmitter {
public:
    using SCFormatEmitter::SCFormatEmitter;

    bool Emit64(uint32_t word0, uint32_t word1) override;
    bool Emit32(uint32_t word) override;

    void EncodeVOP1(uint32_t op, uint32_t vdst, uint32_t src0) override;
    void EncodeVOP2(uint32_t op, uint32_t vdst, uint32_t src0, uint32_t vsrc1) override;
    void EncodeVOPC(uint32_t op, uint32_t src0, uint32_t vsrc1) override;
    void EncodeSOP1(uint32_t op, uint32_t sdst, uint32_t ssrc0) override;
    void EncodeSOP2(uint32_t op, uint32_t sdst, uint32_t ssrc0, uint32_t ssrc1) override;
    void EncodeSOPK(uint32_t op, uint32_t sdst, uint32_t simm16) override;
    void EncodeSOPC(uint32_t op, uint32_t ssrc0, uint32_t ssrc1) override;
    void EncodeSOPP(uint32_t op, uint32_t simm16) override;
    void EncodeScalarMemImm(uint32_t op, uint32_t ignored, uint32_t sdst, uint32_t soffset, uint32_t sbase,
                            uint32_t offset, uint32_t glc) override;
    void EncodeScalarMemReg(uint32_t op, uint32_t ignored, uint32_t sdst, uint32_t soffset, uint32_t sbase,
                            uint32_t offset, uint32_t glc) override;

    uint32_t GetSopkMoveOpcode(uint32_t sop1) const override;
    uint32_t GetSopkArithOpcode(uint32_t sop2) const override;
    uint32_t GetSopkCompareOpcode(uint32_t kind) const override;
    // Long-form opcodes share one space: compares keep their numbers, VOP2 starts at 256 and VOP1
    // at 384. VOP1 opcode 1 thus becomes 385.
    uint32_t GetVOP1AsVOP3Opcode(uint32_t op) const override { return op + 384; }
    uint32_t GetVOP2AsVOP3Opcode(uint32_t op) const override { return op + 256; }
    uint32_t GetVOPCAsVOP3Opcode(uint32_t op) const override { return op; }
    // Undoes GetVOP2AsVOP3Opcode and needs an opcode that IsVOP2InVOP3Opcode accepts; anything
    // below 256 would wrap to a huge unsigned number.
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
    // The comparison is signed, so words with bit 31 set turn negative and fail; just 0x7E000000
    // to 0x7FFFFFFF pass.
    bool IsVOP1Word(uint32_t word) const override { return static_cast<int32_t>(word) > 0x7DFFFFFF; }
    bool IsVectorWord(uint32_t word) const override { return (word & 0x80000000u) == 0; }
    bool IsVOP3Word(uint32_t word) const override { return word >= 0xD0000000u && word < 0xD4000000u; }
    // The 64 accepted numbers are what the six-bit VOP2 opcode field can hold, moved up by 256.
    bool IsVOP2InVOP3Opcode(uint32_t op) const override { return op >= 256 && op < 320; }
    uint32_t GetBufferDataFormat(uint32_t index, uint32_t opcode) const override;
    uint32_t GetBufferNumberFormat(uint32_t index) const override;
    uint32_t GetVOP1OpcodeOfWord(uint32_t word) const override { return (word >> 9) & 0xFFu; }
    // A VOP1 word reads as 63 here, so IsVOP1Word has to be asked first.
    uint32_t GetVOP2OpcodeOfWord(uint32_t word) const override { return (word >> 25) & 0x3Fu; }
    // The nine bits from bit 17 up: word 0xD3020000 gives 385, the long form of VOP1 opcode 1.
    uint32_t GetVOP3OpcodeOfWord(uint32_t word) const override { return (word >> 17) & 0x1FFu; }
    uint32_t GetSendMsgImmediate(const SCInstInternalMessage& inst) const override;
    uint32_t GetWaitCntImmediate(uint32_t vmcnt, uint32_t expcnt, uint32_t lgkmcnt) const override;

protected:
    // SCFormatEmitter's encoders take shifts, widths and per-generation switches from this record,
    // so one changed entry can affect several formats.
    const SCFormatLayout& Layout() const override;
    // The opcode translation table this class starts its lookup at.
    virtual int OpcodeTable() const { return 0; }
    // The message immediate of the kinds every generation has; 0 for others.
    static uint32_t MessageImmediate(uint32_t kind, uint32_t stream);
    // The layout of the scalar one-word formats with their opcode field.
    static uint32_t SOP1Word(uint32_t op, uint32_t sdst, uint32_t ssrc0);
    static uint32_t SOP2Word(uint32_t op, uint32_t sdst, uint32_t ssrc0, uint32_t ssrc1);
    static uint32_t SOPKWord(uint32_t op, uint32_t sdst, uint32_t simm16);
};

} // namespace sc
