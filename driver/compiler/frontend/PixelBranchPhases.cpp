/*
 * Moves work into and out of the arms of ifs. RunPixelBranchPhases refreshes the dominators, may
 * split large ifs, and builds one SinkState, whose map from definitions to readers the later steps
 * share. Conditions that mix sampled and interpolated values are flagged first, because the
 * sinking reads those flags. Samples with implicit derivatives are then hoisted to blocks that
 * always run, and moves and memory reads are sunk towards their readers inside an arm. A sunk
 * sample gets an any-block at the head of its arm for computing its coordinates, and mirror blocks
 * on the opposite arms.
 */
#include "CFG.h"

#include "Block.h"
#include "FrontEndSession.h"
#include "IRInst.h"
#include "IROpcodes.h"
#include "OpcodeInfo.h"
#include "support/Arena.h"
#include "support/ArenaVector.h"
#include "support/BitVector.h"
#include "support/PointerHashMap.h"

namespace sc {

namespace {

// Instructions that produce a value of their own kind (loads, phis) are
// never moved.
constexpr uint32_t kFlagValueProducing = 1u << 16;

bool IsDerivativeUser(const IRInst* inst) { return inst->Info() && inst->Info()->Flag(0, 0); }
bool IsInterpolantLoad(const IRInst* inst) { return inst->Info() && inst->Info()->Flag(2, 4); }
bool IsMove(const IRInst* inst) { return inst->Info() && inst->Info()->Flag(3, 6); }
bool IsMemoryRead(const IRInst* inst) { return inst->Info() && inst->Info()->Flag(0, 5); }
// Reads the shared descriptor's property word, in which InitInst sets this bit for quad opcodes
// when the first of them is made.
bool IsImplicitDerivativeSample(const IRInst* inst) { return inst->Info() && (inst->Info()->PropertyWord() & 2u); }

} // namespace

// What the sinking asks many times over: the readers of every live
// instruction (once per reader, in block order), and whether a block lies
// inside an if arm, each block's answer kept once its walk has given it
// (every block after a run of ifs would walk up through all of them).
class SinkState {
public:
    // The map is a snapshot of who reads what. Moving instructions keeps it valid; adding,
    // removing or rewriting operands does not.
    SinkState(CFG* cfg, Arena* arena)
        : arena_(arena), readers_(arena, 256), arms_(arena, 256), path_(arena), marked_(arena) {
        for (Block* block = cfg->FirstBlock(); block; block = cfg->NextBlock(block)) {
            ++blockCount_;
            for (IRInst* inst = block->FirstInstruction(); inst && inst != block->ExitMarker();
                 inst = static_cast<IRInst*>(inst->next)) {
                if (!inst->IsLinked()) continue;
                if (IsDerivativeUser(inst) || IsInterpolantLoad(inst)) marked_.PushBack(inst);
                if (IsImplicitDerivativeSample(inst) && !inst->IsExplicitLodSample()) ++implicitSamples_;
                for (int32_t i = 1; i <= inst->OperandCount(); ++i) {
                    const Operand* source = inst->GetOperand(i);
                    IRInst* def = source ? source->def : nullptr;
                    if (!def) continue;
                    ArenaVector<IRInst*>* list = Readers(def);
                    if (!list) {
                        list = arena_->New<ArenaVector<IRInst*>>(arena_);
                        readers_.Insert(def, list);
                    }
                    // One instruction's operands come one after another, so comparing with the
                    // last entry is enough to list x * x as a single reader of x.
                    if (list->Empty() || list->Back() != inst) list->PushBack(inst);
                }
            }
        }
    }
    ArenaVector<IRInst*>* Readers(const IRInst* def) const { return readers_.Lookup<ArenaVector<IRInst*>>(def); }
    // The derivative users and interpolant loads, in block order, as the
    // walk above met them.
    const ArenaVector<IRInst*>& MarkedSources() const { return marked_; }
    // The samples that take their derivatives from their neighbours: none,
    // and the hoisting has nothing to move.
    uint32_t ImplicitSamples() const { return implicitSamples_; }
    // Block::IsInsideIfBranch(stop), the same walk with its answers kept.
    bool InsideIfArm(const Block* block, const Block* stop) {
        // Answers are cached per block, without stop in the key, so each caller must pass the same
        // stop, and the dominators must not change between questions to one state.
        if (block->LoopDepth() > 0) return false;
        path_.Clear();
        bool answer = false;
        for (const Block* b = block->ImmediateDominator(); b && b != stop && path_.Size() <= blockCount_;) {
            // Find is used since a stored null is an answer, namely no. The stored answer covers
            // the known block itself and what lies above it, so the walk can end there.
            if (PointerHashMap::Node* known = arms_.Find(b)) {
                answer = known->value != nullptr;
                break;
            }
            path_.PushBack(b);
            if (b->LoopDepth() > 0) break;
            if (b->IsIfHeader()) {
                answer = true;
                break;
            }
            // A footer closes an if, and its dominator is normally that if's header. Stepping
            // there would make code after the if look like part of an arm, so the walk goes on in
            // front of the header.
            b = b->IsIfFooter() && b->Header() ? FirstPredecessorOf(b->Header()) : b->ImmediateDominator();
        }
        for (const Block* b : path_) arms_.Insert(b, answer ? const_cast<Block*>(b) : nullptr);
        return answer;
    }
    static Block* FirstPredecessorOf(const Block* block) {
        for (uint32_t p = 0; p < block->PredecessorCount(); ++p)
            if (Block* pred = block->Predecessor(p)) return pred;
        return nullptr;
    }

private:
    Arena* arena_;
    PointerHashMap readers_;
    // A block whose walk has answered: itself when it lies inside an arm
    // (as the start of a walk), else null.
    PointerHashMap arms_;
    ArenaVector<const Block*> path_;
    ArenaVector<IRInst*> marked_;
    uint32_t implicitSamples_ = 0;
    uint32_t blockCount_ = 0;
};

namespace {

// The nearest block dominating both, by their dominator-tree depths.
Block* NearestCommonDominator(Block* a, Block* b) {
    // A null a stands for no block yet. The deeper block climbs, a on a tie: from depths 5 and 3,
    // a goes up to 3 and, if the two still differ, on to 2 before b moves. Stale depths would let
    // the two pass each other.
    if (!a) return b;
    while (a && b && a != b) {
        if (a->DominatorDepth() >= b->DominatorDepth())
            a = a->ImmediateDominator();
        else
            b = b->ImmediateDominator();
    }
    return a == b ? a : nullptr;
}

Block* FirstPredecessor(const Block* block) { return SinkState::FirstPredecessorOf(block); }

} // namespace

// The same walk as SinkState::InsideIfArm without the cache; a change to the rules of one belongs
// in the other as well.
bool Block::IsInsideIfBranch(const Block* stop) const {
    if (details_->loopDepth_ > 0) return false;
    for (const Block* b = ImmediateDominator(); b && b != stop;) {
        if (b->details_->loopDepth_ > 0) return false;
        if (b->IsIfHeader()) return true;
        if (b->IsIfFooter() && b->details_->header_) {
            b = FirstPredecessor(b->details_->header_);
            continue;
        }
        b = b->ImmediateDominator();
    }
    return false;
}

void CFG::MarkIfConditionSources() {
    SinkState state(this, compiler_->EnsureArena(CompileSession::kArenaScratch));
    MarkIfConditionSources(state);
}

// Spreads two marks forward from definitions to readers: sampled from derivative users,
// interpolated from interpolant loads. Where they meet, the both bit is set as well, and a
// non-static if whose condition has it is flagged as mixed. Bits are set and not cleared, so the
// work list ends even around loop phis.
void CFG::MarkIfConditionSources(SinkState& state) {
    Arena* scratch = compiler_->EnsureArena(CompileSession::kArenaScratch);
    const uint64_t count = compiler_->InstructionIdsIssued() + 1;
    BitVector* sampled = BitVector::Create(count, scratch);
    BitVector* interpolated = BitVector::Create(count, scratch);
    BitVector* both = BitVector::Create(count, scratch);
    ArenaVector<IRInst*> work(scratch);
    auto number = [](const IRInst* inst) { return static_cast<uint64_t>(inst->Number()); };
    // The sources come from the readers' walk, which has just read every
    // instruction: a walk of its own brought a large graph back from memory.
    for (IRInst* inst : state.MarkedSources()) {
        if (IsDerivativeUser(inst))
            sampled->Set(number(inst));
        else
            interpolated->Set(number(inst));
        work.PushBack(inst);
    }
    while (!work.Empty()) {
        IRInst* g = work.PopBack();
        const uint64_t n = number(g);
        if (ArenaVector<IRInst*>* users = state.Readers(g)) {
            for (IRInst* m : *users) {
                const uint64_t k = number(m);
                if (both->Test(n) && !both->Test(k)) {
                    both->Set(k);
                    sampled->Set(k);
                    interpolated->Set(k);
                    work.PushBack(m);
                    continue;
                }
                // With an interpolant load i and a sample s feeding one add, i's turn sets
                // interpolated on the add and s's turn adds sampled, finds the other bit present
                // and sets both. The add is queued again each time, so its block is tested with
                // both set.
                if (sampled->Test(n) && !sampled->Test(k)) {
                    sampled->Set(k);
                    work.PushBack(m);
                    if (interpolated->Test(k)) both->Set(k);
                }
                if (interpolated->Test(n) && !interpolated->Test(k)) {
                    interpolated->Set(k);
                    work.PushBack(m);
                    if (sampled->Test(k)) both->Set(k);
                }
            }
        }
        Block* block = g->GetBlock();
        if (both->Test(n) && block && block->IsIfHeader() && !block->IsStatic() && block->Condition() == g) {
            block->SetFlags(Block::kFlagMixedCondition);
            block->ClearFlags(Block::kFlagPlainCondition);
        }
    }
    auto holdsDerivativeUser = [](const Block* arm) {
        if (!arm) return false;
        for (IRInst* inst = arm->FirstInstruction(); inst && inst != arm->ExitMarker();
             inst = static_cast<IRInst*>(inst->next))
            if (inst->IsLinked() && IsDerivativeUser(inst)) return true;
        return false;
    };
    for (Block* block = FirstBlock(); block; block = NextBlock(block)) {
        if (!block->IsIfHeader() || block->IsStatic()) continue;
        const bool mixed = (block->Flags() & Block::kFlagMixedCondition) != 0;
        // A mixed if with trivial edges and a derivative user directly in an arm counts as plain
        // after all, which lets SinkIntoBranches move definitions under it.
        if (mixed && block->HasTrivialConstructEdges() &&
            (holdsDerivativeUser(block->ThenBlock()) || holdsDerivativeUser(block->ElseBlock()))) {
            block->ClearFlags(Block::kFlagMixedCondition);
            block->SetFlags(Block::kFlagPlainCondition);
        } else if (!mixed) {
            block->SetFlags(Block::kFlagPlainCondition);
        }
    }
}

// Returns the nearest block that dominates the uses, moved up in places, provided it lies inside
// an if arm, or null to leave the instruction where it is. One use in a block that always runs is
// enough for null, since nothing would be saved.
Block* CFG::FindSinkBlock(IRInst* inst, SinkState& state) {
    ArenaVector<IRInst*>* users = state.Readers(inst);
    if (!users || users->Empty()) return nullptr;
    Block* answer = nullptr;
    auto meet = [&](Block* use) -> bool {
        if (!use || (use->Flags() & Block::kFlagAlwaysExecuted)) return false;
        if (use->IsIfHeader()) use = FirstPredecessor(use);
        answer = answer ? NearestCommonDominator(answer, use) : use;
        return answer != nullptr;
    };
    for (IRInst* user : *users) {
        Block* block = user->GetBlock();
        if (!block || block->IsSubrEntry()) return nullptr;
        if (user->Opcode() != IrPhi) {
            if (!meet(block)) return nullptr;
            continue;
        }
        // A phi reads operand i at the end of predecessor i - 1, so operand 2 is a use in
        // predecessor 1 and not in the phi's own block.
        for (int32_t i = 1; i <= user->OperandCount(); ++i) {
            const Operand* source = user->GetOperand(i);
            if (!source || source->def != inst) continue;
            if (static_cast<uint32_t>(i - 1) >= block->PredecessorCount() || !meet(block->Predecessor(i - 1)))
                return nullptr;
        }
    }
    if (!answer) return nullptr;
    // A block that ends in a branch is not used as the target; the step up may arrive back at the
    // definition's own block, and then there is nothing to sink.
    if (answer->SuccessorCount() > 1) {
        answer = FirstPredecessor(answer);
        if (!answer || answer == inst->GetBlock()) return nullptr;
    }
    return state.InsideIfArm(answer, entryBlock_) ? answer : nullptr;
}

void CFG::SinkIntoBranches() {
    SinkState state(this, compiler_->EnsureArena(CompileSession::kArenaScratch));
    SinkIntoBranches(state);
}

// Goes through the blocks inside if arms and, for the operands read there, looks for definitions
// in always-executed blocks that can move closer to their readers. MarkIfConditionSources must
// have run, because its mixed flag holds definitions back.
void CFG::SinkIntoBranches(SinkState& state) {
    const int32_t mark = NextVisitMark();
    Arena* scratch = compiler_->EnsureArena(CompileSession::kArenaScratch);
    auto* samples = scratch->New<ArenaVector<IRInst*>>(scratch);
    for (Block* u = FirstBlock(); u; u = NextBlock(u)) {
        if (u == entryBlock_ || u->IsSubrEntry() || u->IsCall() || u->IsPostLoopFooter() ||
            !state.InsideIfArm(u, entryBlock_))
            continue;
        uint32_t memoryReads = 0;
        for (IRInst* inst = static_cast<IRInst*>(u->ExitMarker()->prev); inst && inst != u->EntryMarker();) {
            IRInst* before = static_cast<IRInst*>(inst->prev);
            if (inst->IsLinked()) {
                for (int32_t i = 1; i <= inst->OperandCount(); ++i) {
                    const Operand* source = inst->GetOperand(i);
                    IRInst* c = source ? source->def : nullptr;
                    Block* q = c ? c->GetBlock() : nullptr;
                    // Only moves and memory reads defined outside loops in always-executed code
                    // qualify. Value-producing, marked and ordered instructions stay, as does one
                    // already looked at under this mark.
                    if (!q || q->LoopDepth() != 0 || !(q->Flags() & Block::kFlagAlwaysExecuted) || c->Visit() == mark ||
                        (c->Flags() & kFlagValueProducing) ||
                        (c->Flags() & (IRInst::kFlagMarked | IRInst::kFlagOrdered)) || !(IsMove(c) || IsMemoryRead(c)))
                        continue;
                    c->SetVisit(mark);
                    Block* target = FindSinkBlock(c, state);
                    if (!target || target == q) continue;
                    Block* guard = target->ImmediateDominator();
                    // Finds the if that guards the target; a mixed condition there keeps the
                    // definition outside.
                    while (guard && !guard->IsIfHeader() && !(guard->Flags() & Block::kFlagAlwaysExecuted))
                        guard = guard->ImmediateDominator();
                    if (guard && (guard->Flags() & Block::kFlagMixedCondition)) continue;
                    // In front of its first reader there, else at the start.
                    IRInst* firstReader = nullptr;
                    ArenaVector<IRInst*>* users = state.Readers(c);
                    for (IRInst* t = target->FirstInstruction(); t && t != target->ExitMarker() && !firstReader;
                         t = static_cast<IRInst*>(t->next))
                        if (t->IsLinked())
                            for (IRInst* user : *users)
                                if (user == t) firstReader = t;
                    c->Unlink();
                    if (firstReader)
                        target->InsertBefore(firstReader, c);
                    else
                        target->InsertAtStart(c);
                    if (IsMemoryRead(c)) ++memoryReads;
                    // Collected for later, as making any-blocks changes the block list and the
                    // dominators this walk depends on.
                    if (IsImplicitDerivativeSample(c)) samples->PushBack(c);
                    ++instructionsSunk_;
                }
            }
            inst = before;
        }
        if (memoryReads > maxSunkMemoryReads_) maxSunkMemoryReads_ = memoryReads;
    }
    // The lanes that take an arm with an implicit-derivative instruction
    // (samples, and the derivatives themselves) compute its input at the
    // head of the arm together with the lanes that do not, so the quad's
    // derivatives are of values every lane has.
    bool blocksAdded = false;
    for (IRInst* sample : *samples)
        if (Block* any = PrepareAnyBlock(sample)) {
            GatherSampleInputs(sample, any, state);
            blocksAdded = true;
        }
    // The new blocks' dominator depths, for the phases after this one.
    if (blocksAdded) ComputeDominators();
}

namespace {

bool DominatedBy(const Block* block, const Block* above) {
    for (const Block* b = block; b; b = b->ImmediateDominator()) {
        if (b == above) return true;
        if (b->ImmediateDominator() == b) break;
    }
    return false;
}

void RemoveFromList(ArenaVector<IRInst*>* list, const IRInst* inst) {
    for (uint32_t i = 0; i < list->Size();) {
        if (list->At(i) == inst)
            list->RemoveAt(i);
        else
            ++i;
    }
}

void MoveToListEnd(ArenaVector<IRInst*>* list, IRInst* inst) {
    RemoveFromList(list, inst);
    list->PushBack(inst);
}

} // namespace

// Finds the if arm around the sample and returns the any-block at its head, making one if needed;
// null when there is no such if. Mirrors that stand at the start of the arm are skipped, so the
// any-block comes behind them.
Block* CFG::PrepareAnyBlock(IRInst* sample) {
    Block* arm = nullptr;
    Block* header = FindEnclosingIfHeader(sample->GetBlock(), &arm);
    if (!header || !arm) return nullptr;
    const bool throughThen = arm == header->ThenBlock();
    Block* head = arm;
    while (head->IsMirror() && head->SuccessorCount() > 0) head = head->Successor(0);
    if (head->IsAny()) return head;
    Block* any = Block::Create(Block::Kind::kAny, this, compiler_);
    const bool first = head == header->ThenBlock() || head == header->ElseBlock();
    Block* pred = first ? header : FirstPredecessor(head);
    if (!pred) return nullptr;
    pred->InsertBetween(head, any);
    if (head == header->ThenBlock())
        header->SetThenBlock(any);
    else if (head == header->ElseBlock())
        header->SetElseBlock(any);
    // Set by hand, since loop depth is not worked out afresh here; the dominator links keep the
    // chain pred, any, head until SinkIntoBranches recomputes them.
    any->details_->loopDepth_ = head->details_->loopDepth_;
    any->SetImmediateDominator(pred);
    head->SetImmediateDominator(any);
    InsertBlockBefore(head, any);
    InvalidateAnalyses();
    // Every if around the arm names the any-block on its other arm.
    Block* h = header;
    bool then = throughThen;
    // For a sample in the then arm of an inner if that sits in the else arm of an outer one, this
    // puts a mirror at the start of the inner else arm and one at the end of the outer then arm.
    while (h) {
        PlaceMirrorBlock(h, then, any);
        Block* up = FirstPredecessor(h);
        if (!up || up->IsEntry()) break;
        Block* outerArm = nullptr;
        Block* outer = FindEnclosingIfHeader(up, &outerArm);
        if (!outer || !outerArm) break;
        then = outerArm == outer->ThenBlock();
        h = outer;
    }
    return any;
}

void CFG::PlaceMirrorBlock(Block* header, bool throughThen, Block* any) {
    Block* footer = header->Footer();
    if (!footer) return;
    Block* before = nullptr;
    Block* after = nullptr;
    if (throughThen) {
        // At the start of the else arm, behind the mirrors already there.
        before = header;
        after = header->ElseBlock() ? header->ElseBlock() : footer;
        // Mirrors of other any-blocks are passed over; one that already stands for this any-block
        // means there is nothing to add.
        while (after->IsMirror()) {
            if (after->Alias() == any) return;
            before = after;
            after = after->SuccessorCount() > 0 ? after->Successor(0) : nullptr;
            if (!after) return;
        }
    } else {
        // At the end of the then arm, in front of the footer.
        for (uint32_t p = 0; p < footer->PredecessorCount() && !before; ++p) {
            // Picks the edge by which the then arm reaches the footer; the direct edge from the
            // header, as in an if without one arm, does not count.
            Block* pred = footer->Predecessor(p);
            if (pred && pred != header && DominatedBy(pred, header->ThenBlock())) before = pred;
        }
        if (!before) return;
        if (before->IsMirror() && before->Alias() == any) return;
        after = footer;
    }
    Block* mirror = Block::Create(Block::Kind::kMirror, this, compiler_);
    mirror->SetAlias(any);
    before->InsertBetween(after, mirror);
    // Without an else arm the mirror becomes the else arm, otherwise it turns into that arm's new
    // first block.
    if (before == header && (after == header->ElseBlock() || after == footer)) header->SetElseBlock(mirror);
    mirror->details_->loopDepth_ = before->details_->loopDepth_;
    mirror->SetImmediateDominator(before);
    // The footer joins both arms, so a block in one of them cannot become its dominator.
    if (after != footer) after->SetImmediateDominator(mirror);
    // In the list: where the else arm starts, or behind the then arm's end.
    if (throughThen)
        InsertBlockBefore(after, mirror);
    else
        InsertBlockAfter(before, mirror);
    InvalidateAnalyses();
}

// Walks back from the sample's operand 1 and moves what can be computed in the any-block there.
// EntryValues lists values the block takes from outside, ComputedValues those it works out itself.
// Other operands of the sample are not followed.
void CFG::GatherSampleInputs(IRInst* sample, Block* any, SinkState& state) {
    constexpr uint32_t kFlag2Gathered = 1u << 11;
    Block* home = sample->GetBlock();
    ArenaVector<IRInst*>* outside = any->EntryValues();
    ArenaVector<IRInst*>* computed = any->ComputedValues();
    Arena* scratch = compiler_->EnsureArena(CompileSession::kArenaScratch);
    ArenaVector<IRInst*> worklist(scratch);
    const int32_t mark = NextVisitMark();
    if (IRInst* coordinates = sample->GetOperandDef(1)) worklist.PushBack(coordinates);
    while (!worklist.Empty()) {
        IRInst* t = worklist.PopBack();
        if (!t || t->Visit() == mark) continue;
        t->SetVisit(mark);
        Block* where = t->GetBlock();
        if (where == any) continue;
        // The walk stops at these: they stay where they are, and their values enter the any-block
        // from outside.
        if ((t->Flags() & IRInst::kFlagOrdered) || t->Opcode() == IrPhi || where == entryBlock_ ||
            (t->Info() && t->Info()->IsUndefined())) {
            if (t->DefinesRegisterValue()) MoveToListEnd(outside, t);
            continue;
        }
        bool readHere = true;
        if (ArenaVector<IRInst*>* readers = state.Readers(t))
            for (IRInst* reader : *readers)
                if (reader->IsLinked() && reader->GetBlock() != home && reader->GetBlock() != any) readHere = false;
        // An instruction from a third block comes along only if nobody outside home and any reads
        // it; one in home is taken whoever reads it.
        if (where != home && !readHere) {
            if (t->DefinesRegisterValue()) MoveToListEnd(outside, t);
            continue;
        }
        // Home instructions are just flagged now and moved in program order by the last loop.
        // Others go to the start at once: the walk runs from reader to definition, so a definition
        // found after its reader lands in front of it.
        if (where == home) {
            t->SetFlags2(kFlag2Gathered);
        } else {
            t->Unlink();
            t->SetFlags(IRInst::kFlagLive);
            any->InsertAtStart(t);
        }
        // Each operand is first listed as coming from outside. If its own turn shows that it can
        // move too, it is taken off that list again.
        for (int32_t i = 1; i <= t->OperandCount(); ++i) {
            IRInst* def = t->GetOperandDef(i);
            if (!def) continue;
            worklist.PushBack(def);
            if (def->DefinesRegisterValue()) MoveToListEnd(outside, def);
        }
        RemoveFromList(outside, t);
        if (t->DefinesRegisterValue()) MoveToListEnd(computed, t);
    }
    for (IRInst* inst = home->FirstInstruction(); inst && inst != home->ExitMarker();) {
        IRInst* next = static_cast<IRInst*>(inst->next);
        if (inst->Flags2() & kFlag2Gathered) {
            inst->ClearFlags2(kFlag2Gathered);
            inst->Unlink();
            inst->SetFlags(IRInst::kFlagLive);
            any->Append(inst);
        }
        inst = next;
    }
}

// These opcodes are not counted as implicit samples and are not candidates for hoisting, though
// one can still move as the input of another sample.
bool IRInst::IsExplicitLodSample() const {
    switch (Opcode()) {
    case 119:
    case 219:
    case 223:
    case 229:
    case 232:
    case 256:
    case 260:
    case 266:
    case 269:
    case 483:
    case 485: return true;
    default: return false;
    }
}

namespace {

bool Dominates(const Block* a, const Block* b) {
    for (; b; b = b->ImmediateDominator()) {
        if (b == a) return true;
        if (b->ImmediateDominator() == b) break;
    }
    return false;
}

// A buffer load whose value a hoisted sample's inputs may be computed from.
bool IsBufferLoadValue(const IRInst* def) {
    constexpr int32_t kTypeSMI = 62;
    return def && def->Info() && def->Info()->Flag(0, 3) && def->HasDestination() &&
           def->GetOperand(0)->regType != kTypeSMI;
}

} // namespace

// Moves a sample with implicit derivatives, together with the inputs it needs, from a conditional
// block to the end of the nearest simple dominator that always runs. A sample moves with all those
// inputs or is left alone, except for the phi case in loops.
bool CFG::HoistDerivativeSamples() {
    const int32_t mark = visitMark_;
    const int32_t queued = NextVisitMark();
    Arena* scratch = compiler_->EnsureArena(CompileSession::kArenaScratch);
    ArenaVector<IRInst*> moves(scratch);
    ArenaVector<IRInst*> collected(scratch);
    ArenaVector<IRInst*> stack(scratch);
    Block* start = entryBlock_->SuccessorCount() > 0 ? entryBlock_->Successor(0) : nullptr;
    bool moved = false;
    for (Block* s = FirstBlock(); s; s = NextBlock(s)) {
        if ((s->Flags() & Block::kFlagAlwaysExecuted) || s->IsSubrEntry() || s->IsCall() || !s->HasBodyInsts())
            continue;
        // Subroutine bodies and switch cases keep their samples: their
        // regions are not walked here.
        if (s->Function() && s->Function()->IsSubrEntry()) continue;
        // Only a block with a sample to hoist looks up its dominators: the
        // walk up to the start of the program made a long one quadratic.
        bool candidate = false;
        for (IRInst* r = s->FirstInstruction(); r && r != s->ExitMarker() && !candidate;
             r = static_cast<IRInst*>(r->next))
            candidate =
                r->IsLinked() && IsImplicitDerivativeSample(r) && !r->IsExplicitLodSample() && r->Visit() != queued;
        if (!candidate) continue;
        Block* target = nullptr;
        // Goes on past the first fit, since a call or jump-table header further up rules the block
        // out altogether.
        for (Block* b = s->ImmediateDominator(); b; b = b->ImmediateDominator()) {
            if (b->IsCall() || b->IsJumpTableHeader()) {
                target = nullptr;
                break;
            }
            if (!target && b->IsSimple() && (b->Flags() & Block::kFlagAlwaysExecuted)) target = b;
            if (b == start || b->ImmediateDominator() == b) break;
        }
        if (!target) continue;
        moves.Clear();
        IRInst* next = nullptr;
        for (IRInst* r = s->FirstInstruction(); r && r != s->ExitMarker(); r = next) {
            next = static_cast<IRInst*>(r->next);
            if (!r->IsLinked() || !IsImplicitDerivativeSample(r) || r->IsExplicitLodSample() || r->Visit() == queued)
                continue;
            collected.Clear();
            stack.Clear();
            stack.PushBack(r);
            bool abandoned = false;
            // Depth first with an explicit stack: an instruction is collected once its inputs are.
            // For a sample reading c, with c = a * b, all in this block, the order is a, b, c,
            // sample, and they are appended to the target in that order.
            while (!stack.Empty() && !abandoned) {
                IRInst* l = stack.Back();
                bool waiting = false;
                for (int32_t i = 1; i <= l->OperandCount() && !abandoned && !waiting; ++i) {
                    const Operand* source = l->GetOperand(i);
                    IRInst* m = source ? source->def : nullptr;
                    if (!m || m->Visit() == queued || Dominates(m->GetBlock(), target)) continue;
                    const bool movable =
                        m->GetBlock() == s ||
                        (IsMove(m) && m->GetOperand(1) && IsBufferLoadValue(m->GetOperand(1)->def)) ||
                        (m->Opcode() == IrCbLoad && m->GetOperand(2) && IsBufferLoadValue(m->GetOperand(2)->def));
                    if (!movable || m->Opcode() == IrPhi) {
                        abandoned = true;
                        break;
                    }
                    bool onStack = false;
                    // An input still on the stack depends on itself, so no order would put it
                    // before its reader.
                    for (IRInst* t : stack) onStack |= t == m;
                    if (onStack) {
                        abandoned = true;
                        break;
                    }
                    stack.PushBack(m);
                    waiting = true;
                }
                if (abandoned || waiting) continue;
                stack.PopBack();
                l->SetVisit(queued);
                collected.PushBack(l);
            }
            if (abandoned) {
                // Nothing collected for this sample moves, so its inputs go back to not queued; a
                // later sample in the block may still take them.
                for (IRInst* t : collected) t->SetVisit(mark);
                continue;
            }
            // In a loop a sample that feeds a phi stays; its inputs move.
            bool feedsPhi = false;
            if (s->LoopDepth() > 0) {
                for (Block* b = FirstBlock(); b && !feedsPhi; b = NextBlock(b))
                    for (IRInst* phi = b->FirstInstruction(); phi && phi != b->ExitMarker() && phi->Opcode() == IrPhi;
                         phi = static_cast<IRInst*>(phi->next))
                        for (int32_t i = 1; i <= phi->OperandCount(); ++i)
                            feedsPhi |= phi->GetOperand(i) && phi->GetOperand(i)->def == r;
            }
            for (IRInst* t : collected)
                if (t != r || !feedsPhi) moves.PushBack(t);
            if (feedsPhi) r->SetVisit(mark);
        }
        for (IRInst* inst : moves) {
            if (inst == next) next = static_cast<IRInst*>(inst->next);
            inst->Unlink();
            target->Append(inst);
            // Counts each moved instruction, inputs included.
            ++samplesHoisted_;
            moved = true;
        }
    }
    return moved;
}

void CFG::RunPixelBranchPhases(int32_t ifConversionMode) {
    // Dominators and the always-executed marks as the value form left them
    // may be stale after the dead sweep.
    ComputeDominators();
    const bool splitMode = (compiler_->Control()->modeFlags & kModeIfSplit) != 0;
    // True when split mode is on and SplitLargeIfBranches returns false; the sinking is then left
    // out, while the marking still runs and the hoisting may.
    bool split = splitMode && !SplitLargeIfBranches();
    // Neither phase changes who reads what: one map of readers serves both.
    SinkState state(this, compiler_->EnsureArena(CompileSession::kArenaScratch));
    MarkIfConditionSources(state);
    // Moving is limited to stage kind 1 with option 68 on and a conversion mode other than 3; the
    // condition flags are set in any case.
    if (compiler_->TestOption(68) && ifConversionMode != 3 && stageKind_ == 1) {
        // The marking moves nothing: the count of samples the readers' walk
        // took still holds, and a graph without them skips a walk over
        // every block.
        if (!compiler_->TestOption(69) && !compiler_->TestOption(178) && state.ImplicitSamples() > 0)
            HoistDerivativeSamples();
        if (!split) SinkIntoBranches(state);
    }
    CheckGraph();
}

} // namespace sc
