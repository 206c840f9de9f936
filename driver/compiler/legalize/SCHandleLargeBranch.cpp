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

#include <cstddef>
#include <cstdio>
#include <cstdlib>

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

// Visits the id of each block the branch names. A label keeps its block's
// id beside the block (SCInst::SetSrcBlock sets both, a copy takes both),
// so the target block itself, which the size walk reads nowhere else, is
// not read; nor is a slot that holds no label while the branch keeps its
// labels in the first (SCInst::SlotsMayHoldLabels): a conditional branch's
// condition, its other source, lies on a line of its own.
template <class Visit> void ForEachTarget(const SCInst& branch, Visit&& visit) {
#ifndef NDEBUG
    for (uint32_t s = branch.SlotsMayHoldLabels(); s < branch.SrcSlotCount(); ++s)
        if (const SCOperand* op = branch.GetSrcOperand(s); op != nullptr && op->kind == OPERAND_BLOCK_LABEL) {
            std::fprintf(stderr, "instruction %d holds a label in slot %u unmarked\n", branch.id, s);
            std::abort();
        }
#endif
    for (uint32_t s = 0; s < branch.SlotsMayHoldLabels(); ++s) {
        const SCOperand* op = branch.GetSrcOperand(s);
        if (op == nullptr || op->kind != OPERAND_BLOCK_LABEL || op->Block() == nullptr) continue;
#ifndef NDEBUG
        if (static_cast<uint32_t>(op->number) != op->Block()->id) {
            std::fprintf(stderr, "a label names block %u and keeps the id %d\n", op->Block()->id, op->number);
            std::abort();
        }
#endif
        visit(static_cast<uint32_t>(op->number));
    }
}

// The size walk goes in two passes, a window of blocks at a time. The
// first reads each block's id and counts alone, in layout order, from the
// layout's ids and the graph's counts by id (no line of any block), and
// lists the blocks holding a call, a jump, a kill or a branch; the second
// reads those blocks' last instructions in the order of that dense list,
// one window behind the first. It takes its addresses from the list, so it
// asks for its lines far enough ahead for memory to answer, where one walk
// that went from a block to its last instruction and on to the label it
// names waited at each step of that chain: some blocks ahead of the one it
// takes, for the block's last instruction (which the graph's copy names,
// so the block itself is read only for a jump's region or for a control
// instruction before its last), then for its labels' operands and,
// for a jump, the region its block lies in (asked for with the
// instruction, as the line of the block that names it).
constexpr uint32_t kWindow = 256;
constexpr uint32_t kEndInstAhead = 16;
constexpr uint32_t kEndLabelAhead = 8;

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

// Called as the second pass leaves the branch's block: `end` is where the
// block ends as the starts stand, and `shift` what the block's end moves by.
// A label laid out at or before the branch's block starts before `end`, a
// later one at or after it, and one of no block in the layout holds -1.
[[gnu::always_inline]] inline void SCHandleLargeBranch::NoteBranch(const SCBlock& block, SCInst* branch, int32_t end,
                                                                   int32_t shift, bool forkBackJump) {
    if (branch->opcode == SCOpCallBlock) return;
    // A fork that jumps back at all takes the long form, whatever the size.
    if (forkBackJump && branch->opcode == kOpFork && !IsForkWithPair(*branch)) {
        bool back = false;
        ForEachTarget(*branch, [&](uint32_t target) {
            const int32_t start = starts_[target];
            back = back || (start >= 0 && start < end);
        });
        if (back) {
            AddAddressPair(branch, true);
            rewroteFork_ = true;
        }
    }
    if (branch->opcode == kOpFork && IsForkWithPair(*branch)) return;
    if (branch->opcode == kOpBranch && block.region != nullptr && block.region->IsJumpTable()) {
        reaches_.push_back({branch, end + shift, kAnyDistance});
        return;
    }
    ForEachTarget(*branch, [&](uint32_t target) { reaches_.push_back({branch, end + shift, target}); });
}

