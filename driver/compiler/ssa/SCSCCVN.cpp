#include "SCSCCVN.h"

#include "IRContext.h"
#include "SCBlock.h"
#include "SCCFG.h"
#include "SCInst.h"
#include "SCInstPrefetch.h"
#include "SCInstVectorAlu.h"
#include "SCOpcodeInfo.h"
#include "SCOpcodes.h"
#include "SCOperand.h"
#include "SCSCCBLK.h"
#include "SCVNProperties.h"
#include "support/Arena.h"

#include <algorithm>
#include <cstring>

namespace sc {

namespace {

constexpr uint32_t kOpcodePhi = 311;
constexpr uint32_t kOpcodeWaveMove = 274;

bool IsInputDefinition(const SCInst* def) { return def != nullptr && (def->opcode == 320 || def->opcode == 297); }

// Operands that hold one value for their whole life: a physical register
// may be written many times, so its readers are never keyed by its value.
bool IsSsaValue(const SCOperand* op) {
    return SCOperand::IsTempKind(op->kind) || op->kind == OPERAND_OBJECT_DESCRIPTOR || IsInputDefinition(op->Definer());
}

bool IsOrderTokenKind(uint32_t kind) { return (kind >= 19 && kind <= 26) || kind == 40; }

// Sources whose number is a constant's, the same in every round.
bool IsConstantSourceKind(uint32_t kind) {
    return kind == OPERAND_BLOCK_LABEL || kind == OPERAND_KIND_42 || kind == OPERAND_UNDEFINED ||
           kind == OPERAND_IMMEDIATE;
}

} // namespace

SC_SCCVN::SC_SCCVN(MachineSession& compiler, SCCFG& cfg, Arena& arena) : compiler_(compiler), cfg_(cfg), arena_(arena) {
    // Every destination gets a current value and most a table entry: sized
    // for them at once, the tables never rehash while the walk fills them.
    size_t instructions = 0;
    for (SCBlock* b = cfg_.FirstBlock(); b != nullptr; b = b->NextBlock())
        for (SCInst* inst = b->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) {
            ++instructions;
            if (!writesMemory_) writesMemory_ = WritesMemory(inst);
        }
    validTable_.Reserve(std::max<size_t>(1024, instructions));
    current_.Reserve(instructions);
    takenFromZero_.reserve(instructions + kFirstValue);
}

SC_CurrentValue* SC_SCCVN::CurrentValue(const SCOperand* op) const { return current_.Find(op); }

void SC_SCCVN::PrefetchSources(const SCInst* inst) const {
    for (uint32_t i = 0; i < inst->SrcSlotCount(); ++i) {
        const SCOperand* op = inst->GetSrcOperand(i);
        if (op != nullptr && SCOperand::IsTempKind(op->kind)) current_.Prefetch(op);
    }
    for (uint32_t i = 0; i < inst->GetDstCount(); ++i)
        if (inst->GetDst(i) != nullptr) current_.Prefetch(inst->GetDst(i));
}

SC_ForwardRecord* SC_SCCVN::Forward(const SCOperand* op) const { return forwards_.Find(op); }

int32_t SC_SCCVN::ConstantNumber(uint64_t value, uint32_t typeClass, uint16_t size) {
    SC_ConstantKey key{};
    key.value = value;
    key.typeClass = typeClass;
    key.size = size;
    constants_.Number(key);
    return key.valueNumber;
}

int32_t SC_SCCVN::SourceNumber(SCInst* inst, uint32_t slot) {
    const SCOperand* op = inst->GetSrcOperand(slot);
    switch (op->kind) {
    case OPERAND_BLOCK_LABEL: return ConstantNumber(op->Block() != nullptr ? op->Block()->id : 0, 1, 8);
    case OPERAND_KIND_42:
    case OPERAND_UNDEFINED: return ConstantNumber(0, 0, 4);
    case OPERAND_IMMEDIATE:
        return ConstantNumber(op->payload, SCOpcodeInfo::Row(inst->opcode).srcTypeClass, inst->SrcSlotSize(slot));
    default: break;
    }
    const SCInst* def = op->Definer();
    if (!IsSsaValue(op) || (def != nullptr && (def->opcode == SCOpCallBlock || def->opcode == 295))) return NewValue();
    if (const SC_CurrentValue* cur = CurrentValue(op)) return cur->valueNumber;
    if (inst->opcode == kOpcodeWaveMove) return NewValue();
    if (def != nullptr && !def->IsLinked()) return kValueRemoved;
    // Not numbered yet: carried around a back edge not computed in this
    // round, or defined in a block that cannot execute (a phi's input from
    // there is never read). Either equals anything; numbering
    // pessimistically, or outside a phi, it equals nothing.
    if (def != nullptr && !pessimistic_ && (optimistic_ || inst->IsPhi())) return kValueTop;
    return NewValue();
}

SC_CurrentValue* SC_SCCVN::BuildCurrentValue(SCInst* inst, uint32_t index) {
    const uint32_t count = inst->SrcSlotCount();
    const uint32_t commutative = SCOpcodeInfo::Row(inst->opcode).commutative;
    // The value, its key and the key's entries in their given and, for a
    // commutative opcode of two or three sources (the only keys reordered),
    // their hashed order come from one allocation: every destination of
    // every round gets one, and on a long program they are written where
    // the cache holds nothing.
    const size_t entryBytes = sizeof(SC_ValueKeyOperand) * count;
    const bool reorders = commutative != 0 && count >= 2 && count <= 3;
    SCOperand* dst = inst->GetDst(index);
    SC_CurrentValue* before = optimistic_ && dst != nullptr ? CurrentValue(dst) : nullptr;
    const bool follows = before != nullptr && before->round != 0 && before->round + 1 == round_;
    // From a loop's third round on, the value goes where the destination's
    // value of two rounds ago was: one opcode and count, so one size.
    SC_CurrentValue* room = follows ? before->spare : nullptr;
    if (room != nullptr && (room->key->count != count || room->key->header.opcode != inst->opcode)) room = nullptr;
    char* block = room != nullptr ? reinterpret_cast<char*>(room)
                                  : static_cast<char*>(arena_.Alloc(sizeof(SC_CurrentValue) + sizeof(SC_ValueKey) +
                                                                    (reorders ? 2 : 1) * entryBytes));
    auto* v = new (block) SC_CurrentValue();
    auto* key = new (block + sizeof(SC_CurrentValue)) SC_ValueKey();
    auto* entries = reinterpret_cast<SC_ValueKeyOperand*>(block + sizeof(SC_CurrentValue) + sizeof(SC_ValueKey));
    v->dst = dst;
    v->key = key;
    v->round = optimistic_ ? round_ : 0;
    v->spare = follows ? before : nullptr;
    key->count = count;
    key->entries = count == 0 ? nullptr : entries;
    if (follows && before->key->count == count) {
        // A loop's next round meets the instruction as the round before
        // did (nothing is rewritten on an assumption): only the numbers of
        // its register sources are read again.
        const SC_ValueKey& was = *before->key;
        if (count != 0) std::memcpy(entries, was.entries, entryBytes);
        for (uint32_t i = 0; i < count; ++i) {
            const SCOperand* op = inst->GetSrcOperand(i);
            if (op != nullptr && op->kind != OPERAND_CF_CONSTRUCT && !IsConstantSourceKind(op->kind))
                entries[i].valueNumber = SourceNumber(inst, i);
        }
        key->header = was.header;
        key->property = was.property;
    } else {
        if (count != 0) std::memset(entries, 0, entryBytes);
        FillKeyEntries(inst, entries);
        key->header.opcode = inst->opcode;
        key->header.dstKind = inst->GetDstKind(index);
        key->header.dstSize = v->dst != nullptr ? v->dst->size : 0;
        // The property depends on the instruction alone: a loop's later
        // rounds take the one their first round made.
        key->property = before != nullptr ? before->key->property : MakeIntrinsicProp(arena_, inst, writesMemory_);
    }
    key->ordered =
        count == 0 ? nullptr : OrderKeyEntries(entries + count, entries, count, commutative == 1, commutative == 2);
    v->hash = ValueKeyHash(*key);
    // A phi equals only a phi of its own block, so its block goes into the
    // hash: every loop's phi of the same inputs (a flag starting at zero,
    // carried round the loop) would otherwise share one hash, and each
    // lookup would compare against the phis of every loop before.
    if (inst->IsPhi() && inst->block != nullptr) v->hash = (v->hash ^ (inst->block->id + 1)) * 0x9E3779B1u;
    return v;
}

void SC_SCCVN::FillKeyEntries(SCInst* inst, SC_ValueKeyOperand* entries) {
    const uint32_t count = inst->SrcSlotCount();
    SCInstVectorAlu* valu = inst->AsVectorAlu();
    const uint32_t fixed = valu != nullptr ? static_cast<uint32_t>(std::max(inst->GetNumSrcs(), 0)) : 0;
    for (uint32_t i = 0; i < count; ++i) {
        const SCOperand* op = inst->GetSrcOperand(i);
        if (op == nullptr || op->kind == OPERAND_CF_CONSTRUCT) continue;
        SC_ValueKeyOperand& e = entries[i];
        e.valueNumber = SourceNumber(inst, i);
        uint32_t size = inst->SrcSlotSize(i);
        uint32_t required = size;
        if (valu != nullptr && i < fixed) {
            const int want = inst->GetSrcSize(i, compiler_);
            if (want > 0) {
                required = static_cast<uint32_t>(want);
                size = std::min(size, required);
            }
        }
        e.size = static_cast<uint16_t>(size);
        e.offset = inst->SrcSubLoc(i);
        if (valu != nullptr && i < 8) {
            const uint8_t bit = static_cast<uint8_t>(1u << i);
            e.absolute = (valu->absMask & bit) != 0;
            e.negate = (valu->negMask & bit) != 0;
            e.signExtend = (valu->sextMask & bit) != 0 && size < required;
            e.zeroExtend = (valu->zextMask & bit) != 0 && (valu->sextMask & bit) == 0 && size < required;
        }
    }
}

SC_CurrentValue* SC_SCCVN::LookupValue(SC_CurrentValue* v, bool insert) {
    const SCInst* inst = v->dst->Definer();
    const auto equal = [&](const SC_CurrentValue* e) {
        const SCInst* other = e->dst->Definer();
        if (other == inst || other->GetDstCount() != inst->GetDstCount()) return false;
        if (inst->IsPhi() && other->block != inst->block) return false;
        return ValueKeyCompare(*v->key, *e->key) == 0;
    };
    // A loop's round looks in its own table first, then in the final one.
    SC_CurrentValue* e = CurTable().FindNewest(v->hash, equal);
    if (e == nullptr && optimistic_ && validTable_.MayHold(v->hash)) e = validTable_.FindNewest(v->hash, equal);
    if (e != nullptr) {
        v->valueNumber = e->valueNumber;
        return e;
    }
    if (insert) {
        AssignValueNumber(v);
        if (!optimistic_) AddAlignedLoadAlias(v);
    }
    return nullptr;
}

bool SC_SCCVN::IsPlainCopy(const SCInst* inst) {
    if (inst->SrcSlotCount() != 1 || inst->GetDstCount() != 1 || inst->GetDst(0) == nullptr) return false;
    const SCOperand* src = inst->GetSrcOperand(0);
    if (src == nullptr || inst->SrcSubLoc(0) != 0) return false;
    if (inst->opcode == 63) return true;
    const uint16_t dstSize = inst->GetDst(0)->size;
    if (src->size != dstSize && !src->IsImmediate()) return false;
    if (inst->opcode == 447 || inst->opcode == 448) return !src->IsImmediate() || inst->SrcSlotSize(0) == dstSize;
    if (inst->opcode != 824) return false;
    const SCInstVectorAlu* v = inst->AsVectorAlu();
    return v != nullptr && v->omod == 0 && !v->Clamp() && (v->negMask & 1) == 0 && (v->absMask & 1) == 0 &&
           inst->SrcSlotSize(0) == dstSize && inst->GetSrcExtend(0) == 0;
}

bool SC_SCCVN::TryPhiRule(SC_CurrentValue* v) {
    SCInst* phi = v->dst->Definer();
    const SC_ValueKey& key = *v->key;
    bool found = false;
    uint32_t slot = 0;
    SC_ValueKeyOperand candidate{};
    for (uint32_t i = 0; i < key.count; ++i) {
        const SC_ValueKeyOperand& e = key.entries[i];
        if (e.valueNumber == kValueNone) return false;
        if (e.valueNumber == kValueTop) continue;
        if (!found) {
            candidate = e;
            slot = i;
            found = true;
        } else if (e.valueNumber != candidate.valueNumber || e.offset != candidate.offset || e.size != candidate.size) {
            return false;
        }
    }
    // The phi is its input's value only where it reads all of it: the input
    // that gives the number is checked, not the first, which may come from
    // a way that never runs.
    const SCOperand* input = slot < phi->SrcSlotCount() ? phi->GetSrcOperand(slot) : nullptr;
    if (input == nullptr || input->size != v->dst->size || phi->SrcSubLoc(slot) != 0) return false;
    const uint32_t dstKind = phi->GetDstKind(0);
    if (dstKind == OPERAND_VECTOR_REG || dstKind == OPERAND_VECTOR_TEMP)
        for (uint32_t i = 0; i < phi->SrcSlotCount(); ++i) {
            const uint32_t k = phi->GetSrcKind(i);
            // A vector value made from a scalar one is a new value.
            if (k == 2 || k == 7 || k == OPERAND_SCALAR_TEMP || k == OPERAND_LANE_MASK_TEMP) {
                v->valueNumber = NewValue();
                CurTable().Insert(v->hash, v);
                return true;
            }
        }
    v->valueNumber = found ? candidate.valueNumber : kValueTop;
    return true;
}

void SC_SCCVN::AssignValueNumber(SC_CurrentValue* v) {
    SCInst* inst = v->dst->Definer();
    if (inst->IsPhi() && (SCOperand::IsTempKind(inst->GetDstKind(0)) || IsOrderTokenKind(v->dst->kind)) &&
        TryPhiRule(v))
        return;
    if (IsPlainCopy(inst)) {
        const SCOperand* src = inst->GetSrcOperand(0);
        const SCInst* def = src->Definer();
        if (src->IsImmediate() || (def != nullptr && def->GetDstCount() > 0 && def->GetDst(0) == src)) {
            v->valueNumber = v->key->count > 0 ? v->key->entries[0].valueNumber : NewValue();
            return;
        }
    }
    v->valueNumber = NewValue();
    CurTable().Insert(v->hash, v);
}

bool SC_SCCVN::ProcessInst(SCInst* inst) {
    if (!inst->IsLinked()) return false;
    ResolveForwardedSources(inst);
    if (optimistic_) {
        // A round only numbers: nothing is rewritten on an assumption. Any
        // number that differs from the round before is a change, so the
        // rounds end at a fixed point.
        bool changed = false;
        for (uint32_t i = 0; i < inst->GetDstCount(); ++i) {
            SCOperand* dst = inst->GetDst(i);
            if (dst == nullptr) continue;
            SC_CurrentValue* v = BuildCurrentValue(inst, i);
            LookupValue(v, true);
            SC_CurrentValue*& slot = current_.At(dst);
            changed = changed || slot == nullptr || slot->valueNumber != v->valueNumber;
            slot = v;
        }
        return changed;
    }
    // An earlier run's forwards never apply: a destination with a record
    // gets a fresh, empty one (no record reads the same) before the rules
    // may forward it again.
    if (!forwards_.Empty())
        for (uint32_t i = 0; i < inst->GetDstCount(); ++i) {
            const SCOperand* dst = inst->GetDst(i);
            if (dst != nullptr && forwards_.Find(dst) != nullptr) forwards_.At(dst) = arena_.New<SC_ForwardRecord>();
        }
    bool changed = false;
    if (Simplify(inst)) {
        std::vector<SCInst*> made;
        made.swap(created_);
        for (SCInst* m : made) changed = ProcessInst(m) || changed;
        if (!inst->IsLinked()) return changed;
    }
    for (uint32_t i = 0; i < inst->GetDstCount(); ++i) {
        SCOperand* dst = inst->GetDst(i);
        if (dst == nullptr) continue;
        SC_CurrentValue* v = BuildCurrentValue(inst, i);
        LookupValue(v, true);
        // One lookup finds the old value and takes the new one.
        SC_CurrentValue*& slot = current_.At(dst);
        const SC_CurrentValue* old = slot;
        changed = old == nullptr ||
                  (old->valueNumber != v->valueNumber && old->valueNumber != kValueTop && v->valueNumber != kValueTop);
        slot = v;
        CountTaken(v->valueNumber);
    }
    // Last: a merge forwards the destinations just given fresh records.
    NumberForMotion(inst);
    return changed;
}

void SC_SCCVN::NumberAll() {
    SC_SCCBLK walk(*this, cfg_, arena_);
    // The dominator tree bounds what the dominating compares decide.
    cfg_.BuildDominators();
    walk.Run();
    settledLoops_ = walk.SettledLoops();
    unsettledLoops_ = walk.UnsettledLoops();
    executable_.clear();
    for (SCBlock* b = cfg_.FirstBlock(); b != nullptr; b = b->NextBlock()) {
        if (b->id >= executable_.size()) executable_.resize(b->id + 1, 0);
        executable_[b->id] = walk.Executable(b) ? 1 : 0;
    }
    UseValidTable();
    // Readers numbered before a definition was forwarded (around a back
    // edge), and those in blocks that cannot execute, read its replacement.
    if (simplifiedAny_) ResolveAllForwardedSources();
}

bool SC_SCCVN::BlockExecutable(const SCBlock* block) const {
    return block->id < executable_.size() && executable_[block->id] != 0;
}

void SC_SCCVN::UseOptimisticTable() {
    optimisticTable_.Clear();
    ++round_;
    optimistic_ = true;
}

void SC_SCCVN::SetCurrentValue(const SCOperand* dst, SC_CurrentValue* value) {
    if (value != nullptr || current_.Find(dst) != nullptr) current_.At(dst) = value;
}

void SC_SCCVN::ForgetCurrentValues(SCBlock* block) {
    for (SCInst* inst = block->FirstInst(); inst != nullptr; inst = inst->NextInBlock())
        for (uint32_t i = 0; i < inst->GetDstCount(); ++i)
            if (inst->GetDst(i) != nullptr) SetCurrentValue(inst->GetDst(i), nullptr);
}

void SC_SCCVN::ReplaceDefinition(SCOperand* dst, SCOperand* target, uint16_t offset, uint16_t size) {
    SC_ForwardRecord*& record = forwards_.At(dst);
    if (record == nullptr) record = arena_.New<SC_ForwardRecord>();
    record->target = target;
    record->offset = offset;
    record->size = size;
    unresolvedForwards_ = unresolvedForwards_ || target != nullptr;
    SCInst* inst = dst->Definer();
    if (inst != nullptr && inst->IsLinked() && inst->block != nullptr) inst->block->Unlink(inst);
    if (target != nullptr && !target->IsImmediate()) {
        SC_ForwardRecord*& targetRecord = forwards_.At(target);
        if (targetRecord == nullptr) targetRecord = arena_.New<SC_ForwardRecord>();
        targetRecord->targetFlag = 1;
    }
}

void SC_SCCVN::ResolveForwardedSources(SCInst* inst) {
    if (forwards_.Empty()) return; // nothing was removed yet
    for (uint32_t s = 0; s < inst->SrcSlotCount(); ++s) {
        SCOperand* op = inst->GetSrcOperand(s);
        if (op == nullptr || op->kind == OPERAND_IMMEDIATE || op->kind == OPERAND_BLOCK_LABEL ||
            op->kind == OPERAND_CF_CONSTRUCT)
            continue;
        uint32_t offset = inst->SrcSubLoc(s);
        uint32_t size = inst->SrcSlotSize(s);
        SCOperand* at = op;
        for (const SC_ForwardRecord* r = Forward(at); r != nullptr && r->target != nullptr && !at->IsImmediate();
             r = Forward(at)) {
            offset += r->offset;
            size = std::min<uint32_t>(size, r->size);
            at = r->target;
        }
        if (at == op) continue;
        if (at->IsImmediate()) {
            inst->SetSrcOperandKeep(s, at, compiler_);
            continue;
        }
        const int ext = inst->IsVectorAlu() && s < 8 ? inst->GetSrcExtend(s) : 0;
        inst->SetSrcOperandSub(s, at, static_cast<int32_t>(offset), static_cast<int32_t>(size), compiler_, 0);
        if (inst->IsVectorAlu() && s < 8) inst->SetSrcExtend(s, ext);
    }
}

void SC_SCCVN::ResolveAllForwardedSources() {
    if (!unresolvedForwards_) return;
    for (SCBlock* b = cfg_.FirstBlock(); b != nullptr; b = b->NextBlock())
        for (SCInst* inst = b->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) {
            // The next one's sources are looked up by address; their
            // operands and the lines ahead were asked for before.
            if (SCInst* next = inst->NextInBlock()) {
                PrefetchListAhead(next);
                for (uint32_t s = 0; s < next->SrcSlotCount() && s < 3; ++s)
                    if (const SCOperand* op = next->GetSrcOperand(s)) forwards_.Prefetch(op);
            }
            ResolveForwardedSources(inst);
        }
    unresolvedForwards_ = false;
}

} // namespace sc
