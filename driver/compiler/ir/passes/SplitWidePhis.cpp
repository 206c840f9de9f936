// A four-dword phi whose two incoming values are both built from four
// single dwords becomes four one-dword phis joined after the phis:
//
//   c0 = combine a0, a1, a2, a3        c0, c1 as before (dead once unread)
//   c1 = combine b0, b1, b2, b3   ->   p0 = phi a0, b0  ...  p3 = phi a3, b3
//   p  = phi c0, c1                    p  = combine p0, p1, p2, p3
//
// The passes after it then see one value per dword and fold through it.
#include "IRContext.h"
#include "SCBlock.h"
#include "SCBlockLayout.h"
#include "SCCFG.h"
#include "SCInst.h"
#include "SCInstInternal.h"
#include "SCInstPrefetch.h"
#include "SCOpcodes.h"
#include "SCOperand.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace sc {

namespace {

constexpr int kWideSize = 16;
constexpr uint32_t kParts = 4;

bool IsVectorRegister(uint32_t kind) { return kind == OPERAND_VECTOR_REG || kind == OPERAND_VECTOR_TEMP; }

// The four-part combine defining a phi source, or null.
SCInst* FourPartCombine(const SCInst* phi, uint32_t slot) {
    const SCOperand* op = phi->GetSrcOperand(slot);
    if (op == nullptr || SCOperand::IsNonRegisterKind(op->kind)) return nullptr;
    SCInst* def = op->Definer();
    if (def == nullptr || def->opcode != SCOpCombine || def->SrcSlotCount() != kParts) return nullptr;
    return def;
}

SCOperand* NewDwordTemp(SCInst* inst, MachineSession& compiler) {
    inst->SetDst(0, OPERAND_VECTOR_TEMP, static_cast<int32_t>(ir::NextRegNumber(compiler, OPERAND_VECTOR_TEMP)), 4);
    return inst->GetDst(0);
}

bool IsWidePhi(const SCInst* phi) {
    const SCOperand* dst = phi->GetDstCount() > 0 ? phi->GetDst(0) : nullptr;
    return dst != nullptr && IsVectorRegister(dst->kind) && dst->size == kWideSize && phi->SrcSlotCount() == 2;
}

// A phi a split may apply to, and the last phi of its block, after which
// its join goes. A split puts its parts before its phi and its join after
// the last phi, so the last phi of a block stays the same.
using WidePhi = SCCFG::ListedWidePhi;

// Splits a wide phi whose two sources are four-part combines; false leaves
// it as it is. The phi is checked again: one listed before the pass may
// have had its destination operand edited in place since.
bool SplitPhi(const WidePhi& wide, MachineSession& compiler) {
    SCInst* phi = wide.phi;
    if (phi->opcode != SCOpPhi || !IsWidePhi(phi)) return false;
    SCInst* c0 = FourPartCombine(phi, 0);
    SCInst* c1 = c0 != nullptr ? FourPartCombine(phi, 1) : nullptr;
    if (c1 == nullptr) return false;
    SCBlock* block = phi->block;
    // The join takes over the phi's operand, so its readers now read the
    // joined dwords.
    SCInst* join = SCInst::Create(compiler, SCOpCombine);
    join->SetDstOperand(0, phi->GetDst(0));
    SCBlock::InsertAfter(block, wide.lastPhi, join);
    join->SetSrcOperand(3, NewDwordTemp(phi, compiler));
    for (uint32_t k = 0; k + 1 < kParts; ++k) {
        SCInst* part = phi->Clone(ir::InstArena(compiler), compiler);
        join->SetSrcOperand(k, NewDwordTemp(part, compiler));
        part->CopySrcFrom(0, k, c0, compiler);
        part->CopySrcFrom(1, k, c1, compiler);
        SCBlock::InsertBefore(block, phi, part);
    }
    phi->CopySrcFrom(0, kParts - 1, c0, compiler);
    phi->CopySrcFrom(1, kParts - 1, c1, compiler);
    return true;
}

// The gather reads, one behind the other, a block's record (its link and
// id where it walks the list, its count of phis and its first instruction
// link) and, only where it holds phis, each of them with its destination,
// one link after the other; the count says where the phis end, so the
// instruction after them is not read. The block is asked for further
// ahead than the layout's own look-ahead, which also asks for lines the
// gather never reads (the edge lists), and then its phis, each a stage
// behind the one before it, with its destination a stage after it. Most
// blocks hold no phi, and nothing past their record is asked for.
constexpr uint32_t kBlockAhead = 32;
constexpr uint32_t kFirstPhiAhead = 24;
constexpr uint32_t kPhiStage = 6;
// Phis asked for ahead in a block: diamonds' joins hold two, loop headers
// one to three.
constexpr uint32_t kPhisAskedAhead = 3;

// The blocks at `blocks[i + k]`, the layout's or by id (kById), with the
// graph's counts of phis by id. By id, `listed` names the blocks still in
// the list (one taken out may be gone, and is not read), and the counts
// are read at the same index; in the layout, at the block's id, read from
// its record, which was asked for kBlockAhead steps before.
template <bool kById> struct GatherAhead {
    SCBlock* const* blocks;
    uint32_t count;
    const uint8_t* listed;
    const uint32_t* phis;

    [[gnu::always_inline]] bool Listed(uint32_t at) const { return at < count && (!kById || listed[at] != 0); }
    [[gnu::always_inline]] uint32_t PhisAt(uint32_t at) const {
        return Listed(at) ? phis[kById ? at : blocks[at]->id] : 0;
    }

    [[gnu::always_inline]] void At(uint32_t i) const {
        if (Listed(i + kBlockAhead)) {
            const SCBlock* b = blocks[i + kBlockAhead];
            __builtin_prefetch(&b->next);
            if (!kById || phis[i + kBlockAhead] != 0) __builtin_prefetch(&b->instHead.next);
        }
        // The block kFirstPhiAhead ahead has its first phi asked for; at
        // stage k, nearer by k stages, phi k - 1 has arrived: its
        // destination and phi k are asked for.
        if (PhisAt(i + kFirstPhiAhead) != 0) PrefetchInst(blocks[i + kFirstPhiAhead]->FirstInst());
        for (uint32_t k = 1; k <= kPhisAskedAhead; ++k) {
            const uint32_t at = i + kFirstPhiAhead - k * kPhiStage;
            const uint32_t held = PhisAt(at);
            if (held < k) continue;
            const SCInst* phi = blocks[at]->FirstInst();
            for (uint32_t j = 1; j < k; ++j) phi = static_cast<const SCInst*>(phi->next);
            PrefetchDstOperand(phi);
            if (k < held) PrefetchInst(static_cast<const SCInst*>(phi->next));
        }
    }
};

// Inlined in every gather, whose steps it mostly makes. A block counting
// phis leads with them (the renaming and every pass after it keep them
// first), as many as it counts. `take` keeps each wide one; the block's
// last phi is handed back, for the phis kept from it.
template <typename Take> [[gnu::always_inline]] inline SCInst* EachWidePhi(SCBlock* b, uint32_t held, Take take) {
    SCInst* last = nullptr;
    SCInst* phi = b->FirstInst();
    for (uint32_t k = 0; k < held && phi != nullptr && phi->opcode == SCOpPhi; ++k, phi = phi->NextInBlock()) {
        if (IsWidePhi(phi)) take(phi);
        last = phi;
    }
    return last;
}

[[gnu::always_inline]] inline void GatherWidePhis(SCBlock* b, const uint32_t* phis, std::vector<WidePhi>& wide) {
    const uint32_t held = phis[b->id];
    if (held == 0) return;
    const size_t blockFirst = wide.size();
    SCInst* last = EachWidePhi(b, held, [&](SCInst* phi) { wide.push_back({phi, nullptr}); });
    for (size_t k = blockFirst; k < wide.size(); ++k) wide[k].lastPhi = last;
}

// A split reads, one behind the other, the phi (the word in front of it
// too, which names its arena), its source operands, the combines defining
// them, their source slots and the operands those name, and links its
// join after the block's last phi and its parts into the block, whose
// counts, list ends and graph it reads and whose entries in the graph's
// arrays by id it writes: each is asked for once what it is read through
// has had time to arrive.
constexpr size_t kPhiAhead = 15;
constexpr size_t kPhiSrcsAhead = 12;
constexpr size_t kCombinesAhead = 9;
constexpr size_t kCombineSlotsAhead = 6;
constexpr size_t kCombineSrcsAhead = 3;
// A split carves from the instruction arena four instructions of the
// internal class (three parts and the join, each behind the owner word that
// names its arena), their four destination operands and the join's slot
// array, grown from the three inline slots to six: 744 bytes, in blocks an
// earlier compile last wrote and a cache no longer holds. The share of the
// split after next is asked for while this one writes its own (one split
// ahead is too short for the line to arrive on a loaded machine).
constexpr size_t Round8(size_t n) { return (n + 7) & ~size_t{7}; }
constexpr size_t kSplitBytes =
    4 * (sizeof(Arena*) + Round8(sizeof(SCInstInternalOpn))) + 4 * sizeof(SCOperand) + Round8(6 * sizeof(SCSrcSlot));

// The combine a phi's source names, when it is read without the checks a
// split makes; only ever asked for, never read through.
[[gnu::always_inline]] inline const SCInst* SourceDefiner(const SCInst* phi, uint32_t slot) {
    const SCOperand* op = phi->GetSrcOperand(slot);
    return op != nullptr && SCOperand::IsTempKind(op->kind) ? op->Definer() : nullptr;
}

[[gnu::always_inline]] inline void PrefetchSplitAhead(const WidePhi* wide, size_t n, size_t i, const SCCFG& cfg) {
    if (i + kPhiAhead < n) {
        const SCInst* phi = wide[i + kPhiAhead].phi;
        __builtin_prefetch(reinterpret_cast<const char*>(phi) - sizeof(Arena*));
        PrefetchInst(phi);
        __builtin_prefetch(wide[i + kPhiAhead].lastPhi);
    }
    if (i + kPhiSrcsAhead < n) {
        const SCInst* phi = wide[i + kPhiSrcsAhead].phi;
        PrefetchSrcOperands(phi);
        PrefetchDstOperand(phi);
        __builtin_prefetch(&phi->block->instsLinked);
        __builtin_prefetch(&phi->block->instTail);
        __builtin_prefetch(&phi->block->cfg);
        __builtin_prefetch(wide[i + kPhiSrcsAhead].lastPhi->next);
    }
    if (i + kCombinesAhead < n) {
        const SCInst* phi = wide[i + kCombinesAhead].phi;
        PrefetchSrcDefiners(phi);
        __builtin_prefetch(&cfg.linkedById.Data()[phi->block->id], 1);
        __builtin_prefetch(&cfg.phisById.Data()[phi->block->id], 1);
    }
    for (uint32_t slot = 0; slot < 2; ++slot) {
        if (i + kCombineSlotsAhead < n)
            if (const SCInst* def = SourceDefiner(wide[i + kCombineSlotsAhead].phi, slot)) {
                // The definer may be no combine and hold its slots in the
                // record, three of them: the last line is named from the
                // first slot's address, which reaches at most one past them.
                const SCSrcSlot* first = &def->srcs[0];
                __builtin_prefetch(first);
                static_assert(kParts - 1 <= SCSrcVector::kInlineSlots);
                __builtin_prefetch(first + (kParts - 1));
            }
        if (i + kCombineSrcsAhead < n)
            if (const SCInst* def = SourceDefiner(wide[i + kCombineSrcsAhead].phi, slot))
                for (uint32_t k = 0; k < kParts && k < def->SrcSlotCount(); ++k)
                    __builtin_prefetch(def->GetSrcOperand(k));
    }
}

// The phis a round splits: those gathered by the pass, or the SSA steps'
// list, which the rounds then use up.
inline size_t Count(const std::vector<WidePhi>& wide) { return wide.size(); }
inline size_t Count(const ArenaVector<WidePhi>& wide) { return wide.Size(); }
inline WidePhi* Entries(std::vector<WidePhi>& wide) { return wide.data(); }
inline WidePhi* Entries(ArenaVector<WidePhi>& wide) { return wide.Data(); }
inline void KeepFirst(std::vector<WidePhi>& wide, size_t n) { wide.resize(n); }
inline void KeepFirst(ArenaVector<WidePhi>& wide, size_t n) { wide.Truncate(static_cast<uint32_t>(n)); }

// The splits of a round, in the order of the list of phis. The first round
// follows the gather kPhiAhead phis behind it, so a split reads the phi,
// its block and its destination while the gather's reads of them are still
// in the nearer caches (on a large program a gather of every phi first
// left them to the last level); the look-ahead still finds its phis gathered.
// A split changes only its own phi and block, which the gather has left.
template <typename List> class SplitRound {
public:
    SplitRound(List& wide, const SCCFG& cfg, MachineSession& compiler) : wide_(wide), cfg_(cfg), compiler_(compiler) {}

    // Splits the phis gathered so far but the last kPhiAhead.
    [[gnu::always_inline]] void Follow() {
        if (Count(wide_) > kPhiAhead) UpTo(Count(wide_) - kPhiAhead);
    }

    // Splits the rest of the round and keeps only the phis left as they
    // were, for the next; whether any split.
    bool Finish() {
        UpTo(Count(wide_));
        KeepFirst(wide_, kept_);
        const bool split = split_;
        next_ = kept_ = 0;
        split_ = false;
        return split;
    }

private:
    [[gnu::always_inline]] void UpTo(size_t end) {
        WidePhi* wide = Entries(wide_);
        const size_t n = Count(wide_);
        for (; next_ < end; ++next_) {
            PrefetchSplitAhead(wide, n, next_, cfg_);
            ir::InstArena(compiler_).PrefetchForWrite(2 * kSplitBytes, kSplitBytes);
            if (SplitPhi(wide[next_], compiler_))
                split_ = true;
            else
                wide[kept_++] = wide[next_];
        }
    }

    List& wide_;
    const SCCFG& cfg_;
    MachineSession& compiler_;
    size_t next_ = 0;
    size_t kept_ = 0;
    bool split_ = false;
};

// Splits round after round, until one splits nothing; whether any split.
template <typename List> bool SplitRounds(SplitRound<List>& round) {
    // A split's join now defines the value its phi defined, so a phi that
    // reads it may split too: in the same round when it comes later, in the
    // next when it came earlier (a loop header's across the back edge).
    const bool changed = round.Finish();
    for (bool again = changed; again;) again = round.Finish();
    return changed;
}

} // namespace

