#include "SCDeadAfterAllocation.h"

#include "ChaseBlocksAhead.h"
#include "ExecOperands.h"
#include "IRContext.h"
#include "SCBlock.h"
#include "CFRegion.h"
#include "FirstRunBlock.h"
#include "SCCFG.h"
#include "SCBlockLayout.h"
#include "SCInst.h"
#include "SCInstPrefetch.h"
#include "SCOperand.h"
#include "SCShaderInfo.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstddef>
#include <unordered_map>
#include <vector>

namespace sc {

namespace {

constexpr uint32_t kOpAndSaveExec = 340;
constexpr uint32_t kOpMove = 448;
constexpr uint32_t kOpPhi = 311;
// The scalar registers a program names as such; the ones above (M0, the
// trap and flat-scratch registers) may be read without being named, so
// their writes are never taken for dead. VCC is tracked whole (see
// MayReadVccUnnamed for what reads it without naming it).
constexpr uint32_t kScalarDwords = 102, kVectorDwords = 256;
constexpr int kRounds = 4;

[[gnu::always_inline]] inline bool Tracked(const SCOperand* op) {
    if (op != nullptr && op->kind == OPERAND_VCC) return true;
    return op != nullptr && (op->kind == OPERAND_SCALAR_REG || op->kind == OPERAND_VECTOR_REG) && op->number >= 0 &&
           op->number + op->GetDwordCount() <= (op->kind == OPERAND_SCALAR_REG ? kScalarDwords : kVectorDwords);
}

// How far up the scalar and the vector registers a program names go: a
// live set needs room for VCC and these alone, a word for most shaders in
// place of the six every register takes.
struct NamedRegisters {
    uint32_t scalars = 0, vectors = 0;

