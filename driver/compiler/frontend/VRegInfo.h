#pragma once

#include "support/ArenaHashSet.h"
#include "RegisterTypeTable.h"
#include "support/Arena.h"
#include "support/ArenaVector.h"

#include <cstdint>

namespace sc {

class Block;
class CFG;
class FrontEndSession;
class ILCombineContext;
class IRInst;

// One register of the front-end program, named by register type and number:
// its identity, its defining instructions and its uses, and the stack of its
// reaching definitions during value numbering. The register class of its
// type (register-type table) says what kind of register it is.
class VRegInfo {
public:
    // Definition and use lists stay vectors up to this many entries; the
    // next one turns the list into a hash set keyed by instruction number.
    static constexpr uint32_t kListLimit = 101;

    static constexpr uint16_t kFlagFixedNumber = 1u << 1;
    static constexpr uint16_t kFlagUsed = 1u << 2;
    static constexpr uint16_t kFlagUsesHashed = 1u << 3;
    static constexpr uint16_t kFlagDefsHashed = 1u << 4;
    // A machine value whose instruction the value form splits by component
    // in ascending order, the first written component keeping the
    // instruction (the translator's narrowed writes, which the direct path's
    // program computes in that order once it drops their unread components).
    static constexpr uint16_t kFlagSplitsAscending = 1u << 5;
    static constexpr uint16_t kFlagUnwrittenHoldNothing = 1u << 6;

    VRegInfo(int32_t number, int32_t type, int32_t keyExtra, FrontEndSession* compiler);
    // A register of `type` carved in the front-end arena; `keyExtra` is the
    // function it belongs to. The caller enters it in the graph's register
    // table (CFG::AddVReg).
    static VRegInfo* Create(int32_t number, int32_t type, int32_t keyExtra, FrontEndSession* compiler);
    virtual ~VRegInfo() = default;

    virtual int32_t GetRegNumber() const { return regNum_; }
    bool IsInterpolator() const { return class_ == RegisterClass::kInterpolator; }
    bool IsExport() const { return class_ == RegisterClass::kExportValue; }
    bool IsFixedValue() const {
        return class_ == RegisterClass::kFixedValue || class_ == RegisterClass::kVertexRegister;
    }
    bool IsTemp() const;
    bool IsAddrIndexed() const { return class_ == RegisterClass::kAddrIndexedSet; }
    bool IsLoopIndexed() const;
    bool IsResource() const { return class_ == RegisterClass::kResource; }
    virtual int32_t GetIndexBase() const { return 0; }

    int32_t RegType() const { return regType_; }
    int32_t RegNum() const { return regNum_; }
    int32_t KeyExtra() const { return keyExtra_; }
    int32_t Id() const { return id_; }
    RegisterClass Class() const { return class_; }
    uint16_t Flags() const { return flags_; }
    bool SplitsAscending() const { return (flags_ & kFlagSplitsAscending) != 0; }
    void MarkSplitsAscending() { flags_ |= kFlagSplitsAscending; }
    uint16_t ReadMask() const { return readMask_; }
    // A machine value whose components no write writes hold nothing on any
    // path (what the translator's joins merge): a write of some components
    // need not carry those from the value before.
    bool UnwrittenHoldNothing() const { return (flags_ & kFlagUnwrittenHoldNothing) != 0; }
    void MarkUnwrittenHoldNothing() { flags_ |= kFlagUnwrittenHoldNothing; }

    // Places the register on a fixed output number: its definitions take
    // that number from then on.
    void SetFixedNumber(int32_t number);
    int32_t FixedNumber() const { return fixedNumber_; }
    int32_t TempNumber() const { return tempNumber_; }

    // Definitions (no duplicate test) and uses.
    void AddDef(IRInst* inst);
    void RemoveDef(IRInst* inst);
    uint32_t DefinitionCount() const;
    IRInst* FirstDef() const;
    // The definition recorded last; null once it was removed.
    IRInst* CurrentDefinition() const { return lastDef_; }
    // Source operand `operand` (1-based) of `inst` reads the register. An
    // instruction that already reads it through an earlier operand is not
    // listed twice; an unlinked one is listed only in the hash-set form.
    void AddUse(int32_t operand, IRInst* inst);
    void RemoveUse(IRInst* inst);
    void ReplaceUse(IRInst* oldInst, IRInst* newInst);
    void ClearUses();
    uint32_t UseCount() const;
    bool HasUse(IRInst* inst) const;

