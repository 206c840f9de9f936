/*
 * Models vector ALU instructions as a tree of node classes under one root that holds the state
 * they share: clamp, output modifier, float modes and per-source masks. Each kind reports how many
 * sources it takes, which of them is a condition, and which modifiers it accepts. The legaliser
 * and encoder ask the NeedsVop3 and NeedsSdwa questions, whose answers are worked out from the
 * current operands and modifiers, so they can change whenever either is edited. The root answers
 * false to those questions, while the three-operand branch turns the modifier and operand answers
 * to true and a few of its subclasses compute them again.
 */
#pragma once
#include "SCInst.h"

namespace sc {

// The vector ALU family: per-lane arithmetic with output clamp and modifier,
// per-source negate, absolute value and sub-dword extension, and the float
// rounding and denormal modes.
class SCInstVectorAlu : public SCInst {
public:
    // This root has no Create or Accept of its own; each class derived from it below declares
    // both.
    SCInstVectorAlu(MachineSession& compiler, uint32_t opcode, int32_t id);

    SCInstVectorAlu* AsVectorAlu() override { return this; }
    bool IsVectorInst() const override { return true; }
    bool IsAlu() const override { return true; }
    bool IsVectorAlu() const override { return true; }
    bool IsAluOrCombine() const override { return true; }

    // The three-operand branch answers false here for all its subclasses.
    virtual bool CanSignExtendResult(MachineSession& compiler) const;
    // Kinds that cannot carry an output modifier, clamp or source modifiers override these three
    // with a constant false; the move class sets all three to true.
    virtual bool SupportsOutputModifier(MachineSession& compiler) const;
    virtual bool SupportsClamp(MachineSession& compiler) const;
    virtual bool SupportsSourceModifiers(MachineSession& compiler) const;
    virtual bool IsMixedPrecision() const { return false; }
    // Encoding questions of the legaliser and the encoder: whether the
    // instruction needs the three-operand (VOP3) or sub-dword (SDWA) form.
    virtual bool NeedsVop3ForModifiers(MachineSession&) const { return false; }
    // Takes no session, unlike its neighbours, so an override that depends on the target has to
    // find it through the block that holds the instruction, as the compare class does.
    virtual bool NeedsVop3ForOperands() const { return false; }
    virtual bool NeedsVop3ForSrc1(MachineSession&) const { return false; }
    // In this header only the conditional-move and carry-in classes override this; the other kinds
    // keep false.
    virtual bool NeedsSdwa(MachineSession&) const { return false; }

    // Both preconditions of the short encodings for the examined sources.
    bool NoSubDwordSelection(MachineSession& compiler, uint32_t sources) const;
    // Public, like its two neighbours, because free helper functions that serve several classes
    // call it on a plain SCInstVectorAlu reference.
    bool PlainDestination() const;
    // Bit n of sourceBits stands for source n: 0x1 examines the first source and 0x3 the first
    // two. Clamp and the output modifier count whatever the mask is.
    bool ModifiersSet(uint8_t sourceBits) const;

    bool HasHalfResult(MachineSession& compiler) const;
    // Zero means that source n needs no sub-dword extension; the encoding questions only compare
    // the result with zero.
    int SrcNeedsExtension(uint32_t n, MachineSession& compiler) const;
    // Bit 0 of outputControl is the clamp and bit 1 is the precise mark.
    bool Clamp() const { return (outputControl & 1u) != 0; }
    // Changes bit 0 alone so that the precise bit survives: with outputControl at 3,
    // SetClamp(false) leaves 2.
    void SetClamp(bool on) { outputControl = on ? (outputControl | 1u) : (outputControl & ~1u); }
    bool Precise() const { return (outputControl & 2u) != 0; }

