#pragma once
#include "SCInst.h"

namespace sc {

// Internal pseudo instructions: control flow, notes, stack and message
// markers, relocations, the n-source pseudo operations (combine, phi, ...)
// and the descriptor-information query.
class SCInstInternalCF : public SCInst {
public:
    using SCInst::SCInst;
    static SCInst* Create(Arena& arena, MachineSession& compiler, uint32_t opcode, int32_t id);
    void Accept(SCInstVisitor& v) override;
    SCInstInternalCF* AsInternalCF() override { return this; }
    bool IsInternal() const override { return true; }
    bool IsBranch() const override { return true; }
    bool TransfersControl() const override;
    int GetNumSrcs() const override;
    uint32_t GetCondition() const override { return condition; }

    uint32_t condition = 0;
    uint32_t cfArg = 0;

protected:
    void CopyFieldsTo(SCInst* clone) const override;
};
static_assert(sizeof(SCInstInternalCF) == 128);

class SCInstInternalOp0 : public SCInst {
public:
    using SCInst::SCInst;
    static SCInst* Create(Arena& arena, MachineSession& compiler, uint32_t opcode, int32_t id);
    void Accept(SCInstVisitor& v) override;
    bool IsInternal() const override { return true; }

    uint32_t op0ArgA = 0;
    uint32_t op0ArgB = 0;
    uint32_t op0ArgC = 0;

protected:
    void CopyFieldsTo(SCInst* clone) const override;
};

class SCInstInternalOp1 : public SCInst {
public:
    using SCInst::SCInst;
    static SCInst* Create(Arena& arena, MachineSession& compiler, uint32_t opcode, int32_t id);
    void Accept(SCInstVisitor& v) override;
    bool IsInternal() const override { return true; }
    int GetNumSrcs() const override { return 1; }
};

class SCInstInternalReloc : public SCInstInternalOp1 {
public:
    using SCInstInternalOp1::SCInstInternalOp1;
    static SCInst* Create(Arena& arena, MachineSession& compiler, uint32_t opcode, int32_t id);
    void Accept(SCInstVisitor& v) override;
    bool IsScalarInst() const override { return true; }
    int GetNumSrcs() const override { return static_cast<int>(SrcSlotCount()); }

    uint32_t relocKind = 0;

protected:
    void CopyFieldsTo(SCInst* clone) const override;
};

class SCInstInternalOpn : public SCInst {
public:
    SCInstInternalOpn(uint32_t opcode, int32_t id);
    static SCInst* Create(Arena& arena, MachineSession& compiler, uint32_t opcode, int32_t id);
    void Accept(SCInstVisitor& v) override;
    bool IsInternal() const override { return true; }
    bool IsScalarInst() const override;
    bool IsAluOrCombine() const override { return opcode == 307; }
    int GetNumSrcs() const override { return static_cast<int>(SrcSlotCount()); }
    int GetCost(MachineSession& compiler) const override;
};

class SCInstInternalNote : public SCInstInternalOpn {
public:
    using SCInstInternalOpn::SCInstInternalOpn;
    static SCInst* Create(Arena& arena, MachineSession& compiler, uint32_t opcode, int32_t id);
    void Accept(SCInstVisitor& v) override;
    bool IsEvenNote() const override { return opcode == 308 && noteKind % 2 == 0 && noteKind >= 2 && noteKind <= 10; }
    bool IsOddNote() const override { return opcode == 308 && noteKind % 2 == 1 && noteKind >= 3 && noteKind <= 11; }

    uint32_t noteKind = 0;

protected:
    void CopyFieldsTo(SCInst* clone) const override;
};

class SCInstInternalStack : public SCInstInternalOpn {
public:
    using SCInstInternalOpn::SCInstInternalOpn;
    static SCInst* Create(Arena& arena, MachineSession& compiler, uint32_t opcode, int32_t id);
    void Accept(SCInstVisitor& v) override;
    bool IsScalarInst() const override { return true; }

    uint32_t stackArgA = 0;
    uint32_t stackArgB = 1;
};

class SCInstInternalMessage : public SCInstInternalOpn {
public:
    using SCInstInternalOpn::SCInstInternalOpn;
    static SCInst* Create(Arena& arena, MachineSession& compiler, uint32_t opcode, int32_t id);
    void Accept(SCInstVisitor& v) override;
    bool IsConditionSrc(MachineSession&, uint32_t n) const override {
        return n == 2 && (messageKind == 2 || messageKind == 4);
    }

    uint32_t messageKind = 0;
    uint32_t messageArg = 0;

protected:
    void CopyFieldsTo(SCInst* clone) const override;
};

class SCInstDescriptorInfo : public SCInst {
public:
    using SCInst::SCInst;
    static SCInst* Create(Arena& arena, MachineSession& compiler, uint32_t opcode, int32_t id);
    void Accept(SCInstVisitor& v) override;
    bool IsInternal() const override { return true; }
    bool IsScalarInst() const override;
    int GetResourceSrcIndex() const override { return 0; }
    int GetResourceIndexSrcIndex() const override { return 1; }

    uint32_t infoKind = 0;
    uint32_t infoArgA = 0;
    uint32_t infoArgB = 0;
    uint32_t infoArgC = 0;

protected:
    void CopyFieldsTo(SCInst* clone) const override;
};

} // namespace sc
