/*
 * Declares the class tree for memory instructions, which the rest of the compiler queries through
 * virtual predicates instead of concrete types. The base holds the memory-model fields; below it,
 * each family adds its addressing fields, cost and offset rule, and the leaf classes fix the
 * source count and whether the instruction loads, stores or is atomic. Source positions are part
 * of the contract: code such as the source folder relies on slot 0 being the address and, for
 * buffer stores and atomics, slot 2 the data. A pass that changes an offset should ask
 * IsLegalOffset first, because SetOffset does no checking.
 */
#pragma once
#include "SCInst.h"

namespace sc {

// A forward declaration is enough, as the flat classes below store only a pointer to the target.
class SCTargetInfo;

// Data-share, buffer, flat, global, scratch and object-descriptor memory
// instructions, and the internal miscellaneous instruction built on them.
class SCInstHsaMem : public SCInst {
public:
    using SCInst::SCInst;
    bool IsHsaMem() const override { return true; }
    // By default there is no single offset to set, so the call does nothing and IsLegalOffset
    // below refuses every value. Data-share instructions keep both defaults, as they carry two
    // offset fields of their own.
    virtual void SetOffset(int32_t) {}
    virtual bool IsLegalOffset(int32_t) const { return false; }

    uint32_t hsaArg0 = 0;
    uint32_t hsaArg1 = 0;
    // Memory model: the scope an access or fence orders (0 none, 2 the
    // workgroup, 3 the agent, 4 the system) and how (0 none, 1 monotonic,
    // 2 acquire, 3 release, 4 acquire-release).
    uint8_t memScope = 0;
    // Ordering only. It has to be read together with memScope, which says who the ordering applies
    // to.
    uint8_t memOrder = 0;

protected:
    void CopyFieldsTo(SCInst* clone) const override;
};

// --- data share --------------------------------------------------------------

class SCInstDataShare : public SCInstHsaMem {
public:
    using SCInstHsaMem::SCInstHsaMem;
    bool IsVectorInst() const override { return true; }
    // The source folder relies on this answer to keep immediates and scalars out of data-share
    // operands.
    bool IsDataShare() const override { return true; }
    // Far below the 400 that buffer, flat and object-descriptor accesses report, so cost-based
    // choices treat a data-share access as the cheaper one.
    int GetCost(MachineSession&) const override { return 20; }
    // Subclasses answer by opcode range, so renumbering opcodes means updating those ranges.
    virtual bool HasTwoOffsets() const { return false; }

    uint32_t offset0 = 0;
    uint32_t offset1 = 0;
    uint32_t atomicOp = 0;
    uint8_t gds = 0;

protected:
    void CopyFieldsTo(SCInst* clone) const override;
};

class SCInstDataShareLoad : public SCInstDataShare {
public:
    using SCInstDataShare::SCInstDataShare;
    static SCInst* Create(Arena& arena, MachineSession& compiler, uint32_t opcode, int32_t id);
    void Accept(SCInstVisitor& v) override;
    int GetNumSrcs() const override { return 2; }
    bool IsLoad() const override { return true; }
    // Both ends are included: 108 and 111 have two offsets, 107 and 112 do not.
    bool HasTwoOffsets() const override { return opcode >= 108 && opcode <= 111; }
    // Names the source that supplies destination bits the load leaves unwritten, or -1 if there is
    // none.
    int GetPartialDstSrcIndex() const override;
    bool CanWriteHighHalf(MachineSession& compiler) const override;
};

class SCInstDataShareStore : public SCInstDataShare {
public:
    using SCInstDataShare::SCInstDataShare;
    static SCInst* Create(Arena& arena, MachineSession& compiler, uint32_t opcode, int32_t id);
    void Accept(SCInstVisitor& v) override;
    // One more source than a load has.
    int GetNumSrcs() const override { return 3; }
    bool IsStore() const override { return true; }
    // The range is separate from the load's, so a new two-offset store opcode has to fall within
    // 128 to 131 or be added here.
    bool HasTwoOffsets() const override { return opcode >= 128 && opcode <= 131; }
};

class SCInstDataShareAtomic : public SCInstDataShare {
public:
    using SCInstDataShare::SCInstDataShare;
    static SCInst* Create(Arena& arena, MachineSession& compiler, uint32_t opcode, int32_t id);
    void Accept(SCInstVisitor& v) override;
    int GetNumSrcs() const override { return 3; }
    bool IsAtomic() const override { return true; }
    // Opcode 106 lies outside the range and is tested on its own.
    bool HasTwoOffsets() const override { return (opcode >= 142 && opcode <= 145) || opcode == 106; }
    uint32_t GetWholeQuadFlag() const override { return wholeQuadFlag; }
    // Any nonzero flag asks for whole quad mode; GetWholeQuadFlag returns the exact value.
    bool NeedsWholeQuadMode() const override { return wholeQuadFlag != 0; }

