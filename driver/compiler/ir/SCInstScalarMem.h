/*
 * Describes scalar memory instructions by what they do to memory, how many sources they read and
 * which source is the resource. The shared base holds the cost and the fields common to loads,
 * stores, atomics and the rest, and copies those fields to a clone. The derived classes add their
 * kind and source layout, and the load adds one flag with its own copy step.
 */
#pragma once
#include "SCInst.h"

namespace sc {

// Scalar memory loads, stores, atomics and the other scalar memory operations.
class SCInstScalarMem : public SCInst {
public:
    using SCInst::SCInst;
    bool IsScalarInst() const override { return true; }
    bool IsMemory() const override { return true; }
    // A flat figure for the whole family, whatever the opcode or session.
    int GetCost(MachineSession&) const override { return 200; }

    uint32_t atomicOp = 0;
    uint32_t smemArgA = 0;
    uint32_t smemArgB = 0;
    uint8_t glc = 0;
    // Memory model of an atomic, as the vector memory's (SCInstHsaMem.h).
    uint8_t memScope = 0;
    uint8_t memOrder = 0;

protected:
    void CopyFieldsTo(SCInst* clone) const override;
};

class SCInstScalarMemLoad : public SCInstScalarMem {
public:
    using SCInstScalarMem::SCInstScalarMem;
    static SCInst* Create(Arena& arena, MachineSession& compiler, uint32_t opcode, int32_t id);
    void Accept(SCInstVisitor& v) override;
    int GetNumSrcs() const override { return 3; }
    bool IsLoad() const override { return true; }
    // Only opcode 371 names a resource, in source 0; -1 means there is none, so test the result
    // before using it as an index.
    int GetResourceSrcIndex() const override { return opcode == 371 ? 0 : -1; }

    // Lives in the load alone, which is why the load extends CopyFieldsTo.
    uint8_t smemLoadFlag = 0;

protected:
    void CopyFieldsTo(SCInst* clone) const override;
};

class SCInstScalarMemStore : public SCInstScalarMem {
public:
    using SCInstScalarMem::SCInstScalarMem;
    static SCInst* Create(Arena& arena, MachineSession& compiler, uint32_t opcode, int32_t id);
    void Accept(SCInstVisitor& v) override;
    // One more source than a load.
    int GetNumSrcs() const override { return 4; }
    bool IsStore() const override { return true; }
    // The store's counterpart of the load's rule, with opcode 372.
    int GetResourceSrcIndex() const override { return opcode == 372 ? 0 : -1; }
};

class SCInstScalarMemAtomic : public SCInstScalarMem {
public:
    using SCInstScalarMem::SCInstScalarMem;
    static SCInst* Create(Arena& arena, MachineSession& compiler, uint32_t opcode, int32_t id);
    void Accept(SCInstVisitor& v) override;
    int GetNumSrcs() const override { return 4; }
    bool IsAtomic() const override { return true; }
    // A range here: 367 to 370 give source 0, while 366 and 371 give -1.
    int GetResourceSrcIndex() const override { return opcode >= 367 && opcode <= 370 ? 0 : -1; }
};

// Overrides neither the source count nor the load, store and atomic questions, so the base
// instruction's answers stand.
class SCInstScalarMemOther : public SCInstScalarMem {
public:
    using SCInstScalarMem::SCInstScalarMem;
    static SCInst* Create(Arena& arena, MachineSession& compiler, uint32_t opcode, int32_t id);
    void Accept(SCInstVisitor& v) override;
};

} // namespace sc