    // `op` is tracked.
    [[gnu::always_inline]] void Note(const SCOperand* op) {
        if (op->kind == OPERAND_VCC) return;
        const uint32_t end = static_cast<uint32_t>(op->number) + op->GetDwordCount();
        uint32_t& top = op->kind == OPERAND_SCALAR_REG ? scalars : vectors;
        if (end > top) top = end;
    }
    uint32_t Words() const { return (1 + scalars + vectors + 63) / 64; }
    bool Within(const NamedRegisters& o) const { return scalars <= o.scalars && vectors <= o.vectors; }
    // As a set the effect's walk steps alongside the live ones: it notes
    // every register named, read or written.
    [[gnu::always_inline]] void Read(const SCOperand* op) { Note(op); }
    [[gnu::always_inline]] void Written(const SCOperand* op, bool) { Note(op); }
    template <class Live> void Merge(const Live&) {}
    void SetVcc() {}
};

constexpr uint32_t kWideWords = (1 + kScalarDwords + kVectorDwords + 63) / 64;

// The allocated registers read later, as a walk backwards through a block
// meets them; "everything" stands for a place that may read any. VCC is the
// first bit, the scalar registers go up from it and the vector registers
// down from the top, so a set of fewer words holds a program whose
// registers fit between; the bits between stand for registers the program
// does not name, which nothing asks about. The sweeps of the liveness read
// one set per block and edge.
template <uint32_t Words> class LiveRegisters {
public:
    explicit LiveRegisters(bool everything) { bits_.fill(everything ? ~uint64_t{0} : 0); }
    // The widest set's named registers, in this width's places.
    LiveRegisters(const LiveRegisters<kWideWords>& wide, const NamedRegisters& named) {
        const uint32_t low = 1 + named.scalars;
        for (uint32_t k = 0; k < Words; ++k) {
            const uint64_t keep = LowMask(low, k);
            bits_[k] = (wide.Word(kWideWords - Words + k) & ~keep) | (wide.Word(k) & keep);
        }
    }
    // Every register but VCC and the scalar registers the program names.
    static LiveRegisters AllVector(uint32_t scalars) {
        LiveRegisters all(true);
        for (uint32_t k = 0; k < Words; ++k) all.bits_[k] &= ~LowMask(1 + scalars, k);
        return all;
    }

    // Any dword of the operand; an operand outside the tracked registers
    // counts as read.
    [[gnu::always_inline]] bool AnyLive(const SCOperand* op) const {
        if (!Tracked(op)) return true;
        if (op->kind == OPERAND_VCC) return Bit(kVccBit);
        for (uint32_t d = 0; d < op->GetDwordCount(); ++d)
            if (Bit(Place(op->kind, static_cast<uint32_t>(op->number) + d))) return true;
        return false;
    }
    // `op` is tracked.
    [[gnu::always_inline]] void Set(const SCOperand* op, bool live) {
        if (op->kind == OPERAND_VCC) {
            Set(kVccBit, live);
            return;
        }
        for (uint32_t d = 0; d < op->GetDwordCount(); ++d)
            Set(Place(op->kind, static_cast<uint32_t>(op->number) + d), live);
    }
    // A write of the whole operand ends what was live in it.
    [[gnu::always_inline]] void Written(const SCOperand* op, bool whole) {
        if (whole) Set(op, false);
    }
    [[gnu::always_inline]] void Read(const SCOperand* op) { Set(op, true); }
    void SetVcc() { Set(kVccBit, true); }
    void Merge(const LiveRegisters& o) {
        for (uint32_t k = 0; k < Words; ++k) bits_[k] |= o.bits_[k];
    }
    void Intersect(const LiveRegisters& o) {
        for (uint32_t k = 0; k < Words; ++k) bits_[k] &= o.bits_[k];
    }
    // Adds the dwords of the (tracked) operand that `where` holds.
    void AddWhereLive(const SCOperand* op, const LiveRegisters& where) {
        if (op->kind == OPERAND_VCC) {
            if (where.Bit(kVccBit)) SetVcc();
            return;
        }
        for (uint32_t d = 0; d < op->GetDwordCount(); ++d) {
            const uint32_t at = Place(op->kind, static_cast<uint32_t>(op->number) + d);
            if (where.Bit(at)) Set(at, true);
        }
    }
    // Whether any register of this set is missing from `o`.
    bool AnyOutside(const LiveRegisters& o) const {
        uint64_t outside = 0;
        for (uint32_t k = 0; k < Words; ++k) outside |= bits_[k] & ~o.bits_[k];
        return outside != 0;
    }
    bool operator!=(const LiveRegisters& o) const { return bits_ != o.bits_; }
    uint64_t Word(uint32_t k) const { return bits_[k]; }

private:
    static constexpr uint32_t kVccBit = 0;
    // The bits of word `k` below bit `low` of the set.
    static uint64_t LowMask(uint32_t low, uint32_t k) {
        if (low >= 64 * (k + 1)) return ~uint64_t{0};
        if (low <= 64 * k) return 0;
        return (uint64_t{1} << (low - 64 * k)) - 1;
    }
    // `at` is inside the register file (Tracked) and below what the
    // program names.
    [[gnu::always_inline]] static uint32_t Place(uint32_t kind, uint32_t at) {
        return kind == OPERAND_SCALAR_REG ? 1 + at : 64 * Words - 1 - at;
    }
    // A register past the width (one the program was not expected to name,
    // whose effects are then taken again on wider sets) shares the last
    // word with others: what it finds is wrong, but stays in the set.
    [[gnu::always_inline]] static uint32_t WordOf(uint32_t place) {
        return place / 64 < Words ? place / 64 : Words - 1;
    }
    [[gnu::always_inline]] bool Bit(uint32_t place) const { return ((bits_[WordOf(place)] >> (place % 64)) & 1) != 0; }
    [[gnu::always_inline]] void Set(uint32_t place, bool live) {
        const uint64_t bit = uint64_t{1} << (place % 64);
        if (live)
            bits_[WordOf(place)] |= bit;
        else
            bits_[WordOf(place)] &= ~bit;
    }

    std::array<uint64_t, Words> bits_;
};

// A branch on VCC reads it without naming it; so may whatever is neither
// ALU, memory, export, a phi nor another branch (internal operations, calls).
bool MayReadVccUnnamed(const SCInst* inst) {
    return inst->IsCBranchVariant() ||
           !(inst->IsAlu() || inst->IsMemory() || inst->IsExport() || inst->IsBranch() || inst->opcode == kOpPhi);
}

// Plain ALU code writing only allocated registers whole: removing it when
// nothing reads them changes nothing else.
bool Removable(const SCInst* inst) {
    if ((inst->flags & SCInst::FlagRequired) != 0 || inst->GetDstCount() == 0 ||
        !(inst->IsVectorAlu() || inst->IsScalarAlu()) || inst->TransfersControl() || inst->GetPartialDstSrcIndex() >= 0)
        return false;
    for (uint32_t d = 0; d < inst->GetDstCount(); ++d)
        if (!Tracked(inst->GetDst(d))) return false;
    return true;
}

template <class Live> [[gnu::always_inline]] inline bool AnyDstLive(const SCInst* inst, const Live& live) {
    for (uint32_t d = 0; d < inst->GetDstCount(); ++d)
        if (live.AnyLive(inst->GetDst(d))) return true;
    return false;
}

// What the removal walks took away: the count, the blocks a round edited
// (by their place in the walk), whose effects the next round takes again,
// the count just after each block last lost an instruction, which blocks
// are empty and whether a block was left empty since the round began.
struct Removals {
    // Each block's place in the walk, by block id.
    const std::vector<uint32_t>* placeOf = nullptr;
    unsigned count = 0;
    // By place, a byte a block: whether a round edited it, whether it is
    // empty (kept here so that the questions of which blocks above one are
    // empty read no block record, on a large program one miss each), and
    // whether what is live into it changed in the last round's sweeps. One
    // array of fresh memory in place of three.
    // kNeedRetaken: the block's need was taken again, at a count kept by
    // place for those few blocks alone (0 standing for the others), where
    // an array of them would be a word a block of fresh memory.
    static constexpr uint8_t kEdited = 1, kEmpty = 2, kInChanged = 4, kNeedRetaken = 8;
    std::vector<uint8_t> state;
    std::vector<unsigned> lastLoss;
    std::unordered_map<uint32_t, unsigned> neededAt;