    uint8_t wholeQuadFlag = 0;
    // Set where the atomic must run on the lowest active lane alone.
    uint8_t firstLaneOnly = 0;

protected:
    void CopyFieldsTo(SCInst* clone) const override;
};

// Reports itself as neither load, store nor atomic at this level, so passes that test only those
// predicates get the base answers for it.
class SCInstDataShareSrc2 : public SCInstDataShare {
public:
    using SCInstDataShare::SCInstDataShare;
    static SCInst* Create(Arena& arena, MachineSession& compiler, uint32_t opcode, int32_t id);
    void Accept(SCInstVisitor& v) override;
    int GetNumSrcs() const override { return 2; }
};

class SCInstDataShareGlobalWaveSync : public SCInstDataShare {
public:
    using SCInstDataShare::SCInstDataShare;
    static SCInst* Create(Arena& arena, MachineSession& compiler, uint32_t opcode, int32_t id);
    void Accept(SCInstVisitor& v) override;
    // Opcodes 97 to 99 take one source; the other opcodes of this class take none, so callers must
    // not assume that slot 0 exists.
    int GetNumSrcs() const override { return opcode >= 97 && opcode <= 99 ? 1 : 0; }
    // Counted as atomic although it has a class apart from the data-share atomics. Code that needs
    // SCInstDataShareAtomic fields must also check IsGlobalWaveSync before casting.
    bool IsAtomic() const override { return true; }
    bool IsGlobalWaveSync() const override { return true; }

    uint32_t gwsOffset = 0;
};

// --- buffers -----------------------------------------------------------------

class SCInstMemBuf : public SCInstHsaMem {
public:
    using SCInstHsaMem::SCInstHsaMem;
    bool IsVectorInst() const override { return true; }
    bool IsMemory() const override { return true; }
    bool IsBuffer() const override { return true; }
    bool IsVectorMemory() const override { return true; }
    // Set apart from IsVectorMemory, which flat accesses also answer: only for buffers does the
    // source folder hold slot 2 of a store or atomic to vector registers.
    bool IsBufferMemory() const override { return true; }
    int GetCost(MachineSession&) const override { return 400; }
    // The field is unsigned, so a negative value would wrap to a huge offset. IsLegalOffset rules
    // negatives out beforehand.
    void SetOffset(int32_t value) override { offset = static_cast<uint32_t>(value); }
    // The offset must fit in 12 unsigned bits: 4095 is accepted, 4096 and -1 are not.
    bool IsLegalOffset(int32_t value) const override { return value >= 0 && value <= 4095; }
    virtual bool UsesLds() const { return false; }
    virtual bool IsTypedBuffer() const { return false; }

    uint32_t atomicOp = 0;
    uint32_t offset = 0;
    uint32_t bufferArg = 0;
    // idxen and offen each add 4 bytes to the address source when set.
    uint8_t idxen = 0;
    // On by default, so a new buffer instruction expects a 4-byte offset in its address until this
    // is cleared.
    uint8_t offen = 1;
    uint8_t bufferFlagA = 0;
    uint8_t glc = 0;
    uint8_t slc = 0;
    // When set, the address is 8 bytes and BufferAddressSize ignores idxen and offen.
    uint8_t addr64 = 0;
    uint8_t bufferFlagB = 0;
    uint8_t tfe = 0;
    uint8_t bufferFlagC = 0;
    uint8_t bufferFlagD = 0;
    // The access asks for its range to be checked: out of range, a load
    // reads zeros and a store writes nothing.
    uint8_t robustAccess = 0;
    // The access reaches the lane's scratch memory through the scratch
    // resource (the wave's offset in source 1).
    uint8_t scratchAccess = 0;
    // What the access reads is never written while the shader runs (a
    // constant buffer's elements): lanes reading one address read one value.
    uint8_t readOnlyData = 0;
    // The early stage makes the access a flat or global one at the 64-bit
    // address its descriptor's base and offsets give.
    uint8_t convertToAddressForm = 0;

protected:
    void CopyFieldsTo(SCInst* clone) const override;
};

class SCInstUbufLoad : public SCInstMemBuf {
public:
    using SCInstMemBuf::SCInstMemBuf;
    static SCInst* Create(Arena& arena, MachineSession& compiler, uint32_t opcode, int32_t id);
    void Accept(SCInstVisitor& v) override;
    int GetNumSrcs() const override { return 3; }
    bool IsLoad() const override { return true; }
    // Only untyped loads override this; other buffer instructions keep the base answer of false.
    bool UsesLds() const override { return lds != 0; }
    // A load has no data source, so its resource sits in slot 2. Stores and atomics have data
    // there and move the resource to slot 3.
    int GetResourceSrcIndex() const override { return 2; }
    // Slot 3 lies just past the three sources that GetNumSrcs counts, so it is not one of the
    // fixed sources.
    int GetResourceIndexSrcIndex() const override { return 3; }
    int GetPartialDstSrcIndex() const override;
    bool CanWriteHighHalf(MachineSession& compiler) const override;

