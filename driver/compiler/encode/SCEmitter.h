#pragma once
#include "session/ShaderOutput.h"
#include "support/ArenaVector.h"

#include <cstdint>

namespace sc {

class MachineSession;
class SCAssembler;
class SCInstInternalMessage;
class SCInstVectorAlu;
class SCInstVectorAluDPP;

// Turns one hardware instruction, whose opcode and operand codes the
// assembler has chosen, into its machine words and appends them to the
// shader's code. One class per generation family; each overrides only what
// differs from the next older one, so the assembler never tests the
// generation while encoding. Parameters wider than their field keep their
// low bits (debug builds stop on them, see SCEmitterFields.h).
//
// Collecting mode (no cursor): words go into the code vector, the attached
// assembler gets one hazard step per instruction and the statistics count
// it. Direct mode (cursor set): words go through the cursor and leave no
// trace, which the assembler uses to produce words into a scratch buffer.
class SCEmitter {
public:
    SCEmitter(MachineSession* compiler, SCAssembler* assembler);
    virtual ~SCEmitter();
    SCEmitter(const SCEmitter&) = delete;
    SCEmitter& operator=(const SCEmitter&) = delete;

    // Words the assembler built itself; true when they went into the code.
    virtual bool Emit64(uint32_t word0, uint32_t word1);
    virtual bool Emit32(uint32_t word);

    virtual void EncodeVOP1(uint32_t op, uint32_t vdst, uint32_t src0) = 0;
    virtual void EncodeVOP2(uint32_t op, uint32_t vdst, uint32_t src0, uint32_t vsrc1) = 0;
    virtual void EncodeVOP3(uint32_t op, uint32_t vdst, uint32_t src0, uint32_t src1, uint32_t src2, uint32_t clamp,
                            uint32_t abs, uint32_t neg, uint32_t omod, uint32_t opSel) = 0;
    virtual void EncodeVOP3P(uint32_t op, uint32_t vdst, uint32_t src0, uint32_t src1, uint32_t src2, uint32_t opSel,
                             uint32_t clamp, uint32_t neg);
    virtual void EncodeVOP3SDst(uint32_t op, uint32_t vdst, uint32_t src0, uint32_t src1, uint32_t src2, uint32_t sdst,
                                uint32_t clamp, uint32_t neg, uint32_t omod) = 0;
    virtual void EncodeVOPC(uint32_t op, uint32_t src0, uint32_t vsrc1) = 0;
    // The second word of the sub-dword (SDWA) form of a one- or two-source
    // vector instruction, queued as the literal of the VOP1 or VOP2 word
    // written next; answers that word's source-0 code, 249, or 0 on a
    // generation without the form. `dstBytes` is how much of the
    // destination register the result writes; `pad` zeroes the rest of it
    // (else the rest is kept).
    virtual uint32_t EncodeSDWA(const SCInstVectorAlu&, uint32_t, bool) { return 0; }
    // The second word of the data-parallel (DPP) form, queued the same way:
    // source 0's lane pattern, bank and row masks and bound control;
    // answers 250, or 0 on a generation without the form.
    virtual uint32_t EncodeDPP(const SCInstVectorAluDPP&) { return 0; }
    virtual void EncodeSOP1(uint32_t op, uint32_t sdst, uint32_t ssrc0) = 0;
    virtual void EncodeSOP2(uint32_t op, uint32_t sdst, uint32_t ssrc0, uint32_t ssrc1) = 0;
    virtual void EncodeSOPK(uint32_t op, uint32_t sdst, uint32_t simm16) = 0;
    virtual void EncodeSOPC(uint32_t op, uint32_t ssrc0, uint32_t ssrc1) = 0;
    virtual void EncodeSOPP(uint32_t op, uint32_t simm16) = 0;
    virtual void EncodeDS(uint32_t op, uint32_t gds, uint32_t vdst, uint32_t addr, uint32_t offset, uint32_t data0) = 0;
    virtual void EncodeDSTwoOffsets(uint32_t op, uint32_t gds, uint32_t vdst, uint32_t addr, uint32_t offset0,
                                    uint32_t offset1, uint32_t data0, uint32_t data1) = 0;
    virtual void EncodeDSTwoData(uint32_t op, uint32_t gds, uint32_t vdst, uint32_t addr, uint32_t offset,
                                 uint32_t data0, uint32_t data1) = 0;
    virtual void EncodeMTBUF(uint32_t op, uint32_t ignored, uint32_t glc, uint32_t slc, uint32_t dfmt, uint32_t nfmt,
                             uint32_t offen, uint32_t idxen, uint32_t vaddr, uint32_t soffset, uint32_t offset,
                             uint32_t vdata, uint32_t srsrc, uint32_t addr64) = 0;
    virtual void EncodeMUBUF(uint32_t op, uint32_t ignored, uint32_t glc, uint32_t slc, uint32_t offen, uint32_t idxen,
                             uint32_t vaddr, uint32_t soffset, uint32_t offset, uint32_t vdata, uint32_t srsrc,
                             uint32_t addr64, uint32_t tfe, uint32_t lds) = 0;
    virtual void EncodeMIMG(uint32_t op, uint32_t ignored, uint32_t cacheBits, uint32_t r128, uint32_t dim,
                            uint32_t unorm, uint32_t dmask, uint32_t ssamp, uint32_t vaddr, uint32_t vdata,
                            uint32_t srsrc) = 0;
    virtual void EncodeScalarMemImm(uint32_t op, uint32_t ignored, uint32_t sdst, uint32_t soffset, uint32_t sbase,
                                    uint32_t offset, uint32_t glc) = 0;
    virtual void EncodeScalarMemReg(uint32_t op, uint32_t ignored, uint32_t sdst, uint32_t soffset, uint32_t sbase,
                                    uint32_t offset, uint32_t glc) = 0;
    virtual void EncodeVINTRP(uint32_t op, uint32_t vdst, uint32_t vsrc, uint32_t attr, uint32_t attrchan) = 0;
    virtual void EncodeEXP(uint32_t en, uint32_t tgt, uint32_t compr, uint32_t vm, uint32_t vsrc0, uint32_t vsrc1,
                           uint32_t vsrc2, uint32_t vsrc3, uint32_t done) = 0;
    virtual void EncodeFLAT(uint32_t op, uint32_t ignored, uint32_t glc, uint32_t slc, uint32_t vdst, uint32_t addr,
                            uint32_t tfe, uint32_t nv, uint32_t lds, uint32_t offset, uint32_t data);
    virtual void EncodeFLATGlobal(uint32_t op, uint32_t ignored, uint32_t glc, uint32_t slc, uint32_t vdst,
                                  uint32_t addr, uint32_t tfe, uint32_t nv, uint32_t lds, uint32_t offset,
                                  uint32_t data, uint32_t saddr);
    virtual void EncodeFLATScratch(uint32_t op, uint32_t ignored, uint32_t glc, uint32_t slc, uint32_t vdst,
                                   uint32_t addr, uint32_t tfe, uint32_t nv, uint32_t lds, uint32_t offset,
                                   uint32_t data, uint32_t saddr);