    bool Edited(uint32_t i) const { return (state[i] & kEdited) != 0; }
    bool Empty(uint32_t i) const { return (state[i] & kEmpty) != 0; }
    bool InChanged(uint32_t i) const { return (state[i] & kInChanged) != 0; }
    // The count when block `i`'s need was last taken again.
    unsigned NeededAt(uint32_t i) const { return (state[i] & kNeedRetaken) != 0 ? neededAt.find(i)->second : 0; }
    void NeedRetaken(uint32_t i) {
        state[i] |= kNeedRetaken;
        neededAt[i] = count;
    }
    void SetInChanged(uint32_t i, bool changed) {
        state[i] = static_cast<uint8_t>((state[i] & ~kInChanged) | (changed ? kInChanged : 0));
    }
    bool emptied = false;
    // The count just after a block was last left empty.
    unsigned lastEmptied = 0;
};

void Delete(SCInst* inst, Removals& removed) {
    SCBlock* block = inst->block;
    const uint32_t at = (*removed.placeOf)[block->id];
    removed.state[at] |= Removals::kEdited;
    block->Unlink(inst);
    inst->flags |= SCInst::FlagRemoved;
    removed.lastLoss[at] = ++removed.count;
    if (block->FirstInst() == nullptr) {
        removed.state[at] |= Removals::kEmpty;
        removed.emptied = true;
        removed.lastEmptied = removed.count;
    }
}

// The instruction's own effect on the registers read after it, applied to
// each of `sets` alike; `allVector` holds every vector register.
template <class Live, class... Sets> void Step(const SCInst* inst, const Live& allVector, Sets&... sets) {
    const bool whole = inst->GetPartialDstSrcIndex() < 0;
    // Whether EXEC is written, asked in the same pass over the destinations.
    bool execWritten = false;
    for (uint32_t d = 0; d < inst->GetDstCount(); ++d) {
        const SCOperand* op = inst->GetDst(d);
        execWritten |= op != nullptr && op->kind == OPERAND_EXEC;
        if (Tracked(op)) (sets.Written(op, whole), ...);
    }
    // A vector write reaches only the lanes EXEC holds: one after an EXEC
    // change may leave other lanes of what an earlier write gave, so
    // every vector register may be read through it.
    if (execWritten) (sets.Merge(allVector), ...);
    if (MayReadVccUnnamed(inst)) (sets.SetVcc(), ...);
    for (uint32_t s = 0; s < inst->SrcSlotCount(); ++s) {
        const SCOperand* op = inst->GetSrcOperand(s);
        if (Tracked(op)) (sets.Read(op), ...);
    }
}

// S = and_saveexec C directly followed by EXEC = mov S: EXEC is what it was,
// S holds it too, and no instruction ran under the narrowed mask. The same
// for the narrowing folded into a compare (S = mov EXEC; c = v_cmpx), whose
// save then goes when nothing reads it.
bool IsUndoneSave(const SCInst* save, const SCInst* restore) {
    if (save == nullptr || save->GetDstCount() != 2 || save->GetDstKind(1) != OPERAND_EXEC ||
        restore->opcode != kOpMove || restore->GetDstCount() != 1 || restore->GetDstKind(0) != OPERAND_EXEC ||
        restore->SrcSlotCount() != 1)
        return false;
    if (save->opcode == kOpAndSaveExec) return SameRegister(restore->GetSrcOperand(0), save->GetDst(0));
    const SCInst* move = save->PrevInBlock();
    return save->IsVectorInst() && save->IsCompare() && move != nullptr && move->opcode == kOpMove &&
           move->SrcSlotCount() == 1 && move->GetSrcKind(0) == OPERAND_EXEC && move->GetDstCount() == 1 &&
           SameRegister(restore->GetSrcOperand(0), move->GetDst(0));
}

// Whether code after the undone save reads what it wrote beside EXEC: the
// save, or the lanes of the compare the narrowing was folded into.
template <class Live> bool UndoneSaveRead(const SCInst* save, const Live& live) {
    const SCOperand* written = save->GetDst(0);
    return written->kind != OPERAND_EXEC && live.AnyLive(written);
}

// The save undone by `restore`, the first instruction of its block: the
// last one of a block that falls through empty blocks into this one and is
// the only way in.
SCInst* SaveBeforeJoin(SCBlock* join, SCInst* restore, uint32_t blockCount) {
    if (restore != join->FirstInst()) return nullptr;
    SCBlock* from = join->PrevBlock();
    for (uint32_t n = blockCount; from != nullptr && from->FirstInst() == nullptr && n > 0; --n)
        from = from->PrevBlock();
    if (from == nullptr) return nullptr;
    SCInst* save = from->LastInst();
    uint32_t bound = blockCount;
    if (!IsUndoneSave(save, restore) || FirstRunBlock(from->NextBlock(), blockCount) != join ||
        !EntersOnlyFrom(join, from, bound))
        return nullptr;
    return save;
}

// EXEC = mov X: every removal of the walk other than dead plain ALU code
// starts at one.
bool IsExecMove(const SCInst* inst) {
    return inst->opcode == kOpMove && inst->GetDstCount() == 1 && inst->GetDstKind(0) == OPERAND_EXEC;
}

// EXEC = mov S, S an allocated scalar register.
bool IsExecRestore(const SCInst* inst) {
    return inst != nullptr && inst->opcode == kOpMove && inst->GetDstCount() == 1 &&
           inst->GetDstKind(0) == OPERAND_EXEC && inst->SrcSlotCount() == 1 &&
           inst->GetSrcKind(0) == OPERAND_SCALAR_REG;
}

// EXEC = mov S where EXEC already holds S: an earlier EXEC = mov S with
// only plain ALU code between that writes neither (a pseudo operation may
// change EXEC without naming it), in the block or, from its first
// instruction, in the block that falls through empty blocks into it and is
// the only way in. What went between (a compare only an emptied if read)
// leaves such pairs.
bool RestoresHeldExec(SCInst* restore, uint32_t blockCount) {
    const SCOperand* saved = restore->GetSrcOperand(0);
    SCInst* p = restore->PrevInBlock();
    if (p == nullptr) {
        SCBlock* join = restore->block;
        SCBlock* from = join->PrevBlock();
        for (uint32_t n = blockCount; from != nullptr && from->FirstInst() == nullptr && n > 0; --n)
            from = from->PrevBlock();
        uint32_t bound = blockCount;
        if (from == nullptr || FirstRunBlock(from->NextBlock(), blockCount) != join ||
            !EntersOnlyFrom(join, from, bound))
            return false;
        p = from->LastInst();
    }
    for (; p != nullptr; p = p->PrevInBlock()) {
        if (IsExecRestore(p) && SameRegister(p->GetSrcOperand(0), saved)) return true;
        if (!(p->IsVectorAlu() || p->IsScalarAlu()) || WritesExec(p) || WritesRegister(p, saved) ||
            p->TransfersControl())
            return false;
    }
    return false;
}

// The dead code of a block goes, given the registers read after it.
template <class Live>
void RemoveDeadInBlock(SCBlock* block, Live live, const Live& allVector, Removals& removed, uint32_t blockCount) {
    for (SCInst* inst = block->LastInst(); inst != nullptr;) {
        SCInst* prev = inst->PrevInBlock();
        if (prev == nullptr) {
            SCInst* save = SaveBeforeJoin(block, inst, blockCount);
            if (save != nullptr && !UndoneSaveRead(save, live)) {
                Delete(inst, removed);
                Delete(save, removed);
                break;
            }
        }
        if (IsExecRestore(inst) && RestoresHeldExec(inst, blockCount)) {
            Delete(inst, removed);
            inst = prev;
            continue;
        }
        if (IsUndoneSave(prev, inst) && !UndoneSaveRead(prev, live)) {
            SCInst* before = prev->PrevInBlock();
            Delete(inst, removed);
            Delete(prev, removed);
            inst = before;
            continue;
        }
        // Whether a destination is live reads only what the walk reads
        // anyway, and is mostly so: asked first, it spares most
        // instructions the kind questions.
        if (!AnyDstLive(inst, live) && Removable(inst)) {
            Delete(inst, removed);
            inst = prev;
            continue;
        }
        Step(inst, allVector, live);
        inst = prev;
    }
}

// Until the removal walk takes something away, what it finds live before
// an instruction is the same reads | (out & through) from the instruction
// on. Plain ALU code then goes only where none of the registers it writes
// is read further down and, of those it writes that pass through to the
// end (`mayLose`), none is live there; any other removal starts at an EXEC
// move, which the effect's walk asks about as the removal walk would (the
// register an undone save wrote is then one the walk may lose). A block
// where nothing is sure to go (`walks` false) whose `mayLose` all lie in
// what is live at its end loses nothing to the walk, which is then not
// taken. This is kept apart from the block's effect (below), so that the
// sweeps of the liveness read only the effect's two sets.
template <uint32_t Words> struct WalkNeed {
    LiveRegisters<Words> mayLose{false};
    bool walks = false;
    // The block's first instruction is an EXEC move that the walk would
    // keep as the blocks above it are now (see NoteExecMove).
    bool judgedAbove = false;

    WalkNeed() = default;
    WalkNeed(const WalkNeed<kWideWords>& wide, const NamedRegisters& named)
        : mayLose(wide.mayLose, named), walks(wide.walks), judgedAbove(wide.judgedAbove) {}
    // `aboveChanged()`: a block was emptied, or the blocks up to the first
    // one above with code lost some, since the need was taken; asked only
    // of a block judged by them.
    template <class AboveChanged> bool Removes(const LiveRegisters<Words>& out, AboveChanged&& aboveChanged) const {
        return walks || (judgedAbove && aboveChanged()) || mayLose.AnyOutside(out);
    }
    // Code just after an undone save goes when nothing below reads what the
    // save wrote beside EXEC.
    void NoteSave(const SCInst* save, const LiveRegisters<Words>& reads, const LiveRegisters<Words>& through) {
        const SCOperand* written = save->GetDst(0);
        if (written->kind == OPERAND_EXEC || (!reads.AnyLive(written) && !through.AnyLive(written))) {
            walks = true;
            return;
        }
        if (!reads.AnyLive(written)) mayLose.AddWhereLive(written, through);
    }
    // `inst`, an EXEC move the effect's walk has reached (`reads` and
    // `through` still those of the code below it): whether the removal walk
    // may take it, asked the way that walk asks. A first instruction is
    // judged by the block that falls into it, which later removals may
    // change.
    void NoteExecMove(SCBlock* block, const SCInst* inst, const LiveRegisters<Words>& reads,
                      const LiveRegisters<Words>& through, uint32_t blockCount) {
        const SCInst* prev = inst->PrevInBlock();
        if (prev == nullptr) {
            judgedAbove = true;
            const SCInst* save = SaveBeforeJoin(block, const_cast<SCInst*>(inst), blockCount);
            if (save != nullptr) NoteSave(save, reads, through);
        }
        if (IsExecRestore(inst) && RestoresHeldExec(const_cast<SCInst*>(inst), blockCount)) walks = true;
        if (IsUndoneSave(prev, inst)) NoteSave(prev, reads, through);
    }
};

// Every block's need by place, kept as a set and a byte of marks: a block's
// need as one record would be padded to twice the set's width, and on a
// large program each of its lines is fresh memory written once.
template <uint32_t Words> class WalkNeeds {
public:
    void Reserve(uint32_t count) {
        mayLose_.reserve(count);
        marks_.reserve(count);
    }
    void PushBack(const WalkNeed<Words>& need) {
        mayLose_.push_back(need.mayLose);
        marks_.push_back(Marks(need));
    }
    // Turns the needs round, taken from the last block up, into place order.
    void Reverse() {
        std::reverse(mayLose_.begin(), mayLose_.end());
        std::reverse(marks_.begin(), marks_.end());
    }
    void Set(uint32_t i, const WalkNeed<Words>& need) {
        mayLose_[i] = need.mayLose;
        marks_[i] = Marks(need);
    }
    WalkNeed<Words> operator[](uint32_t i) const {
        WalkNeed<Words> need;
        need.mayLose = mayLose_[i];
        need.walks = (marks_[i] & kWalks) != 0;
        need.judgedAbove = (marks_[i] & kJudgedAbove) != 0;
        return need;
    }
    uint32_t Size() const { return static_cast<uint32_t>(marks_.size()); }
    void Release() {
        std::vector<LiveRegisters<Words>>().swap(mayLose_);
        std::vector<uint8_t>().swap(marks_);
    }

private:
    static constexpr uint8_t kWalks = 1, kJudgedAbove = 2;
    static uint8_t Marks(const WalkNeed<Words>& need) {
        return static_cast<uint8_t>((need.walks ? kWalks : 0) | (need.judgedAbove ? kJudgedAbove : 0));
    }

    std::vector<LiveRegisters<Words>> mayLose_;
    std::vector<uint8_t> marks_;
};

// A block's code as one step of the liveness: the registers it reads before
// writing them (`reads`), and the ones it lets through from its end
// (`through`, the registers live at its start when everything is live at
// its end). The registers live at its start are then reads | (out & through)
// whatever is live at its end, so the fixed point needs no walk of the
// instructions.
// The walk also notes in `named` the registers the block names.
template <uint32_t Words> struct BlockEffect {
    using Live = LiveRegisters<Words>;
    Live reads{false};
    Live through{true};

    BlockEffect(const BlockEffect<kWideWords>& wide, const NamedRegisters& named)
        : reads(wide.reads, named), through(wide.through, named) {}
    // `chase`, when the walk takes every block's effect in turn, follows the
    // blocks ahead of this one.
    BlockEffect(SCBlock* block, WalkNeed<Words>& need, const Live& allVector, NamedRegisters& named,
                uint32_t blockCount, ChaseBlocksAhead<true, true>* chase = nullptr) {
        need = WalkNeed<Words>();
        StreamAhead stream(true);
        for (const SCInst *inst = block->LastInst(), *prev; inst != nullptr; inst = prev) {
            prev = inst->PrevInBlock();
            stream.At(inst);
            if (chase != nullptr) chase->Step();
            // The sources name their definers' destinations, made wherever
            // the definers were: ask for the next ones up while this one is
            // taken.
            if (prev != nullptr) PrefetchSrcOperands(prev);
            if (IsExecMove(inst)) need.NoteExecMove(block, inst, reads, through, blockCount);
            if (!AnyDstLive(inst, reads) && Removable(inst)) {
                if (!AnyDstLive(inst, through)) need.walks = true;
                for (uint32_t d = 0; d < inst->GetDstCount(); ++d) need.mayLose.AddWhereLive(inst->GetDst(d), through);
            }
            Step(inst, allVector, reads, through, named);
        }
    }
    Live In(Live out) const {
        out.Intersect(through);
        out.Merge(reads);
        return out;
    }
};

// The machine's own flow: the blocks in layout order, their successors by
// place, the edges of block i at [firstEdge[i], firstEdge[i + 1]); a block
// read whole after it has none. The places are kept by block id, so that
// the blocks themselves are only read.
struct Flow {
    static constexpr uint32_t kNoPlace = ~uint32_t{0};
    // The graph's layout itself, which the removals leave as it is: a copy
    // would cost a write miss every eight blocks on a large graph.
    SCBlock* const* blocks = nullptr;
    uint32_t count = 0;
    std::vector<uint32_t> placeOf, firstEdge, edges;
    // By place, a byte a block: whether it is read whole after it, whether
    // it was empty when the effects were taken, and whether another block's
    // live-out set reads its live-in set.
    static constexpr uint8_t kReadsEverything = 1, kEmpty = Removals::kEmpty, kEntered = 4;
    std::vector<uint8_t> marks;

