#include "ILCombineContext.h"

#include "CFG.h"
#include "FrontEndSession.h"
#include "IRInst.h"
#include "OpcodeInfo.h"
#include "support/Arena.h"

namespace sc {

namespace {

constexpr int32_t kTypeORI = 74;

// A move to an indexed output, or a data-share read, carries its index or
// address as a second extra source.
bool TakesTwoExtraSources(const IRInst* inst) {
    const OpcodeInfo* info = inst->Info();
    if (!info) return false;
    if (info->Flag(5, 7)) return true;
    return info->Flag(3, 6) && inst->HasDestination() && inst->GetOperand(0)->regType == kTypeORI;
}

} // namespace

ILCombineContext* ILCombineContext::Create(IRInst* inst, FrontEndSession* compiler) {
    return compiler->EnsureArena(CompileSession::kArenaFrontEnd)->New<ILCombineContext>(inst, compiler);
}

ILCombineContext::ILCombineContext(IRInst* inst, FrontEndSession* compiler)
    : inst_(inst), selector_(kAllChannels), compiler_(compiler) {
    ClearChannels();
    int32_t count = inst->OpcodeOperandCount();
    if (count < 0) count = 0;
    sourceSlots_ = static_cast<uint32_t>(count) + (TakesTwoExtraSources(inst) ? 2u : 1u);
    Arena* arena = compiler->EnsureArena(CompileSession::kArenaFrontEnd);
    sources_ = static_cast<ILCombineContext**>(arena->AllocZeroed(sourceSlots_ + 1, sizeof(ILCombineContext*)));
    inst->GetCombineList(compiler);
}

ILCombineContext* ILCombineContext::CreateShort(IRInst* inst, uint64_t selector, FrontEndSession* compiler) {
    return compiler->EnsureArena(CompileSession::kArenaFrontEnd)->New<ILCombineContext>(inst, selector, compiler);
}

ILCombineContext::ILCombineContext(IRInst* inst, uint64_t selector, FrontEndSession* compiler) {
    Reset(inst, selector, compiler);
}

ILCombineContext* ILCombineContext::Reset(IRInst* inst, uint64_t selector, FrontEndSession* compiler) {
    ClearChannels();
    inst_ = inst;
    selector_ = selector;
    compiler_ = compiler;
    return this;
}

void ILCombineContext::ClearChannels() {
    for (int c = 0; c < 4; ++c) {
        values_[c] = 0;
        flags_[c] = 0;
        pointers_[c] = nullptr;
    }
}

void ILCombineContext::SetChannel(int channel, uint32_t value, uint8_t flags, void* pointer) {
    values_[channel & 3] = value;
    flags_[channel & 3] = flags;
    pointers_[channel & 3] = pointer;
}

ILCombineContext* ILCombineContext::SourceRecord(int32_t operand) const {
    if (operand < 1 || static_cast<uint32_t>(operand) > sourceSlots_) return nullptr;
    return sources_[operand];
}

bool ILCombineContext::SetSourceRecord(int32_t operand, ILCombineContext* record) {
    if (operand < 1 || static_cast<uint32_t>(operand) > sourceSlots_) return false;
    sources_[operand] = record;
    return true;
}

ArenaVector<ILCombineContext*>* IRInst::GetCombineList(FrontEndSession* compiler) {
    if (combineList_) return combineList_;
    // The list and its records stay as long as the instruction that keeps
    // them: a record in an arena released between phases would leave the
    // instruction pointing at freed memory.
    Arena* arena = compiler->EnsureArena(CompileSession::kArenaFrontEnd);
    combineList_ = arena->New<ArenaVector<ILCombineContext*>>(arena);
    CFG* cfg = compiler->GetFrontEndCFG();
    if (!cfg || !cfg->InSsa()) {
        combineList_->PushBack(ILCombineContext::CreateShort(this, ILCombineContext::kIdentityChannels, compiler));
    }
    return combineList_;
}

void IRInst::SetPhiSourceRecord(int32_t n, ILCombineContext* record) {
    if (n < 0) return;
    (*GetCombineList(compiler_))[static_cast<uint32_t>(n)] = record;
}

ILCombineContext* IRInst::GetCombineRecord(int32_t n) const {
    if (!combineList_ || n < 0 || static_cast<uint32_t>(n) >= combineList_->Size()) return nullptr;
    return combineList_->At(static_cast<uint32_t>(n));
}

} // namespace sc