    uint8_t lds = 0;

protected:
    void CopyFieldsTo(SCInst* clone) const override;
};

class SCInstUbufStore : public SCInstMemBuf {
public:
    using SCInstMemBuf::SCInstMemBuf;
    static SCInst* Create(Arena& arena, MachineSession& compiler, uint32_t opcode, int32_t id);
    void Accept(SCInstVisitor& v) override;
    // The fourth source is the data in slot 2, which pushes the resource and its index up by one
    // compared with a load.
    int GetNumSrcs() const override { return 4; }
    bool IsStore() const override { return true; }
    int GetResourceSrcIndex() const override { return 3; }
    int GetResourceIndexSrcIndex() const override { return 4; }
};

class SCInstUbufAtomic : public SCInstMemBuf {
public:
    using SCInstMemBuf::SCInstMemBuf;
    static SCInst* Create(Arena& arena, MachineSession& compiler, uint32_t opcode, int32_t id);
    void Accept(SCInstVisitor& v) override;
    int GetNumSrcs() const override { return 4; }
    bool IsAtomic() const override { return true; }
    // The same layout as a store, so code that rewrites the resource can treat the two alike.
    int GetResourceSrcIndex() const override { return 3; }
    int GetResourceIndexSrcIndex() const override { return 4; }
};

// Adds no source count, resource position or access kind, so those questions get the inherited
// answers. It still counts as a buffer memory access with the cost and offset range of its base.
class SCInstMemBufOther : public SCInstMemBuf {
public:
    using SCInstMemBuf::SCInstMemBuf;
    static SCInst* Create(Arena& arena, MachineSession& compiler, uint32_t opcode, int32_t id);
    void Accept(SCInstVisitor& v) override;
};

class SCInstTbuf : public SCInstMemBuf {
public:
    using SCInstMemBuf::SCInstMemBuf;
    // Lets callers tell when the format fields below exist before they cast to this class.
    bool IsTypedBuffer() const override { return true; }

    uint32_t dataFormat = 0;
    uint32_t numberFormat = 0;

protected:
    void CopyFieldsTo(SCInst* clone) const override;
};

class SCInstTbufLoad : public SCInstTbuf {
public:
    using SCInstTbuf::SCInstTbuf;
    static SCInst* Create(Arena& arena, MachineSession& compiler, uint32_t opcode, int32_t id);
    void Accept(SCInstVisitor& v) override;
    int GetNumSrcs() const override { return 3; }
    bool IsLoad() const override { return true; }
    // Typed loads place the resource as untyped loads do, and typed stores as untyped stores do,
    // so one lookup through these virtuals serves both families.
    int GetResourceSrcIndex() const override { return 2; }
    int GetResourceIndexSrcIndex() const override { return 3; }
};

class SCInstTbufStore : public SCInstTbuf {
public:
    using SCInstTbuf::SCInstTbuf;
    static SCInst* Create(Arena& arena, MachineSession& compiler, uint32_t opcode, int32_t id);
    void Accept(SCInstVisitor& v) override;
    int GetNumSrcs() const override { return 4; }
    bool IsStore() const override { return true; }
    // Slot 2 holds the data here as well, hence 3 and not the load's 2.
    int GetResourceSrcIndex() const override { return 3; }
    int GetResourceIndexSrcIndex() const override { return 4; }
};

// Byte size of a buffer instruction's address source.
int BufferAddressSize(const SCInst& inst);

// --- flat, global and scratch ---------------------------------------------

class SCInstFlatBase : public SCInstHsaMem {
public:
    using SCInstHsaMem::SCInstHsaMem;
    bool IsVectorInst() const override { return true; }
    bool IsMemory() const override { return true; }
    bool IsVectorMemory() const override { return true; }
    // Covers flat, global and scratch alike. IsGlobal and IsScratch tell the narrower kinds apart,
    // and plain flat instructions override neither.
    bool IsFlatBase() const override { return true; }
    int GetCost(MachineSession&) const override { return 400; }
    void SetOffset(int32_t value) override { offset = value; }

