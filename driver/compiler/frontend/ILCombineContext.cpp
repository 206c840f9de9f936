/*
 * Gives each instruction a record that value numbering can compare. BuildKey condenses the
 * instruction into a hash, and FindEqual uses that hash to walk a chain of the value table, with
 * SameKey confirming a match field by field because different values can share a hash. Records and
 * their side arrays come from the front-end arena, and the channel block and source array are
 * allocated on the first store. The IRInst methods at the end keep a per-instruction list of
 * records, which is also created on first request.
 */
#include "ILCombineContext.h"

#include "CFG.h"
#include "FrontEndSession.h"
#include "IRInst.h"
#include "OpcodeInfo.h"
#include "VRegInfo.h"
#include "ValueTable.h"
#include "support/Arena.h"

namespace sc {

namespace {

constexpr int32_t kTypeORI = 74;

// A move to an indexed output, or a data-share read, carries its index or
// address as a second extra source.
bool TakesTwoExtraSources(const IRInst* inst) {
    // An instruction without a descriptor gets the ordinary single extra slot. The destination
    // type matters only for the second flag; the first is enough alone.
    const OpcodeInfo* info = inst->Info();
    if (!info) return false;
    if (info->Flag(5, 7)) return true;
    return info->Flag(3, 6) && inst->HasDestination() && inst->GetOperand(0)->regType == kTypeORI;
}

constexpr int32_t kKindWords = 14;

// Mixing is order dependent, so swapping two words normally changes the result. That is why
// BuildKey has to sort the sources of a commutative opcode before mixing them in.
uint64_t Mix(uint64_t hash, uint64_t word) {
    hash ^= word + 0x9E3779B97F4A7C15ull + (hash << 6) + (hash >> 2);
    return hash;
}

// What a source reads: its defining instruction, or the register itself
// when nothing in the program writes it (an input or a constant); null when
// the source reads a register whose definition did not reach it, whose
// value the key cannot name.
const void* SourceValue(const Operand* source) {
    if (source->def) return source->def;
    if (source->vreg && source->vreg->DefinitionCount() == 0) return source->vreg;
    return nullptr;
}

// The operand count test also protects BuildKey, whose pair array has room for exactly two source
// hashes.
bool Commutes(const IRInst* inst) { return inst->OperandCount() == 2 && IRInst::IsCommutativeOpcode(inst->Opcode()); }

} // namespace

// Clears keyed_ first and sets it only at the end, so an early return for a missing destination, a
// missing source or an unnameable value leaves the record without a key. SameKey and FindEqual
// then refuse it. The hash covers the same fields SameKey compares; a field added to one must be
// added to the other, or equal values land under different hashes.
void ILCombineContext::BuildKey() {
    keyed_ = false;
    const IRInst* inst = inst_;
    if (!inst || !inst->HasDestination()) return;
    const Operand* dst = inst->GetOperand(0);
    uint64_t hash = Mix(static_cast<uint64_t>(inst->Opcode()), static_cast<uint64_t>(inst->OperandCount()));
    hash = Mix(hash, (static_cast<uint64_t>(static_cast<uint32_t>(dst->regType)) << 32) | dst->modifiers);
    hash = Mix(hash, dst->component);
    hash = Mix(hash, inst->Flags() & IRInst::kFlagClamp);
    for (int32_t w = 0; w < kKindWords; ++w) hash = Mix(hash, inst->KindData(w));
    const bool commutes = Commutes(inst);
    uint64_t pair[2] = {};
    for (int32_t i = 1; i <= inst->OperandCount(); ++i) {
        const Operand* source = inst->GetOperand(i);
        if (!source) return;
        const void* value = SourceValue(source);
        if (!value) return;
        // Source values enter the hash as addresses, so a key is meaningful only within this run
        // and while those objects stay alive.
        const uint64_t one = Mix(Mix(reinterpret_cast<uintptr_t>(value), source->component), source->modifiers);
        if (commutes)
            pair[i - 1] = one;
        else
            hash = Mix(hash, one);
    }
    // Exchanged sources of a commutative opcode compute the same value:
    // their order leaves the key alone.
    if (commutes) {
        // The smaller hash goes in first. Source hashes 9 and 4 are mixed as 4 then 9, exactly as
        // 4 and 9 would be.
        hash = Mix(hash, pair[0] < pair[1] ? pair[0] : pair[1]);
        hash = Mix(hash, pair[0] < pair[1] ? pair[1] : pair[0]);
    }
    keyHash_ = hash;
    keyed_ = true;
}

// The hash comparison is a cheap early exit; the field comparisons after it decide. They may
// dereference operand 0 without a check because a keyed record has a destination.
bool ILCombineContext::SameKey(const ILCombineContext& other) const {
    const IRInst* a = inst_;
    const IRInst* b = other.inst_;
    if (!keyed_ || !other.keyed_ || keyHash_ != other.keyHash_) return false;
    if (a->Opcode() != b->Opcode() || a->OperandCount() != b->OperandCount()) return false;
    const Operand* da = a->GetOperand(0);
    const Operand* db = b->GetOperand(0);
    if (da->regType != db->regType || da->component != db->component || da->modifiers != db->modifiers) return false;
    if ((a->Flags() & IRInst::kFlagClamp) != (b->Flags() & IRInst::kFlagClamp)) return false;
    for (int32_t w = 0; w < kKindWords; ++w)
        if (a->KindData(w) != b->KindData(w)) return false;
    auto same = [&](int32_t i, int32_t j) {
        const Operand* sa = a->GetOperand(i);
        const Operand* sb = b->GetOperand(j);
        return sa && sb && SourceValue(sa) == SourceValue(sb) && sa->component == sb->component &&
               sa->modifiers == sb->modifiers;
    };
    // The crossed match is tried first for commutative opcodes. If it fails, the in-order loop
    // below still gets its chance.
    if (Commutes(a) && same(1, 2) && same(2, 1)) return true;
    for (int32_t i = 1; i <= a->OperandCount(); ++i)
        if (!same(i, i)) return false;
    return true;
}

// Follows the sameHash_ chain from the newest entry, so the latest match wins. It passes over this
// record itself and any whose instruction is no longer linked, since a removed instruction cannot
// supply a value.
ILCombineContext* ILCombineContext::FindEqual(const ValueTable& table) const {
    if (!keyed_) return nullptr;
    for (ILCombineContext* record = table.Newest(keyHash_); record; record = record->sameHash_)
        if (record != this && record->inst_->IsLinked() && SameKey(*record)) return record;
    return nullptr;
}

// Records are carved without an arena owner word: nothing asks a record for
// its arena.
ILCombineContext* ILCombineContext::Create(IRInst* inst, FrontEndSession* compiler) {
    void* place = compiler->EnsureArena(CompileSession::kArenaFrontEnd)->Alloc(sizeof(ILCombineContext));
    return new (place) ILCombineContext(inst, compiler);
}

ILCombineContext::ILCombineContext(IRInst* inst, FrontEndSession* compiler)
    : inst_(inst), selector_(kAllChannels), compiler_(compiler) {
    // A negative operand count is treated as zero before the unsigned conversion, which would
    // otherwise give a huge slot count. Two operands give 3 slots, or 4 with two extra sources.
    int32_t count = inst->OpcodeOperandCount();
    if (count < 0) count = 0;
    sourceSlots_ = static_cast<uint32_t>(count) + (TakesTwoExtraSources(inst) ? 2u : 1u);
}

ILCombineContext* ILCombineContext::CreateShort(IRInst* inst, uint64_t selector, FrontEndSession* compiler) {
    void* place = compiler->EnsureArena(CompileSession::kArenaFrontEnd)->Alloc(sizeof(ILCombineContext));
    return new (place) ILCombineContext(inst, selector, compiler);
}

ILCombineContext::ILCombineContext(IRInst* inst, uint64_t selector, FrontEndSession* compiler) {
    Reset(inst, selector, compiler);
}

// Channels are cleared in place, so a reused record keeps its channel block and needs no new
// allocation.
ILCombineContext* ILCombineContext::Reset(IRInst* inst, uint64_t selector, FrontEndSession* compiler) {
    ClearChannels();
    inst_ = inst;
    selector_ = selector;
    compiler_ = compiler;
    return this;
}

void ILCombineContext::ClearChannels() {
    if (channels_) *channels_ = Channels{};
}

// Channel numbers wrap to 0..3, so 5 addresses channel 1.
void ILCombineContext::SetChannel(int channel, uint32_t value, uint8_t flags, void* pointer) {
    if (!channels_)
        channels_ = new (compiler_->EnsureArena(CompileSession::kArenaFrontEnd)->Alloc(sizeof(Channels))) Channels{};
    channels_->values[channel & 3] = value;
    channels_->flags[channel & 3] = flags;
    channels_->pointers[channel & 3] = pointer;
}

// Words 0 to 3 are the channel values and word 4 packs the flag bytes with channel 0 lowest: flags
// 1, 2, 3, 4 give 0x04030201. Other indices read as 0.
uint32_t ILCombineContext::LeadingWord(int32_t i) const {
    if (i >= 0 && i < 4) return ChannelValue(i);
    if (i != 4) return 0;
    uint32_t word = 0;
    for (int c = 3; c >= 0; --c) word = (word << 8) | ChannelFlags(c);
    return word;
}

ILCombineContext* ILCombineContext::SourceRecord(int32_t operand) const {
    if (!sources_ || operand < 1 || static_cast<uint32_t>(operand) > sourceSlots_) return nullptr;
    return sources_[operand];
}

// The array gets one entry more than there are slots because operands count from 1; entry 0 stays
// unused. Short records have no slots, so they refuse every store.
bool ILCombineContext::SetSourceRecord(int32_t operand, ILCombineContext* record) {
    if (operand < 1 || static_cast<uint32_t>(operand) > sourceSlots_) return false;
    if (!sources_)
        sources_ = static_cast<ILCombineContext**>(compiler_->EnsureArena(CompileSession::kArenaFrontEnd)
                                                       ->AllocZeroed(sourceSlots_ + 1, sizeof(ILCombineContext*)));
    sources_[operand] = record;
    return true;
}

ArenaVector<ILCombineContext*>* IRInst::GetCombineList(FrontEndSession* compiler) {
    ArenaVector<ILCombineContext*>*& list = OwnBody()->combineList;
    if (list) return list;
    // The list and its records stay as long as the instruction that keeps
    // them: a record in an arena released between phases would leave the
    // instruction pointing at freed memory.
    Arena* arena = compiler->EnsureArena(CompileSession::kArenaFrontEnd);
    list = arena->New<ArenaVector<ILCombineContext*>>(arena);
    // Outside SSA form the new list starts with one short record at index 0; in SSA form it starts
    // empty.
    CFG* cfg = compiler->GetFrontEndCFG();
    if (!cfg || !cfg->InSsa()) {
        list->PushBack(ILCombineContext::CreateShort(this, ILCombineContext::kIdentityChannels, compiler));
    }
    return list;
}

void IRInst::SetPhiSourceRecord(int32_t n, ILCombineContext* record) {
    if (n < 0) return;
    (*GetCombineList(compiler_))[static_cast<uint32_t>(n)] = record;
}

// Unlike GetCombineList, a lookup never creates the list; a missing list or an index out of range
// answers null.
ILCombineContext* IRInst::GetCombineRecord(int32_t n) const {
    const ArenaVector<ILCombineContext*>* list = body_->combineList;
    if (!list || n < 0 || static_cast<uint32_t>(n) >= list->Size()) return nullptr;
    return list->At(static_cast<uint32_t>(n));
}

uint32_t IRInst::CombineRecordWord(int32_t n, int32_t i) const {
    const ILCombineContext* record = GetCombineRecord(n);
    return record ? record->LeadingWord(i) : 0;
}

} // namespace sc
