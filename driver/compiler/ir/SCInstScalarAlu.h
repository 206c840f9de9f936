/*
 * Sorts scalar ALU and program-control instructions into classes that answer a pass's questions
 * from the opcode and a few fields. Passes ask through the virtual methods of SCInst or dispatch
 * through Accept. Two families stand apart: SCInstScalarAlu with its Op1, Op2 and Opk classes, and
 * SCInstScalarOpp with its branches. SCInstScalarOpc derives from SCInst directly. A class with
 * fields of its own that a clone needs copies them in CopyFieldsTo.
 */
#pragma once
#include "SCInst.h"

namespace sc {

// Scalar ALU classes and the scalar program-control classes.
class SCInstScalarAlu : public SCInst {
public:
    using SCInst::SCInst;
    bool IsScalarInst() const override { return true; }
    bool IsAlu() const override { return true; }
    bool IsScalarAlu() const override { return true; }
    bool IsAluOrCombine() const override { return true; }
    bool IsConditionSrc(MachineSession& compiler, uint32_t n) const override;

    // Starts at 1, not 0. Another field added here must still satisfy the size assertion below.
    uint32_t fpRoundMode = 1;
};
// The rounding mode lies in the base's tail padding.
static_assert(sizeof(SCInstScalarAlu) == sizeof(SCInst));

class SCInstScalarOp1 : public SCInstScalarAlu {
public:
    using SCInstScalarAlu::SCInstScalarAlu;
    static SCInst* Create(Arena& arena, MachineSession& compiler, uint32_t opcode, int32_t id);
    void Accept(SCInstVisitor& v) override;
    int GetNumSrcs() const override { return 1; }
    bool IsBranch() const override;
    int GetCost(MachineSession& compiler) const override;

protected:
    void CopyFieldsTo(SCInst* clone) const override;
};

class SCInstScalarOp2 : public SCInstScalarAlu {
public:
    using SCInstScalarAlu::SCInstScalarAlu;
    static SCInst* Create(Arena& arena, MachineSession& compiler, uint32_t opcode, int32_t id);
    void Accept(SCInstVisitor& v) override;
    int GetNumSrcs() const override { return 2; }
    bool HasImplicitSource2() const override;
};

class SCInstScalarOpk : public SCInstScalarAlu {
public:
    using SCInstScalarAlu::SCInstScalarAlu;
    static SCInst* Create(Arena& arena, MachineSession& compiler, uint32_t opcode, int32_t id);
    void Accept(SCInstVisitor& v) override;
    // Opcodes 415 to 423 and 499 read no source: 423 gives 0, 424 gives 1.
    int GetNumSrcs() const override { return (opcode >= 415 && opcode <= 423) || opcode == 499 ? 0 : 1; }

protected:
    void CopyFieldsTo(SCInst* clone) const override;
};

// Not a SCInstScalarAlu, so it repeats that class's answers itself and carries a compare condition
// in place of a rounding mode.
class SCInstScalarOpc : public SCInst {
public:
    using SCInst::SCInst;
    static SCInst* Create(Arena& arena, MachineSession& compiler, uint32_t opcode, int32_t id);
    void Accept(SCInstVisitor& v) override;
    // GetNumSrcs follows this answer: opcode 386 has four sources, 390 has two.
    virtual bool HasFourSources() const { return opcode == 62 || (opcode >= 384 && opcode <= 389); }
    int GetNumSrcs() const override { return HasFourSources() ? 4 : 2; }
    bool IsScalarInst() const override { return true; }
    bool IsAlu() const override { return true; }
    bool IsScalarAlu() const override { return true; }
    bool IsAluOrCombine() const override { return true; }
    bool IsCompare() const override { return true; }
    uint32_t GetCondition() const override { return compareCondition; }
    // Opcodes 384 to 389 have four sources too, but only 62 reads conditions, in its sources 2 and
    // 3.
    bool IsConditionSrc(MachineSession&, uint32_t n) const override { return opcode == 62 && n >= 2; }

    uint32_t compareCondition = 0;

protected:
    void CopyFieldsTo(SCInst* clone) const override;
};

// IsBranch is true for the whole family, even for opcodes that do not transfer control. Code that
// needs to know whether control leaves must ask TransfersControl.
class SCInstScalarOpp : public SCInst {
public:
    using SCInst::SCInst;
    static SCInst* Create(Arena& arena, MachineSession& compiler, uint32_t opcode, int32_t id);
    void Accept(SCInstVisitor& v) override;
    int GetNumSrcs() const override { return 1; }
    bool IsScalarInst() const override { return true; }
    bool IsBranch() const override { return true; }
    bool IsOpcode404() const override { return opcode == 404; }
    // 344 and 404 are the two opcodes of this class after which control is not transferred.
    bool TransfersControl() const override { return opcode != 344 && opcode != 404; }
};

// Has no Accept of its own, so a visitor receives it in VisitScalarOpp and has to ask IsCBranch to
// tell it apart.
class SCInstScalarOppCBranch : public SCInstScalarOpp {
public:
    using SCInstScalarOpp::SCInstScalarOpp;
    static SCInst* Create(Arena& arena, MachineSession& compiler, uint32_t opcode, int32_t id);
    // Drops the base's exceptions: the class alone decides, whatever the opcode.
    bool TransfersControl() const override { return true; }
    bool IsCBranchVariant() const override { return opcode == 380 || opcode == 381; }
    bool IsCBranch() const override { return true; }
};

// Inherits IsBranch and TransfersControl from SCInstScalarOpp, so its opcodes count as branches as
// well.
class SCInstScalarOppMisc : public SCInstScalarOpp {
public:
    using SCInstScalarOpp::SCInstScalarOpp;
    static SCInst* Create(Arena& arena, MachineSession& compiler, uint32_t opcode, int32_t id);
    void Accept(SCInstVisitor& v) override;
    int GetNumSrcs() const override { return opcode == 497 ? 3 : opcode == 498 ? 0 : 1; }
    bool IsConditionSrc(MachineSession&, uint32_t n) const override {
        // Depends on a field besides the opcode, so oppArgA must be set before this is asked: 2 or
        // 4 makes source 2 a condition, 3 does not.
        return opcode == 478 && n == 2 && (oppArgA == 2 || oppArgA == 4);
    }

    uint32_t oppArgA = 0;
    uint32_t oppArgB = 0;

protected:
    void CopyFieldsTo(SCInst* clone) const override;
};

} // namespace sc