    bool ReadsEverything(uint32_t i) const { return (marks[i] & kReadsEverything) != 0; }
    bool Entered(uint32_t i) const { return (marks[i] & kEntered) != 0; }

    // The place of a block of the list; kNoPlace for any other.
    uint32_t PlaceOf(const SCBlock* block) const {
        const uint32_t at = block->id < placeOf.size() ? placeOf[block->id] : kNoPlace;
        return at != kNoPlace && blocks[at] == block ? at : kNoPlace;
    }
    // The edges of block `i`, taken by the first walk over the blocks (the
    // effects'), which reads the block then anyway. That walk goes up from
    // the last block: each block's edges go on the end backwards, and
    // TookEdges turns them round into place order.
    void TakeEdges(uint32_t i) {
        const SCBlock* b = blocks[i];
        if (b->FirstInst() == nullptr) marks[i] |= kEmpty;
        const auto start = static_cast<uint32_t>(edges.size());
        if (IsSubroutineExit(b)) {
            marks[i] |= kReadsEverything;
        } else {
            for (uint32_t k = b->AltSuccessorCount(); k-- > 0;) {
                const SCBlock* next = b->AltSuccessor(k);
                const uint32_t at = next == nullptr ? kNoPlace : PlaceOf(next);
                if (at == kNoPlace) {
                    marks[i] |= kReadsEverything;
                    edges.resize(start);
                    break;
                }
                edges.push_back(at);
            }
        }
        if (!ReadsEverything(i))
            for (uint32_t e = start; e < edges.size(); ++e) marks[edges[e]] |= kEntered;
        // The count, until TookEdges.
        firstEdge[i] = static_cast<uint32_t>(edges.size()) - start;
    }
    void TookEdges() {
        std::reverse(edges.begin(), edges.end());
        uint32_t at = 0;
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t n = firstEdge[i];
            firstEdge[i] = at;
            at += n;
        }
        firstEdge[count] = at;
        edgesTaken = true;
    }
    bool edgesTaken = false;
};

// The effects of every block on sets of `Words` words laid out for the
// registers of `layout`, noting those the program names in `named`.
template <uint32_t Words>
void TakeEffects(Flow& flow, const NamedRegisters& layout, std::vector<BlockEffect<Words>>& effects,
                 WalkNeeds<Words>& needs, NamedRegisters& named) {
    SCBlock* const* blocks = flow.blocks;
    const uint32_t count = flow.count;
    const auto allVector = LiveRegisters<Words>::AllVector(layout.scalars);
    // Each block's effect and need are written once, as the walk takes them,
    // and turned round into place order at its end: on a large program
    // every line of them is fresh memory, and a default fill first would
    // write each twice.
    needs.Reserve(count);
    effects.reserve(count);
    // Up from the last block: register tracking, which comes next, walks
    // down from the first, and finds in the caches what this walk read last.
    ChaseBlocksAhead<true, true> chase(blocks, count);
    const bool edges = !flow.edgesTaken;
    for (uint32_t w = 0; w < count; ++w) {
        const uint32_t i = count - 1 - w;
        PrefetchBlocksBelow(blocks, i);
        chase.Enter(w);
        if (edges) flow.TakeEdges(i);
        WalkNeed<Words> need;
        effects.emplace_back(blocks[i], need, allVector, named, count, &chase);
        needs.PushBack(need);
    }
    std::reverse(effects.begin(), effects.end());
    needs.Reverse();
    if (edges) flow.TookEdges();
}

// The effects taken on the widest sets, narrowed to those of `Words`
// words laid out for the registers `named`.
template <uint32_t Words>
void Narrow(std::vector<BlockEffect<kWideWords>>& wideEffects, WalkNeeds<kWideWords>& wideNeeds,
            const NamedRegisters& named, std::vector<BlockEffect<Words>>& effects, WalkNeeds<Words>& needs) {
    const auto count = static_cast<uint32_t>(wideEffects.size());
    effects.reserve(count);
    needs.Reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        effects.emplace_back(wideEffects[i], named);
        needs.PushBack(WalkNeed<Words>(wideNeeds[i], named));
    }
    std::vector<BlockEffect<kWideWords>>().swap(wideEffects);
    wideNeeds.Release();
}