    // The source setters are overridden at this level because the masks that describe each source
    // by its index are stored here and not in the base.
    void SetSrcOperandSub(uint32_t n, SCOperand* op, int32_t subLoc, int32_t size, MachineSession& compiler,
                          int extendMode) override;
    void CopySrcFrom(uint32_t n, uint32_t srcIndex, const SCInst* other, MachineSession& compiler) override;
    void SetSrcOperandKeep(uint32_t n, SCOperand* op, MachineSession& compiler) override;

    // Each holds a byte's worth (the sign extension 0-2; the clamp and
    // precise bits): as a byte each they and the byte fields below fit the
    // 8 bytes after the record, the instruction 136 bytes instead of 144.
    uint32_t resultSignExtend : 8 = 0;
    // Read and write this through Clamp, SetClamp and Precise; a plain assignment would replace
    // both bits at once.
    uint32_t outputControl : 8 = 0;
    // Zero means no output modifier; any other value counts as a modifier when the encoding is
    // chosen.
    int8_t omod = 0;
    uint8_t denormMode = 1;
    uint8_t fpRoundMode = 1;
    uint8_t ieeeMode = 0;
    uint8_t halfResultMode = 0;
    // In negMask and absMask bit n belongs to source n, so moving an operand to another index
    // means moving its bits as well.
    uint8_t negMask = 0;
    uint8_t absMask = 0;
    uint8_t sextMask = 0;
    uint8_t zextMask = 0;
    // Set on what a reassociating rewrite made (a*c + a*b as a*(c + b)), so
    // that no other reassociation takes it apart again.
    bool reassociated = false;

protected:
    // Each class below that adds fields overrides this again. A new field has to be handled in the
    // override of its own class, or a clone would not carry the value.
    void CopyFieldsTo(SCInst* clone) const override;
};
// The vector fields fill the base's tail padding and 8 bytes past it.
static_assert(sizeof(SCInstVectorAlu) == 128);

// One-source operations. Their modifier answer examines source 0 alone, also for the opcodes that
// report two sources.
class SCInstVectorOp1 : public SCInstVectorAlu {
public:
    SCInstVectorOp1(MachineSession& compiler, uint32_t opcode, int32_t id);
    static SCInst* Create(Arena& arena, MachineSession& compiler, uint32_t opcode, int32_t id);
    void Accept(SCInstVisitor& v) override;
    // Opcodes 820, 821 and 822 take a second source; the range includes both ends.
    int GetNumSrcs() const override { return opcode >= 820 && opcode <= 822 ? 2 : 1; }
    int GetCost(MachineSession& compiler) const override;
    bool SupportsOutputModifier(MachineSession& compiler) const override;
    bool SupportsClamp(MachineSession& compiler) const override;
    bool SupportsSourceModifiers(MachineSession& compiler) const override;
    bool RowCapabilityBit2Clear() const override;
    bool NeedsVop3ForModifiers(MachineSession& compiler) const override;
    bool CanWriteHighHalf(MachineSession& compiler) const override;
};

// Takes no clamp, output modifier or source modifiers, and keeps the root's false answers to the
// NeedsVop3 and NeedsSdwa questions. Its extra control values are fields of the node, not sources,
// so they do not show up in GetNumSrcs.
class SCInstVectorAluDPP : public SCInstVectorAlu {
public:
    SCInstVectorAluDPP(MachineSession& compiler, uint32_t opcode, int32_t id);
    static SCInst* Create(Arena& arena, MachineSession& compiler, uint32_t opcode, int32_t id);
    void Accept(SCInstVisitor& v) override;
    // Six sources for opcodes 551 and 552, five for the rest.
    int GetNumSrcs() const override { return opcode == 551 || opcode == 552 ? 6 : 5; }
    bool IsDPP() const override { return true; }
    uint32_t GetWholeQuadFlag() const override { return wholeQuadFlag; }
    // Any nonzero flag asks for whole quad mode; GetWholeQuadFlag hands out the raw value for
    // callers that need to tell the values apart.
    bool NeedsWholeQuadMode() const override { return wholeQuadFlag != 0; }
    int GetCarryOutDstIndex() const override;
    bool SupportsOutputModifier(MachineSession&) const override { return false; }
    bool SupportsClamp(MachineSession&) const override { return false; }
    bool SupportsSourceModifiers(MachineSession&) const override { return false; }

