#include "SCHandleLargeBranch.h"

#include "CFRegion.h"
#include "IRContext.h"
#include "SCBlock.h"
#include "SCBlockLayout.h"
#include "SCCFG.h"
#include "SCInst.h"
#include "SCInstPrefetch.h"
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

template <class Visit> void ForEachTarget(const SCInst& branch, Visit&& visit) {
    for (uint32_t s = 0; s < branch.SrcSlotCount(); ++s) {
        const SCOperand* op = branch.GetSrcOperand(s);
        if (op != nullptr && op->kind == OPERAND_BLOCK_LABEL && op->Block() != nullptr) visit(op->Block());
    }
}

// The size walk reads of a block its id and its counts; of a block that
// holds a call, a jump, a kill or a branch, its last instruction link, and
// of that instruction its opcode and source slots and the label operand
// they name; the layout's own look-ahead asks for the block's edge lists
// besides, which this walk never reads. Each line is asked for once what it
// is read through has had time to arrive, and only where the walk reads it.
constexpr uint32_t kBlockAhead = 16;
constexpr uint32_t kLastInstAhead = 8;
constexpr uint32_t kLabelAhead = 4;

[[gnu::always_inline]] inline void PrefetchSizeWalkAhead(SCBlock* const* blocks, uint32_t count, uint32_t i) {
    if (i + kBlockAhead < count) {
        __builtin_prefetch(&blocks[i + kBlockAhead]->id);
        __builtin_prefetch(&blocks[i + kBlockAhead]->controlInstsLinked);
    }
    if (i + kLastInstAhead < count && blocks[i + kLastInstAhead]->controlInstsLinked > 0)
        PrefetchInst(blocks[i + kLastInstAhead]->LastInst());
    if (i + kLabelAhead < count && blocks[i + kLabelAhead]->controlInstsLinked > 0)
        if (const SCInst* last = blocks[i + kLabelAhead]->LastInst(); last->SrcSlotCount() > 0)
            __builtin_prefetch(last->GetSrcOperand(0));
}

} // namespace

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
    const bool forkBackJump = ir::TestOption(compiler_, kOptionForkBackJump);
    int32_t sum = 0;
    starts_.assign(cfg.madeBlocks.Size(), -1);
    const SCBlockLayout& layout = cfg.Layout();
    // Most blocks end in a branch of one label.
    reaches_.clear();
    reaches_.reserve(layout.Size());
    StreamAhead stream;
    SCBlock* const* blocks = layout.Data();
    for (uint32_t i = 0; i < layout.Size(); ++i) {
        PrefetchSizeWalkAhead(blocks, layout.Size(), i);
        SCBlock* b = blocks[i];
        starts_[b->id] = sum;
        // Every instruction but a call, a jump or a kill counts two dwords
        // and is not gathered, and only a branch names labels: a block
        // without any of them is not read past its counts, and one whose
        // only such is its last (most branches end their blocks) is read
        // at its last alone.
        if (b->controlInstsLinked == 0) {
            sum += 2 * static_cast<int32_t>(b->instsLinked);
            continue;
        }
        SCInst* last = b->LastInst();
        const bool lastBranch = last->IsBranch();
        if (b->controlInstsLinked > (SCInst::IsControlInst(*last, lastBranch) ? 1u : 0u)) {
            for (SCInst* inst = b->FirstInst(); inst != last; inst = inst->NextInBlock()) {
                stream.At(inst);
                sum += InstDwords(*inst);
                if (inst->opcode == kOpKill) killList_.push_back(inst);
            }
        } else {
            sum += 2 * static_cast<int32_t>(b->instsLinked - 1);
        }
        sum += InstDwords(*last);
        if (last->opcode == kOpKill) killList_.push_back(last);
        if (lastBranch) NoteBranch(*b, last, sum, forkBackJump);
    }
    return sum;
}

// Called as the walk leaves the branch's block: the blocks laid out up to
// it have their starts, the later ones still hold -1.
void SCHandleLargeBranch::NoteBranch(const SCBlock& block, SCInst* branch, int32_t end, bool forkBackJump) {
    if (branch->opcode == SCOpCallBlock) return;
    // A fork that jumps back at all takes the long form, whatever the size.
    if (forkBackJump && branch->opcode == kOpFork && !IsForkWithPair(*branch)) {
        bool back = false;
        ForEachTarget(*branch, [&](const SCBlock* target) {
            const int32_t start = starts_[target->id];
            back = back || (start >= 0 && start < end);
        });
        if (back) {
            AddAddressPair(branch, true);
            rewroteFork_ = true;
        }
    }
    if (IsForkWithPair(*branch)) return;
    if (branch->opcode == kOpBranch && block.region != nullptr && block.region->IsJumpTable()) {
        reaches_.push_back({branch, end, kAnyDistance});
        return;
    }
    ForEachTarget(*branch, [&](const SCBlock* target) { reaches_.push_back({branch, end, target->id}); });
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
    bool changed = !killList_.empty();
    for (SCInst* kill : killList_)
        kill->SetDst(1, OPERAND_SCALAR_TEMP, static_cast<int32_t>(ir::NextRegNumber(compiler_, OPERAND_SCALAR_TEMP)),
                     2 * ir::Target(compiler_).GetRegKindSize(OPERAND_SCALAR_TEMP));
    // A branch's targets stand together, in layout order.
    const SCInst* marked = nullptr;
    for (const Reach& reach : reaches_) {
        if (reach.branch == marked) continue;
        if (reach.target != kAnyDistance) {
            const int32_t distance = starts_[reach.target] - reach.from;
            if (distance <= hi && distance >= lo) continue;
        }
        AddAddressPair(reach.branch, reach.branch->GetDstCount() > 0 && reach.branch->GetDstKind(0) != OPERAND_NONE);
        marked = reach.branch;
        changed = true;
    }
    return changed;
}

} // namespace sc