// The fixed point and the removal walks, on live sets of `Words` words
// laid out for the registers of `named`.
template <uint32_t Words>
unsigned Solve(const Flow& flow, std::vector<BlockEffect<Words>>& effects, WalkNeeds<Words>& needs,
               const NamedRegisters& named) {
    using Live = LiveRegisters<Words>;
    SCBlock* const* blocks = flow.blocks;
    const std::vector<uint32_t>&firstEdge = flow.firstEdge, &edges = flow.edges;
    const uint32_t count = flow.count;
    const Live allVector = Live::AllVector(named.scalars);
    // Set by each round that sweeps, the first among them.
    std::vector<Live> liveIn;
    // The sweep in which each block's live-in set was last taken and last
    // changed, sweeps counted across the rounds. A sweep goes down the
    // places, so a successor's change in the sweep of a block's turn came
    // after that turn when the successor's place is not above the block's
    // (its own, for a block that loops to itself).
    std::vector<uint32_t> takenIn(count, 0), changedIn(count, 0);
    uint32_t sweep = 0;
    const auto successorChangedSince = [&](uint32_t i) {
        for (uint32_t e = firstEdge[i]; e < firstEdge[i + 1]; ++e) {
            const uint32_t j = edges[e];
            if (changedIn[j] > takenIn[i] || (changedIn[j] == takenIn[i] && j <= i)) return true;
        }
        return false;
    };
    const auto liveOut = [&](uint32_t i) {
        if (flow.ReadsEverything(i)) return Live(true);
        Live out(false);
        for (uint32_t e = firstEdge[i]; e < firstEdge[i + 1]; ++e) out.Merge(liveIn[edges[e]]);
        return out;
    };
    Removals removed;
    removed.placeOf = &flow.placeOf;
    removed.state.resize(count);
    for (uint32_t i = 0; i < count; ++i) removed.state[i] = flow.marks[i] & Removals::kEmpty;
    removed.lastLoss.assign(count, 0);
    // A block's walk reads what is live after it, its own code, and from its
    // first instruction back the empty blocks before it and the block they
    // follow; whether control enters it from that block alone also asks
    // which blocks are empty. A walk that removed nothing removes nothing
    // again while none of these changed, so a later round walks only the
    // blocks where one did, and every block once a block was left empty.
    std::vector<Live> previousIn;
    std::vector<unsigned> walkedAt(count, 0);
    const auto mayRemoveMore = [&](uint32_t i) {
        if (!flow.ReadsEverything(i))
            for (uint32_t e = firstEdge[i]; e < firstEdge[i + 1]; ++e)
                if (removed.InChanged(edges[e])) return true;
        for (uint32_t b = i;; --b) {
            if (removed.lastLoss[b] > walkedAt[i]) return true;
            if (b == 0 || (b != i && !removed.Empty(b))) return false;
        }
    };
    // A first instruction's judgement holds while no block was emptied and
    // the blocks up to the one that falls into it lost nothing since the
    // block's need was taken.
    const auto aboveChanged = [&](uint32_t i) {
        const unsigned neededAt = removed.NeededAt(i);
        if (removed.lastEmptied > neededAt) return true;
        for (uint32_t b = i; b-- > 0;) {
            if (removed.lastLoss[b] > neededAt) return true;
            if (!removed.Empty(b)) return false;
        }
        return false;
    };
    // What goes can leave its sources unread: a few rounds, each on fresh
    // liveness, take the chains an emptied if leaves.
    // The blocks whose effects the last round took again.
    std::vector<uint32_t> retaken;
    // Whether the live-in sets of the last round, those of the blocks whose
    // effects were taken again set anew, are those of the effects as they
    // are now, without the sweeps: so when every such block is one whose
    // set no other block reads (the program's entry), or one that reads no
    // other's (it has no successor, or everything is read after it) and
    // lets the same registers be live into it as before. Neither is on a
    // loop; every other block's set follows from those after it by the
    // effect it had, which holds them as before. A removal at the program's
    // start or end then leaves the next round only its walks.
    const auto liveInHolds = [&] {
        for (const uint32_t i : retaken)
            if (flow.Entered(i) && ((!flow.ReadsEverything(i) && firstEdge[i] != firstEdge[i + 1]) ||
                                    effects[i].In(liveOut(i)) != liveIn[i]))
                return false;
        return true;
    };
    for (int round = 0; round < kRounds; ++round) {
        const bool walkAll = round == 0 || removed.emptied;
        removed.emptied = false;
        if (round == 0 || !liveInHolds()) {
            previousIn.swap(liveIn);
            liveIn.assign(count, Live(false));
            // After the first sweep a block is taken again only when what is
            // live into a successor changed since its own was taken, so the
            // sweeps that follow read the edges and the sweep numbers in
            // place of every block's effect and sets; the fixed point reached
            // from nothing live is the same whatever the order.
            for (bool changed = true, first = true; changed; first = false) {
                changed = false;
                ++sweep;
                for (uint32_t i = count; i-- > 0;) {
                    if (!first && !successorChangedSince(i)) continue;
                    takenIn[i] = sweep;
                    const Live in = effects[i].In(liveOut(i));
                    if (in != liveIn[i]) {
                        liveIn[i] = in;
                        changedIn[i] = sweep;
                        changed = true;
                    }
                }
            }
            if (!walkAll)
                for (uint32_t i = 0; i < count; ++i) removed.SetInChanged(i, liveIn[i] != previousIn[i]);
        } else {
            if (!walkAll)
                for (uint32_t i = 0; i < count; ++i) removed.SetInChanged(i, false);
            for (const uint32_t i : retaken) {
                const Live in = effects[i].In(liveOut(i));
                if (in != liveIn[i]) {
                    liveIn[i] = in;
                    removed.SetInChanged(i, true);
                }
            }
        }
        const unsigned before = removed.count;
        for (uint32_t i = count; i-- > 0;) {
            if (!walkAll && !removed.emptied && !mayRemoveMore(i)) continue;
            walkedAt[i] = removed.count;
            const Live out = liveOut(i);
            // A block that a walk further down took code from in this
            // round (a save undone at a join) has lost what its effect
            // still counts.
            if (!removed.Edited(i) && !needs[i].Removes(out, [&] { return aboveChanged(i); })) continue;
            PrefetchBlocksBelow(blocks, i);
            RemoveDeadInBlock(blocks[i], out, allVector, removed, count);
        }
        if (removed.count == before) break;
        // Removals name no register the program did not.
        NamedRegisters unused;
        retaken.clear();
        for (uint32_t i = 0; i < count; ++i)
            if (removed.Edited(i)) {
                WalkNeed<Words> need;
                effects[i] = BlockEffect<Words>(blocks[i], need, allVector, unused, count);
                needs.Set(i, need);
                removed.NeedRetaken(i);
                removed.state[i] &= ~Removals::kEdited;
                retaken.push_back(i);
            }
    }
    return removed.count;
}

