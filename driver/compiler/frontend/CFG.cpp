#include "CFG.h"

#include "DbgMap.h"
#include "IRInst.h"
#include "VRegInfo.h"
#include "core/Arena.h"
#include "core/Compiler.h"

namespace {

// Register table key: type (below 128), number and the function the
// register belongs to.
uint64_t RegisterKey(int32_t type, int32_t number, int32_t keyExtra)
{
    return (static_cast<uint64_t>(static_cast<uint32_t>(keyExtra) & 0xFFFFFFu) << 40)
        | (static_cast<uint64_t>(static_cast<uint32_t>(type) & 0xFFu) << 32) | static_cast<uint32_t>(number);
}

int32_t CompareInst(const void* element, const void* key)
{
    int32_t a = static_cast<const IRInst*>(element)->Number();
    int32_t b = static_cast<const IRInst*>(key)->Number();
    return a < b ? -1 : (a == b ? 0 : 1);
}

int32_t HashInst(const void* key)
{
    return static_cast<const IRInst*>(key)->Number();
}

} // namespace

CFG::CFG(Compiler* compiler) : compiler_(compiler)
{
    uint32_t stage = compiler->CurrentStage();
    stageKind_ = (stage == 0 || stage == 1 || stage == 2 || stage == 4 || stage == 5) ? static_cast<int32_t>(stage) : 3;
    Arena* arena = compiler->EnsureArena(CompilerBase::kArenaFrontEnd);
    head_.next = &tail_;
    tail_.prev = &head_;
    regTable_.Init(arena, CompareUnsigned64, HashInt64, 64);
    markedInsts_.Init(arena, CompareInst, HashInst, 4);
    dbgMap_ = arena->New<DbgMap>(arena, arena, compiler->StageFlagBit0());
    entryBlock_ = Block::Create(Block::Kind::kEntry, this, compiler);
    exitBlock_ = Block::Create(Block::Kind::kExit, this, compiler);
    head_.InsertAfter(entryBlock_);
    entryBlock_->InsertAfter(exitBlock_);
}

void CFG::AddBlock(Block* block)
{
    exitBlock_->prev->InsertAfter(block);
}

Block* CFG::FirstBlock() const
{
    return static_cast<Block*>(head_.next);
}

uint32_t CFG::BlockCount() const
{
    uint32_t count = 0;
    for (const DListNode* node = head_.next; node != &tail_; node = node->next)
        ++count;
    return count;
}

VRegInfo* CFG::FindOrCreateVReg(int32_t type, int32_t number, int32_t keyExtra)
{
    uint64_t key = RegisterKey(type, number, keyExtra);
    if (auto* found = static_cast<VRegInfo*>(regTable_.Find(key)))
        return found;
    auto* reg = compiler_->EnsureArena(CompilerBase::kArenaFrontEnd)->New<VRegInfo>(number, type, keyExtra, compiler_);
    regTable_.Set(key, reg);
    return reg;
}

void CFG::MarkInst(IRInst* inst)
{
    inst->SetFlags(IRInst::kFlagMarked);
    if (inst->Number() > highestMarkedNumber_) {
        highestMarkedNumber_ = inst->Number();
        markedInsts_.Insert(inst);
        return;
    }
    if (!markedInsts_.Find(inst))
        markedInsts_.Insert(inst);
}

void CFG::UnmarkInst(IRInst* inst)
{
    inst->ClearFlags(IRInst::kFlagMarked);
    markedInsts_.Remove(inst);
}

bool CFG::IsMarked(IRInst* inst) const
{
    return markedInsts_.Find(inst) != nullptr;
}