int32_t SCHandleLargeBranch::ComputeOffsets() {
    SCCFG& cfg = *ir::CurrentCFG(compiler_);
    const bool forkBackJump = ir::TestOption(compiler_, kOptionForkBackJump);
    starts_.assign(cfg.madeBlocks.Size(), -1);
    const SCBlockLayout& layout = cfg.Layout();
    const uint32_t count = layout.Size();
    SCBlock* const* blocks = layout.Data();
    // Two windows' ends at most: those taken go as each window is.
    ends_.clear();
    ends_.reserve(2 * kWindow);
    // Most blocks end in a branch of one label.
    reaches_.clear();
    reaches_.reserve(count);
    shifts_.clear();
    // Dwords beyond two an instruction, in the blocks up to the one taken.
    int32_t shift = 0;
    StreamAhead stream;
    size_t taken = 0;
    auto takeEnds = [&](size_t upTo) {
        const size_t known = ends_.size();
        for (; taken < upTo; ++taken) {
            const size_t k = taken;
            if (k + kEndInstAhead < known) {
                const BlockEnd& ahead = ends_[k + kEndInstAhead];
                PrefetchInst(ahead.last);
                __builtin_prefetch(&blocks[ahead.index]->region);
            }
            if (k + kEndLabelAhead < known) {
                const BlockEnd& ahead = ends_[k + kEndLabelAhead];
                for (uint32_t s = 0; s < ahead.last->SlotsMayHoldLabels() && s < 3; ++s)
                    __builtin_prefetch(ahead.last->GetSrcOperand(s));
                if (ahead.last->opcode == kOpBranch)
                    if (const CFRegion* region = blocks[ahead.index]->region; region != nullptr)
                        __builtin_prefetch(region);
            }
            const BlockEnd& end = ends_[k];
            const SCBlock& b = *blocks[end.index];
            SCInst* last = end.last;
            const int32_t before = shift;
            const bool lastBranch = last->IsBranch();
            // One whose only such instruction is its last (most branches end
            // their blocks) is read at its last alone.
            if (end.controls > (SCInst::IsControlInst(*last, lastBranch) ? 1u : 0u))
                for (SCInst* inst = b.FirstInst(); inst != last; inst = inst->NextInBlock()) {
                    stream.At(inst);
                    shift += InstDwords(*inst) - 2;
                    if (inst->opcode == kOpKill) killList_.push_back(inst);
                }
            shift += InstDwords(*last) - 2;
            if (last->opcode == kOpKill) killList_.push_back(last);
            if (shift != before) shifts_.push_back({end.index, shift});
            // The starts still leave out the shift, so the block's end does
            // as well where the fork check compares the two.
            if (lastBranch) NoteBranch(b, last, end.end, shift, forkBackJump);
        }
    };
    // Every instruction but a call, a jump or a kill counts two dwords, and
    // only a branch names labels: a block holding none of them is taken at
    // its counts, and the starts are set as if each of those counted two as
    // well (they are moved once all are known where one did not).
    // The counts come from the graph's dense copy by id and the ids from
    // the layout's, so this pass reads no block.
    const uint32_t* ids = layout.Ids();
    const SCCFG::LinkedCounts* counts = cfg.linkedById.Data();
    int32_t sum = 0;
    for (uint32_t from = 0; from < count; from += kWindow) {
        const size_t before = ends_.size();
        const uint32_t to = count - from > kWindow ? from + kWindow : count;
        for (uint32_t i = from; i < to; ++i) {
            const uint32_t id = ids[i];
            const SCCFG::LinkedCounts linked = counts[id];
#ifndef NDEBUG
            // The graph's check compares the copy only where a pass asks for
            // it; here, the one reader, every run of the step does.
            if (const SCBlock* b = blocks[i]; b->id != id || linked.insts != b->instsLinked ||
                                              linked.controls != b->controlInstsLinked ||
                                              linked.last != b->LastInst()) {
                std::fprintf(stderr, "the graph's copy of block %u's counts is stale\n", b->id);
                std::abort();
            }
#endif
            starts_[id] = sum;
            sum += 2 * static_cast<int32_t>(linked.insts);
            if (linked.controls != 0) ends_.push_back({i, sum, linked.controls, linked.last});
        }
        takeEnds(before);
        ends_.erase(ends_.begin(), ends_.begin() + static_cast<std::ptrdiff_t>(taken));
        taken = 0;
    }
    takeEnds(ends_.size());
    return sum + shift;
}

// Moves each block's start by the dwords the calls, jumps and kills before
// it count beyond two an instruction.
void SCHandleLargeBranch::ShiftStarts() {
    const SCBlockLayout& layout = ir::CurrentCFG(compiler_)->Layout();
    const uint32_t* ids = layout.Ids();
    for (size_t s = 0; s < shifts_.size(); ++s) {
        const uint32_t to = s + 1 < shifts_.size() ? shifts_[s + 1].index + 1 : layout.Size();
        for (uint32_t i = shifts_[s].index + 1; i < to; ++i) starts_[ids[i]] += shifts_[s].shift;
    }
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
    ShiftStarts();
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