// The effects and the rest on sets laid out for the registers `counted`:
// false, having removed nothing, when the program names more.
template <uint32_t Words> bool SolveWithin(Flow& flow, const NamedRegisters& counted, unsigned& removed) {
    std::vector<BlockEffect<Words>> effects;
    WalkNeeds<Words> needs;
    NamedRegisters named;
    TakeEffects<Words>(flow, counted, effects, needs, named);
    if (!named.Within(counted)) return false;
    removed = Solve<Words>(flow, effects, needs, counted);
    return true;
}

// The rest on the effects taken wide, narrowed to `Words` words.
template <uint32_t Words>
unsigned SolveNarrowed(const Flow& flow, std::vector<BlockEffect<kWideWords>>& wideEffects,
                       WalkNeeds<kWideWords>& wideNeeds, const NamedRegisters& named) {
    std::vector<BlockEffect<Words>> effects;
    WalkNeeds<Words> needs;
    Narrow<Words>(wideEffects, wideNeeds, named, effects, needs);
    return Solve<Words>(flow, effects, needs, named);
}

// The effects on sets wide enough for every register, narrowed to the
// width of those the program names.
unsigned SolveWide(Flow& flow) {
    std::vector<BlockEffect<kWideWords>> effects;
    WalkNeeds<kWideWords> needs;
    NamedRegisters named;
    TakeEffects<kWideWords>(flow, NamedRegisters{kScalarDwords, kVectorDwords}, effects, needs, named);
    switch (named.Words()) {
    case 1: return SolveNarrowed<1>(flow, effects, needs, named);
    case 2: return SolveNarrowed<2>(flow, effects, needs, named);
    case 3: return SolveNarrowed<3>(flow, effects, needs, named);
    case 4: return SolveNarrowed<4>(flow, effects, needs, named);
    case 5: return SolveNarrowed<5>(flow, effects, needs, named);
    default: return Solve<kWideWords>(flow, effects, needs, named);
    }
}

} // namespace

