// A geometry stage's ring export writes the vertex that the next message of
// its stream ends. One that no message can follow (a write after the
// program's last emit) writes no vertex: it sends nothing, as on the direct
// path. The chain through the ring handle says which: each message reads the
// link before it, each export the one before it, a phi each way's. The walk
// goes back from every message over the links that write the ring handle.
#include "IRTranslator.h"

#include "frontend/Block.h"
#include "frontend/CFG.h"
#include "frontend/FrontEndSession.h"
#include "frontend/IRInst.h"
#include "support/Arena.h"
#include "support/ArenaVector.h"
#include "support/BitVector.h"

namespace sc {

namespace {

constexpr int32_t kTypeRingHandle = 48;

bool IsChainLink(const IRInst* inst) {
    return inst && inst->HasDestination() && inst->GetOperand(0)->regType == kTypeRingHandle;
}

bool Numbered(const IRInst* inst, const BitVector* marks) {
    return inst->Number() >= 0 && static_cast<uint64_t>(inst->Number()) < marks->BitCount();
}

} // namespace

bool IRTranslator::ReachesAMessage(IRInst* exportInst) {
    if (!messageReached_) {
        CFG* cfg = Compiler()->GetFrontEndCFG();
        Arena* arena = Compiler()->EnsureArena(CompileSession::kArenaTranslation);
        ArenaVector<IRInst*> pending(arena);
        int32_t highest = 0;
        for (Block* block = cfg->FirstBlock(); block; block = cfg->NextBlock(block))
            for (IRInst* inst = block->FirstInstruction(); inst && inst != block->ExitMarker();
                 inst = static_cast<IRInst*>(inst->next)) {
                if (inst->Number() > highest) highest = inst->Number();
                if (IsGeometryMessage(inst)) pending.PushBack(inst);
            }
        messageReached_ = BitVector::Create(static_cast<uint64_t>(highest) + 1u, arena);
        while (!pending.Empty()) {
            IRInst* link = pending.Back();
            pending.PopBack();
            for (int32_t i = 1; i <= link->OperandCount(); ++i) {
                IRInst* before = link->GetOperandDef(i);
                if (!IsChainLink(before) || !Numbered(before, messageReached_) ||
                    messageReached_->Test(static_cast<uint64_t>(before->Number())))
                    continue;
                messageReached_->Set(static_cast<uint64_t>(before->Number()));
                pending.PushBack(before);
            }
        }
    }
    // An instruction outside the graph's lists (none should be) counts as
    // reached: an export is dropped only where no message can follow it.
    if (!Numbered(exportInst, messageReached_)) return true;
    return messageReached_->Test(static_cast<uint64_t>(exportInst->Number())) != 0;
}

} // namespace sc
