#include "CFG.h"

#include "FrontEndSession.h"
#include "IROpcodes.h"
#include "IRInst.h"
#include "RegisterTypeTable.h"
#include "VRegInfo.h"
#include "support/Arena.h"
#include "support/BitVector.h"

namespace sc {

namespace {

constexpr int32_t kTypeR = 0;
// Only the first component of a memory or entity-id register carries a
// value; their phis write that one.
constexpr uint64_t kWriteFirst = 0x44444477u;
// Liveness prunes phis of temporaries when it was computed.
constexpr uint32_t kOptionLiveness = 76;

bool WritesFirstOnly(int32_t type) {
    static const int32_t kMem = RegisterTypeTable::Find("MEM");
    static const int32_t kEntityId = RegisterTypeTable::Find("ENTITY_ID");
    return type == kMem || type == kEntityId;
}

// Per block number: the register (as its stamp) that last put the block in
// each of the three sets. A new stamp per register empties all three at
// once, so the placement costs the blocks it touches, not the block count
// per register.
struct PlacementSets {
    int32_t* hasPhi;
    int32_t* defining;
    int32_t* queued;
};

} // namespace

void Block::RequestPhi(VRegInfo* reg) {
    if (!phiRequests_) {
        Arena* arena = compiler_->EnsureArena(CompileSession::kArenaFrontEnd);
        phiRequests_ = arena->New<ArenaVector<VRegInfo*>>(arena);
    }
    phiRequests_->PushBack(reg);
}

void CFG::PlacePhis() {
    Arena* scratch = compiler_->EnsureArena(CompileSession::kArenaScratch);
    const auto blockNumbers = static_cast<uint32_t>(compiler_->BlockNumbersIssued());
    PlacementSets sets{static_cast<int32_t*>(scratch->AllocZeroed(blockNumbers, sizeof(int32_t))),
                       static_cast<int32_t*>(scratch->AllocZeroed(blockNumbers, sizeof(int32_t))),
                       static_cast<int32_t*>(scratch->AllocZeroed(blockNumbers, sizeof(int32_t)))};
    const bool pruneDeadTemps = compiler_->TestOption(kOptionLiveness);
    ArenaVector<IRInst*> defs(scratch);
    ArenaVector<Block*> worklist(scratch);
    auto inRange = [blockNumbers](const Block* block) {
        return block && block->Id() >= 0 && static_cast<uint32_t>(block->Id()) < blockNumbers;
    };
    for (uint32_t r = 0; r < VRegCount(); ++r) {
        VRegInfo* reg = VRegAt(r);
        if (reg->RegNum() < 0 || reg->DefinitionCount() == 0) continue;
        const int32_t stamp = static_cast<int32_t>(r) + 1;
        defs.Clear();
        reg->CopyDefinitions(&defs);
        for (IRInst* def : defs) {
            Block* block = def->IsLinked() ? def->GetBlock() : nullptr;
            if (!inRange(block) || block->IsRemoved()) continue;
            const auto id = static_cast<uint32_t>(block->Id());
            sets.defining[id] = stamp;
            if (sets.queued[id] != stamp) {
                sets.queued[id] = stamp;
                worklist.PushBack(block);
            }
        }
        // A temporary takes a phi only where it is still read after the join.
        const bool prune = pruneDeadTemps && reg->RegType() == kTypeR && reg->Id() >= 0;
        while (!worklist.Empty()) {
            Block* block = worklist.PopBack();
            if (!block->Function()) continue;
            for (Block* join : block->DominanceFrontier()) {
                if (!inRange(join)) continue;
                const auto id = static_cast<uint32_t>(join->Id());
                if (sets.hasPhi[id] == stamp) continue;
                if (prune) {
                    const BitVector* liveIn = join->LiveIn();
                    const auto bit = static_cast<uint64_t>(reg->Id());
                    if (liveIn && (bit >= liveIn->BitCount() || !liveIn->Test(bit))) continue;
                }
                join->RequestPhi(reg);
                sets.hasPhi[id] = stamp;
                sets.defining[id] = stamp;
                if (sets.queued[id] != stamp) {
                    sets.queued[id] = stamp;
                    worklist.PushBack(join);
                }
            }
        }
    }
}

void CFG::InsertPhis(Block* block) {
    const auto sources = static_cast<int32_t>(block->PredecessorCount());
    while (block->PhiRequestCount() > 0) {
        VRegInfo* reg = block->TakePhiRequest();
        IRInst* phi = IRInst::Create(IrPhi, compiler_, true);
        phi->SetOperandVReg(0, reg, compiler_);
        phi->SetOperandSwizzle(0, WritesFirstOnly(reg->RegType()) ? kWriteFirst : IRInst::kWriteAll);
        phi->SetFlags2(IRInst::kFlag2Destination);
        // Until values are numbered each way in reads the register as the
        // predecessor leaves it.
        for (int32_t i = 1; i <= sources; ++i) {
            phi->SetOperandVReg(i, reg, compiler_);
            phi->SetOperandSwizzle(i, IRInst::kIdentitySwizzle);
        }
        phi->SetOperandCount(sources);
        block->InsertAtStart(phi);
        RegisterInstOperands(phi);
        CountPhi();
    }
    block->SetFlags(Block::kFlagPhisInserted);
}

void CFG::RunSSAPipeline() {
    RemoveUnreachableBlocks();
    ComputeDominators();
    // The blocks that dominate the exit run on every path.
    for (Block* block = exitBlock_; block; block = block->ImmediateDominator()) {
        block->SetFlags(Block::kFlagAlwaysExecuted);
        if (block == entryBlock_) break;
    }
    PlacePhis();
    for (Block* block = FirstBlock(); block; block = NextBlock(block))
        if (block->PhiRequestCount() > 0) InsertPhis(block);
    CountFunctionInsts();
    NormalizeStructuredBlocks();
    CheckGraph();
}

} // namespace sc
