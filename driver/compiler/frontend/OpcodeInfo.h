#pragma once

#include "OpcodeTable.h"

#include <cstdint>

namespace sc {

class Block;
class FrontEndSession;
class IRInst;
class MachineAssembler;

// Descriptor of one front-end opcode, made once per opcode and stage compile
// and shared by every instruction of the opcode: its number, operand class,
// property bits, how a new instruction is initialised and how many sources
// it reports.
class OpcodeInfo {
public:
    // Translation variants of the scratch load: through the constant-buffer
    // emitter, or (hardware with indexed scratch) the indexed scratch one.
    static constexpr int32_t kScratchLoadConstantBuffer = 37;
    static constexpr int32_t kScratchLoadIndexed = 38;

    OpcodeInfo(const OpcodeRow& row, FrontEndSession* compiler);
    virtual ~OpcodeInfo() = default;

    // The descriptor of `opcode`, carved in the front-end arena; null when
    // the opcode has none.
    static OpcodeInfo* Make(uint32_t opcode, FrontEndSession* compiler);

    virtual void InitInst(IRInst* inst, FrontEndSession* compiler) const;
    // Folds a constant instance: values[i] holds source i's 32-bit value in
    // its low half. False when the opcode cannot fold that input.
    virtual bool EvalConstant(uint32_t* result, const uint64_t values[], FrontEndSession* compiler) const;
    // Sources the opcode takes; -1 when the instruction's own count applies.
    virtual int32_t GetOperandCount(const IRInst* inst) const;
    // Hands the instruction to the assembler's emitter of its family.
    virtual void Translate(IRInst* inst, MachineAssembler* assembler, Block* block, FrontEndSession* compiler) const;
    // How a compare stores its result: all ones for true, zero for false.
    virtual void StoreCompareResult(uint32_t* out, bool value) const;
    // The sampling variant the translator uses for a texture opcode; 0 for
    // the others.
    virtual int32_t GetTextureVariant() const;

    int32_t Opcode() const { return opcode_; }
    int32_t OperandClass() const { return operandClass_; }
    uint32_t PropertyWord() const { return propertyWord_; }
    bool Flag(unsigned byte, unsigned bit) const { return (flags_[byte] >> bit) & 1u; }
    int32_t Extra() const { return extra_; }
    const char* ClassName() const { return row_->className; }
    const char* BaseName() const { return row_->baseName; }
    bool Folds() const { return row_->folds; }
    bool IsUndefined() const { return Flag(4, 1); }
    bool IsConstantLoad() const { return Flag(2, 3); }

    // A texture instruction's fetch-control record: the record the word
    // pair 4-5 names when the instruction is made.
    static const uint32_t* FetchControlWords(const IRInst* inst);
    // The expansion's sampling state in that record: its eight state bytes
    // (two flags, the bias flag, a spare, the immediate texel offsets u, v,
    // w, a spare) as eight 16-bit words, the sampler id, and whether the
    // resource's and the sampler's descriptors are operands already. False
    // for an instruction without the record.
    struct SamplingState {
        uint16_t words[8];
        uint32_t sampler;
        uint8_t resourceLoaded;
        uint8_t samplerLoaded;
    };
    static bool SetSamplingState(IRInst* inst, const uint8_t state[8], uint32_t sampler, bool resourceLoaded,
                                 bool samplerLoaded);
    static const SamplingState* GetSamplingState(const IRInst* inst);

private:
    // An unordered-access load that is no texture operation keeps its
    // swizzle word in words 4-5, every other texture-unit or buffer
    // instruction in words 8-9.
    bool IsUntypedViewLoad() const;
    static void SetSwizzleWord(IRInst* inst, int32_t word);
    void InitTextureFetch(IRInst* inst, FrontEndSession* compiler) const;

    const OpcodeRow* row_;
    int32_t opcode_;
    int32_t operandClass_;
    // The quad initialiser marks the whole stage's descriptor.
    mutable uint32_t propertyWord_;
    FrontEndSession* compiler_;
    // The scratch-load initialiser sets the hardware switch here.
    mutable uint8_t flags_[10];
    mutable int32_t extra_;
};

} // namespace sc