    bool CanWriteHighHalf(MachineSession&) const override { return false; }
    uint32_t dppOpcode = 999;
    uint32_t dppDirection = 0;
    uint32_t dppPattern = 0;
    uint8_t dppBoundKeep = 0;
    uint8_t dppFlag = 0;
    uint8_t wholeQuadFlag = 0;

protected:
    void CopyFieldsTo(SCInst* clone) const override;
};

// One source, with the operation to reduce by kept in waveOperation instead of in the opcode, so
// two nodes with equal opcodes may still compute different things.
class SCInstVectorWaveReduction : public SCInstVectorAlu {
public:
    SCInstVectorWaveReduction(MachineSession& compiler, uint32_t opcode, int32_t id);
    static SCInst* Create(Arena& arena, MachineSession& compiler, uint32_t opcode, int32_t id);
    void Accept(SCInstVisitor& v) override;
    int GetNumSrcs() const override { return 1; }
    bool IsWaveReduction() const override { return true; }
    bool SupportsOutputModifier(MachineSession&) const override { return false; }
    bool SupportsClamp(MachineSession&) const override { return false; }
    bool SupportsSourceModifiers(MachineSession&) const override { return false; }

    uint32_t waveOperation = 7;

protected:
    void CopyFieldsTo(SCInst* clone) const override;
};

// Built like the reduction class, with one more field, inclusive. Code that compares two scans has
// to look at both fields as well as at the opcode and source.
class SCInstVectorWaveScan : public SCInstVectorAlu {
public:
    SCInstVectorWaveScan(MachineSession& compiler, uint32_t opcode, int32_t id);
    static SCInst* Create(Arena& arena, MachineSession& compiler, uint32_t opcode, int32_t id);
    void Accept(SCInstVisitor& v) override;
    int GetNumSrcs() const override { return 1; }
    bool IsWaveScan() const override { return true; }
    bool SupportsOutputModifier(MachineSession&) const override { return false; }
    bool SupportsClamp(MachineSession&) const override { return false; }
    bool SupportsSourceModifiers(MachineSession&) const override { return false; }

