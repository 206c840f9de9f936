#include "CFG.h"

#include "FrontEndSession.h"
#include "IRInst.h"
#include "IROpcodes.h"
#include "Literals.h"
#include "OpcodeInfo.h"

#include "support/PointerHashMap.h"

namespace sc {

namespace {

// Compare kinds of an if's test: the then arm runs where the tested bits
// are all zero, or where any is set.
constexpr uint32_t kRunsWhereZero = 6;
constexpr uint32_t kRunsWhereSet = 7;
// Moves followed back to the literal they copy.
constexpr int32_t kMoveChainLimit = 8;

// The bits channel `channel` of source `operand` reads when its value is
// a literal, directly or through plain moves; false otherwise.
bool ConstantBits(const IRInst* inst, int32_t operand, int32_t channel, uint32_t* bits) {
    for (int32_t step = 0; step < kMoveChainLimit; ++step) {
        const Operand* source = inst->GetOperand(operand);
        if (!source || source->modifiers != 0) return false;
        const uint8_t component = inst->SwizzleComponent(operand, channel);
        if (component > 3) return false;
        const IRInst* def = Literals::Definition(inst, operand);
        if (!def) return false;
        uint64_t words[4];
        if (Literals::Components(def, words)) {
            *bits = Literals::Value(words[component]);
            return true;
        }
        // A plain move writing the component passes its source on.
        const OpcodeInfo* info = def->Info();
        if (!info || !info->Flag(3, 6) || !def->HasDestination() || (def->Flags() & IRInst::kFlagClamp) ||
            static_cast<uint8_t>(def->GetOperand(0)->component >> (8 * component)) != 'w')
            return false;
        inst = def;
        operand = 1;
        channel = component;
    }
    return false;
}

// The successor of a decided if header that runs.
Block* TakenSuccessor(Block* header) {
    for (uint32_t s = 0; s < header->SuccessorCount(); ++s) {
        Block* to = header->Successor(s);
        if (to && (to == header->ThenBlock()) == (header->KnownBranch() == 1)) return to;
    }
    return nullptr;
}

} // namespace

int32_t CFG::DecideConstantBranches() {
    int32_t decided = 0;
    for (Block* block = entryBlock_; block; block = NextBlock(block)) {
        if (block->GetKind() != Block::Kind::kIfHeader || block->knownBranch_ != 0) continue;
        const IRInst* test = block->Data().condition_;
        if (!test || test->Opcode() != IrCmp1D) continue;
        const uint32_t kind = test->KindData(0);
        uint32_t bits = 0;
        if ((kind != kRunsWhereZero && kind != kRunsWhereSet) || !ConstantBits(test, 1, 0, &bits)) continue;
        const bool thenRuns = kind == kRunsWhereZero ? bits == 0 : bits != 0;
        block->knownBranch_ = thenRuns ? 1 : 2;
        ++decided;
    }
    if (decided == 0) return 0;
    branchesDecided_ += decided;
    // What still runs: every way from the entry, a decided if taking only
    // its arm.
    Arena* scratch = compiler_->EnsureArena(CompileSession::kArenaScratch);
    ArenaVector<Block*> work(scratch);
    // Subroutines start where their callers are; they are walked from
    // their own entries.
    for (Block* block = entryBlock_; block; block = NextBlock(block)) {
        block->reached_ = block == entryBlock_ || block->IsSubrEntry();
        if (block->reached_) work.PushBack(block);
    }
    while (!work.Empty()) {
        Block* block = work.PopBack();
        for (uint32_t s = 0; s < block->SuccessorCount(); ++s) {
            Block* to = block->Successor(s);
            if (!to || to->reached_) continue;
            if (block->IsIfHeader() && block->knownBranch_ != 0 &&
                (to == block->Data().thenBlock_) != (block->knownBranch_ == 1))
                continue;
            to->reached_ = true;
            work.PushBack(to);
        }
    }
    // The joins of decided ifs keep one way in: their phis become the value
    // that way brings, in list order so an outer join sees what an inner one
    // became. The reads are re-linked in one walk at the end.
    PointerHashMap replaced(scratch);
    for (Block* footer = entryBlock_; footer; footer = NextBlock(footer)) {
        Block* header = footer->IsIfFooter() ? footer->details_->header_ : nullptr;
        if (!header || header->knownBranch_ == 0 || !footer->reached_) continue;
        // The way in from the arm that runs; an if without the arm that
        // runs comes straight from its header.
        const Block* taken = TakenSuccessor(header);
        int32_t kept = -1;
        for (uint32_t p = 0; p < footer->PredecessorCount(); ++p) {
            const Block* from = footer->Predecessor(p);
            if (!from || !from->reached_) continue;
            if ((taken == footer) == (from == header)) kept = static_cast<int32_t>(p);
        }
        IRInst* next = nullptr;
        for (IRInst* phi = footer->FirstInstruction(); phi && phi != footer->ExitMarker(); phi = next) {
            next = static_cast<IRInst*>(phi->next);
            if (phi->Opcode() != IrPhi) break;
            IRInst* value = kept >= 0 ? phi->GetOperandDef(kept + 1) : nullptr;
            if (const PointerHashMap::Node* earlier = value ? replaced.Find(value) : nullptr)
                value = static_cast<IRInst*>(earlier->value);
            replaced.Insert(phi, value);
            phi->Destroy();
        }
    }
    if (replaced.Count() != 0) ReplaceValueReads(replaced);
    // An if whose arm runs and that has no other arm leads from its header
    // to its join as well; that way goes first, so the header can go.
    for (Block* header = entryBlock_; header;) {
        Block* next = NextBlock(header);
        if (header->IsIfHeader() && header->knownBranch_ != 0 && header->reached_ && header->details_->footer_) {
            Block* taken = TakenSuccessor(header);
            if (taken != header->details_->footer_ && header->CountSuccessorEdgesTo(header->details_->footer_) > 0) {
                header->RemoveSuccessor(header->details_->footer_);
                CutDecidedIf(header);
            }
        }
        header = next;
    }
    RemoveDeadConstructs();
    ComputeDominators();
    return decided;
}

void CFG::ReplaceValueReads(const PointerHashMap& replaced) {
    for (Block* block = entryBlock_; block; block = NextBlock(block))
        for (IRInst* inst = block->FirstInstruction(); inst && inst != block->ExitMarker();
             inst = static_cast<IRInst*>(inst->next))
            for (int32_t i = 1; i <= inst->OperandCount(); ++i) {
                IRInst* def = inst->GetOperandDef(i);
                const PointerHashMap::Node* to = def ? replaced.Find(def) : nullptr;
                if (to) inst->AttachOperandValue(i, static_cast<IRInst*>(to->value), compiler_);
            }
}

} // namespace sc
