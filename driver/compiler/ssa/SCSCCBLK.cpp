#include "SCSCCBLK.h"

#include "CFRegion.h"
#include "SCBlockIndex.h"
#include "SCCFG.h"
#include "SCInstPrefetch.h"
#include "SCOperand.h"
#include "SCSCCVN.h"

#include <algorithm>

namespace sc {

namespace {

// How a compare reads its sources: the width and signedness its constants
// are compared at. Only these compares tell anything about their edges.
struct CompareKind {
    uint8_t bits = 0; // 0: not an integer compare whose facts are known
    bool isSigned = false;
    bool operator==(const CompareKind& o) const { return bits == o.bits && isSigned == o.isSigned; }
};

CompareKind KindOf(uint32_t opcode) {
    switch (opcode) {
    case 289:
    case 604: return {32, true};
    case 290:
    case 605: return {64, true};
    case 291:
    case 607: return {32, false};
    case 292:
    case 608: return {64, false};
    case 603: return {16, true};
    case 606: return {16, false};
    default: return {};
    }
}

int64_t AsSigned(uint64_t v, uint32_t bits) {
    const uint32_t shift = 64 - bits;
    return static_cast<int64_t>(v << shift) >> shift;
}

uint64_t AsUnsigned(uint64_t v, uint32_t bits) { return bits >= 64 ? v : v & ((1ull << bits) - 1); }

// -1, 0 or 1 as u compares to v at the compare's width and signedness.
int Order(uint64_t u, uint64_t v, CompareKind kind) {
    if (kind.isSigned) {
        const int64_t a = AsSigned(u, kind.bits);
        const int64_t b = AsSigned(v, kind.bits);
        return a < b ? -1 : a > b ? 1 : 0;
    }
    const uint64_t a = AsUnsigned(u, kind.bits);
    const uint64_t b = AsUnsigned(v, kind.bits);
    return a < b ? -1 : a > b ? 1 : 0;
}

enum Condition : uint32_t { kEq = 1, kNe = 2, kGt = 3, kGe = 4, kLt = 5, kLe = 6 };

// The value of "x b u" where "x t v" is known to have held (m) or not.
// 0: undecided, 1: true, 2: false.
uint8_t Decide(uint32_t t, bool m, uint32_t b, uint64_t u, uint64_t v, CompareKind kind) {
    const uint8_t yes = 1;
    const uint8_t no = 2;
    const bool equality = (t == kEq || t == kNe) && (b == kEq || b == kNe);
    if (equality) {
        if (Order(u, v, kind) == 0) return (b == t) == m ? yes : no;
        const bool xIsV = (t == kEq) == m;
        if (!xIsV) return 0;
        return b == kEq ? no : yes;
    }
    if (t < kGt || t > kLe || b < kGt || b > kLe) return 0;
    // The bound the dominating fact puts on x: x < v, x <= v, x > v, x >= v.
    enum Bound { kBelow, kAtMost, kAbove, kAtLeast };
    Bound bound;
    if ((t == kLt && m) || (t == kGe && !m))
        bound = kBelow;
    else if ((t == kLe && m) || (t == kGt && !m))
        bound = kAtMost;
    else if ((t == kGt && m) || (t == kLe && !m))
        bound = kAbove;
    else
        bound = kAtLeast;
    const int c = Order(u, v, kind); // u against v
    const bool upper = b == kGt || b == kGe; // asks x > u or x >= u
    switch (bound) {
    case kBelow:
        if (c >= 0) return upper ? no : yes;
        return 0;
    case kAtMost:
        if (b == kGt || b == kLe) return c >= 0 ? (upper ? no : yes) : 0;
        return c > 0 ? (upper ? no : yes) : 0;
    case kAbove:
        if (c <= 0) return upper ? yes : no;
        return 0;
    case kAtLeast:
        if (b == kGe || b == kLt) return c <= 0 ? (upper ? yes : no) : 0;
        return c < 0 ? (upper ? yes : no) : 0;
    }
    return 0;
}

// Outcome true of the branch ending an if header means its successor 1 for
// these opcodes, its successor 0 for the others.
bool PositivePolarity(uint32_t opcode) {
    return opcode == 283 || opcode == 285 || opcode == 287 || opcode == 288 || opcode == 294 || opcode < 284 ||
           opcode > 293;
}

bool SameSource(const SCInst* a, uint32_t sa, const SCInst* b, uint32_t sb) {
    return a->GetSrcOperand(sa) == b->GetSrcOperand(sb) && a->SrcSubLoc(sa) == b->SrcSubLoc(sb) &&
           a->SrcSlotSize(sa) == b->SrcSlotSize(sb);
}

bool IsSsaRegister(const SCOperand* op) { return op != nullptr && SCOperand::IsTempKind(op->kind); }

} // namespace

bool SC_SCCBLK::IsIntegerCompare(uint32_t opcode) { return KindOf(opcode).bits != 0; }

SC_SCCBLK::SC_SCCBLK(SC_SCCVN& vn, SCCFG& cfg, Arena& arena) : SCC_BASE<SCBlock>(nullptr, &arena), vn_(vn), cfg_(cfg) {}

void SC_SCCBLK::ResetNumbers() {
    dfsNum.Clear();
    // Every id is below the count of made blocks: the tables are sized
    // without a walk of the list, and the one walk below counts the blocks.
    const auto ids = static_cast<size_t>(cfg_.blockCount);
    flags_.assign(ids, ExecuteFlag{});
    order_.assign(ids, 0);
    nearestConditioned_.assign(ids, nullptr);
    nearestKnown_.assign(ids, 0);
    domNumbered_ = false;
    ArenaVector<SCBlock*> order(arena_);
    SCCFG::CollectPostOrderAll(false, cfg_, order, false);
    for (uint32_t i = 0; i < order.Size(); ++i) order_[order[i]->id] = order.Size() - i;
    // A function's entry runs, and so does a block nothing branches to (a
    // graph built without regions has no function to name its entry). The
    // blocks and their counts of ways in come from the block index: on a
    // graph past the caches a walk of the list missed on every block. A
    // function's entry is its header, named by the function list below.
    const SCBlockIndex& index = cfg_.BlockIndex();
    uint32_t blocks = 0;
    for (uint32_t id = 0; id < index.IdCount(); ++id) {
        if (index.BlockById(id) == nullptr) continue;
        ++blocks;
        if (index.EdgeCount(SCBlockIndex::kPredecessors, id) == 0) flags_[id].executable = 1;
    }
    sccCount = static_cast<int32_t>(blocks) + 1;
    for (FuncRegion* f = cfg_.FirstFunction(); f != nullptr; f = cfg_.NextFunction(f))
        if (f->header != nullptr) Flag(f->header).executable = 1;
}

void SC_SCCBLK::VisitAll() {
    for (SCBlock* b = cfg_.LastBlock(); b != nullptr; b = b->PrevBlock())
        if (dfsNum[b->id] == 0) Visit(b);
}

// The closing block of a loop is also reached from the latch, which ends
// every pass through the body: the loop is complete before its exit.
int SC_SCCBLK::LastSuccIndex(SCBlock* block) {
    const CFRegion* r = block->region;
    const bool exit =
        r != nullptr && r->IsWhileLoop() && r->closing == block && static_cast<const WhileLoop*>(r)->latch != nullptr;
    return static_cast<int>(block->PredecessorCount()) - (exit ? 0 : 1);
}

SCBlock* SC_SCCBLK::GetSucc(SCBlock* block, int index) {
    if (index < 0) return nullptr;
    const uint32_t i = static_cast<uint32_t>(index);
    if (i < block->PredecessorCount()) return block->Predecessor(i);
    const CFRegion* r = block->region;
    if (i == block->PredecessorCount() && r != nullptr && r->IsWhileLoop() && r->closing == block)
        return static_cast<const WhileLoop*>(r)->latch;
    return nullptr;
}

bool SC_SCCBLK::Executable(const SCBlock* block) const {
    return block->id < flags_.size() && Flag(block).executable != 0;
}

bool SC_SCCBLK::SelfLoop(const SCBlock* block) const {
    for (uint32_t i = 0; i < block->PredecessorCount(); ++i)
        if (block->Predecessor(i) == block) return true;
    return false;
}

void SC_SCCBLK::ProcessSCC() {
    const uint32_t n = curSCC.Size();
    if (n == 0) return;
    // A loop's blocks in program order, its header first.
    std::sort(curSCC.Data(), curSCC.Data() + n,
              [this](const SCBlock* x, const SCBlock* y) { return order_[x->id] < order_[y->id]; });
    NumberComponent(n);
}

void SC_SCCBLK::NumberComponent(uint32_t n) {
    vn_.UseValidTable();
    bool changed = false;
    if (n == 1 && !SelfLoop(curSCC[0])) {
        if (IsBlockExecutable(curSCC[0], changed)) NumberBlock(curSCC[0], false);
        return;
    }
    // Without a phi nothing is carried around the loop: every source is
    // defined in a block before its reader's, so one pass in program order
    // numbers the loop as the rounds would.
    bool carries = false;
    for (uint32_t i = 0; i < n && !carries; ++i)
        for (SCInst* inst = curSCC[i]->FirstInst(); inst != nullptr && !carries; inst = inst->NextInBlock())
            carries = inst->IsPhi();
    if (!carries) {
        for (uint32_t i = 0; i < n; ++i)
            if (IsBlockExecutable(curSCC[i], changed)) NumberBlock(curSCC[i], false);
        ++settled_;
        return;
    }
    const int32_t saved = vn_.GetNextValue();
    int32_t top = saved;
    bool settled = false;
    for (uint32_t round = 0; round < vn_.OptimisticRounds() && !settled; ++round) {
        vn_.UseOptimisticTable();
        vn_.SetNextValue(saved);
        changed = false;
        for (uint32_t i = 0; i < n; ++i)
            if (IsBlockExecutable(curSCC[i], changed)) changed = NumberBlock(curSCC[i], true) || changed;
        top = std::max(top, vn_.GetNextValue());
        settled = !changed;
    }
    vn_.UseValidTable();
    vn_.SetNextValue(top);
    // Unsettled: what the rounds assumed is dropped, and a value carried
    // around the loop is equal to nothing.
    if (!settled)
        for (uint32_t i = 0; i < n; ++i) vn_.ForgetCurrentValues(curSCC[i]);
    vn_.SetPessimistic(!settled);
    for (uint32_t i = 0; i < n; ++i)
        if (IsBlockExecutable(curSCC[i], changed)) NumberBlock(curSCC[i], true);
    vn_.SetPessimistic(false);
    ++(settled ? settled_ : unsettled_);
}

// In a loop the leading phis of a block are numbered as one group: each
// sees the others' values from the round before, as a phi reads its inputs
// on entry, before any phi of the block has taken its new value.
bool SC_SCCBLK::NumberBlock(SCBlock* block, bool cyclic) {
    bool result = false;
    SCInst* inst = block->FirstInst();
    if (cyclic) {
        std::vector<std::pair<const SCOperand*, SC_CurrentValue*>> fresh;
        for (; inst != nullptr && inst->IsPhi();) {
            SCInst* next = inst->NextInBlock();
            const SCOperand* dst = inst->GetDstCount() > 0 ? inst->GetDst(0) : nullptr;
            SC_CurrentValue* before = dst != nullptr ? vn_.CurrentValue(dst) : nullptr;
            result = vn_.ProcessInst(inst) || result;
            if (dst != nullptr) {
                fresh.emplace_back(dst, vn_.CurrentValue(dst));
                vn_.SetCurrentValue(dst, before);
            }
            inst = next;
        }
        for (const auto& [dst, value] : fresh) vn_.SetCurrentValue(dst, value);
    }
    while (inst != nullptr) {
        // What a rule puts in the instruction's place is numbered with it.
        SCInst* next = inst->NextInBlock();
        if (next != nullptr) {
            PrefetchListAhead(next);
            vn_.PrefetchSources(next);
        }
        result = vn_.ProcessInst(inst) || result;
        inst = next;
    }
    return result;
}

void SC_SCCBLK::MarkExecutable(SCBlock* block, bool& changed) {
    if (Flag(block).executable) return;
    Flag(block).executable = 1;
    changed = true;
}

bool SC_SCCBLK::IsBlockExecutable(SCBlock* block, bool& changed) {
    if (Flag(block).executable) return true;
    for (uint32_t p = 0; p < block->PredecessorCount(); ++p) {
        SCBlock* pred = block->Predecessor(p);
        if (!Executable(pred)) continue;
        const CFRegion* r = pred->region;
        const bool ifHeader = r != nullptr && (r->IsIfThenElse() || r->IsIfWithBreak()) && r->header == pred;
        const SCInst* branch = pred->GetTrailingBranch();
        // Only an if header's branch is judged; every other way out of an
        // executable block (one successor, a loop header, a jump table, an
        // unstructured fork) may be taken.
        if (!ifHeader || branch == nullptr || pred->SuccessorCount() != 2 || pred->Successor(0) == pred->Successor(1)) {
            MarkExecutable(block, changed);
            return true;
        }
        uint64_t value = 0;
        switch (branch->opcode) {
        case 283:
        case 284:
        case 285:
        case 286:
        case 293:
        case 294:
            if (branch->SrcSlotCount() > 0 && vn_.KnownConstant(branch, 0, value)) {
                const bool nonZero =
                    (branch->opcode == 293 || branch->opcode == 294) ? value != 0 : (value & 0xffffffffu) != 0;
                uint32_t taken = 0;
                if (branch->opcode == 283 || branch->opcode == 285 || branch->opcode == 294)
                    taken = nonZero ? 1 : 0;
                else
                    taken = nonZero ? 0 : 1;
                if (pred->Successor(taken) != block) continue;
                MarkExecutable(block, changed);
                return true;
            }
            if (InferEdge(block, pred, changed)) return true;
            continue;
        case 289:
        case 290:
        case 291:
        case 292:
            if (InferEdge(block, pred, changed)) return true;
            continue;
        default: MarkExecutable(block, changed); return true;
        }
    }
    return false;
}

const SCBlock* SC_SCCBLK::NearestConditioned(const SCBlock* block) {
    nearestPath_.clear();
    const SCBlock* found = nullptr;
    for (const SCBlock* d = block; d != nullptr; d = d->Idom()) {
        if (nearestKnown_[d->id]) {
            found = nearestConditioned_[d->id];
            break;
        }
        const ExecuteFlag& f = Flag(d);
        if (f.condition != nullptr && f.outcome != kUndecided) {
            found = d;
            nearestPath_.push_back(d);
            break;
        }
        // The blocks below one whose flags may still change are not kept.
        if (f.executable)
            nearestPath_.push_back(d);
        else
            nearestPath_.clear();
    }
    for (const SCBlock* d : nearestPath_) {
        nearestConditioned_[d->id] = found;
        nearestKnown_[d->id] = 1;
    }
    return found;
}

SC_SCCBLK::Outcome SC_SCCBLK::DominatingOutcome(const SCInst* k, const SCBlock* pred) {
    const uint32_t b = k->GetCondition();
    const CompareKind kind = KindOf(k->opcode);
    if (b < kEq || b > kLe || kind.bits == 0 || k->SrcSlotCount() < 2) return kUndecided;
    // Facts about x hold below its definition only when x is one value: a
    // register of the SSA form, never a physical register written again.
    const SCOperand* x = k->GetSrcOperand(0);
    const SCOperand* y = k->GetSrcOperand(1);
    if (!IsSsaRegister(x)) return kUndecided;
    const uint32_t size = k->SrcSlotSize(0);
    if (size != 2 && size != 4 && size != 8) return kUndecided;
    const SCBlock* def0 = x->Definer() != nullptr ? x->Definer()->block : nullptr;
    const SCInst* yDef = y != nullptr && !SCOperand::IsNonRegisterKind(y->kind) ? y->Definer() : nullptr;
    const SCBlock* def1 = yDef != nullptr ? yDef->block : nullptr;
    uint64_t u = 0;
    const bool uKnown = vn_.KnownConstant(k, 1, u);
    // The facts come from the conditioned blocks at or above the edge,
    // nearest first, up to the lower of the sources' definitions: a block at
    // or above a definition that dominates the edge is not asked. Every
    // block of the graph's list has a place in the dominator walk (and its
    // flags an entry); without the places every dominator is visited in
    // turn.
    if (!domNumbered_) NumberDominatorTree();
    const bool placed = PlaceOf(pred) != 0;
    uint32_t floor = 0;
    for (const SCBlock* def : {def0, def1})
        if (placed && PlaceOf(def) != 0 && (def == pred || StrictlyDominatedBy(pred, def)))
            floor = std::max(floor, PlaceOf(def));
    const auto next = [&](const SCBlock* d) -> const SCBlock* {
        if (placed) return d != nullptr ? NearestConditioned(d) : nullptr;
        return d;
    };
    for (const SCBlock* d = next(pred); d != nullptr; d = next(d->Idom())) {
        if (placed ? PlaceOf(d) <= floor : (d == def0 || d == def1)) break;
        const ExecuteFlag& f = Flag(d);
        const SCInst* e = f.condition;
        if (e == nullptr || f.outcome == kUndecided) continue;
        // Facts of one width and signedness only: x < 3 signed says nothing
        // of x < 10 unsigned.
        if (!(KindOf(e->opcode) == kind) || e->SrcSlotCount() < 2 || e->SrcSlotSize(0) != size) continue;
        const uint32_t t = e->GetCondition();
        if (t < kEq || t > kLe || !SameSource(e, 0, k, 0)) continue;
        const bool m = f.outcome == kTrue;
        if (SameSource(e, 1, k, 1) && t == b) return m ? kTrue : kFalse;
        uint64_t v = 0;
        if (!uKnown || !vn_.KnownConstant(e, 1, v)) continue;
        const uint8_t decided = Decide(t, m, b, u, v, kind);
        if (decided != 0) return static_cast<Outcome>(decided);
    }
    return kUndecided;
}

bool SC_SCCBLK::InferEdge(SCBlock* block, SCBlock* pred, bool& changed) {
    if (!pred->region->IsIfThenElse()) {
        MarkExecutable(block, changed);
        return true;
    }
    const SCInst* branch = pred->GetTrailingBranch();
    const SCInst* k = branch;
    if (k->GetCondition() == 0 && k->SrcSlotCount() > 0) {
        const SCOperand* c = k->GetSrcOperand(0);
        const SCInst* def = c != nullptr && !SCOperand::IsNonRegisterKind(c->kind) ? c->Definer() : nullptr;
        if (def != nullptr && def->IsVectorAlu() && def->IsCompare()) k = def;
    }
    const bool positive = PositivePolarity(branch->opcode);
    const bool trueSuccessor = pred->Successor(positive ? 1 : 0) == block;
    const Outcome known = DominatingOutcome(k, pred);
    if (known != kUndecided && (known == kTrue) != trueSuccessor) return false;
    if (known == kUndecided) PropagateEquality(k, block, trueSuccessor);
    MarkExecutable(block, changed);
    ExecuteFlag& f = Flag(block);
    f.outcome = trueSuccessor ? kTrue : kFalse;
    // A block with other ways in knows nothing of this edge's condition.
    f.condition = block->PredecessorCount() == 1 ? k : nullptr;
    return true;
}

} // namespace sc
