#include "SCSCCGCM.h"

#include "CFRegion.h"
#include "IRContext.h"
#include "MachineSession.h"
#include "SCBlock.h"
#include "SCCFG.h"
#include "SCDominanceInfo.h"
#include "SCInst.h"
#include "SCInstPrefetch.h"
#include "SCOperand.h"
#include "SCPinned.h"

#include <algorithm>

namespace sc {

namespace {

constexpr uint32_t kOpCombine = 307;
constexpr uint32_t kOpResolvedCopy = 274;
// The two instructions whose early block the enclosing construct decides;
// they are kept in a block that dominates their readers.
constexpr uint32_t kOpConstructA = 299, kOpConstructB = 300;
constexpr uint32_t kOpKeptLoad = 426, kOpKeptInPlace = 325;
// An instruction of a region the target built and bounds (a pixel stage's
// ordered section).
constexpr uint32_t kFlagTargetRegion = 0x40000;

bool SkippedSourceKind(uint32_t kind) {
    return kind == OPERAND_IMMEDIATE || kind == OPERAND_BLOCK_LABEL || kind == OPERAND_CF_CONSTRUCT ||
           kind == OPERAND_KIND_42 || kind == OPERAND_UNDEFINED;
}

bool IsBufferOrImageLoad(const SCInst* inst) {
    return (inst->IsBuffer() || inst->IsImage()) && inst->IsLoad() && !inst->IsStore() && !inst->IsAtomic();
}

bool WritesSpecialRegister(const SCInst* inst) {
    if (inst->GetDstCount() == 0 || inst->GetDst(0) == nullptr) return false;
    const uint32_t kind = inst->GetDstKind(0);
    return (kind >= 19 && kind <= 26) || kind == 40;
}

bool IsConstructPseudo(const SCInst* inst) { return inst->opcode == kOpConstructA || inst->opcode == kOpConstructB; }

const CFRegion* InnermostLoop(const SCBlock* block) {
    for (const CFRegion* r = block->region; r != nullptr; r = r->parent)
        if (r->IsWhileLoop() && r->closing != block) return r;
    return nullptr;
}

const WhileLoop* LoopHeadedBy(const SCBlock* block) {
    const CFRegion* loop = InnermostLoop(block);
    return loop != nullptr && loop->header == block ? static_cast<const WhileLoop*>(loop) : nullptr;
}

} // namespace

SC_SCCGCM::SC_SCCGCM(MachineSession& compiler, SCCFG& cfg, Arena& arena)
    : SCC_BASE<SCBlock>(nullptr, &arena), session_(compiler), cfg_(cfg) {}

void SC_SCCGCM::BuildDominanceInfo() {
    cfg_.BuildDominators();
    dominance_ = ir::NewInArena<SCDominanceInfo>(*arena_, arena_, &cfg_, false);
    dominance_->Build();
    dominance_->BuildAncestorTable();
}

void SC_SCCGCM::UseDominanceInfo(SCDominanceInfo* current) {
    if (current == nullptr) {
        BuildDominanceInfo();
        return;
    }
    dominance_ = current;
    dominance_->BuildAncestorTable();
}

// Records are made in the walk's order, one per instruction the pass meets,
// where a table by id held one for every id ever issued (most of them of
// instructions long gone) and was written whole before each run. A record
// stays where it is while another is made or looked up.
void SC_SCCGCM::SizeRecords(std::vector<SCInst*>* walk, std::vector<std::pair<uint32_t, uint32_t>>* runs) {
    // Without a walk there is nothing to number: records come on first ask.
    if (walk == nullptr) return;
    size_t count = index_.size();
    // The ids in the walk's order: numbering from them reads no instruction
    // again, where a graph larger than the cache would miss on each.
    std::vector<int32_t> ids;
    for (SCBlock* b = cfg_.FirstBlock(); b != nullptr; b = b->NextBlock()) {
        const auto begin = static_cast<uint32_t>(walk->size());
        StreamAhead stream;
        for (SCInst* inst = b->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) {
            stream.At(inst);
            count = std::max(count, static_cast<size_t>(inst->id) + 1);
            walk->push_back(inst);
            ids.push_back(inst->id);
        }
        if (runs == nullptr) continue;
        if (b->id >= runs->size()) runs->resize(b->id + 1, {0u, 0u});
        (*runs)[b->id] = {begin, static_cast<uint32_t>(walk->size())};
    }
    index_.resize(count, 0);
    records_.reserve(records_.size() + ids.size());
    for (int32_t id : ids) {
        uint32_t& slot = index_[static_cast<size_t>(id)];
        if (slot != 0) continue;
        records_.emplace_back();
        slot = static_cast<uint32_t>(records_.size());
    }
    int32_t order = 1;
    for (int32_t id : ids) RecordOf(static_cast<size_t>(id)).order = order++;
}

SC_SCCGCM::Placement& SC_SCCGCM::StrayRecord(size_t id) {
    if (id >= index_.size()) index_.resize(id + 1, 0);
    uint32_t& slot = index_[id];
    if (slot == 0) {
        strays_.emplace_back();
        slot = kStray | static_cast<uint32_t>(strays_.size() - 1);
    }
    return strays_[slot & ~kStray];
}

// Each walk asks again for every instruction; the answer depends on the
// instruction and its block, which only a move changes.
bool SC_SCCGCM::Pinned(const SCInst* inst) {
    Placement& record = Record(inst);
    if (record.pinned == 0) record.pinned = IsPinned(cfg_, inst, false, false) ? 2 : 1;
    return record.pinned == 2;
}

// Blocks the dominator tree reaches from a function entry; the others are
// never executed and keep what they hold.
bool SC_SCCGCM::Executable(const SCBlock* block) const { return block->IsFuncEntry() || block->Idom() != nullptr; }

int32_t SC_SCCGCM::LoopDepth(const SCBlock* block) const {
    const CFRegion* loop = InnermostLoop(block);
    return loop != nullptr ? loop->LoopDepth() : 0;
}

FuncRegion* SC_SCCGCM::FunctionOf(const SCBlock* block) const {
    if (block->funcRegion != nullptr) return block->funcRegion;
    for (CFRegion* r = block->region; r != nullptr; r = r->parent)
        if (r->IsFunc()) return static_cast<FuncRegion*>(r);
    return cfg_.FirstFunction();
}

SCBlock* SC_SCCGCM::GetSucc(SCBlock* block, int index) {
    if (index < 0 || static_cast<uint32_t>(index) >= block->SuccessorCount()) return nullptr;
    return block->Successor(static_cast<uint32_t>(index));
}

void SC_SCCGCM::ResetNumbers() {
    dfsNum.Clear();
    layout_.clear();
    uint32_t blocks = 0;
    for (SCBlock* b = cfg_.FirstBlock(); b != nullptr; b = b->NextBlock(), ++blocks) {
        if (b->id >= layout_.size()) layout_.resize(b->id + 1, 0);
        layout_[b->id] = blocks;
    }
    sccCount = static_cast<int32_t>(blocks) + 1;
}

void SC_SCCGCM::VisitAll() {
    for (SCBlock* b = cfg_.FirstBlock(); b != nullptr; b = b->NextBlock())
        if (dfsNum[b->id] == 0) Visit(b);
}

void SC_SCCGCM::PlaceEarly(SCInst* inst, FuncRegion* function) {
    Placement& record = Record(inst);
    SCBlock* block = inst->block;
    if (block->IsFuncEntry()) {
        record.early = block;
        return;
    }
    SCBlock* r = function != nullptr && function->header != nullptr ? function->header : block;
    // An instruction of a region the target built rises no higher than the
    // region's entry.
    if ((inst->flags & kFlagTargetRegion) != 0)
        if (SCBlock* entry = session_.PlacementBlock(inst)) r = entry;
    for (uint32_t s = 0; s < inst->SrcSlotCount(); ++s) {
        const SCOperand* op = inst->GetSrcOperand(s);
        if (op == nullptr || SkippedSourceKind(op->kind)) continue;
        const SCInst* def = op->Definer();
        if (def == nullptr || def->block == nullptr) continue;
        SCBlock* db = Record(def).early != nullptr ? Record(def).early : def->block;
        if (dominance_->Preorder(db) > dominance_->Preorder(r) && dominance_->Dominates(db, block)) r = db;
    }
    if (IsConstructPseudo(inst)) r = block;
    record.early = (r->flags & kBlockNoMoveIn) != 0 ? nullptr : r;
}

// How far ahead of its placement an instruction's lines are asked for, then
// its operands (once its lines are there), then its definers.
constexpr uint32_t kPlaceAhead = 8;
constexpr uint32_t kOperandsAhead = 4;
constexpr uint32_t kDefinersAhead = 2;

void SC_SCCGCM::PlaceAllEarly() {
    // The order is given from the ids the sizing walk met: on a graph larger
    // than the cache, each walk of the block lists misses on every
    // instruction it reaches, one after another.
    std::vector<SCInst*> walk;
    std::vector<std::pair<uint32_t, uint32_t>> runs;
    SizeRecords(&walk, &runs);
    sized_ = true;
    // Dominator-tree pre-order: a definition's early block is known before
    // its readers ask for it.
    for (FuncRegion* f = cfg_.FirstFunction(); f != nullptr; f = cfg_.NextFunction(f)) {
        if (f->header == nullptr) continue;
        std::vector<SCBlock*> stack = {f->header};
        while (!stack.empty()) {
            SCBlock* b = stack.back();
            stack.pop_back();
            // Placing moves nothing: the block's run of the walk is its list.
            if (b->id < runs.size()) {
                const uint32_t end = runs[b->id].second;
                for (uint32_t k = runs[b->id].first; k < end; ++k) {
                    if (k + kPlaceAhead < end) PrefetchInst(walk[k + kPlaceAhead]);
                    // The pinned test reads the sources and the first
                    // destination, the placement the sources' definers.
                    if (k + kOperandsAhead < end) {
                        const SCInst* ahead = walk[k + kOperandsAhead];
                        PrefetchSrcOperands(ahead);
                        if ((ahead->flags & SCInst::FlagDstArray) == 0) __builtin_prefetch(ahead->dst);
                    }
                    if (k + kDefinersAhead < end) PrefetchSrcDefiners(walk[k + kDefinersAhead]);
                    if (!Pinned(walk[k])) PlaceEarly(walk[k], f);
                }
            } else {
                for (SCInst* inst = b->FirstInst(); inst != nullptr; inst = inst->NextInBlock())
                    if (!Pinned(inst)) PlaceEarly(inst, f);
            }
            for (SCBlock* c = b->DomFirstChild(); c != nullptr; c = c->DomNextSibling()) stack.push_back(c);
        }
    }
}

void SC_SCCGCM::RecordUses(SCInst* inst) {
    for (uint32_t s = 0; s < inst->SrcSlotCount(); ++s) {
        const SCOperand* op = inst->GetSrcOperand(s);
        if (op == nullptr || SkippedSourceKind(op->kind)) continue;
        SCInst* def = op->Definer();
        if (def == nullptr || def == inst) continue;
        Placement& record = Record(def);
        if (record.users == nullptr) record.users = ir::NewInArena<ArenaVector<SCInst*>>(*arena_, arena_);
        record.users->PushBack(inst);
    }
}

// How far ahead of its visit a reader's lines are asked for.
constexpr uint32_t kUsersAhead = 16;

SCBlock* SC_SCCGCM::PlaceLate(SCInst* inst) {
    const Placement& record = Record(inst);
    SCBlock* result = nullptr;
    if (record.users == nullptr) return result;
    const SCInst* previousPhi = nullptr;
    uint32_t appearance = 0;
    const ArenaVector<SCInst*>& users = *record.users;
    for (uint32_t u = 0; u < users.Size(); ++u) {
        // A value many instructions read has its readers all over the
        // graph: their lines are asked for from the list ahead.
        if (u + kUsersAhead < users.Size()) {
            const SCInst* ahead = users.At(u + kUsersAhead);
            __builtin_prefetch(&ahead->opcode);
            __builtin_prefetch(&ahead->block);
        }
        SCInst* user = users.At(u);
        if (user->opcode == kOpResolvedCopy) continue;
        SCBlock* ub = user->block;
        if (user->IsPhi()) {
            // The k-th time a phi is listed it stands for its k-th slot that
            // reads the value: that slot's value arrives from its predecessor.
            appearance = user == previousPhi ? appearance + 1 : 0;
            previousPhi = user;
            ub = nullptr;
            uint32_t seen = 0;
            for (uint32_t s = 0; s < user->SrcSlotCount(); ++s) {
                const SCOperand* op = user->GetSrcOperand(s);
                if (op == nullptr || op->Definer() != inst) continue;
                if (seen++ == appearance) {
                    ub = s < user->block->PredecessorCount() ? user->block->Predecessor(s) : nullptr;
                    break;
                }
            }
        }
        if (ub == nullptr) return nullptr;
        result = result == nullptr ? ub : dominance_->NearestCommonDominator(result, ub);
        if (result == nullptr) return nullptr;
    }
    // An instruction of a region the target built sinks no further than the
    // region's last block on its way down.
    if ((inst->flags & kFlagTargetRegion) != 0)
        if (SCBlock* stop = session_.PlacementLimit(inst, result); stop != nullptr && stop != result)
            result = dominance_->NearestCommonDominator(result, stop);
    return result;
}

// Within one to three dominator levels below the header of an outermost
// loop, not the header itself.
bool SC_SCCGCM::NearLoopHeader(const SCBlock* block) const {
    if (LoopDepth(block) != 1) return false;
    const CFRegion* loop = InnermostLoop(block);
    if (loop == nullptr || loop->header == block) return false;
    const SCBlock* up = block->Idom();
    for (int level = 0; level < 3 && up != nullptr; ++level, up = up->Idom())
        if (up == loop->header) return true;
    return false;
}

bool SC_SCCGCM::UsersAllowNearHeaderMove(SCInst* inst, const SCBlock* block) {
    const Placement& record = Record(inst);
    if (record.users == nullptr) return false;
    for (SCInst* user : *record.users) {
        const bool memoryInLoop =
            (user->IsBuffer() || user->IsImage() || user->IsExport()) && LoopDepth(user->block) != 0;
        if (Record(user).blocked || user->opcode == kOpCombine || user->block == block ||
            LoopDepth(user->block) != LoopDepth(block) || memoryInLoop)
            return false;
    }
    return true;
}

// The shallowest block on the dominator path from late up to early; the
// latest one on ties. Null when early is not on the path.
SCBlock* SC_SCCGCM::ShallowestOnPath(SCBlock* late, SCBlock* early) const {
    SCBlock* best = late;
    for (SCBlock* w = late; w != nullptr; w = w->Idom()) {
        if (LoopDepth(w) < LoopDepth(best)) best = w;
        if (w == early) return best;
    }
    return nullptr;
}

// Interpolations are moved last first, each in front of its first reader:
// one goes above those moved in front of the same reader before it that came
// after it in the program, so a group keeps its order.
void SC_SCCGCM::InsertInOrderBefore(SCBlock* block, SCInst* reader, SCInst* inst) {
    const int32_t order = Record(inst).order;
    SCInst* at = reader;
    for (SCInst* p = at->PrevInBlock(); p != nullptr && p != inst && Record(p).moved && Record(p).order > order;
         p = p->PrevInBlock())
        at = p;
    SCBlock::InsertBefore(block, at, inst);
    Record(inst).moved = 1;
}

void SC_SCCGCM::ReorderBeforeFirstUser(SCInst* inst) {
    const Placement& record = Record(inst);
    if (record.users == nullptr) return;
    SCBlock* block = inst->block;
    SCInst* first = nullptr;
    for (SCInst* i = inst->NextInBlock(); i != nullptr && first == nullptr; i = i->NextInBlock()) {
        if (IsConstructPseudo(i)) return;
        for (SCInst* user : *record.users)
            if (user == i && !user->IsPhi()) first = i;
    }
    if (first == nullptr) return;
    SCInst* next = inst->NextInBlock();
    block->Unlink(inst);
    InsertInOrderBefore(block, first, inst);
    if (inst->NextInBlock() != next) ++moved_;
}

// In the block it sinks into, an interpolation goes right before its first
// reader there, or after the phis when its readers are further down.
void SC_SCCGCM::InsertNearUsers(SCInst* inst, SCBlock* block) {
    const Placement& record = Record(inst);
    for (SCInst* i = block->FirstNonPhiInst(); i != nullptr; i = i->NextInBlock())
        for (SCInst* user : *record.users)
            if (user == i) {
                InsertInOrderBefore(block, i, inst);
                return;
            }
    block->InsertAfterPhis(inst);
}

// A hoisted instruction goes after the last instruction of the block that
// came before it in program order, above the block's trailing branch.
void SC_SCCGCM::InsertByOrder(SCInst* inst, SCBlock* block) {
    const int32_t order = Record(inst).order;
    SCInst* last = block->LastInst();
    if (last == nullptr) {
        block->Append(inst);
        return;
    }
    SCInst* scan = last;
    if (scan->IsBranch()) scan = scan->PrevInBlock();
    for (; scan != nullptr && !scan->IsPhi(); scan = scan->PrevInBlock())
        if (Record(scan).order <= order) {
            SCInst* next = scan->NextInBlock();
            if (next != nullptr)
                SCBlock::InsertBefore(block, next, inst);
            else
                block->Append(inst);
            return;
        }
    SCInst* first = block->FirstNonPhiInst();
    if (first != nullptr)
        SCBlock::InsertBefore(block, first, inst);
    else
        block->Append(inst);
}

void SC_SCCGCM::MoveInto(SCInst* inst, SCBlock* from, SCBlock* to) {
    from->Unlink(inst);
    Record(inst).placed = 1;
    if (dominance_->Dominates(from, to)) {
        if (inst->IsInterp() && !to->IsMainFuncEntry())
            InsertNearUsers(inst, to);
        else
            to->InsertAfterPhis(inst);
    } else {
        InsertByOrder(inst, to);
    }
    inst->block = to;
    Record(inst).pinned = 0;
    ++moved_;
}

void SC_SCCGCM::ProcessSCC() {
    const uint32_t n = curSCC.Size();
    if (n == 0) return;
    // A loop's blocks in reverse layout order, its header last.
    if (n > 1) {
        SCBlock* root = curSCC[n - 1];
        std::sort(curSCC.Data(), curSCC.Data() + n,
                  [this](const SCBlock* x, const SCBlock* y) { return layout_[x->id] > layout_[y->id]; });
        std::rotate(std::find(curSCC.Data(), curSCC.Data() + n, root),
                    std::find(curSCC.Data(), curSCC.Data() + n, root) + 1, curSCC.Data() + n);
    }
    if (placeEarly)
        for (uint32_t i = n; i-- > 0;) {
            SCBlock* b = curSCC[i];
            if (!Executable(b)) continue;
            for (SCInst* inst = b->FirstInst(); inst != nullptr; inst = inst->NextInBlock())
                if (!Pinned(inst)) PlaceEarly(inst, FunctionOf(b));
        }
    for (uint32_t i = 0; i < n; ++i) {
        SCBlock* b = curSCC[i];
        if (!Executable(b)) continue;
        StreamAhead stream;
        for (SCInst* inst = b->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) {
            stream.At(inst);
            // The readers' records are found by their definers' ids.
            if (SCInst* next = inst->NextInBlock()) {
                PrefetchListAhead(next);
                PrefetchSrcDefiners(next);
            }
            if (!Record(inst).placed) RecordUses(inst);
        }
    }
    for (uint32_t k = 0; k < n; ++k) {
        SCBlock* d = curSCC[k];
        if (!Executable(d)) continue;
        const bool nearHeader = NearLoopHeader(d);
        StreamAhead stream(true);
        for (SCInst* h = d->LastInst(); h != nullptr;) {
            stream.At(h);
            SCInst* previous = h->PrevInBlock();
            // Most instructions are pinned or placed and the visit is short:
            // the one before the previous is asked for (its address is in
            // the previous one's first line, which the walk has read).
            if (previous != nullptr) PrefetchNode(previous->prev);
            Placement& record = Record(h);
            if (Pinned(h) || record.placed) {
                h = previous;
                continue;
            }
            AdjustModeForUsers(h);
            SCBlock* late = PlaceLate(h);
            SCBlock* cur = h->block;
            SCBlock* early = record.early != nullptr ? record.early : cur;
            if (late == nullptr) {
                h = previous;
                continue;
            }
            const bool curDominatesLate = dominance_->Dominates(cur, late);
            const bool memoryLike = IsBufferOrImageLoad(h) || WritesSpecialRegister(h);
            bool nearHeaderMove = false;
            if (curDominatesLate && !IsConstructPseudo(h) && !h->IsInterp() && h->opcode != kOpKeptLoad &&
                h->opcode != kOpKeptInPlace && !(memoryLike && motionThreshold <= 0)) {
                if (!(nearHeader && h->IsVectorAlu())) {
                    h = previous;
                    continue;
                }
                if (!UsersAllowNearHeaderMove(h, d)) {
                    record.blocked = 1;
                    h = previous;
                    continue;
                }
                nearHeaderMove = true;
            }
            SCBlock* target = IsConstructPseudo(h) ? early : ShallowestOnPath(late, early);
            if (target != nullptr && (target->flags & kBlockNoMoveIn) != 0) {
                if (const WhileLoop* loop = LoopHeadedBy(target))
                    target =
                        loop->header == target && dominance_->Dominates(target, cur) && target->SuccessorCount() > 0
                            ? target->Successor(0)
                            : nullptr;
                else if (target->PredecessorCount() > 0 && dominance_->Dominates(early, target->Predecessor(0)))
                    target = target->Predecessor(0);
            }
            if (target == nullptr && !curDominatesLate) target = early;
            if (h->IsInterp()) target = target == nullptr ? cur : late;
            if (target == nullptr) {
                h = previous;
                continue;
            }
            bool stays = false;
            if (curDominatesLate && h->opcode != kOpKeptLoad && memoryLike) stays = LoopDepth(target) >= LoopDepth(cur);
            if (nearHeaderMove) {
                const WhileLoop* next = target->SuccessorCount() == 1 ? LoopHeadedBy(target->Successor(0)) : nullptr;
                stays = LoopDepth(target) >= LoopDepth(cur) || next == nullptr;
            }
            // Moving must keep the definition above every reader.
            if (!stays && target != cur && !dominance_->Dominates(target, late)) stays = true;
            if (stays) {
                h = previous;
                continue;
            }
            if (target == cur) {
                if (h->IsInterp()) ReorderBeforeFirstUser(h);
            } else {
                MoveInto(h, cur, target);
            }
            h = previous;
        }
    }
}

} // namespace sc