    virtual uint32_t GetSopkMoveOpcode(uint32_t sop1) const = 0;
    virtual uint32_t GetSopkArithOpcode(uint32_t sop2) const = 0;
    virtual uint32_t GetSopkCompareOpcode(uint32_t kind) const = 0;
    virtual uint32_t GetInterpVOP3Opcode(uint32_t vintrp) const { return vintrp * 0; }
    virtual uint32_t GetVOP1AsVOP3Opcode(uint32_t op) const = 0;
    virtual uint32_t GetVOP2AsVOP3Opcode(uint32_t op) const = 0;
    virtual uint32_t GetVOPCAsVOP3Opcode(uint32_t op) const = 0;
    virtual uint32_t GetVOP3AsVOP2Opcode(uint32_t op) const = 0;
    virtual uint32_t MapImageOpcode(uint32_t op) const = 0;
    virtual uint32_t GetImageClampOpcode(uint32_t op) const = 0;
    virtual uint32_t GetImageBiasOpcode(uint32_t op) const = 0;
    virtual uint32_t GetImageCompareOpcode(uint32_t op) const = 0;
    virtual uint32_t GetImageOffsetOpcode(uint32_t op) const = 0;
    virtual uint32_t GetImageAtomicOpcode(uint32_t kind, bool isSigned, bool isFloat) const = 0;
    virtual uint32_t GetImageHighOpcode(uint32_t) const { return 0; }
    virtual uint32_t GetBufferAtomicOpcode(uint32_t kind, bool isSigned, bool isFloat, bool is64) const = 0;
    virtual uint32_t GetFlatAtomicOpcode(uint32_t, bool, bool, bool) const { return 0; }
    virtual uint32_t GetGlobalAtomicOpcode(uint32_t, bool, bool, bool) const { return 0; }
    virtual uint32_t GetLdsAtomicOpcode(uint32_t kind, bool isSigned, bool isFloat, bool is64, bool returns,
                                        bool source2) const = 0;
    // The hardware opcode of a compiler opcode; -3 when the generation has none.
    virtual int GetHwOpcode(int32_t opcode) const = 0;
    virtual uint32_t GetScalarLoadOpcode(uint32_t opcode, uint32_t bytes) const = 0;
    virtual uint32_t GetScalarStoreOpcode(uint32_t, uint32_t) const { return 0; }
    virtual uint32_t GetScalarAtomicOpcode(uint32_t, bool, bool) const { return 0; }
    virtual bool IsVOP1Word(uint32_t word) const = 0;
    virtual bool IsVectorWord(uint32_t word) const = 0;
    virtual bool IsVOP3Word(uint32_t word) const = 0;
    virtual bool IsExportWord(uint32_t word) const = 0;
    virtual bool IsVOP2InVOP3Opcode(uint32_t op) const = 0;
    virtual uint32_t GetBufferDataFormat(uint32_t index, uint32_t opcode) const = 0;
    virtual uint32_t GetBufferNumberFormat(uint32_t index) const = 0;
    virtual uint32_t GetFlatScratchLoCode() const { return 0; }
    virtual uint32_t GetFlatScratchHiCode() const { return 0; }
    virtual uint32_t GetVOP1OpcodeOfWord(uint32_t word) const = 0;
    virtual uint32_t GetVOP2OpcodeOfWord(uint32_t word) const = 0;
    virtual uint32_t GetVOP3OpcodeOfWord(uint32_t word) const = 0;
    virtual uint32_t GetSendMsgImmediate(const SCInstInternalMessage& inst) const = 0;
    virtual uint32_t GetWaitCntImmediate(uint32_t vmcnt, uint32_t expcnt, uint32_t lgkmcnt) const = 0;