    uint32_t waveOperation = 7;
    uint8_t inclusive = 0;

protected:
    void CopyFieldsTo(SCInst* clone) const override;
};

// Two-source operations with a short form. The lane and MadXk classes derive from it and inherit
// its encoding answers, so a change to those answers reaches them too.
class SCInstVectorOp2 : public SCInstVectorAlu {
public:
    using SCInstVectorAlu::SCInstVectorAlu;
    static SCInst* Create(Arena& arena, MachineSession& compiler, uint32_t opcode, int32_t id);
    void Accept(SCInstVisitor& v) override;
    int GetNumSrcs() const override { return 2; }
    int GetCarryOutDstIndex() const override;
    // For opcodes 559, 741 and 748 there is a further source that GetNumSrcs does not count: it
    // still returns 2.
    bool HasImplicitSource2() const override { return opcode == 559 || opcode == 741 || opcode == 748; }
    bool RowCapabilityBit2Clear() const override;
    bool NeedsVop3ForModifiers(MachineSession& compiler) const override;
    bool NeedsVop3ForOperands() const override;
    bool NeedsVop3ForSrc1(MachineSession& compiler) const override;
    bool CanWriteHighHalf(MachineSession& compiler) const override;
};

// Three sources, the third being the selector. The short form reads the selector from VCC, so any
// other operand kind in source 2 asks for VOP3.
class SCInstVectorOp2Cndmask : public SCInstVectorAlu {
public:
    using SCInstVectorAlu::SCInstVectorAlu;
    static SCInst* Create(Arena& arena, MachineSession& compiler, uint32_t opcode, int32_t id);
    void Accept(SCInstVisitor& v) override;
    int GetNumSrcs() const override { return 3; }
    // Source 2 is reported as a condition for opcode 609 only; other opcodes of this class answer
    // false for every index.
    bool IsConditionSrc(MachineSession&, uint32_t n) const override { return opcode == 609 && n == 2; }
    bool NeedsVop3ForModifiers(MachineSession& compiler) const override;
    bool NeedsVop3ForOperands() const override;
    bool NeedsVop3ForSrc1(MachineSession& compiler) const override;
    bool NeedsSdwa(MachineSession& compiler) const override;
    bool CanWriteHighHalf(MachineSession& compiler) const override;
};

// Two value sources plus a carry-in at index 2. In the short form the carry-in, and the carry-out
// if there is one, must be in VCC.
class SCInstVectorOp2CarryIn : public SCInstVectorAlu {
public:
    using SCInstVectorAlu::SCInstVectorAlu;
    static SCInst* Create(Arena& arena, MachineSession& compiler, uint32_t opcode, int32_t id);
    void Accept(SCInstVisitor& v) override;
    int GetNumSrcs() const override { return 3; }
    // The carry-out is the second destination. With a single destination there is none, and -1
    // says so.
    int GetCarryOutDstIndex() const override { return GetDstCount() == 2 ? 1 : -1; }
    bool IsConditionSrc(MachineSession&, uint32_t n) const override { return n == 2; }
    bool NeedsVop3ForModifiers(MachineSession& compiler) const override;
    bool NeedsVop3ForOperands() const override;
    bool NeedsVop3ForSrc1(MachineSession& compiler) const override;
    bool NeedsSdwa(MachineSession& compiler) const override;
};

class SCInstVectorOp2Readlane : public SCInstVectorOp2 {
public:
    using SCInstVectorOp2::SCInstVectorOp2;
    static SCInst* Create(Arena& arena, MachineSession& compiler, uint32_t opcode, int32_t id);
    void Accept(SCInstVisitor& v) override;
};

class SCInstVectorOp2Writelane : public SCInstVectorOp2 {
public:
    using SCInstVectorOp2::SCInstVectorOp2;
    static SCInst* Create(Arena& arena, MachineSession& compiler, uint32_t opcode, int32_t id);
    void Accept(SCInstVisitor& v) override;
};

// Reports three sources, yet inherits encoding answers that look only at the first two.
class SCInstVectorOp2MadXk : public SCInstVectorOp2 {
public:
    using SCInstVectorOp2::SCInstVectorOp2;
    static SCInst* Create(Arena& arena, MachineSession& compiler, uint32_t opcode, int32_t id);
    void Accept(SCInstVisitor& v) override;
    int GetNumSrcs() const override { return 3; }
    // With -1 here, the operand question inherited from the two-source class finds no carry
    // destination to check and answers false.
    int GetCarryOutDstIndex() const override { return -1; }
    bool HasImplicitSource2() const override { return false; }
    bool CanTakeLiteral() const override { return false; }
    bool SupportsOutputModifier(MachineSession&) const override { return false; }
    bool SupportsClamp(MachineSession&) const override { return false; }
    bool SupportsSourceModifiers(MachineSession&) const override { return false; }
};

// Operations in the three-operand form. Subclasses inherit an unconditional true to the modifier
// and operand questions, and those that may fit a shorter form override one or both.
class SCInstVectorOp3 : public SCInstVectorAlu {
public:
    using SCInstVectorAlu::SCInstVectorAlu;
    static SCInst* Create(Arena& arena, MachineSession& compiler, uint32_t opcode, int32_t id);
    void Accept(SCInstVisitor& v) override;
    // Opcode 853 takes four sources and 852 takes eight; the rest take three.
    int GetNumSrcs() const override { return opcode == 853 ? 4 : opcode == 852 ? 8 : 3; }
    // Stays true for the derived classes whose NeedsVop3 answers may be false: this tells the form
    // of the node, those tell whether its contents require that form.
    bool IsVop3Form() const override { return true; }
    bool CanSignExtendResult(MachineSession&) const override { return false; }
    bool NeedsVop3ForModifiers(MachineSession&) const override { return true; }
    bool NeedsVop3ForOperands() const override { return true; }
    bool CanWriteHighHalf(MachineSession& compiler) const override;
};

class SCInstVectorOp3ReceiveLane : public SCInstVectorOp3 {
public:
    SCInstVectorOp3ReceiveLane(MachineSession& compiler, uint32_t opcode, int32_t id);
    static SCInst* Create(Arena& arena, MachineSession& compiler, uint32_t opcode, int32_t id);
    bool CanWriteHighHalf(MachineSession&) const override { return false; }
    void Accept(SCInstVisitor& v) override;
    int GetNumSrcs() const override { return 4; }
    // The fourth and last source is the condition.
    bool IsConditionSrc(MachineSession&, uint32_t n) const override { return n == 3; }