void SCCFG::ListWidePhis(SCBlock* b, uint32_t held) {
    if (held == 0) return;
    const uint32_t blockFirst = widePhis.Size();
    SCInst* last = EachWidePhi(b, held, [&](SCInst* phi) { widePhis.PushBack({phi, nullptr}); });
    for (uint32_t k = blockFirst; k < widePhis.Size(); ++k) widePhis.At(k).lastPhi = last;
}

bool SCCFG::SplitWidePhis() {
    // The phis a split can apply to, in the order a walk of the blocks meets
    // them: those of four vector dwords and two sources. A split's own phis
    // are one dword wide, and no other phi's destination or sources change,
    // so this list is read in place of every block on each round.
    const uint32_t* phis = phisById.Data();
    if (ArenaVector<ListedWidePhi>* listed = TakeWidePhis()) {
        // The SSA steps listed the wide phis, and no phi was linked, moved
        // or edited since: the splits read only those, and use the list
        // up. A debug build holds the list against a gather of every block
        // (a listed phi no longer wide is left by its split).
#ifndef NDEBUG
        std::vector<WidePhi> gathered, still;
        for (SCBlock* b = FirstBlock(); b != nullptr; b = b->NextBlock()) GatherWidePhis(b, phis, gathered);
        for (const WidePhi& w : *listed)
            if (w.phi->opcode == SCOpPhi && IsWidePhi(w.phi)) still.push_back(w);
        bool same = gathered.size() == still.size();
        for (size_t k = 0; same && k < still.size(); ++k)
            same = gathered[k].phi == still[k].phi && gathered[k].lastPhi == still[k].lastPhi;
        if (!same) {
            std::fprintf(stderr, "the listed wide phis are no longer those the blocks hold, in their order\n");
            std::abort();
        }
#endif
        SplitRound<ArenaVector<WidePhi>> round(*listed, *this, *compiler);
        return SplitRounds(round);
    }
    std::vector<WidePhi> wide;
    SplitRound<std::vector<WidePhi>> round(wide, *this, *compiler);
    if (const ArenaVector<SCBlock*>* held = PhiBlocks()) {
        // The SSA steps listed the blocks holding phis, and no block came to
        // hold one since: only those are read. A debug build holds the list
        // against every block.
#ifndef NDEBUG
        uint32_t at = 0;
        for (const SCBlock* b = FirstBlock(); b != nullptr; b = b->NextBlock()) {
            const bool listed = at < held->Size() && held->At(at) == b;
            at += listed;
            if (!listed && b->FirstInst() != nullptr && b->FirstInst()->IsPhi()) {
                std::fprintf(stderr, "block %u holds phis outside the listed blocks\n", b->id);
                std::abort();
            }
        }
        if (at != held->Size()) {
            std::fprintf(stderr, "the listed blocks holding phis are no longer all in the list, in its order\n");
            std::abort();
        }
#endif
        const GatherAhead<false> ahead{held->Data(), held->Size(), nullptr, phis};
        for (uint32_t i = 0; i < held->Size(); ++i) {
            ahead.At(i);
            GatherWidePhis(ahead.blocks[i], phis, wide);
            round.Follow();
        }
    } else if (layout != nullptr && layoutAtEdit == listEdits) {
        const GatherAhead<false> ahead{layout->Data(), layout->Size(), nullptr, phis};
        for (uint32_t i = 0; i < layout->Size(); ++i) {
            ahead.At(i);
            GatherWidePhis(ahead.blocks[i], phis, wide);
            round.Follow();
        }
    } else {
        // The list changed since its last walk (the stage's first pass finds
        // no layout at all): the gather walks the links itself and keeps the
        // blocks it met as the layout, where taking one first walked every
        // block once more, from the last back. A list runs mostly in the
        // order its blocks were made, so the blocks made after the one
        // reached are asked for, by id, as the layout's entries would be;
        // those taken out of the list are passed over (the block merge
        // destroys the blocks it takes out).
        SCBlockLayout& walked = NewWalkedLayout();
        const GatherAhead<true> ahead{madeBlocks.Data(), madeBlocks.Size(), listedById.Data(), phis};
        for (SCBlock* b = FirstBlock(); b != nullptr; b = b->NextBlock()) {
            ahead.At(b->id);
            walked.Append(b);
            GatherWidePhis(b, phis, wide);
            round.Follow();
        }
        KeepLayout(walked);
    }
    return SplitRounds(round);
}

} // namespace sc