    uint32_t atomicOp = 0;
    uint8_t glc = 0;
    uint8_t slc = 0;
    // Signed, unlike a buffer's offset, so a negative value is stored as it is. Whether one may be
    // used is for the target to say.
    int32_t offset = 0;
    // The target that judges immediate offsets, recorded at creation.
    const SCTargetInfo* target = nullptr;

protected:
    void CopyFieldsTo(SCInst* clone) const override;
};

class SCInstFlat : public SCInstFlatBase {
public:
    using SCInstFlatBase::SCInstFlatBase;
    // Flat, global and scratch each ask the target a different question, so an offset that is
    // legal for one must be tested again if the instruction is changed into another.
    bool IsLegalOffset(int32_t value) const override;

    // Only plain flat instructions have this field; global and scratch derive from the base beside
    // this class, not from it.
    uint8_t tfe = 0;

protected:
    void CopyFieldsTo(SCInst* clone) const override;
};

class SCInstFlatLoad : public SCInstFlat {
public:
    using SCInstFlat::SCInstFlat;
    // Allocates the instruction in the arena and then records the target, so the result can judge
    // offsets at once.
    static SCInst* Create(Arena& arena, MachineSession& compiler, uint32_t opcode, int32_t id);
    void Accept(SCInstVisitor& v) override;
    int GetNumSrcs() const override { return 2; }
    bool IsLoad() const override { return true; }
    int GetPartialDstSrcIndex() const override;
    bool CanWriteHighHalf(MachineSession& compiler) const override;
};

class SCInstFlatStore : public SCInstFlat {
public:
    using SCInstFlat::SCInstFlat;
    static SCInst* Create(Arena& arena, MachineSession& compiler, uint32_t opcode, int32_t id);
    void Accept(SCInstVisitor& v) override;
    // The count covers the stored data as well, one more than a flat load has.
    int GetNumSrcs() const override { return 3; }
    bool IsStore() const override { return true; }
};

class SCInstFlatAtomic : public SCInstFlat {
public:
    using SCInstFlat::SCInstFlat;
    static SCInst* Create(Arena& arena, MachineSession& compiler, uint32_t opcode, int32_t id);
    void Accept(SCInstVisitor& v) override;
    int GetNumSrcs() const override { return 3; }
    bool IsAtomic() const override { return true; }
};

// A sibling of SCInstFlat, not a subclass: a cast from a global instruction to SCInstFlat would be
// wrong even though both answer IsFlatBase.
class SCInstGlobal : public SCInstFlatBase {
public:
    using SCInstFlatBase::SCInstFlatBase;
    bool IsGlobal() const override { return true; }
    bool IsLegalOffset(int32_t value) const override;
};

class SCInstGlobalLoad : public SCInstGlobal {
public:
    using SCInstGlobal::SCInstGlobal;
    static SCInst* Create(Arena& arena, MachineSession& compiler, uint32_t opcode, int32_t id);
    void Accept(SCInstVisitor& v) override;
    int GetNumSrcs() const override { return 2; }
    bool IsLoad() const override { return true; }
    int GetPartialDstSrcIndex() const override;
    // Depends on the opcode, an option and the target together, so the answer can change if the
    // instruction's opcode is changed.
    bool CanWriteHighHalf(MachineSession& compiler) const override;
};

class SCInstGlobalStore : public SCInstGlobal {
public:
    using SCInstGlobal::SCInstGlobal;
    static SCInst* Create(Arena& arena, MachineSession& compiler, uint32_t opcode, int32_t id);
    void Accept(SCInstVisitor& v) override;
    int GetNumSrcs() const override { return 3; }
    bool IsStore() const override { return true; }
};

class SCInstGlobalAtomic : public SCInstGlobal {
public:
    using SCInstGlobal::SCInstGlobal;
    static SCInst* Create(Arena& arena, MachineSession& compiler, uint32_t opcode, int32_t id);
    void Accept(SCInstVisitor& v) override;
    int GetNumSrcs() const override { return 3; }
    bool IsAtomic() const override { return true; }
};

// Has load and store leaves but no atomic one, unlike flat and global.
class SCInstScratch : public SCInstFlatBase {
public:
    using SCInstFlatBase::SCInstFlatBase;
    bool IsScratch() const override { return true; }
    bool IsLegalOffset(int32_t value) const override;
};

class SCInstScratchLoad : public SCInstScratch {
public:
    using SCInstScratch::SCInstScratch;
    static SCInst* Create(Arena& arena, MachineSession& compiler, uint32_t opcode, int32_t id);
    void Accept(SCInstVisitor& v) override;
    int GetNumSrcs() const override { return 2; }
    bool IsLoad() const override { return true; }
    // The preserved source is found from the current number of slots, so it must stay last when
    // sources are added or removed.
    int GetPartialDstSrcIndex() const override;
    bool CanWriteHighHalf(MachineSession& compiler) const override;
};

class SCInstScratchStore : public SCInstScratch {
public:
    using SCInstScratch::SCInstScratch;
    static SCInst* Create(Arena& arena, MachineSession& compiler, uint32_t opcode, int32_t id);
    void Accept(SCInstVisitor& v) override;
    int GetNumSrcs() const override { return 3; }
    bool IsStore() const override { return true; }
};

// --- object descriptors and the internal miscellaneous instruction -----------

class SCInstObjectDescriptor : public SCInstHsaMem {
public:
    using SCInstHsaMem::SCInstHsaMem;
    bool IsVectorInst() const override { return true; }
    bool IsMemory() const override { return true; }
    bool IsVectorMemory() const override { return true; }
    bool IsObjectDescriptor() const override { return true; }
    // Priced like a buffer or flat access.
    int GetCost(MachineSession&) const override { return 400; }
    void SetOffset(int32_t value) override { offset = static_cast<uint32_t>(value); }
    // Any offset is accepted, so unlike the buffer and flat families there is no range to split an
    // address around.
    bool IsLegalOffset(int32_t) const override { return true; }