    uint8_t receiveLaneMode = 0;
    uint8_t receiveLaneSkip = 0;

protected:
    void CopyFieldsTo(SCInst* clone) const override;
};

// Two-source operations held in the three-operand form. Both encoding answers are computed afresh
// from modifiers and carry-out, so the node can be recognised as one that does not need the long
// form.
class SCInstVectorOp3WithTwoOperands : public SCInstVectorOp3 {
public:
    using SCInstVectorOp3::SCInstVectorOp3;
    static SCInst* Create(Arena& arena, MachineSession& compiler, uint32_t opcode, int32_t id);
    void Accept(SCInstVisitor& v) override;
    int GetNumSrcs() const override { return 2; }
    int GetCarryOutDstIndex() const override;
    // These opcodes, 560, 742 and 749, are each one above those the two-source class lists; the
    // extra source is again left out of GetNumSrcs.
    bool HasImplicitSource2() const override { return opcode == 560 || opcode == 742 || opcode == 749; }
    bool NeedsVop3ForModifiers(MachineSession& compiler) const override;
    bool NeedsVop3ForOperands() const override;
};

// Overrides the modifier question only, so NeedsVop3ForOperands still gives the inherited true.
// Callers must not read that answer as a statement about the operands of a move.
class SCInstVectorMove : public SCInstVectorOp3 {
public:
    using SCInstVectorOp3::SCInstVectorOp3;
    static SCInst* Create(Arena& arena, MachineSession& compiler, uint32_t opcode, int32_t id);
    void Accept(SCInstVisitor& v) override;
    int GetNumSrcs() const override { return 1; }
    int GetCost(MachineSession& compiler) const override;
    bool SupportsOutputModifier(MachineSession&) const override { return true; }
    bool SupportsClamp(MachineSession&) const override { return true; }
    bool SupportsSourceModifiers(MachineSession&) const override { return true; }
    bool NeedsVop3ForModifiers(MachineSession& compiler) const override;
};

class SCInstVectorOp3ReadsVcc : public SCInstVectorOp3 {
public:
    using SCInstVectorOp3::SCInstVectorOp3;
    static SCInst* Create(Arena& arena, MachineSession& compiler, uint32_t opcode, int32_t id);
    bool CanWriteHighHalf(MachineSession&) const override { return false; }
    void Accept(SCInstVisitor& v) override;
    int GetNumSrcs() const override { return 4; }
    // Source 3 holds the condition, after the three value sources.
    bool IsConditionSrc(MachineSession&, uint32_t n) const override { return n == 3; }
};

class SCInstVectorOp3WritesBool : public SCInstVectorOp3 {
public:
    using SCInstVectorOp3::SCInstVectorOp3;
    static SCInst* Create(Arena& arena, MachineSession& compiler, uint32_t opcode, int32_t id);
    bool CanWriteHighHalf(MachineSession&) const override { return false; }
    void Accept(SCInstVisitor& v) override;
    // Same rule as in the carry-in class: two destinations put the carry-out at index 1, one
    // destination gives -1.
    int GetCarryOutDstIndex() const override { return GetDstCount() == 2 ? 1 : -1; }
};

class SCInstVectorOp3Packed : public SCInstVectorOp3 {
public:
    using SCInstVectorOp3::SCInstVectorOp3;
    static SCInst* Create(Arena& arena, MachineSession& compiler, uint32_t opcode, int32_t id);
    bool CanWriteHighHalf(MachineSession&) const override { return false; }
    void Accept(SCInstVisitor& v) override;
    int GetNumSrcs() const override;
    // Only the output modifier is refused; clamp and source modifiers keep the inherited answers.
    bool SupportsOutputModifier(MachineSession&) const override { return false; }
};

// The three select fields are state beside the operands, so copying the sources alone does not
// reproduce the operation; CopyFieldsTo is overridden for them.
class SCInstVectorOp3Mix : public SCInstVectorOp3 {
public:
    using SCInstVectorOp3::SCInstVectorOp3;
    static SCInst* Create(Arena& arena, MachineSession& compiler, uint32_t opcode, int32_t id);
    void Accept(SCInstVisitor& v) override;
    bool IsMixedPrecision() const override { return true; }
    bool SupportsOutputModifier(MachineSession&) const override { return false; }

