// Copy propagation and dead instruction removal over the graph in SSA form.
//
//   before:  t1 = mov t0          after:  t3 = add t0, t2
//            t2 = phi t0, t0
//            t3 = add t1, t2
//            t4 = mul t3, t3   (nothing reads t4)
//
// Sources are folded through the copies that define them, everything that
// no registered (required) instruction needs is removed, and phis with one
// distinct incoming value hand their uses to that value.
#include "CFRegion.h"
#include "IRContext.h"
#include "Passes.h"
#include "RegisteredInstSet.h"
#include "SCBlock.h"
#include "SCCFG.h"
#include "SCInst.h"
#include "SCInstInternal.h"
#include "SCInstPrefetch.h"
#include "SCOpcodes.h"
#include "SCShaderInfo.h"
#include "support/ArenaChunkedVector.h"

#include <cstdint>
#include <string>

namespace sc {

namespace {

void DropInputChannels(SCShaderInfo* info, uint32_t slot, uint32_t firstBit, uint32_t bits);

enum CopyPropagationCounter : uint32_t { kSourcesFolded, kInstructionsRemoved, kPhisRemoved, kCounterCount };

const char* const kCounterNames[kCounterCount] = {"sources folded", "instructions removed", "phis removed"};

// How far ahead of its visit an instruction's lines are asked for: the
// instruction first, its source operands once it is near, the copies that
// define them last.
constexpr uint32_t kInstAhead = 12, kOperandsAhead = 8, kDefinersAhead = 4;
// How far ahead the registered members' table words are asked for.
constexpr uint32_t kMembersAhead = 16;
// How far ahead of its visit the sweep asks for an instruction's lines: a
// sweep step costs a few nanoseconds, a line from memory some hundred.
constexpr uint32_t kSweepAhead = 64;

struct RegisteredMember {
    SCInst* inst;
    int32_t id;
};

// Per-phi data of the pass, hung on the phi's pass-data pointer.
struct SCPhiUsesData {
    uint8_t queued;
    ArenaVector<SCInst*>* uses;
    void* saved;
};

// An instruction as the fold walk met it: the sweep decides from these
// fields alone whether it touches the instruction at all.
// With it, what the mark needs: where its sources' definer ids start in
// their array (they end where the next instruction's start), and whether a
// copy still defines one of them, in which case the mark folds it once more
// and reads its sources from the instruction itself.
// The instruction itself is in an array of its own beside these: the mark
// and the id index read eight bytes a position, not sixteen, and ask for
// the pointer only where they step onto the object.
struct WalkedInst {
    uint32_t id;
    uint32_t sources : 30;
    uint32_t phi : 1;
    uint32_t unsettled : 1;
};

// The most definer ids the walk records; a larger graph is marked over its
// objects.
constexpr uint32_t kMaxRecordedSources = (1u << 30) - 1;

// From this many instructions made in the compile (an upper bound of the
// graph's size, known before the walk) the mark runs over the recorded
// sources. Below it the instruction objects mostly stay in the cache and
// the objects' mark is as fast or faster, without the cost of recording:
// at 25,000 instructions the two take the same time, at 100,000 in many
// blocks the recorded one is a fifth faster.
constexpr uint32_t kRecordedMarkFrom = 50000;

// Walk positions at and past this one name the instructions the mark met
// outside the walk, in their own list.
constexpr uint32_t kNoWalkPos = 0xffffffffu;

class CopyPropagation {
public:
    CopyPropagation(SCCFG& cfg, PassCounters& counters, SCCFG::CopyMark mark)
        : cfg_(cfg), compiler_(*cfg.compiler), arena_(ir::PassArena(compiler_)), worklist_(&arena_), livePhis_(&arena_),
          walk_(&arena_), walkInsts_(&arena_), blocks_(&arena_), blockEnds_(&arena_), definerIds_(&arena_),
          pending_(&arena_), outside_(&arena_), counters_(counters),
          recorded_(mark == SCCFG::CopyMark::Recorded ||
                    (mark == SCCFG::CopyMark::BySize && compiler_.InstructionIdsIssued() >= kRecordedMarkFrom)) {}

