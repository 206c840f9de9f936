#include "SCPeephole.h"

#include "IRContext.h"
#include "PeepholePattern.h"
#include "PeepholePatternIndex.h"
#include "SCBlock.h"
#include "SCCFG.h"
#include "SCInst.h"
#include "SCInstPrefetch.h"
#include "SCOpcodeInfo.h"
#include "SCOperand.h"

#include <algorithm>
#include <climits>
#include <sstream>

namespace sc {

namespace {

constexpr uint32_t kDecidableCombinations = 64;

// The later combinations that agree with `c` in its first `bitsRead` swap
// bits, as a mask: an attempt reading no more than those bits takes the same
// path, so fails where `c` failed.
uint64_t SameFailure(uint32_t c, uint32_t bitsRead, uint32_t combinations) {
    if (bitsRead >= 32 || combinations > kDecidableCombinations) return 0;
    const uint32_t step = 1u << bitsRead;
    uint64_t mask = 0;
    for (uint32_t d = c + step; d < combinations; d += step) mask |= uint64_t{1} << d;
    return mask;
}

} // namespace

SCPeephole::SCPeephole(MachineSession& compiler, PeepholePatternIndex& index)
    : compiler_(compiler), index_(index), uses_(compiler), matcher_(compiler, index, &uses_),
      replacer_(compiler, matcher_, uses_) {}

bool SCPeephole::Disable(const std::string& numberOrName) {
    bool found = false;
    for (const PeepholePattern* pattern : index_.Patterns()) {
        if (numberOrName == pattern->ClassName() || numberOrName == std::to_string(pattern->Number())) {
            const uint32_t slot = pattern->RegistrationIndex();
            if (disabled_.size() <= slot) disabled_.resize(slot + 1, 0);
            disabled_[slot] = 1;
            found = true;
        }
    }
    return found;
}

bool SCPeephole::Run() {
    Prepare();
    Sweep();
    return budgetStopped_;
}

void SCPeephole::Prepare() {
    instCount_ = 0;
    replacer_.NoteRegisteredInsts();
    SCCFG* cfg = ir::CurrentCFG(compiler_);
    if (cfg == nullptr) {
        uses_.Build();
        return;
    }
    ArenaVector<SCBlock*> order(&ir::PassArena(compiler_));
    SCCFG::CollectPostOrderAll(false, *cfg, order, false);
    // The budget counts the instructions of the blocks the sweep visits.
    // When it visits every block those are the ones the use map walks
    // anyway: one walk over a large program's instructions fewer.
    const uint32_t walked = uses_.Build();
    if (order.Size() == cfg->CountBlocks()) {
        instCount_ = walked;
    } else {
        for (uint32_t b = 0; b < order.Size(); ++b) instCount_ += order[b]->InstCount();
    }
}

void SCPeephole::Sweep() {
    budget_ = static_cast<uint32_t>(instCount_ * 4.0);
    retry_.clear();
    negativeGain_.clear();
    SCCFG* cfg = ir::CurrentCFG(compiler_);
    if (cfg == nullptr) return;
    ArenaVector<SCBlock*> order(&ir::PassArena(compiler_));
    SCCFG::CollectPostOrderAll(false, *cfg, order, false);
    // The walk asks for the memory ahead of it: the root filter reads each
    // instruction's sources as it arrives. The operands lie apart from the
    // instructions, and one instruction's attempts take long enough to hide
    // a line from memory: the next one's operands are asked for here.
    StreamAhead stream;
    for (uint32_t b = order.Size(); b-- > 0;) {
        SCInst* next = nullptr;
        for (SCInst* inst = order[b]->FirstInst(); inst != nullptr; inst = next) {
            stream.At(inst);
            // A rewrite puts its new instructions before this one and may
            // retire it: then the walk goes on from its old successor.
            SCInst* following = inst->NextInBlock();
            if (following != nullptr) PrefetchSrcOperands(following);
            TryPatternsAt(*inst, 0);
            if (inst->block != nullptr) {
                next = inst->NextInBlock();
            } else {
                next = following != nullptr && following->block != nullptr ? following : nullptr;
            }
        }
    }
    sweeps_ = 0;
    while (!retry_.empty() && rewrites_ < budget_) {
        ++sweeps_;
        const size_t retryCount = retry_.size();
        std::deque<SCInst*> negative;
        negative.swap(negativeGain_);
        Drain(negative, negative.size(), static_cast<int32_t>(sweeps_));
        // Entries queued again during that drain get no third try.
        negativeGain_.clear();
        Drain(retry_, retryCount, static_cast<int32_t>(sweeps_));
    }
    budgetStopped_ = !retry_.empty();
}

int32_t SCPeephole::Drain(std::deque<SCInst*>& queue, size_t count, int32_t sweep) {
    int32_t gain = 0;
    for (size_t k = 0; k < count && !queue.empty(); ++k) {
        SCInst* inst = queue.front();
        queue.pop_front();
        if (inst->block == nullptr) continue; // retired since it was queued
        gain += TryPatternsAt(*inst, sweep);
    }
    return gain;
}

int32_t SCPeephole::TryPatternsAt(SCInst& inst, int32_t sweep) {
    if (rewrites_ >= budget_) return 0;
    const std::vector<PeepholePattern*>& candidates = index_.FindByOpcode(inst);
    if (candidates.empty()) return 0;
    PeepholeContext best;
    best.priority = INT32_MIN;
    bool negative = false;
    bool deferred = false;
    bool bestRebound = false;
    const bool rootCommutative = SCOpcodeInfo::Row(inst.opcode).commutative != 0;
    const PeepholeRootFilter::Sources rootSources(inst);
    for (PeepholePattern* pattern : candidates) {
        if (pattern->Priority() < best.priority || IsDisabled(*pattern)) continue;
        if (pattern->EarliestSweep() > sweep) {
            if (!deferred) retry_.push_back(&inst);
            deferred = true;
            continue;
        }
        PeepholePatternCounters& counters = CountersOf(*pattern);
        const uint32_t combinations = 1u << pattern->CommutativeCount();
        // Combinations an earlier failed attempt has already decided: they
        // count as tried, but are not matched again.
        uint64_t decided = 0;
        for (uint32_t c = 0; c < combinations; ++c) {
            ++counters.tried;
            if (c < kDecidableCombinations && ((decided >> c) & 1) != 0) continue;
            // The root's swap bit is the first one the match reads.
            const bool rootSwapped = rootCommutative && (c & 1) != 0;
            if (!pattern->RootFilter().MayMatch(rootSources, rootSwapped)) {
                // Without a root swap bit every later combination fails alike.
                if (!rootCommutative) {
                    counters.tried += combinations - c - 1;
                    break;
                }
                decided |= SameFailure(c, 1, combinations);
                continue;
            }
            // An attempt of the best pattern so far (one filed twice under
            // the opcode) rebinds what the rewrite would read.
            if (pattern == best.pattern) bestRebound = true;
            PeepholeContext ctx;
            ctx.pattern = pattern;
            ctx.priority = pattern->Priority();
            ctx.swapCombination = c;
            if (!matcher_.MatchPattern(ctx, inst)) {
                if (ctx.refusedByCondition) ++counters.rejected;
                if (ctx.swapBitsRead == 0) {
                    counters.tried += combinations - c - 1;
                    break;
                }
                decided |= SameFailure(c, ctx.swapBitsRead, combinations);
                continue;
            }
            ++counters.matched;
            if (ctx.priority < 0) {
                ++counters.negativeGain;
                negative = true;
            }
            if (ctx.priority > best.priority) {
                best = ctx;
                bestRebound = false;
                break;
            }
        }
    }
    if (best.pattern == nullptr || best.priority < 0) {
        if (negative) negativeGain_.push_back(&inst);
        return 0;
    }
    // The winning attempt's bindings and swap bits are still in place:
    // later attempts of other patterns wrote only their own. A pattern filed
    // twice under the opcode may have rebound them, and then matching again
    // restores them exactly.
    PeepholeContext ctx = best;
    if (bestRebound) {
        ctx.priority = best.pattern->Priority();
        if (!matcher_.MatchPattern(ctx, inst)) return 0;
    }
    replacer_.Replace(ctx, inst);
    ++rewrites_;
    ++CountersOf(*best.pattern).applied;
    Requeue();
    return ctx.realisedGain;
}

void SCPeephole::Requeue() {
    // The new instructions and their readers may now match patterns that
    // could not match before.
    for (SCInst* made : replacer_.Made()) {
        if (made->block == nullptr) continue;
        retry_.push_back(made);
        for (uint32_t k = 0; k < made->GetDstCount(); ++k) {
            const SCOperand* dst = made->GetDst(k);
            if (dst == nullptr) continue;
            auto range = uses_.EqualRange(dst);
            for (auto it = range.first; it != range.second; ++it) retry_.push_back(it->second.inst);
        }
    }
}

void SCPeephole::GrowCounters(uint32_t slot) {
    const size_t size = std::max<size_t>(slot + 1, index_.Patterns().size());
    counters_.resize(size);
    counted_.resize(size, 0);
}

PeepholePatternCounters SCPeephole::Counters(const PeepholePattern& pattern) const {
    const uint32_t slot = pattern.RegistrationIndex();
    return slot < counted_.size() && counted_[slot] != 0 ? counters_[slot] : PeepholePatternCounters{};
}

std::string SCPeephole::Dump() const {
    std::ostringstream out;
    for (const PeepholePattern* pattern : index_.Patterns()) {
        const bool off = IsDisabled(*pattern);
        const uint32_t slot = pattern->RegistrationIndex();
        const bool counted = slot < counted_.size() && counted_[slot] != 0;
        if (!counted && !off) continue;
        const PeepholePatternCounters c = Counters(*pattern);
        out << pattern->Number() << ' ' << pattern->ClassName() << ": tried " << c.tried << ", matched " << c.matched
            << ", applied " << c.applied << ", rejected " << c.rejected << ", negative gain " << c.negativeGain
            << (off ? ", disabled" : "") << '\n';
    }
    out << "rewrites " << rewrites_ << " of " << budget_ << ", sweeps " << sweeps_
        << (budgetStopped_ ? ", stopped by the budget" : "") << '\n';
    return out.str();
}

} // namespace sc