    // The reaching definitions of value numbering, most recent last; one
    // entry per block walk. True when the push began the entry of `block`'s
    // walk, false when it replaced that walk's entry.
    bool PushDefinition(Block* block, ILCombineContext* record);
    // Whether the innermost entry is `block`'s, made in its current walk.
    bool DefinedInWalkOf(const Block* block) const;
    ILCombineContext* LastExtraEntry() const;
    // Drops the innermost entry and forgets which block walk made it, so
    // the next push starts a new entry.
    void PopDefinition();
    uint32_t DefinitionStackDepth() const { return defStack_ ? defStack_->Size() : 0; }

    // Gives a new definition the register's output number: its fixed number
    // when placed, else (temporaries) the instruction's own number as an R.
    void NumberDefinition(IRInst* inst) const;

    // The uses as a list a caller may walk while it rewrites them.
    void CopyUses(ArenaVector<IRInst*>* out) const;
    // The definitions likewise, in either list form.
    void CopyDefinitions(ArenaVector<IRInst*>* out) const;

    // Per-component interpolation records of an input (the low four bits
    // are its mode), and whether they differ (set by input pairing).
    uint8_t InterpolationMode(int32_t component) const { return interpModes_[component & 3]; }
    void SetInterpolationMode(int32_t component, uint8_t mode) { interpModes_[component & 3] = mode; }
    bool MixedInterpolation() const { return mixedInterpolation_; }
    void SetMixedInterpolation(bool mixed) { mixedInterpolation_ = mixed; }

    // An input register: the declaration it was loaded by, whether each
    // component has a declaration of its own, and whether its value is the
    // barycentric pair itself (passed on to the barycentric register chosen
    // for it).
    IRInst* PixelLoad() const { return pixelLoad_; }
    void SetPixelLoad(IRInst* load) { pixelLoad_ = load; }
    bool PerComponentDeclarations() const { return perComponentDecls_; }
    void SetPerComponentDeclarations(bool on) { perComponentDecls_ = on; }
    bool DirectBarycentric() const { return directBarycentric_; }
    void SetDirectBarycentric(bool on) { directBarycentric_ = on; }

    int32_t ByteSize() const { return byteSize_; }
    void SetByteSize(int32_t bytes) { byteSize_ = bytes; }

    // An output register: the export the exit block makes of it and the
    // temporary that holds its value. Instructions write and read the
    // temporary (Substitute); the export carries it out.
    IRInst* ExportInst() const { return exportInst_; }
    VRegInfo* ValueTemp() const { return valueTemp_; }
    void SetExportValue(IRInst* exportInst, VRegInfo* valueTemp) {
        exportInst_ = exportInst;
        valueTemp_ = valueTemp;
    }
    // The register an instruction that writes `mask` of this one (or reads
    // it, "DDDD") uses instead; null when it uses this one. An output
    // register makes its export on the first such instruction.
    VRegInfo* Substitute(uint64_t mask, CFG* cfg);

private:
    ArenaHashSet* ToHashSet(ArenaVector<IRInst*>& list);

    int32_t regType_;
    int32_t regNum_;
    int32_t keyExtra_;
    int32_t fixedNumber_ = -1;
    int32_t tempNumber_ = -1;
    int32_t id_;
    uint16_t flags_ = 0;
    uint16_t readMask_ = 0;
    int32_t defBlockKey_[2] = {-1, -1};
    int32_t byteSize_ = 0;
    uint8_t interpModes_[4] = {};
    bool mixedInterpolation_ = false;
    bool perComponentDecls_ = false;
    bool directBarycentric_ = false;
    IRInst* pixelLoad_ = nullptr;
    IRInst* exportInst_ = nullptr;
    VRegInfo* valueTemp_ = nullptr;
    RegisterClass class_;
    Arena* arena_;
    // The lists are made at their first entry: most registers of a large
    // stage have few of them, and the value-numbering stack is only used
    // while the value form is built.
    template <class T> ArenaVector<T>& Made(ArenaVector<T>*& list) {
        if (!list) list = arena_->New<ArenaVector<T>>(arena_);
        return *list;
    }
    ArenaVector<IRInst*>* defs_ = nullptr;
    ArenaVector<IRInst*>* uses_ = nullptr;
    ArenaHashSet* defSet_ = nullptr;
    ArenaHashSet* useSet_ = nullptr;
    IRInst* lastDef_ = nullptr;
    ArenaVector<ILCombineContext*>* defStack_ = nullptr;
};

} // namespace sc
