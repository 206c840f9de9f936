/*
 * Tracks which instructions define and read a register, and which definition reaches the block
 * being numbered. Definitions and uses each start as a vector made on demand and move to a hash
 * set when the vector is full; while a set exists it alone is current, so the methods test it
 * before the vector. Value numbering works through PushDefinition and PopDefinition, which keep
 * one entry per block walk. NumberDefinition then turns the register's identity into the output
 * number of an instruction.
 */
#include "VRegInfo.h"

#include "Block.h"
#include "IRInst.h"
#include "support/Arena.h"
#include "FrontEndSession.h"

namespace sc {

namespace {

constexpr int32_t kTypeTemp = 0;
constexpr uint32_t kFlagFixedDestination = 0x40;

// The hash depends on the instruction's number, so an instruction must keep its number while it is
// in a set; after a change, Find and Remove would look for it under another hash.
int32_t HashInstNumber(const void* key) { return static_cast<const IRInst*>(key)->Number() % 100019; }

int32_t CompareInstNumber(const void* element, const void* key) {
    int32_t a = static_cast<const IRInst*>(element)->Number();
    int32_t b = static_cast<const IRInst*>(key)->Number();
    if (a != b) return a < b ? -1 : 1;
    // Distinct instructions may share a number (clones before renumbering).
    return element == key ? 0 : (element < key ? -1 : 1);
}

bool IsLinked(const IRInst* inst) { return inst->prev != nullptr && inst->next != nullptr; }

bool RemoveFirst(ArenaVector<IRInst*>& list, const IRInst* inst) {
    for (uint32_t i = 0; i < list.Size(); ++i) {
        if (list.At(i) == inst) {
            list.RemoveAt(i);
            return true;
        }
    }
    return false;
}

} // namespace

VRegInfo::VRegInfo(int32_t number, int32_t type, int32_t keyExtra, FrontEndSession* compiler)
    : regType_(type), regNum_(number), keyExtra_(keyExtra), id_(compiler->NextRegisterId()),
      class_(RegisterTypeTable::Row(static_cast<uint32_t>(type)).registerClass),
      arena_(compiler->EnsureArena(CompileSession::kArenaFrontEnd)) {
    // The fixed number starts as the temporary number, but kFlagFixedNumber stays clear, so
    // NumberDefinition ignores it until SetFixedNumber is called.
    if (IsTemp()) {
        tempNumber_ = compiler->NextTemporaryNumber();
        fixedNumber_ = tempNumber_;
    } else if (class_ == RegisterClass::kPhysical || class_ == RegisterClass::kExportSlot ||
               class_ == RegisterClass::kFixedValue) {
        fixedNumber_ = number;
    }
}

VRegInfo* VRegInfo::Create(int32_t number, int32_t type, int32_t keyExtra, FrontEndSession* compiler) {
    return compiler->EnsureArena(CompileSession::kArenaFrontEnd)->New<VRegInfo>(number, type, keyExtra, compiler);
}

bool VRegInfo::IsTemp() const {
    switch (class_) {
    case RegisterClass::kTempValue:
    case RegisterClass::kStandardIndex:
    case RegisterClass::kPrimitiveIndex:
    case RegisterClass::kGsInstanceId:
    case RegisterClass::kDomainLocation:
    case RegisterClass::kOutputCPID:
    case RegisterClass::kThreadOrBlockInfo: return true;
    default: return false;
    }
}

bool VRegInfo::IsLoopIndexed() const {
    return class_ == RegisterClass::kLoopIndexedOutputSet || class_ == RegisterClass::kLoopIndexedInputSet ||
           class_ == RegisterClass::kLoopIndexedConstSet || class_ == RegisterClass::kLoopIndexedTempSet;
}

void VRegInfo::SetFixedNumber(int32_t number) {
    fixedNumber_ = number;
    flags_ |= kFlagFixedNumber;
}

ArenaHashSet* VRegInfo::ToHashSet(ArenaVector<IRInst*>& list) {
    // Aims at about three entries per bucket, rounded up to a power of two: a full vector of 101
    // entries gives 33, which becomes 64.
    uint32_t buckets = list.Size() / 3;
    if (buckets & (buckets - 1)) {
        uint32_t power = 1;
        while (power < buckets) power <<= 1;
        buckets = power;
    }
    auto* set = arena_->New<ArenaHashSet>();
    set->Init(arena_, CompareInstNumber, HashInstNumber, buckets);
    for (IRInst* inst : list) set->Insert(inst);
    return set;
}

void VRegInfo::AddDef(IRInst* inst) {
    lastDef_ = inst;
    if (defSet_) {
        defSet_->Insert(inst);
        return;
    }
    if (!defs_ || defs_->Size() < kListLimit) {
        Made(defs_).PushBack(inst);
        return;
    }
    // The full vector is copied, not emptied. Its entries go stale from here on, which is why no
    // reader may consult it while the set exists.
    defSet_ = ToHashSet(*defs_);
    defSet_->Insert(inst);
    flags_ |= kFlagDefsHashed;
}

void VRegInfo::RemoveDef(IRInst* inst) {
    // There is no fallback to an earlier definition: CurrentDefinition can be null while
    // DefinitionCount is still above zero.
    if (lastDef_ == inst) lastDef_ = nullptr;
    if (defSet_)
        defSet_->Remove(inst);
    else if (defs_)
        RemoveFirst(*defs_, inst);
}

uint32_t VRegInfo::DefinitionCount() const { return defSet_ ? defSet_->Count() : defs_ ? defs_->Size() : 0; }

IRInst* VRegInfo::FirstDef() const {
    if (defSet_) {
        // In the set form this is whatever the iterator yields first, which need not be the
        // definition added first.
        ArenaHashSet::Iterator it(defSet_);
        return static_cast<IRInst*>(it.Next());
    }
    return !defs_ || defs_->Empty() ? nullptr : defs_->At(0);
}

void VRegInfo::AddUse(int32_t operand, IRInst* inst) {
    flags_ |= kFlagUsed;
    // The swizzle holds one byte per component, and values of 4 and up name no register component.
    // Reading 0x02020202 sets only bit 2, a mask of 4. This runs before the duplicate test, so a
    // second operand of the same instruction still adds its components. Removing uses never
    // shrinks the mask.
    uint64_t swizzle = inst->GetOperand(operand)->component;
    for (int c = 0; c < 4; ++c) {
        uint32_t component = static_cast<uint32_t>(swizzle >> (8 * c)) & 0xFFu;
        if (component < 4) readMask_ |= static_cast<uint16_t>(1u << component);
    }
    // Operand 0 is the destination, so the search for an earlier read begins at 1.
    for (int32_t earlier = 1; earlier < operand; ++earlier) {
        const Operand* other = inst->GetOperand(earlier);
        if (other && other->vreg == this) return;
    }
    if (useSet_) {
        useSet_->Insert(inst);
        return;
    }
    if (!IsLinked(inst)) return;
    if (!uses_ || uses_->Size() < kListLimit) {
        Made(uses_).PushBack(inst);
        return;
    }
    useSet_ = ToHashSet(*uses_);
    useSet_->Insert(inst);
    flags_ |= kFlagUsesHashed;
}

void VRegInfo::RemoveUse(IRInst* inst) {
    if (useSet_)
        useSet_->Remove(inst);
    else if (uses_)
        RemoveFirst(*uses_, inst);
}

void VRegInfo::ReplaceUse(IRInst* oldInst, IRInst* newInst) {
    // The set form inserts the new instruction whether or not the old one was listed; the vector
    // form only overwrites an existing entry, in place.
    if (useSet_) {
        useSet_->Remove(oldInst);
        useSet_->Insert(newInst);
        return;
    }
    if (!IsLinked(newInst) || !uses_) return;
    for (IRInst*& entry : *uses_) {
        if (entry == oldInst) {
            entry = newInst;
            return;
        }
    }
}

void VRegInfo::ClearUses() {
    if (useSet_) {
        useSet_ = nullptr;
        flags_ &= static_cast<uint16_t>(~kFlagUsesHashed);
        // The vector still holds the entries from before the conversion, so it is dropped with the
        // set, and the next AddUse starts a new one. The read mask and kFlagUsed survive the
        // clearing.
        uses_ = nullptr;
        return;
    }
    if (uses_) uses_->Clear();
}

void VRegInfo::CopyUses(ArenaVector<IRInst*>* out) const {
    if (useSet_) {
        ArenaHashSet::Iterator it(useSet_);
        while (void* inst = it.Next()) out->PushBack(static_cast<IRInst*>(inst));
        return;
    }
    if (uses_)
        for (IRInst* inst : *uses_) out->PushBack(inst);
}

void VRegInfo::CopyDefinitions(ArenaVector<IRInst*>* out) const {
    if (defSet_) {
        ArenaHashSet::Iterator it(defSet_);
        while (void* inst = it.Next()) out->PushBack(static_cast<IRInst*>(inst));
        return;
    }
    if (defs_)
        for (IRInst* inst : *defs_) out->PushBack(inst);
}

uint32_t VRegInfo::UseCount() const { return useSet_ ? useSet_->Count() : uses_ ? uses_->Size() : 0; }

bool VRegInfo::HasUse(IRInst* inst) const {
    if (useSet_) return useSet_->Find(inst) != nullptr;
    if (!uses_) return false;
    for (IRInst* entry : *uses_) {
        if (entry == inst) return true;
    }
    return false;
}

bool VRegInfo::DefinedInWalkOf(const Block* block) const {
    return defStack_ && !defStack_->Empty() && defBlockKey_[0] == block->Id() && defBlockKey_[1] == block->Visit();
}

bool VRegInfo::PushDefinition(Block* block, ILCombineContext* record) {
    // A block that defines the register twice in one walk keeps a single entry holding the later
    // record. The caller therefore owes one PopDefinition for each push that returned true, not
    // for each push.
    if (DefinedInWalkOf(block)) {
        defStack_->Back() = record;
        return false;
    }
    defBlockKey_[0] = block->Id();
    defBlockKey_[1] = block->Visit();
    Made(defStack_).PushBack(record);
    return true;
}

void VRegInfo::PopDefinition() {
    if (defStack_) defStack_->PopBack();
    // The key describes only the newest push. If it stayed after the pop, another push from the
    // same walk would overwrite the entry beneath, which belongs to a different walk.
    defBlockKey_[0] = -1;
    defBlockKey_[1] = -1;
}

ILCombineContext* VRegInfo::LastExtraEntry() const {
    return !defStack_ || defStack_->Empty() ? nullptr : defStack_->At(defStack_->Size() - 1);
}

void VRegInfo::NumberDefinition(IRInst* inst) const {
    // A placed register wins over the temporary rule. Otherwise each definition of a temporary
    // gets its own instruction number, and registers of other classes keep the operand they have.
    if (flags_ & kFlagFixedNumber) {
        inst->SetOperandTypeNumber(0, fixedNumber_, regType_);
        inst->SetFlags(kFlagFixedDestination);
        return;
    }
    if (IsTemp()) inst->SetOperandTypeNumber(0, inst->Number(), kTypeTemp);
}

} // namespace sc
