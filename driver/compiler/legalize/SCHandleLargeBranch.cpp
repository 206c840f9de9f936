#include "SCHandleLargeBranch.h"

#include "CFRegion.h"
#include "IRContext.h"
#include "SCBlock.h"
#include "SCBlockLayout.h"
#include "SCCFG.h"
#include "SCInst.h"
#include "SCOpcodes.h"
#include "SCOperand.h"
#include "SCTargetInfo.h"

namespace sc {

namespace {

constexpr uint32_t kOpKill = 299;
constexpr uint32_t kOpBranch = 364;
constexpr uint32_t kOpFork = 375;
constexpr uint32_t kOptionShortReach = 15;
constexpr uint32_t kOptionForkBackJump = 113;

// Two dwords an instruction (most encode in one or two). A call counts a
// dword a source: the one a call has is the callee's label, and the short
// call is a single word with the distance in it (the encoder widens a call
// out of reach itself, so this pass never marks one).
int32_t InstDwords(const SCInst& inst) {
    if (inst.opcode == SCOpCallBlock) return static_cast<int32_t>(inst.SrcSlotCount());
    // A back edge keeping the live lanes becomes four instructions.
    if (inst.opcode == kOpBranch && inst.SrcSlotCount() > 3) return 4;
    return 2;
}

bool IsForkWithPair(const SCInst& inst) {
    return inst.opcode == kOpFork && inst.GetDstCount() > 0 && inst.GetDstKind(0) == OPERAND_SCALAR_TEMP;
}

} // namespace

const SCHandleLargeBranch::BlockOffsets& SCHandleLargeBranch::Offsets(const SCBlock* block) const {
    return offsets_[block->id];
}

// Destination 0 becomes a fresh pair; with `keepWrites` what it held moves
// to destination 1 and VCC, which the long conditional form overwrites,
// becomes destination 2.
void SCHandleLargeBranch::AddAddressPair(SCInst* inst, bool keepWrites) {
    const SCTargetInfo& target = ir::Target(compiler_);
    if (keepWrites) {
        if (inst->GetDstCount() > 0 && inst->GetDst(0) != nullptr) inst->SetDstOperand(1, inst->GetDst(0));
        inst->SetDst(2, OPERAND_VCC, 0, target.GetRegKindSize(OPERAND_VCC));
    }
    inst->SetDst(0, OPERAND_SCALAR_TEMP, static_cast<int32_t>(ir::NextRegNumber(compiler_, OPERAND_SCALAR_TEMP)),
                 2 * target.GetRegKindSize(OPERAND_SCALAR_TEMP));
}

int32_t SCHandleLargeBranch::ComputeOffsets() {
    SCCFG& cfg = *ir::CurrentCFG(compiler_);
    int32_t sum = 0;
    offsets_.assign(cfg.madeBlocks.Size(), BlockOffsets{});
    StreamAhead stream;
    cfg.Layout().Forward([&](SCBlock* b) {
        BlockOffsets* offsets = &offsets_[b->id];
        offsets->start = sum;
        for (SCInst* inst = b->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) {
            stream.At(inst);
            sum += InstDwords(*inst);
            if (inst->opcode == kOpKill) killList_.push_back(inst);
        }
        offsets->end = sum;
    });
    if (!ir::TestOption(compiler_, kOptionForkBackJump)) return sum;
    // A fork that jumps back at all takes the long form, whatever the size.
    for (SCBlock* b = cfg.FirstBlock(); b != nullptr; b = b->NextBlock()) {
        SCInst* last = b->LastInst();
        if (last == nullptr || last->opcode != kOpFork || !last->IsBranch()) continue;
        for (uint32_t s = 0; s < last->SrcSlotCount() && !IsForkWithPair(*last); ++s) {
            const SCOperand* op = last->GetSrcOperand(s);
            if (op == nullptr || op->kind != OPERAND_BLOCK_LABEL || op->Block() == nullptr) continue;
            const int32_t start = Offsets(op->Block()).start;
            if (start < 0 || start >= Offsets(b).end) continue;
            AddAddressPair(last, true);
            rewroteFork_ = true;
        }
    }
    return sum;
}

bool SCHandleLargeBranch::NeedsLongForm(const SCBlock* block, const SCInst& branch, int32_t hi, int32_t lo) const {
    if (branch.opcode == kOpBranch && block->region != nullptr && block->region->IsJumpTable()) return true;
    for (uint32_t s = 0; s < branch.SrcSlotCount(); ++s) {
        const SCOperand* op = const_cast<SCInst&>(branch).GetSrcOperand(s);
        if (op == nullptr || op->kind != OPERAND_BLOCK_LABEL || op->Block() == nullptr) continue;
        const int32_t distance = Offsets(op->Block()).start - Offsets(block).end;
        if (distance > hi || distance < lo) return true;
    }
    return false;
}

bool SCHandleLargeBranch::Run() {
    const bool shortReach = ir::TestOption(compiler_, kOptionShortReach);
    const int32_t hi = shortReach ? 4095 : 8191;
    const int32_t lo = shortReach ? -4096 : -8192;
    const uint32_t blocks = ir::CurrentCFG(compiler_)->Layout().Size();
    // A fork rewritten for jumping back changed the program even when it is
    // small enough for every other branch.
    return MarkFarBranches(blocks, hi, lo) || rewroteFork_;
}

bool SCHandleLargeBranch::MarkFarBranches(uint32_t blocks, int32_t hi, int32_t lo) {
    // Too few blocks to hold a branch worth marking.
    const int32_t size = blocks < 4 ? 0 : ComputeOffsets();
    if (size <= hi) return false;
    SCCFG& cfg = *ir::CurrentCFG(compiler_);
    bool changed = !killList_.empty();
    for (SCInst* kill : killList_)
        kill->SetDst(1, OPERAND_SCALAR_TEMP, static_cast<int32_t>(ir::NextRegNumber(compiler_, OPERAND_SCALAR_TEMP)),
                     2 * ir::Target(compiler_).GetRegKindSize(OPERAND_SCALAR_TEMP));
    cfg.Layout().Forward([&](SCBlock* b) {
        SCInst* branch = b->LastInst();
        if (branch == nullptr || !branch->IsBranch() || branch->opcode == SCOpCallBlock || IsForkWithPair(*branch))
            return;
        if (!NeedsLongForm(b, *branch, hi, lo)) return;
        AddAddressPair(branch, branch->GetDstCount() > 0 && branch->GetDstKind(0) != OPERAND_NONE);
        changed = true;
    });
    return changed;
}

} // namespace sc