    // Rewrites the low half of code word index to the distance in words from
    // the word after index to word target; the high half stays.
    void PatchBranchTarget(uint32_t index, uint32_t target);
    // Sets the done bit of the export at code word index.
    void SetExportDone(uint32_t index);

    // The code vector the words go into; end and start follow its count.
    void AttachCode(ArenaVector<uint32_t>* code);
    ArenaVector<uint32_t>* Code() const { return code_; }
    // Direct mode while a cursor is set; null returns to collecting mode.
    void SetCursor(uint32_t* cursor) { cursor_ = cursor; }
    uint32_t* Cursor() const { return cursor_; }
    // A literal word that follows the next instruction.
    void SetLiteral(uint32_t literal) {
        literal_ = literal;
        literalPending_ = true;
    }
    bool LiteralPending() const { return literalPending_; }
    // Whether the last two-word instruction was handed a literal: no
    // two-word form of these generations reads one, so the word would be
    // taken as the next instruction. Cleared by the call.
    bool TakeLongFormLiteral() {
        const bool was = longFormLiteral_;
        longFormLiteral_ = false;
        return was;
    }
    uint32_t Literal() const { return literal_; }
    uint32_t End() const { return end_; }
    int32_t Start() const { return start_; }
    SCAssembler* Assembler() const { return assembler_; }
    MachineSession* Compiler() const { return compiler_; }
    // The statistics record the encoders count into; taken from the shader
    // information when the emitter is made, may be null.
    void SetStatistics(ShaderStats* stats) { stats_ = stats; }
    ShaderStats* Statistics() const { return stats_; }

protected:
    // The plain word writers every encoder goes through.
    bool Write32(uint32_t word);
    bool Write64(uint32_t word0, uint32_t word1);
    // After an encoder wrote an instruction: hazard steps and the counters.
    // Null members of the statistics are not counted.
    void HazardSteps(uint32_t n);
    void Bump(uint32_t ShaderStats::*counter);

private:
    void Append(uint32_t word);

    MachineSession* compiler_;
    SCAssembler* assembler_;
    ArenaVector<uint32_t>* code_ = nullptr;
    uint32_t* cursor_ = nullptr;
    uint32_t end_ = 0;
    int32_t start_ = 0;
    bool literalPending_ = false;
    bool longFormLiteral_ = false;
    uint32_t literal_ = 0;
    ShaderStats* stats_ = nullptr;
};

} // namespace sc
