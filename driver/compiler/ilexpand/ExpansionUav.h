#pragma once

#include "ExpansionInfo.h"

#include "frontend/StageDeclarations.h"

#include <cstdint>

namespace sc {

// The decoded state of one IL instruction that loads from or stores to an
// unordered-access view: the resource it names, the control bits of its
// opcode token and extended control token, its operands and the prepared
// address. Lives for the one instruction.
// An integer atomic's machine operation on a buffer view: the opcode (0
// the compare-exchange, 6 the signed minimum and maximum, 8 the others) and
// the sub-operation. False for the forms not built.
struct UavAtomicOp {
    uint32_t opcode;
    uint32_t subOperation;
    bool isSigned;
};
bool UavAtomicOperationOf(uint32_t ilOpcode, UavAtomicOp* out);
// An atomic's data source (a returning one's destination) whose modifier
// names the 64-bit form: its words without that field, in `copy`; any
// other operand's own words.
const uint32_t* AtomicOperandWords(const uint32_t* operand, bool destination, uint32_t (&copy)[3]);

class ILInstExpansionState {
public:
    ILInstExpansionState(ExpansionInfo& context, uint32_t opcode);

    // The IL UAV loads, stores and atomics: false for any other opcode.
    static bool ExpandUavInstruction(ExpansionInfo& context, uint32_t opcode);

    // The steps of the expansion, in order.
    void DecodeResource();
    void DecodeExtendedControl();
    void ResolveOperands();
    void PrepareAddress();
    bool Unbound() const;
    void ExpandLoad();
    void ExpandRawStore();
    // The atomics, with the old memory value returned or not.
    void ExpandAtomic();
    // A store through a typed view of an image.
    void ExpandTypedImageStore();
    // A load from a typed view of an image.
    void ExpandTypedImageLoad();
    // The front-end path's form: one front-end instruction of the access.
    void ExpandFrontEnd();
    // Front-end path: an integer atomic on a raw view
    // (ExpansionUavAtomicFrontEnd.cpp).
    void ExpandAtomicFrontEnd();

    uint32_t opcode;
    // An atomic's: whether it returns the old memory value, and whether it
    // is a compare-exchange (the compare value in source 2).
    bool returnsValue = false;
    bool compareExchange = false;
    uint32_t resourceId = 0;
    uint32_t declaredId = 0;
    bool cached = false;
    bool uncached = false;
    bool isVolatile = false;
    bool aligned = false;
    bool indexed = false;
    bool indirect = false;
    bool direct = false;
    bool addr64 = false;
    bool prt = false;
    bool rov = false;
    bool d16 = false;
    bool a16 = false;
    bool nonUniformIndex = false;
    bool coherent = false;
    uint32_t bufDataFormat = 0;
    uint32_t bufNumberFormat = 0;
    // The written components of the destination, one letter each ('w'
    // written, 'D' not), x in the low byte.
    uint64_t dstMask = 0x77777777u;
    // Whether the prepared address is one byte offset (raw views, read-only
    // structured ones), else an element index and an offset.
    bool offsetOnly = true;
    // A typed view of buffer dimension: addressed by the element index in
    // the address's x, its components converted by the descriptor's format.
    bool typedBuffer = false;
    // A typed view of an image dimension: addressed by integer
    // coordinates, through an image descriptor.
    bool typedImage = false;
    ExpansionInfo::Operand destination; // a load's
    ExpansionInfo::Source address;
    ExpansionInfo::Source data;
    // A compare-exchange's compare value.
    ExpansionInfo::Source compare;
    // An indexed access's resource index (its x), the instruction's last
    // source.
    VRegInfo* resourceIndex = nullptr;

private:
    const UavRecord& Declaration() const;
    // An atomic's 64-bit form: named by the extended control token or by
    // the data's (a returning atomic's destination's) modifier.
    bool Wide() const;
    uint32_t SlotId() const { return indirect || direct ? resourceId : declaredId; }
    // The view's descriptor: an indexed access's is the entry of the
    // written id plus the index.
    SCOperand* Descriptor();
    // The IL source's value, or a copy of it where the buffer instruction
    // needs a vector register.
    VRegInfo* VectorValue(const ExpansionInfo::Source& source, uint64_t mask);
    void RecordUse(bool written) const;
    // The one-dword opcode of a load or store of `count` dwords.
    uint32_t FirstAccessOpcode(bool store, uint32_t count) const;
    // The buffer access of `count` dwords (`firstOpcode` the one-dword
    // form) at the prepared address, through the view's descriptor in
    // source `resourceSlot`.
    SCInstMemBuf* NewAccess(uint32_t firstOpcode, uint32_t count, uint32_t resourceSlot);
    SCOperand* IndexAndOffset();
    // Components 0 to count - 1 of `value` in one vector register run.
    SCOperand* Combined(VRegInfo* value, uint32_t count);
    // A typed image view's: whether the access's form is built, and the
    // texel address of the coordinates, moved whole into a value of their
    // own (ExpansionUavImage.cpp).
    bool TypedImageFormBuilt() const;
    SCOperand* TypedImageTexel(uint32_t dimension);

    ExpansionInfo& context_;
    int32_t frontEndOpcode_;
    // An indexed access's view, as its instruction words describe it: the
    // id above the last view, so no program's own declaration changes.
    UavRecord indexedDeclaration_ = {};
};

inline bool ExpandUavInstruction(ExpansionInfo& context, uint32_t opcode) {
    return ILInstExpansionState::ExpandUavInstruction(context, opcode);
}

} // namespace sc