    bool Run();

private:
    // The walk is made once for each form, so neither pays a test per
    // instruction for the other.
    template <bool kRecorded> void FoldPhase();
    void MarkPhase();
    template <bool kRecorded> void RecordWalked(SCInst* inst);
    bool IndexWalkPositions();
    void MarkOverObjects();
    void MarkOverWalk();
    template <class Push> void MarkSourcesOf(SCInst* user, Push&& push);
    bool MarkRecordedSources(uint32_t k);
    uint32_t PosOfDefiner(SCInst* def) const;
    SCInst* InstAt(uint32_t pos) const;
    void PushPos(SCInst* inst);
    void SweepPhase();
    void PhiPhase();
    void CleanupPhase();
    void RemovalEffects(SCInst* dead);
    void ReplacePhi(SCInst* phi, uint32_t i);
    void NoteUse(SCInst* def, SCInst* user);
    void NotePhiUse(SCInst* phi, SCInst* user, bool wasLive);
    bool Live(const SCInst* inst) const { return LiveId(static_cast<uint32_t>(inst->id)); }
    bool LiveId(uint32_t id) const { return id < bits_ && (live_[id / 32] >> (id % 32)) & 1u; }
    void SetLive(const SCInst* inst) {
        const uint32_t id = static_cast<uint32_t>(inst->id);
        if (id < bits_) live_[id / 32] |= 1u << (id % 32);
    }
    void IndexRegistered(bool byPosition);
    bool Registered(const SCInst* inst) const { return RegisteredId(inst, static_cast<uint32_t>(inst->id)); }
    bool RegisteredId(const SCInst* inst, uint32_t id) const;
    // The same for the instruction at a walk position, whose pointer is
    // read only when a registered instruction carries its id.
    bool RegisteredAt(uint32_t pos, uint32_t id) const {
        if (id < bits_ && ((registeredIds_[id / 32] >> (id % 32)) & 1u) == 0) return false;
        return RegisteredId(walkInsts_.At(pos), id);
    }
    uintptr_t& RegisteredSlot(uint32_t id) const {
        const uint32_t below = registeredIds_[id / 32] & ((1u << (id % 32)) - 1u);
        return registered_[rankOfWord_[id / 32] + static_cast<uint32_t>(__builtin_popcount(below))];
    }
    static SCPhiUsesData* PhiData(SCInst* phi) { return static_cast<SCPhiUsesData*>(phi->passData); }