    uint32_t offset = 0;
    uint8_t glc = 0;
    uint8_t slc = 0;
    uint8_t odFlagC = 0;

protected:
    void CopyFieldsTo(SCInst* clone) const override;
};

// Overrides neither partial-write query, so unlike the buffer, flat and data-share loads it takes
// the inherited answers.
class SCInstObjectDescriptorLoad : public SCInstObjectDescriptor {
public:
    using SCInstObjectDescriptor::SCInstObjectDescriptor;
    static SCInst* Create(Arena& arena, MachineSession& compiler, uint32_t opcode, int32_t id);
    void Accept(SCInstVisitor& v) override;
    int GetNumSrcs() const override { return 2; }
    bool IsLoad() const override { return true; }
};

class SCInstObjectDescriptorStore : public SCInstObjectDescriptor {
public:
    using SCInstObjectDescriptor::SCInstObjectDescriptor;
    static SCInst* Create(Arena& arena, MachineSession& compiler, uint32_t opcode, int32_t id);
    void Accept(SCInstVisitor& v) override;
    int GetNumSrcs() const override { return 3; }
    bool IsStore() const override { return true; }
};

// Derives from the memory base and so carries a memory scope and order, but does not report itself
// as a memory or vector instruction. Passes recognise it through IsInternal.
class SCInstInternalMisc : public SCInstHsaMem {
public:
    using SCInstHsaMem::SCInstHsaMem;
    static SCInst* Create(Arena& arena, MachineSession& compiler, uint32_t opcode, int32_t id);
    void Accept(SCInstVisitor& v) override;
    bool IsInternal() const override { return true; }
    // Opcodes 299 and 300 form the pair, and only they have a condition source.
    bool IsInternalMiscPair() const override { return opcode == 299 || opcode == 300; }
    uint32_t GetMiscKind() const override { return miscKind; }
    virtual uint32_t GetMiscSubKind() const { return miscSubKind; }
    // Source 0 of the pair is a lane-mask condition. Through this answer the source folder stores
    // an immediate there cut to the lane-mask width, not as an ordinary operand.
    bool IsConditionSrc(MachineSession&, uint32_t n) const override { return IsInternalMiscPair() && n == 0; }

    uint8_t miscKind = 0;
    uint8_t miscSubKind = 0;

protected:
    void CopyFieldsTo(SCInst* clone) const override;
};

} // namespace sc