// Liveness over the machine's own flow (the layout and branch edges the
// EXEC clean-up left), to a fixed point over each block's effect; then one
// walk per block removes what nothing reads. The end of the program reads
// nothing; a subroutine's exit may return anywhere, so everything counts as
// read there, and so it does after a block with a successor outside the
// graph's list of blocks.
unsigned RemoveDeadCodeAfterAllocation(MachineSession& compiler) {
    SCCFG* cfg = ir::CurrentCFG(compiler);
    if (cfg == nullptr) return 0;
    Flow flow;
    // The graph's recorded list, which register tracking walks next: the
    // removals here change no block list, so one walk of the links (a round
    // trip to memory per block on a large graph) serves both, or none.
    const SCBlockLayout& layout = cfg->Layout();
    flow.blocks = layout.Data();
    flow.count = layout.Size();
    flow.placeOf.assign(static_cast<uint32_t>(cfg->blockCount), Flow::kNoPlace);
    const uint32_t count = flow.count;
    for (uint32_t i = 0; i < count; ++i) flow.placeOf[flow.blocks[i]->id] = i;
    flow.firstEdge.assign(count + 1, 0);
    // Room for two edges a block (an if's two ways, a loop's exit and its
    // way back): growing by doubling would write every edge again at each
    // move, into fresh memory on a large program.
    flow.edges.reserve(2 * static_cast<size_t>(count));
    flow.marks.assign(count, 0);
    // The allocation's register counts set how wide the sets are; the walk
    // that takes the effects finds how many the program names, and when
    // that is more (a register a later pass took), takes them again on sets
    // wide enough for every register and narrows them to what it found.
    const SCShaderInfo* info = ir::ShaderInfo(compiler);
    unsigned removed = 0;
    bool solved = false;
    if (info != nullptr) {
        const NamedRegisters counted{std::min(info->numSgprs, kScalarDwords), std::min(info->numVgprs, kVectorDwords)};
        switch (counted.Words()) {
        case 1: solved = SolveWithin<1>(flow, counted, removed); break;
        case 2: solved = SolveWithin<2>(flow, counted, removed); break;
        case 3: solved = SolveWithin<3>(flow, counted, removed); break;
        case 4: solved = SolveWithin<4>(flow, counted, removed); break;
        case 5: solved = SolveWithin<5>(flow, counted, removed); break;
        default: break;
        }
    }
    if (!solved) removed = SolveWide(flow);
    return removed;
}

} // namespace sc