    SCCFG& cfg_;
    MachineSession& compiler_;
    Arena& arena_;
    ArenaVector<SCInst*> worklist_;
    // The phis the sweep kept, so the clean-up visits them alone instead of
    // walking every instruction once more.
    ArenaVector<SCInst*> livePhis_;
    // Every instruction in block order, recorded by the fold walk: the sweep
    // reads this array instead of following the block lists once more, a
    // cache miss after another on a graph larger than the cache, and asks
    // for the lines of the dead ones ahead. Folding and marking make and
    // remove no instructions and change no opcode, so the sweep meets the
    // graph the walk recorded. It grows chunk by chunk: one array doubled to
    // a million entries copied itself at every step, each time into fresh
    // memory, and past the allocator's large-block size into newly mapped
    // pages that every run faulted in again.
    ArenaChunkedVector<WalkedInst> walk_;
    ArenaChunkedVector<SCInst*> walkInsts_;
    ArenaVector<SCBlock*> blocks_;
    ArenaVector<uint32_t> blockEnds_;
    // The mark's own copy of the graph: the ids of the instructions that
    // define each walked one's sources, in slot order. The mark runs over
    // these, the walk's entries and the live bits, not over instruction and
    // operand objects scattered over the whole graph.
    ArenaChunkedVector<uint32_t> definerIds_;
    // The walk position of each id; unset for ids outside the walk.
    uint32_t* posOfId_ = nullptr;
    // The mark's worklist of walk positions, and the instructions it met
    // outside the walk (registered ones the blocks do not hold).
    ArenaVector<uint32_t> pending_;
    ArenaVector<SCInst*> outside_;
    PassCounters& counters_;
    uint32_t* live_ = nullptr;
    // A bit per id that some registered instruction carries, read first:
    // most instructions asked about are not registered, and the bits stay in
    // the cache.
    uint32_t* registeredIds_ = nullptr;
    // The registered instruction of each id with its bit set, at the id's
    // rank among those ids (the set bits of the words before it, kept by
    // word, plus those below it in its own word), so that asking whether an
    // instruction is registered costs a few loads instead of a walk of the
    // graph's hash chains (the sweep asks for every dead instruction), and
    // the table is a word a registered instruction, not one an id.
    uint32_t* rankOfWord_ = nullptr;
    uintptr_t* registered_ = nullptr;
    uint32_t bits_ = 0;
    // The highest instruction id the fold walk met: with the graph's highest
    // registered id it bounds the ids the bit sets must hold, without a walk
    // of its own over every instruction.
    int64_t highestId_ = -1;
    // Whether the walk records the sources and the mark runs over them.
    const bool recorded_;
    bool changed_ = false;
};

bool CopyPropagation::Run() {
    if (recorded_)
        FoldPhase<true>();
    else
        FoldPhase<false>();
    MarkPhase();
    SweepPhase();
    PhiPhase();
    CleanupPhase();
    return changed_;
}

template <bool kRecorded> void CopyPropagation::FoldPhase() {
    StreamAhead stream;
    for (SCBlock* b = cfg_.FirstBlock(); b != nullptr; b = b->NextBlock()) {
        blocks_.PushBack(b);
        for (SCInst* inst = b->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) {
            stream.At(inst);
            // Phis go in at the head of a block that holds its code already,
            // each made beside the code it came with: walked one after another
            // they are long steps apart, where the stream asks for the lines
            // between them. The next ones are asked for by their links, and
            // the copies the next one reads, which its fold steps through.
            // It pays only once the graph has left the last-level cache (a
            // straight line of 1,600,000 instructions, a tenth of them phis,
            // about 6% faster); below that it costs under 1% instructions.
            if (inst->IsPhi()) {
                PrefetchListAhead(inst);
                if (const SCInst* next = inst->NextInBlock()) PrefetchSrcDefiners(next);
            }
            if (inst->id > highestId_) highestId_ = inst->id;
            const uint32_t count = inst->SrcSlotCount();
            for (uint32_t s = 0; s < count && s < inst->SrcSlotCount(); ++s) {
                if (!inst->FoldSrcThroughCopies(s, compiler_)) continue;
                changed_ = true;
                counters_.Add(kSourcesFolded);
                if (inst->FoldCombineOfImmediates()) break;
            }
            RecordWalked<kRecorded>(inst);
        }
        blockEnds_.PushBack(walk_.Size());
    }
}

// Called right after the instruction's folds, while its operands and their
// definers are still in the cache.
template <bool kRecorded> void CopyPropagation::RecordWalked(SCInst* inst) {
    WalkedInst w{static_cast<uint32_t>(inst->id), definerIds_.Size(), inst->IsPhi() ? 1u : 0u, 0};
    const uint32_t count = kRecorded ? inst->SrcSlotCount() : 0;
    for (uint32_t s = 0; s < count; ++s) {
        const SCOperand* op = inst->GetSrcOperand(s);
        if (op == nullptr || SCOperand::IsNonRegisterKind(op->kind)) continue;
        const SCInst* def = op->Definer();
        if (def == nullptr) continue;
        if (SCOperand::IsTempKind(op->kind) && SCInst::IsCopyStep(def->opcode)) w.unsettled = 1;
        definerIds_.PushBack(static_cast<uint32_t>(def->id));
    }
    walk_.PushBack(w);
    walkInsts_.PushBack(inst);
}

void CopyPropagation::NoteUse(SCInst* def, SCInst* user) {
    SCPhiUsesData* data = PhiData(def);
    data->uses->PushBack(user);
}

// A phi the mark reaches for the first time gets its use list, its own pass
// data kept aside until the clean-up.
void CopyPropagation::NotePhiUse(SCInst* phi, SCInst* user, bool wasLive) {
    if (wasLive) {
        NoteUse(phi, user);
        return;
    }
    auto* data = static_cast<SCPhiUsesData*>(arena_.Alloc(sizeof(SCPhiUsesData)));
    data->queued = 0;
    data->saved = phi->passData;
    data->uses = ir::NewInArena<ArenaVector<SCInst*>>(arena_, &arena_);
    data->uses->PushBack(user);
    phi->passData = data;
}

// Stands for an id that more than one registered instruction carries (no
// instruction sits at address 1); such ids are asked of the graph's own set.
constexpr uintptr_t kSharedId = 1;

void CopyPropagation::IndexRegistered(bool byPosition) {
    const uint32_t words = (bits_ + 31) / 32;
    registeredIds_ = static_cast<uint32_t*>(arena_.AllocZeroed(words + 1, sizeof(uint32_t)));
    // The set's buckets hold the instructions in hash order, which scatters
    // them over the whole graph: the mark is seeded from the id table instead,
    // so that it meets the instructions in the order they were made, which is
    // mostly their order in memory. Instructions the table cannot name alone
    // (an id shared or out of its range) are seeded as the set holds them.
    // Seeds go to the mark's worklist of objects or, when it runs over the
    // walk, of walk positions.
    auto seed = [this, byPosition](SCInst* inst) {
        if (byPosition)
            PushPos(inst);
        else
            worklist_.PushBack(inst);
    };
    // The members are copied out of the set first: the table's words they
    // land on are scattered, and from an array they can be asked for ahead.
    const uint32_t count = cfg_.registeredInsts->Count();
    auto* members = static_cast<RegisteredMember*>(arena_.Alloc(sizeof(RegisteredMember) * (count + 1)));
    uint32_t m = 0;
    cfg_.registeredInsts->ForEachWithId([&](SCInst* inst, int32_t id) { members[m++] = {inst, id}; });
    for (uint32_t i = 0; i < m; ++i) {
        const uint32_t id = static_cast<uint32_t>(members[i].id);
        if (id < bits_) registeredIds_[id / 32] |= 1u << (id % 32);
    }
    rankOfWord_ = static_cast<uint32_t*>(arena_.Alloc(sizeof(uint32_t) * (words + 1)));
    uint32_t ranked = 0;
    for (uint32_t w = 0; w <= words; ++w) {
        rankOfWord_[w] = ranked;
        ranked += static_cast<uint32_t>(__builtin_popcount(registeredIds_[w]));
    }
    registered_ = static_cast<uintptr_t*>(arena_.AllocZeroed(ranked + 1, sizeof(uintptr_t)));
    for (uint32_t i = 0; i < m; ++i) {
        if (i + kMembersAhead < m) {
            const uint32_t ahead = static_cast<uint32_t>(members[i + kMembersAhead].id);
            if (ahead < bits_) __builtin_prefetch(&RegisteredSlot(ahead), 1);
        }
        SCInst* inst = members[i].inst;
        const uint32_t id = static_cast<uint32_t>(members[i].id);
        if (id >= bits_) {
            seed(inst);
            continue;
        }
        uintptr_t& held = RegisteredSlot(id);
        if (held == 0) {
            held = reinterpret_cast<uintptr_t>(inst);
            continue;
        }
        if (held != kSharedId) seed(reinterpret_cast<SCInst*>(held));
        seed(inst);
        held = kSharedId;
    }
    // Highest id first, so that the lowest is taken first; the ranks count
    // down with the ids.
    for (uint32_t w = words; w-- > 0;) {
        for (uint32_t word = registeredIds_[w]; word != 0;) {
            const uint32_t bit = 31u - static_cast<uint32_t>(__builtin_clz(word));
            word &= ~(1u << bit);
            const uint32_t id = w * 32 + bit;
            const uintptr_t held = registered_[--ranked];
            if (held == kSharedId) continue;
            const uint32_t k = byPosition ? posOfId_[id] : kNoWalkPos;
            if (k != kNoWalkPos && reinterpret_cast<uintptr_t>(walkInsts_.At(k)) == held)
                pending_.PushBack(k);
            else
                seed(reinterpret_cast<SCInst*>(held));
        }
    }
}

bool CopyPropagation::RegisteredId(const SCInst* inst, uint32_t id) const {
    if (id < bits_ && ((registeredIds_[id / 32] >> (id % 32)) & 1u) == 0) return false;
    if (id >= bits_) return cfg_.ContainsInst(inst);
    const uintptr_t held = RegisteredSlot(id);
    return held == kSharedId ? cfg_.ContainsInst(inst) : held == reinterpret_cast<uintptr_t>(inst);
}

void CopyPropagation::MarkPhase() {
    // Folding makes no instructions, so every id in the graph was seen.
    if (cfg_.maxRegisteredId > highestId_) highestId_ = cfg_.maxRegisteredId;
    bits_ = static_cast<uint32_t>(highestId_ + 1);
    live_ = static_cast<uint32_t*>(arena_.AllocZeroed((bits_ + 31) / 32 + 1, sizeof(uint32_t)));
    const bool byPosition = recorded_ && IndexWalkPositions();
    IndexRegistered(byPosition);
    if (byPosition)
        MarkOverWalk();
    else
        MarkOverObjects();
}

// An id is a walk position only when one instruction of the walk carries it;
// a graph where two do is marked over its objects, as the ids cannot tell
// them apart.
bool CopyPropagation::IndexWalkPositions() {
    if (definerIds_.Size() > kMaxRecordedSources) return false;
    posOfId_ = static_cast<uint32_t*>(arena_.Alloc(sizeof(uint32_t) * (bits_ + 1)));
    for (uint32_t id = 0; id <= bits_; ++id) posOfId_[id] = kNoWalkPos;
    for (uint32_t k = 0; k < walk_.Size(); ++k) {
        const uint32_t id = walk_.At(k).id;
        if (id >= bits_ || posOfId_[id] != kNoWalkPos) return false;
        posOfId_[id] = k;
    }
    return true;
}

// One step of the mark from an instruction's own sources: folds each once
// more, then marks the instruction that defines it live and hands one that
// was not (and is not registered, so not already a seed) to `push`.
template <class Push> void CopyPropagation::MarkSourcesOf(SCInst* user, Push&& push) {
    for (uint32_t s = 0; s < user->SrcSlotCount(); ++s) {
        if (user->FoldSrcThroughCopies(s, compiler_)) {
            changed_ = true;
            counters_.Add(kSourcesFolded);
        }
        SCOperand* op = user->GetSrcOperand(s);
        if (op == nullptr || SCOperand::IsNonRegisterKind(op->kind)) continue;
        SCInst* def = op->Definer();
        // Definers outside the graph (none in a sound graph) are left alone.
        if (def == nullptr || static_cast<uint32_t>(def->id) >= bits_) continue;
        const bool wasLive = Live(def);
        if (!wasLive && !Registered(def)) push(def);
        SetLive(def);
        if (!def->IsPhi()) continue;
        NotePhiUse(def, user, wasLive);
    }
}

void CopyPropagation::MarkOverObjects() {
    while (worklist_.Size() > 0) {
        // The instructions under the top are the next ones taken unless the
        // step pushes others: their lines are asked for ahead as the fold
        // walk does.
        const uint32_t n = worklist_.Size();
        SCInst* const* pending = worklist_.Data();
        if (n > kInstAhead) PrefetchInst(pending[n - 1 - kInstAhead]);
        if (n > kOperandsAhead) PrefetchSrcOperands(pending[n - 1 - kOperandsAhead]);
        if (n > kDefinersAhead) PrefetchSrcDefiners(pending[n - 1 - kDefinersAhead]);
        SCInst* user = worklist_.PopBack();
        MarkSourcesOf(user, [this](SCInst* def) { worklist_.PushBack(def); });
    }
}

uint32_t CopyPropagation::PosOfDefiner(SCInst* def) const {
    const uint32_t id = static_cast<uint32_t>(def->id);
    const uint32_t k = id < bits_ ? posOfId_[id] : kNoWalkPos;
    return k != kNoWalkPos && walkInsts_.At(k) == def ? k : kNoWalkPos;
}

SCInst* CopyPropagation::InstAt(uint32_t pos) const {
    const uint32_t n = walk_.Size();
    return pos < n ? walkInsts_.At(pos) : outside_.Data()[pos - n];
}

void CopyPropagation::PushPos(SCInst* inst) {
    const uint32_t k = PosOfDefiner(inst);
    if (k != kNoWalkPos) {
        pending_.PushBack(k);
        return;
    }
    pending_.PushBack(walk_.Size() + outside_.Size());
    outside_.PushBack(inst);
}

// The mark's step from the sources the fold walk recorded; false, having
// done nothing, when one of them is defined outside the walk, which only the
// instruction's own operands can name.
bool CopyPropagation::MarkRecordedSources(uint32_t k) {
    const uint32_t begin = walk_.At(k).sources;
    const uint32_t end = k + 1 < walk_.Size() ? walk_.At(k + 1).sources : definerIds_.Size();
    for (uint32_t j = begin; j < end; ++j) {
        const uint32_t id = definerIds_.At(j);
        if (id < bits_ && posOfId_[id] == kNoWalkPos) return false;
    }
    for (uint32_t j = begin; j < end; ++j) {
        const uint32_t id = definerIds_.At(j);
        if (id >= bits_) continue;
        const uint32_t d = posOfId_[id];
        const bool wasLive = LiveId(id);
        if (!wasLive && !RegisteredAt(d, id)) pending_.PushBack(d);
        live_[id / 32] |= 1u << (id % 32);
        if (!walk_.At(d).phi) continue;
        SCInst* def = walkInsts_.At(d);
        SCInst* user = walkInsts_.At(k);
        NotePhiUse(def, user, wasLive);
    }
    return true;
}

// The same mark in the same order as over the objects, with instructions
// named by their walk positions: one the fold walk left settled is stepped
// from its recorded sources alone.
void CopyPropagation::MarkOverWalk() {
    const uint32_t n = walk_.Size();
    while (pending_.Size() > 0) {
        const uint32_t top = pending_.Size();
        if (top > kDefinersAhead) {
            const uint32_t ahead = pending_.Data()[top - 1 - kDefinersAhead];
            if (ahead < n) __builtin_prefetch(&definerIds_.At(walk_.At(ahead).sources));
        }
        const uint32_t k = pending_.PopBack();
        if (k < n && !walk_.At(k).unsettled && MarkRecordedSources(k)) continue;
        MarkSourcesOf(InstAt(k), [this](SCInst* def) { PushPos(def); });
    }
}

// Clears the channels that a dead input read wrote from the first valid
// input record of the slot; a record without channels is no longer valid.
void DropInputChannels(SCShaderInfo* info, uint32_t slot, uint32_t firstBit, uint32_t bits) {
    if (info == nullptr) return;
    for (uint32_t i = 0; i < info->inputCount; ++i) {
        SCShaderIoRecord& r = info->inputs[i];
        if (!r.valid || r.inputSlot != slot) continue;
        for (uint32_t b = 0; b < bits; ++b) r.channelFlags &= ~(1u << (firstBit + b));
        if (r.channelFlags == 0) r.valid = 0;
        return;
    }
}

void CopyPropagation::RemovalEffects(SCInst* dead) {
    if (dead->opcode == SCOpCallBlock) {
        dead->block->RemoveFromFuncRegion();
        return;
    }
    // Only input reads have effects beyond their removal; the opcode is asked
    // first because most dead instructions are not, and the cast is dear.
    if (dead->opcode != 297 && dead->opcode != 320) return;
    auto* input = dynamic_cast<SCInstInternalOp0*>(dead);
    if (input == nullptr || dead->GetDstCount() == 0 || dead->GetDst(0) == nullptr) return;
    const uint32_t type = input->op0ArgA;
    const SCOperand* dst = dead->GetDst(0);
    const uint32_t reg = static_cast<uint32_t>(dst->number);
    SCShaderInfo* info = ir::ShaderInfo(compiler_);
    const ShaderInput* stageInput = compiler_.CurrentInput();
    const bool keepInputs = stageInput != nullptr && stageInput->params != nullptr && (stageInput->params->flags & 2u);
    if (dead->opcode == 297 && type == 47 && ir::CurrentStage(compiler_) == 0) {
        DropInputChannels(info, reg & ~3u, reg % 4, dst->GetDwordCount());
        return;
    }
    if (dead->opcode != 320) return;
    SCBlock* entry = cfg_.MainFuncEntry();
    if (type == 40) {
        if (entry != nullptr) entry->flags |= 0x10;
        if (!keepInputs) DropInputChannels(info, reg / 4, reg % 4, 1);
    } else if (type == 38 && entry != nullptr) {
        entry->flags |= 0x20;
    }
}

void CopyPropagation::SweepPhase() {
    const uint32_t n = walk_.Size();
    uint32_t i = 0;
    for (uint32_t k = 0; k < blocks_.Size(); ++k) {
        SCBlock* b = blocks_.Data()[k];
        for (const uint32_t end = blockEnds_.Data()[k]; i < end; ++i) {
            // Most instructions of a freshly expanded program are dead here:
            // the lines of one to be unlinked are asked for ahead, to write,
            // and the links of a live one beside it, which the unlinking
            // rewrites.
            if (i + kSweepAhead + 1 < n) {
                const uint32_t ahead = i + kSweepAhead;
                if (!LiveId(walk_.At(ahead).id))
                    PrefetchInstToWrite(walkInsts_.At(ahead));
                else if (!LiveId(walk_.At(ahead - 1).id) || !LiveId(walk_.At(ahead + 1).id))
                    __builtin_prefetch(walkInsts_.At(ahead), 1);
            }
            const WalkedInst& w = walk_.At(i);
            const bool live = LiveId(w.id);
            if (!live && !RegisteredAt(i, w.id)) {
                SCInst* dead = walkInsts_.At(i);
                b->Unlink(dead);
                RemovalEffects(dead);
                changed_ = true;
                counters_.Add(kInstructionsRemoved);
            } else if (w.phi && live) {
                SCInst* phi = walkInsts_.At(i);
                worklist_.PushBack(phi);
                livePhis_.PushBack(phi);
                PhiData(phi)->queued = 1;
            }
        }
    }
}

void CopyPropagation::ReplacePhi(SCInst* phi, uint32_t i) {
    SCOperand* value = phi->GetSrcOperand(i);
    const uint16_t valueSub = phi->SrcSubLoc(i);
    SCOperand* self = phi->GetDst(0);
    ArenaVector<SCInst*>& uses = *PhiData(phi)->uses;
    for (uint32_t u = 0; u < uses.Size(); ++u) {
        SCInst* w = uses.Data()[u];
        for (uint32_t j = 0; j < w->SrcSlotCount(); ++j) {
            if (w->GetSrcOperand(j) != self) continue;
            w->SetSrcOperandSub(j, value, valueSub + w->SrcSubLoc(j), w->SrcSlotSize(j), compiler_, 0);
            w->FoldSrcModifiersIntoImmed(j, compiler_);
            if (w->FoldSrcThroughCopies(j, compiler_)) {
                SCOperand* now = w->GetSrcOperand(j);
                SCInst* nowDef = now != nullptr && !SCOperand::IsNonRegisterKind(now->kind) ? now->Definer() : nullptr;
                if (nowDef != nullptr && nowDef->IsPhi() && Live(nowDef)) NoteUse(nowDef, w);
            }
        }
        if (w != phi && w->IsPhi() && Live(w) && PhiData(w)->queued == 0) {
            worklist_.PushBack(w);
            PhiData(w)->queued = 1;
        }
        if (value != nullptr && value->kind != OPERAND_IMMEDIATE && value->kind != OPERAND_BLOCK_LABEL) {
            SCInst* valueDef = value->Definer();
            if (!SCOperand::IsNonRegisterKind(value->kind) && valueDef != nullptr && valueDef->IsPhi() &&
                Live(valueDef))
                NoteUse(valueDef, w);
        }
    }
}

void CopyPropagation::PhiPhase() {
    while (worklist_.Size() > 0) {
        SCInst* phi = worklist_.PopBack();
        SCPhiUsesData* data = PhiData(phi);
        data->queued = 0;
        if (phi->flags & SCInst::FlagRemoved) continue;
        const int i = phi->PhiSingleSource();
        if (i < 0) continue;
        const uint32_t dstKind = phi->GetDstKind(0);
        const uint32_t srcKind = phi->GetSrcKind(static_cast<uint32_t>(i));
        if (phi->SrcSlotCount() == 1 && SCOperand::IsVectorSideKind(dstKind) && SCOperand::IsScalarSideKind(srcKind)) {
            SCOperand* dst = phi->GetDst(0);
            SCInst* move = SCInst::Create(compiler_, dst->size <= 4 ? 824 : 825);
            move->SetDstOperand(0, dst);
            move->CopySrcFrom(0, static_cast<uint32_t>(i), phi, compiler_);
            move->flags |= SCInst::FlagExecDependent;
            SCBlock* pred = phi->block->Predecessor(static_cast<uint32_t>(i));
            pred->AppendBeforeBranch(move);
        } else {
            ReplacePhi(phi, static_cast<uint32_t>(i));
        }
        data->uses->Clear();
        phi->flags |= SCInst::FlagRemoved;
        changed_ = true;
        counters_.Add(kPhisRemoved);
    }
}

void CopyPropagation::CleanupPhase() {
    for (uint32_t i = 0; i < livePhis_.Size(); ++i) {
        SCInst* phi = livePhis_.Data()[i];
        if (phi->flags & SCInst::FlagRemoved)
            phi->block->Unlink(phi);
        else
            phi->passData = PhiData(phi)->saved;
    }
}

bool RunCopyPropagation(SCCFG& cfg, PassCounters& counters, SCCFG::CopyMark mark) {
    const bool changed = CopyPropagation(cfg, counters, mark).Run();
    cfg.VerifyAfterPass("copy propagation");
    return changed;
}

bool RunCopyPropagationBySize(SCCFG& cfg, PassCounters& counters) {
    return RunCopyPropagation(cfg, counters, SCCFG::CopyMark::BySize);
}

} // namespace

// The compile parameters' flag bit 1 (copy propagation skipped) is the pass
// order's to test: it drops the runs of the first step and of each
// value-numbering group; the other runs go ahead, leaving the interpolated
// inputs they remove in the stage's record.
const PassInfo kPropagateCopiesPass = {"propagate-copies", nullptr, kCounterNames, kCounterCount,
                                       RunCopyPropagationBySize};

bool SCCFG::PropagateCopies(CopyMark mark) {
    PassCounters none;
    return RunCopyPropagation(*this, none, mark);
}

} // namespace sc