    uint32_t mixSelect0 = 0;
    uint32_t mixSelect1 = 0;
    uint32_t mixSelect2 = 0;

protected:
    void CopyFieldsTo(SCInst* clone) const override;
};

class SCInstVectorOpc : public SCInstVectorAlu {
public:
    using SCInstVectorAlu::SCInstVectorAlu;
    static SCInst* Create(Arena& arena, MachineSession& compiler, uint32_t opcode, int32_t id);
    void Accept(SCInstVisitor& v) override;
    // Opcodes 583 and 584 take four sources. GetNumSrcs derives its count from this, so an
    // override changes both answers together.
    virtual bool HasFourSources() const { return opcode == 583 || opcode == 584; }
    int GetNumSrcs() const override { return HasFourSources() ? 4 : 2; }
    bool IsCompare() const override { return true; }
    uint32_t GetCondition() const override { return compareCondition; }
    bool RowCapabilityBit2Clear() const override;

    bool NeedsVop3ForModifiers(MachineSession& compiler) const override;
    bool NeedsVop3ForOperands() const override;
    bool NeedsVop3ForSrc1(MachineSession& compiler) const override;
    // Part of what the compare means, along with the opcode: the second-source question passes
    // both to the target's compare record.
    uint32_t compareCondition = 0;

protected:
    void CopyFieldsTo(SCInst* clone) const override;
};

class SCInstVectorInterp : public SCInstVectorAlu {
public:
    using SCInstVectorAlu::SCInstVectorAlu;
    static SCInst* Create(Arena& arena, MachineSession& compiler, uint32_t opcode, int32_t id);
    void Accept(SCInstVisitor& v) override;
    int GetNumSrcs() const override;
    bool IsInterp() const override { return true; }
    bool SupportsOutputModifier(MachineSession&) const override { return false; }
    bool SupportsClamp(MachineSession&) const override { return false; }
    bool SupportsSourceModifiers(MachineSession&) const override { return false; }

    // Decided opcode by opcode, since some interpolation opcodes have no choice of form and others
    // depend on their modifiers.
    bool NeedsVop3ForModifiers(MachineSession& compiler) const override;
    bool CanWriteHighHalf(MachineSession& compiler) const override;
    uint32_t interpHigh = 0;
    uint8_t interpFlag = 0;

protected:
    void CopyFieldsTo(SCInst* clone) const override;
};

} // namespace sc
