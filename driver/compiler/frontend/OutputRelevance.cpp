/*
 * Marks the instructions and blocks that a stage's output depends on. MarkOutputRelevant picks the
 * roots among the live marked instructions, by destination type, opcode and stage set-up, adds
 * values reached through store chains and the retained values, and puts them on a work list.
 * PropagateRelevance then goes backwards: from an instruction to its sources and to the block that
 * decides whether it runs, and from a block to the condition, breaks, continues or callers that
 * control it. The relevance flags double as the visited set, so both lists run dry even on loops.
 */
#include "CFG.h"

#include "FrontEndSession.h"
#include "HwLimits.h"
#include "IRInst.h"
#include "IROpcodes.h"
#include "OpcodeInfo.h"
#include "support/Arena.h"

namespace sc {

namespace {

constexpr int32_t kTypeEP = 6;
constexpr int32_t kTypeES = 7;
constexpr int32_t kTypeMEM = 48;
constexpr int32_t kTypeCLD = 66;
constexpr int32_t kTypeCUD = 67;
constexpr int32_t kTypeEF = 105;
constexpr int32_t kOpcodeTfWrite = 320;
// The kind-data byte of a ring export whose value is written elsewhere.
constexpr int32_t kRingValueElsewhereWord = 7;

bool IsExport(const IRInst* inst) { return inst->Info() && (inst->Info()->Flag(1, 4) || inst->Info()->Flag(1, 5)); }

int32_t DestinationType(const IRInst* inst) { return inst->HasDestination() ? inst->GetOperand(0)->regType : -1; }

// Sources past the opcode's own count chain to earlier instructions of the
// same kind (memory chains, data-share store chains).
int32_t OwnSourceCount(const IRInst* inst) {
    // A store whose opcode takes 2 sources but which has 3 operands keeps a chain link in operand
    // 3. Where the opcode gives -1, the full count is returned, and the chain walks find no link
    // past it.
    const int32_t count = inst->Info() ? inst->Info()->GetOperandCount(inst) : -1;
    return count < 0 ? inst->OperandCount() : count;
}

} // namespace

void CFG::MarkOutputRelevant() {
    Arena* arena = compiler_->EnsureArena(CompileSession::kArenaFrontEnd);
    auto* insts = arena->New<ArenaVector<IRInst*>>(arena);
    auto* blocks = arena->New<ArenaVector<Block*>>(arena);
    HwLimits* hw = compiler_->HardwareObject();
    const bool vertexLike = stageKind_ == 0 || stageKind_ == 5;
    const bool ringStage = hw && ((stageKind_ == 0 && hw->IsExportStageVertex()) ||
                                  (stageKind_ == 5 && hw->IsExportStageDomain()));
    const bool localVertex = hw && stageKind_ == 0 && hw->IsLocalStageVertex();
    const bool streamOut = hw && vertexLike && hw->StreamOutEnabled();
    // The flag goes on before the push, so an instruction is queued once here. One that already
    // has it on entry is taken as done and its sources are not walked again.
    auto mark = [&](IRInst* inst) {
        if (!inst || (inst->Flags() & IRInst::kFlagOutputRelevant)) return;
        inst->SetFlags(IRInst::kFlagOutputRelevant);
        insts->PushBack(inst);
    };

    ArenaHashSet::Iterator it(&markedInsts_);
    while (void* element = it.Next()) {
        auto* root = static_cast<IRInst*>(element);
        if (!(root->Flags() & IRInst::kFlagLive)) continue;
        const int32_t type = DestinationType(root);
        const bool handsOn = type == kTypeEP || type == kTypeES || type == kTypeCLD || type == kTypeCUD ||
                             type == kTypeEF || root->Opcode() == kOpcodeTfWrite ||
                             (root->Opcode() == IrExportRingYB && ringStage) || (IsExport(root) && streamOut);
        if (handsOn) mark(root);
        // A local stage's fence waits for the data-share stores chained to
        // it: what they store is handed on.
        const OpcodeInfo* info = root->Info();
        if (info && info->Flag(4, 5) && root->KindData(1) != 0 && localVertex) {
            // Chains come from the program's instructions; one that meets
            // itself again ends there.
            const int32_t walk = NextVisitMark();
            IRInst* store = root->GetOperandDef(1);
            while (store && store->Info() && store->Info()->Flag(5, 3) && store->Visit() != walk) {
                store->SetVisit(walk);
                const int32_t own = OwnSourceCount(store);
                // Marks what the store reads from operand 2 up, not operand 1 and not the store
                // itself.
                for (int32_t i = 2; i <= own; ++i) mark(store->GetOperandDef(i));
                IRInst* next = nullptr;
                for (int32_t i = own + 1; i <= store->OperandCount() && !next; ++i) {
                    IRInst* def = store->GetOperandDef(i);
                    if (def && def->Info() && def->Info()->Flag(5, 3)) next = def;
                }
                store = next;
            }
        }
        if (type == kTypeMEM) {
            // A fresh mark per root: a chain shared by two roots is walked for both, and a link
            // met twice in one walk ends it.
            const int32_t walk = NextVisitMark();
            for (IRInst* link = root; link && link->Visit() != walk;) {
                link->SetVisit(walk);
                if (link->Opcode() == IrExportRingYB && (link->KindData(kRingValueElsewhereWord) & 0xFFu) == 0)
                    mark(link->GetOperandDef(1));
                IRInst* next = nullptr;
                for (int32_t i = OwnSourceCount(link) + 1; i <= link->OperandCount() && !next; ++i) {
                    IRInst* def = link->GetOperandDef(i);
                    if (def && DestinationType(def) == kTypeMEM) next = def;
                }
                link = next;
            }
        }
    }
    // Retained values are queued without being flagged: their sources and controlling blocks
    // become relevant, but this push does not make the values themselves relevant.
    for (void* value : *retainedValues_) {
        auto* inst = static_cast<IRInst*>(value);
        if (inst && (inst->Flags() & IRInst::kFlagLive)) insts->PushBack(inst);
    }
    PropagateRelevance(insts, blocks);
}

void CFG::PropagateRelevance(ArenaVector<IRInst*>* insts, ArenaVector<Block*>* blocks) {
    auto markInst = [&](IRInst* inst) {
        if (!inst || (inst->Flags() & IRInst::kFlagOutputRelevant)) return;
        inst->SetFlags(IRInst::kFlagOutputRelevant);
        insts->PushBack(inst);
    };
    auto markBlock = [&](Block* block) {
        if (!block || (block->Flags() & Block::kFlagOutputRelevant)) return;
        block->SetFlags(Block::kFlagOutputRelevant);
        blocks->PushBack(block);
    };
    // A block that runs on every path needs no controlling condition.
    auto markDecided = [&](Block* block) {
        if (block && !block->IsAny() && !(block->Flags() & Block::kFlagAlwaysExecuted)) markBlock(block);
    };
    while (!insts->Empty() || !blocks->Empty()) {
        if (!blocks->Empty()) {
            Block* block = blocks->PopBack();
            Block* header = block->FindControllingHeader();
            if (header && header->IsIfHeader()) {
                markInst(header->Condition());
            } else if (header && header->IsLoopHeader()) {
                // Which pass of the loop is the last one depends on its breaks and continues too,
                // so the blocks that hold them become relevant and bring in their own conditions.
                markInst(header->LoopControl());
                if (Block* post = header->PostLoopFooter())
                    for (uint32_t i = 0; i < post->PredecessorCount(); ++i)
                        if (Block* pred = post->Predecessor(i); pred && pred->IsBreak()) markBlock(pred);
                if (Block* footer = header->Footer())
                    for (uint32_t i = 0; i < footer->PredecessorCount(); ++i)
                        if (Block* pred = footer->Predecessor(i); pred && pred->IsContinue()) markBlock(pred);
            } else if (!header && block->Function() && block->Function()->IsSubrEntry()) {
                // Inside a subroutine with no controlling header, the block runs when a caller
                // does, so relevance passes to the calling blocks.
                Block* entry = block->Function();
                for (uint32_t i = 0; i < entry->CallerCount(); ++i) markBlock(entry->Caller(i));
            }
            continue;
        }
        IRInst* inst = insts->PopBack();
        for (int32_t i = 1; i <= inst->OperandCount(); ++i) markInst(inst->GetOperandDef(i));
        Block* block = inst->GetBlock();
        if (!block) continue;
        // A phi's value depends on the way control came in, so its predecessors are marked instead
        // of its own block. After an if that sets 1 or 2 the join runs on every path, yet the if's
        // condition picks the value.
        if (inst->Opcode() == IrPhi) {
            for (uint32_t i = 0; i < block->PredecessorCount(); ++i) markDecided(block->Predecessor(i));
        } else {
            markDecided(block);
        }
    }
}

} // namespace sc
