/*
 * Declares an emitter that refines its parent class by overriding virtual encoders and opcode
 * lookups. Public encoders take raw field values and write the instruction, while the lookups
 * return numbers for a caller to pass in. The protected overrides supply the field layout and the
 * opcode table number, and the private writers hold the packing shared by related encoders.
 */
#pragma once
#include "SCArdo31Emitter.h"

namespace sc {

// Compiler family 7: operand selection, packed math, global and scratch
// segments of the flat encoding, an offset register in scalar memory, the
// wider vector-memory wait count.
class SCArdo4Emitter : public SCArdo31Emitter {
public:
    using SCArdo31Emitter::SCArdo31Emitter;

    // opSel and neg each carry two groups of three bits, the lower group in bits 0 to 2 and the
    // upper in bits 3 to 5.
    void EncodeVOP3P(uint32_t op, uint32_t vdst, uint32_t src0, uint32_t src1, uint32_t src2, uint32_t opSel,
                     uint32_t clamp, uint32_t neg) override;
    void EncodeSOPK(uint32_t op, uint32_t sdst, uint32_t simm16) override;
    // The definition leaves r128 unused, and cacheBits is a pack of six separate flags, bits 0 to
    // 5, scattered over both words.
    void EncodeMIMG(uint32_t op, uint32_t ignored, uint32_t cacheBits, uint32_t r128, uint32_t dim, uint32_t unorm,
                    uint32_t dmask, uint32_t ssamp, uint32_t vaddr, uint32_t vdata, uint32_t srsrc) override;
    void EncodeScalarMemImm(uint32_t op, uint32_t ignored, uint32_t sdst, uint32_t soffset, uint32_t sbase,
                            uint32_t offset, uint32_t glc) override;
    void EncodeScalarMemReg(uint32_t op, uint32_t ignored, uint32_t sdst, uint32_t soffset, uint32_t sbase,
                            uint32_t offset, uint32_t glc) override;
    // tfe is accepted for the shared signature but has no effect in the three flat encoders.
    void EncodeFLAT(uint32_t op, uint32_t ignored, uint32_t glc, uint32_t slc, uint32_t vdst, uint32_t addr,
                    uint32_t tfe, uint32_t nv, uint32_t lds, uint32_t offset, uint32_t data) override;
    void EncodeFLATGlobal(uint32_t op, uint32_t ignored, uint32_t glc, uint32_t slc, uint32_t vdst, uint32_t addr,
                          uint32_t tfe, uint32_t nv, uint32_t lds, uint32_t offset, uint32_t data,
                          uint32_t saddr) override;
    void EncodeFLATScratch(uint32_t op, uint32_t ignored, uint32_t glc, uint32_t slc, uint32_t vdst, uint32_t addr,
                           uint32_t tfe, uint32_t nv, uint32_t lds, uint32_t offset, uint32_t data,
                           uint32_t saddr) override;

    uint32_t EncodeSDWA(const SCInstVectorAlu& inst, uint32_t dstBytes, bool pad) override {
        return SdwaWord(inst, dstBytes, pad, true);
    }

    uint32_t GetImageHighOpcode(uint32_t op) const override;
    // Keeps isFloat, where GetScalarAtomicOpcode drops it.
    uint32_t GetGlobalAtomicOpcode(uint32_t kind, bool isSigned, bool isFloat, bool is64) const override {
        return GetBufferAtomicOpcode(kind, isSigned, isFloat, is64);
    }
    uint32_t GetScalarLoadOpcode(uint32_t opcode, uint32_t bytes) const override;
    uint32_t GetScalarStoreOpcode(uint32_t opcode, uint32_t bytes) const override;
    uint32_t GetScalarAtomicOpcode(uint32_t kind, bool isSigned, bool is64) const override;
    uint32_t GetSendMsgImmediate(const SCInstInternalMessage& inst) const override;
    // Accepts vmcnt values up to 63; higher bits do not reach the two extra bits added here.
    uint32_t GetWaitCntImmediate(uint32_t vmcnt, uint32_t expcnt, uint32_t lgkmcnt) const override;

protected:
    // The returned reference stays valid for the rest of the program, since it names a
    // function-local static.
    const SCFormatLayout& Layout() const override;
    int OpcodeTable() const override { return 4; }

private:
    // The flat encoding with its segment (0 flat, 1 scratch, 2 global).
    void WriteFlat(uint32_t op, uint32_t glc, uint32_t slc, uint32_t vdst, uint32_t addr, uint32_t nv, uint32_t lds,
                   uint32_t offsetField, uint32_t segment, uint32_t data, uint32_t saddr);
    // Passing 128 as soffset selects the form without an offset register; imm is the only
    // difference between the two public callers.
    void WriteScalarMem(uint32_t op, uint32_t sdst, uint32_t soffset, uint32_t sbase, uint32_t offset, uint32_t glc,
                        bool imm);
};

} // namespace sc
