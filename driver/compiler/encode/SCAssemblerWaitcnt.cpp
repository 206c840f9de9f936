// Wait counters. Memory, export and message operations complete on their
// own; a hardware counter per kind says how many are still outstanding. The
// walk below keeps a scoreboard per block (SCWaitcntState) and puts a
// wait-counter instruction (497) in front of every instruction that reads or
// overwrites a register an outstanding operation still writes (or reads),
// waiting for exactly as many operations as needed. Loops are walked again
// until their waits stop changing; after three re-walks a full wait goes
// into the latch.
//
//   before:  buffer_load v1 ...; buffer_load v2 ...; v_add v3, v1, v1
//   after:   buffer_load v1 ...; buffer_load v2 ...; s_waitcnt vmcnt(1); v_add ...
#include "CFRegion.h"
#include "IRContext.h"
#include "SCAssembler.h"
#include "SCBlock.h"
#include "SCCFG.h"
#include "SCEmitter.h"
#include "SCInst.h"
#include "SCInstExportBase.h"
#include "SCInstHsaMem.h"
#include "SCInstInternal.h"
#include "SCInstPrefetch.h"
#include "SCInstScalarAlu.h"
#include "SCOpcodes.h"
#include "SCOperand.h"
#include "SCShaderInfo.h"
#include "SCStageDescriptor.h"
#include "SCTargetInfo.h"
#include "SCWaitcntState.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace sc {

namespace {

constexpr uint32_t kOpWaitcnt = 497;
constexpr uint32_t kOpFence = 279;
constexpr uint32_t kOpBarrier = 344;
constexpr uint32_t kOpExport = 277;
constexpr uint32_t kOpControlFlow = 316;
constexpr uint32_t kOpSendMessage = 478;
constexpr uint32_t kOpGlobalAtomicShare = 106;
constexpr int kVm = 0;
constexpr int kLgkm = 1;
constexpr int kExp = 2;
constexpr int kSpare = 3;
constexpr int32_t kMaxLoopPasses = 16;

bool IsFlatFamily(const SCInst& inst) { return inst.IsFlatBase() || inst.IsGlobal() || inst.IsScratch(); }

bool IsScalarMemoryOpcode(uint32_t opcode) {
    return opcode == 371 || opcode == 372 || opcode == 426 || opcode == 437 || opcode == 438;
}

bool IsMemoryKind(uint32_t kind) { return kind == 19 || kind == 20; }

uint32_t ExportKind(const SCInst& inst) { return inst.GetDstCount() > 0 ? inst.GetDstKind(0) : OPERAND_NONE; }

int32_t ImmediateOf(const SCInst& inst, uint32_t k) {
    const SCOperand* op = k < inst.SrcSlotCount() ? inst.GetSrcOperand(k) : nullptr;
    return op != nullptr && op->kind == OPERAND_IMMEDIATE ? static_cast<int32_t>(op->payload) : -1;
}

// Whether other waves may read what a wave wrote to the data share: those of
// a group larger than a wave (or of unknown size), and the next stage's
// waves when a vertex or domain stage runs as the local or export stage,
// whose outputs the hull or geometry stage reads from the data share.
bool FenceSpansWaves(const SCShaderInfo* info) {
    if (info == nullptr) return true;
    const uint32_t stage = info->Stage();
    if ((stage == 0 || stage == 5) &&
        (info->HwStageWord() == 0 || info->HwStageWord() == 2 || info->HwStageWord() == 7))
        return true;
    const uint32_t groupThreads = info->GroupThreadCount();
    return groupThreads == 0 || groupThreads > info->descriptor->stageKind;
}

// The post order with every loop's blocks side by side: the blocks of the
// loop that starts at a header follow it, in the order they had, before any
// block outside it. A loop's latch is then the last of its blocks the walk
// reaches before what follows the loop, and walking the loop again from its
// header walks its own blocks alone: a depth-first order puts what follows a
// loop's exit wherever the search went first, often between the header and
// the latch, so each loop walked again every loop after it.
// The blocks are given by their places in the layout.
template <class InnermostLoop> void LayLoopsOut(std::vector<uint32_t>& order, InnermostLoop innermostLoop) {
    constexpr uint32_t kLoopEntry = 0xffffffffu;
    // A loop's entries: its own blocks and the loops inside it, each loop at
    // the place its first block had.
    struct Entry {
        uint32_t block;
        const WhileLoop* loop;
    };
    std::unordered_map<const WhileLoop*, std::vector<Entry>> entries;
    std::vector<Entry> top;
    auto enclosing = [](const CFRegion* region) -> const WhileLoop* {
        for (const CFRegion* r = region->parent; r != nullptr; r = r->parent)
            if (r->IsWhileLoop()) return static_cast<const WhileLoop*>(r);
        return nullptr;
    };
    // Enters a loop seen for the first time in the entries of the loops
    // around it. The loops not entered yet are entered from the outermost
    // in: an outer loop made by its inner loop's entry would count as
    // entered without a place in its own parent, and its blocks would be lost.
    std::vector<const WhileLoop*> chain;
    auto enter = [&](const WhileLoop* loop) {
        chain.clear();
        for (; loop != nullptr && entries.find(loop) == entries.end(); loop = enclosing(loop)) chain.push_back(loop);
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            const WhileLoop* outer = enclosing(*it);
            (outer != nullptr ? entries[outer] : top).push_back(Entry{kLoopEntry, *it});
            entries.emplace(*it, std::vector<Entry>());
        }
    };
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        const WhileLoop* loop = innermostLoop(*it);
        enter(loop);
        (loop != nullptr ? entries[loop] : top).push_back(Entry{*it, nullptr});
    }
    std::vector<uint32_t> laid;
    laid.reserve(order.size());
    std::vector<std::pair<const std::vector<Entry>*, size_t>> stack{{&top, 0}};
    while (!stack.empty()) {
        auto& [list, next] = stack.back();
        if (next == list->size()) {
            stack.pop_back();
            continue;
        }
        const Entry& e = (*list)[next++];
        if (e.block != kLoopEntry)
            laid.push_back(e.block);
        else
            stack.emplace_back(&entries[e.loop], 0);
    }
    order.assign(laid.rbegin(), laid.rend());
}

// The wait walk reaches the blocks in its own order, far from the order
// they were made in: on a long program each block, and the first
// instruction its list leads to, came from memory as the walk reached it.
// A block's lines the walk reads (its list ends, its predecessor list, its
// region and record pointer) are asked for some places ahead, its first
// instruction once those have had time to arrive. The walk goes down the
// places.
constexpr int32_t kWalkBlockAhead = 8;
constexpr int32_t kWalkInstAhead = 4;

[[gnu::always_inline]] inline void PrefetchWalkAhead(const std::vector<SCBlock*>& blocks, int32_t place) {
    if (place - 1 - kWalkBlockAhead >= 0) {
        const SCBlock* block = blocks[static_cast<size_t>(place - 1 - kWalkBlockAhead)];
        __builtin_prefetch(&block->instHead);
        __builtin_prefetch(&block->predecessors);
        __builtin_prefetch(&block->region);
    }
    if (place - 1 - kWalkInstAhead >= 0)
        if (const SCInst* first = blocks[static_cast<size_t>(place - 1 - kWalkInstAhead)]->FirstInst())
            PrefetchInst(first);
}

} // namespace

SCInstAssemblerPhaseData* SCAssembler::EnsureData(SCInst* inst) {
    if (inst->passData == nullptr) inst->passData = arena_->New<SCInstAssemblerPhaseData>();
    return Data(inst);
}

void SCAssembler::RequestVmWait(SCInst* inst) { EnsureData(inst)->waitVm = true; }
void SCAssembler::RequestLgkmWait(SCInst* inst) { EnsureData(inst)->waitLgkm = true; }

int32_t SCAssembler::WaitCounterLimit(int counter) const {
    switch (counter) {
    case kVm: return static_cast<int32_t>(target->WaitCounterLimit(0));
    case kLgkm: return static_cast<int32_t>(target->WaitCounterLimit(1));
    case kExp: return static_cast<int32_t>(target->WaitCounterLimit(2));
    default: return 0;
    }
}

SCLoopRegionWaitcntPhaseData* SCAssembler::LoopData(WhileLoop* loop) {
    if (loop->passData == nullptr) loop->passData = arena_->New<SCLoopRegionWaitcntPhaseData>();
    return static_cast<SCLoopRegionWaitcntPhaseData*>(loop->passData);
}

void SCAssembler::NoteWaitcntEvents(SCInst* inst, SCWaitcntState* state) {
    const int32_t expLimit = WaitCounterLimit(kExp);
    auto note = [&](int event) { state->NoteEvent(event, *inst, expLimit); };
    if (inst->IsDataShare()) {
        if (inst->opcode == kOpGlobalAtomicShare) note(5);
        note(3);
        return;
    }
    if (IsFlatFamily(*inst)) {
        note(0);
        if (!inst->IsScratch() && !inst->IsGlobal()) note(3);
        bool shared = false;
        bool other = false;
        for (uint32_t k = 0; k < inst->SrcSlotCount(); ++k) {
            const uint32_t kind = inst->GetSrcKind(k);
            shared = shared || kind == 19;
            other = other || (kind >= 20 && kind <= 26) || kind == 40;
        }
        if (shared && other) {
            state->flatMark[kVm] = state->upperBound[kVm];
            state->flatMark[kLgkm] = state->upperBound[kLgkm];
        }
        return;
    }
    if (inst->IsVectorMemory()) {
        note(0);
        // The oldest generation counts the data reads of stores on the export counter.
        if ((inst->IsStore() || inst->IsAtomic()) && target->Family() == 1) note(12);
        return;
    }
    if (inst->opcode == kOpExport) {
        const uint32_t kind = ExportKind(*inst);
        note(kind == OPERAND_PARAM_EXPORT ? 11 : (kind == OPERAND_POSITION_EXPORT ? 10 : 8));
    } else if (IsScalarMemoryOpcode(inst->opcode) || (inst->IsMemory() && inst->IsScalarInst())) {
        // Every scalar-memory access counts, the atomics returning their old
        // value among them. Memory is asked first, as in the size estimate:
        // the scalar side of an internal pseudo is read from its destination.
        note(7);
    } else if (inst->opcode == kOpSendMessage) {
        note(6);
    }
}

void SCAssembler::PlaceWaitcnt(SCInst* inst, SCWaitcntState* state) {
    const uint32_t op = inst->opcode;
    if (op == 307 || op == 311 || op == 322 || (inst->flags & 0x40u) != 0) return;
    // With nothing outstanding no need can be met: the common case of ALU code.
    bool anyPending = state->waitAllPending;
    for (int c = 0; c < SCWaitcntState::kCounters && !anyPending; ++c) anyPending = state->HasPending(c);
    if (!anyPending) return;
    uint32_t mask = 0;
    auto need = [&](int ctr, int32_t x) {
        int32_t& lower = state->lowerBound[ctr];
        const int32_t upper = state->upperBound[ctr];
        if (x == -1) {
            lower = upper;
        } else if (lower < x && x <= upper) {
            bool full = state->IsOutOfOrder(ctr);
            // A flat access may have gone to either memory: its mark waits for all.
            if (ctr == kVm)
                full = full ||
                       (state->lowerBound[kLgkm] < state->flatMark[kLgkm] &&
                        state->flatMark[kLgkm] <= state->upperBound[kLgkm]) ||
                       (lower < state->flatMark[kVm] && state->flatMark[kVm] <= upper);
            lower = full ? upper : x;
        } else {
            return;
        }
        mask |= 1u << ctr;
    };
    auto fullWait = [&](int ctr) {
        if (state->HasPending(ctr)) need(ctr, state->upperBound[ctr]);
    };

    if (state->waitAllPending) {
        state->waitAllPending = false;
        for (int c = 0; c < SCWaitcntState::kCounters; ++c) state->lowerBound[c] = state->upperBound[c];
        mask = 0xFu;
    } else if (const SCInstAssemblerPhaseData* d = Data(inst)) {
        if (d->waitAll) {
            fullWait(kVm);
            fullWait(kExp);
            fullWait(kLgkm);
        } else if (d->waitExpLgkm) {
            fullWait(kExp);
            fullWait(kLgkm);
        } else if (d->waitLgkm) {
            fullWait(kLgkm);
        }
        if (d->waitVm) fullWait(kVm);
        if (d->waitSpare) fullWait(kSpare);
    }
    if (inst->IsExport() && (ExportKind(*inst) == OPERAND_COLOR_EXPORT || ExportKind(*inst) == OPERAND_DEPTH_EXPORT)) {
        fullWait(kLgkm);
        fullWait(kVm);
    }
    if (op == kOpGlobalAtomicShare && state->IsEventPending(5)) fullWait(kLgkm);

    if (op == kOpControlFlow) {
        for (int c = 0; c < SCWaitcntState::kCounters; ++c) fullWait(c);
    } else if (op == kOpFence) {
        // A group of one wave has no other wave to see its data-share
        // accesses; a fence of the wave's own (second attribute byte) orders
        // memory only within the wave.
        const SCShaderInfo* info = compiler->ShaderInfo();
        const bool multiWave = FenceSpansWaves(info);
        const auto* fence = static_cast<const SCInstInternalMisc*>(inst);
        const bool raise = multiWave || fence->miscSubKind == 0;
        for (uint32_t k = 0; k < inst->SrcSlotCount(); ++k) {
            const uint32_t kind = inst->GetSrcKind(k);
            if (kind == 19 && (multiWave || ir::TestOption(*compiler, 118))) {
                fullWait(kLgkm);
                if (target->FenceWaitsForLdsBufferLoads() && info != nullptr && info->usesBufferLoadToLds)
                    fullWait(kVm);
            }
            if (!raise) continue;
            if (kind == 20) {
                fullWait(kExp);
                fullWait(kLgkm);
            }
            if (kind == 21 || kind == 22 || kind == 23 || kind == 25) {
                fullWait(kExp);
                fullWait(kVm);
            }
        }
    } else {
        // A parameter export reads its registers like any other instruction
        // (a load still writing one would send what the register held
        // before); its target is no register.
        const bool parameter = op == kOpExport && ExportKind(*inst) == OPERAND_PARAM_EXPORT;
        if (inst->GetDstCount() > 0 && !parameter)
            for (uint32_t d = 0; d < inst->GetDstCount(); ++d)
                if (inst->GetDstKind(d) == OPERAND_EXEC) {
                    for (int e : {8, 11, 10, 9}) need(kExp, state->lastEventScore[e]);
                    break;
                }
        if (op == SCOpCallBlock) fullWait(kExp);
        for (uint32_t k = 0; k < inst->SrcSlotCount(); ++k) {
            const SCOperand* src = inst->GetSrcOperand(k);
            const int index = SCWaitcntState::ScoreIndex(src);
            if (index < 0) continue;
            const int first = index == SCWaitcntState::kMemorySlot ? index : index + inst->SrcSubLoc(k) / 4;
            const int count = index == SCWaitcntState::kMemorySlot ? 1 : (inst->SrcSlotSize(k) + 3) / 4;
            for (int j = first; j < first + count; ++j) {
                if (src->kind == OPERAND_VECTOR_REG || IsMemoryKind(src->kind))
                    need(kVm, state->GetRegisterScore(j, kVm));
                if (src->kind == OPERAND_VECTOR_REG || src->kind == OPERAND_SCALAR_REG)
                    need(kLgkm, state->GetRegisterScore(j, kLgkm));
            }
        }
        for (uint32_t d = 0; d < inst->GetDstCount() && !parameter; ++d) {
            const SCOperand* dst = inst->GetDst(d);
            const int index = SCWaitcntState::ScoreIndex(dst);
            if (index < 0) continue;
            const int count = index == SCWaitcntState::kMemorySlot ? 1 : static_cast<int>(dst->GetDwordCount());
            for (int j = index; j < index + count; ++j) {
                if (dst->kind == OPERAND_VECTOR_REG || IsMemoryKind(dst->kind)) {
                    need(kVm, state->GetRegisterScore(j, kVm));
                    need(kExp, state->GetRegisterScore(j, kExp));
                }
                if (dst->kind == OPERAND_VECTOR_REG || dst->kind == OPERAND_SCALAR_REG)
                    need(kLgkm, state->GetRegisterScore(j, kLgkm));
            }
        }
    }
    if (mask == 0) return;

    int32_t imm[SCWaitcntState::kCounters] = {-1, -1, -1, -1};
    const SCShaderInfo* info = compiler->ShaderInfo();
    const bool fullWaits = info != nullptr && info->descriptor->waitMode == SCStageDescriptor::kFullWaits;
    for (int c = 0; c < SCWaitcntState::kCounters; ++c) {
        if (fullWaits) {
            state->lowerBound[c] = state->upperBound[c];
            imm[c] = 0;
            continue;
        }
        if ((mask & (1u << c)) == 0) continue;
        const int32_t p = state->upperBound[c] - state->lowerBound[c];
        const int32_t limit = WaitCounterLimit(c);
        if (p >= limit) {
            // More operations came after the one needed than the counter can
            // count: it is done by the time the counter could say so.
            mask &= ~(1u << c);
            if (c != kExp) state->lowerBound[c] = state->upperBound[c] - limit;
            continue;
        }
        imm[c] = p;
    }
    if (mask == 0 || (imm[kVm] < 0 && imm[kLgkm] < 0 && imm[kExp] < 0)) return;
    SCInst* wait = state->pendingWait;
    const bool same = wait != nullptr && ImmediateOf(*wait, 0) == imm[kVm] && ImmediateOf(*wait, 1) == imm[kLgkm] &&
                      ImmediateOf(*wait, 2) == imm[kExp];
    if (!same)
        if (WhileLoop* loop = blockTable_->loops[Data(inst->block)->layoutIndex])
            WaitcntState(loop->header).loopChanged = true;
    if (wait == nullptr) wait = SCInst::Create(*compiler, kOpWaitcnt);
    wait->SetSrcImmed(0, static_cast<uint32_t>(imm[kVm]));
    wait->SetSrcImmed(2, static_cast<uint32_t>(imm[kExp]));
    wait->SetSrcImmed(1, static_cast<uint32_t>(imm[kLgkm]));
    if (imm[kExp] == 0) state->expOutOfOrder = false;
    state->pendingWait = nullptr;
    SCBlock::InsertBefore(inst->block, inst, wait);
}

SCWaitcntState& SCAssembler::WaitcntState(SCBlock* block) {
    SCBlockAssemblerPhaseData* data = Data(block);
    if (data->waitcntState != nullptr) return *data->waitcntState;
    if (freeWaitcntStates_ != nullptr && !freeWaitcntStates_->Empty()) {
        data->waitcntState = freeWaitcntStates_->PopBack();
        data->waitcntState->Reset();
    } else {
        data->waitcntState = arena_->New<SCWaitcntState>(*arena_);
    }
    return *data->waitcntState;
}

void SCAssembler::MergeWaitcntStates(SCBlock* block) {
    SCWaitcntState& state = WaitcntState(block);
    state.ClearScores();
    const uint32_t stamp = waitWalkStamp_;
    int32_t span[SCWaitcntState::kCounters] = {};
    int32_t markSpan[SCWaitcntState::kCounters] = {};
    bool orFlag = false;
    SCCFG& cfg = *compiler->MachineCFG();
    const bool mainExit = block == cfg.MainFuncExit();
    std::vector<const SCWaitcntState*> preds;
    for (uint32_t p = 0; p < block->PredecessorCount(); ++p) preds.push_back(Data(block->Predecessor(p))->waitcntState);
    if (mainExit && waitcntSnapshots_ != nullptr)
        for (const SCWaitcntState* snapshot : *waitcntSnapshots_) preds.push_back(snapshot);
    auto processed = [&](uint32_t index) {
        // Snapshots were taken in this walk; predecessors count once this walk reached them.
        return index >= block->PredecessorCount() || block->Predecessor(index)->visitStamp == stamp;
    };
    // Every processed predecessor adds its span, wherever it stands in the
    // list: stopping at the first unprocessed one would lose the pending
    // operations of those after it. One without a board was never reached.
    for (uint32_t i = 0; i < preds.size(); ++i) {
        const SCWaitcntState* s = preds[i];
        if (s == nullptr || !processed(i) || s->waitAllPending) continue;
        for (int c = 0; c < SCWaitcntState::kCounters; ++c) {
            span[c] = std::max(span[c], s->upperBound[c] - s->lowerBound[c]);
            markSpan[c] = std::max(markSpan[c], s->flatMark[c] - s->lowerBound[c]);
        }
        orFlag = orFlag || s->expOutOfOrder;
    }
    for (uint32_t a = 0; a < block->AltPredecessorCount(); ++a) {
        const SCBlock* alt = block->AltPredecessor(a);
        const SCWaitcntState* s = Data(alt)->waitcntState;
        if (s == nullptr || alt->visitStamp != stamp || s->waitAllPending) continue;
        span[kExp] = std::max(
            {span[kExp], s->lastEventScore[8] - s->lowerBound[kExp], s->lastEventScore[9] - s->lowerBound[kExp]});
    }
    CFRegion* region = block->region;
    if (region != nullptr && region->IsFunc() && static_cast<FuncRegion*>(region)->mainMarker == 0 &&
        region->header == block) {
        state.waitAllPending = true;
        return;
    }
    for (int c = 0; c < SCWaitcntState::kCounters; ++c) {
        state.upperBound[c] = span[c];
        state.lowerBound[c] = 0;
        state.flatMark[c] = markSpan[c];
    }
    state.expOutOfOrder = orFlag;
    auto rebaseEvents = [&](const SCWaitcntState& s, int first, int last) {
        for (int e = first; e <= last; ++e) {
            const int c = SCWaitcntState::CounterOfEvent(e);
            if (c >= SCWaitcntState::kCounters || s.lastEventScore[e] <= s.lowerBound[c]) continue;
            const int32_t v = span[c] - s.upperBound[c] + s.lastEventScore[e];
            if (v > 0) state.lastEventScore[e] = std::max(state.lastEventScore[e], v);
        }
    };
    for (const SCWaitcntState* s : preds) {
        if (s == nullptr) continue;
        for (int c = 0; c < SCWaitcntState::kCounters; ++c) {
            if (s->lowerBound[c] >= s->upperBound[c]) continue;
            const int32_t delta = span[c] - s->upperBound[c];
            for (int j = 0; j < s->vectorUsed; ++j)
                if (s->VectorScore(j, c) > s->lowerBound[c])
                    state.SetRegisterScore(j, c, std::max(state.GetRegisterScore(j, c), s->VectorScore(j, c) + delta));
            if (c == kLgkm)
                for (int j = 0; j < s->scalarUsed; ++j)
                    if (s->ScalarScore(j) > s->lowerBound[c]) {
                        const int slot = j + SCWaitcntState::kVectorSlots;
                        state.SetRegisterScore(slot, c,
                                               std::max(state.GetRegisterScore(slot, c), s->ScalarScore(j) + delta));
                    }
        }
        rebaseEvents(*s, 0, SCWaitcntState::kEvents - 1);
    }
    for (uint32_t a = 0; a < block->AltPredecessorCount(); ++a)
        if (const SCWaitcntState* s = Data(block->AltPredecessor(a))->waitcntState) rebaseEvents(*s, 8, 9);
}

void SCAssembler::ComputeBlockWaitcnts(SCBlock* block) {
    MergeWaitcntStates(block);
    SCWaitcntState* state = Data(block)->waitcntState;
    WhileLoop* loop = blockTable_->loops[Data(block)->layoutIndex];
    SCInst* forced = loop != nullptr ? LoopData(loop)->forcedWait : nullptr;
    SCInst* next = nullptr;
    for (SCInst* inst = block->FirstInst(); inst != nullptr; inst = next) {
        next = inst->NextInBlock();
        if (inst->opcode == kOpWaitcnt) {
            block->Unlink(inst);
            // The latch's full wait is placed again at the end, never reused.
            if (inst != forced) state->pendingWait = inst;
            continue;
        }
        const bool barrier = inst->opcode == kOpBarrier;
        if (barrier && target->Family() == 7)
            for (int c : {kVm, kExp, kLgkm}) state->lowerBound[c] = state->upperBound[c];
        if (inst->opcode == 299 || inst->opcode == 300) {
            if (waitcntSnapshots_ == nullptr) waitcntSnapshots_ = arena_->New<ArenaVector<SCWaitcntState*>>(arena_);
            waitcntSnapshots_->PushBack(arena_->New<SCWaitcntState>(*state));
        }
        PlaceWaitcnt(inst, state);
        NoteWaitcntEvents(inst, state);
        // The skip's closing sequence waits for vector memory.
        if (NeedsResourceSkip(*inst, *compiler)) state->lowerBound[kVm] = state->upperBound[kVm];
        state->pendingWait = nullptr;
        // The retry sequence after a global wave sync waits for everything.
        if (inst->IsGlobalWaveSync() && target->NeedsGwsRetry())
            for (int c : {kVm, kExp, kLgkm}) state->lowerBound[c] = state->upperBound[c];
    }
    if (loop == nullptr || loop->latch != block) return;
    SCLoopRegionWaitcntPhaseData* loopData = LoopData(loop);
    if (loopData->passCount < 3) return;
    bool drained = false;
    for (int c = 0; c < SCWaitcntState::kCounters; ++c)
        if (state->lowerBound[c] < state->upperBound[c]) {
            state->lowerBound[c] = state->upperBound[c];
            drained = true;
        }
    if (drained && loopData->forcedWait == nullptr) {
        loopData->forcedWait = SCInst::Create(*compiler, kOpWaitcnt);
        for (uint32_t k = 0; k < 3; ++k) loopData->forcedWait->SetSrcImmed(k, 0);
    }
    if (loopData->forcedWait != nullptr) block->AppendBeforeBranch(loopData->forcedWait);
}

void SCAssembler::InsertWaitcnts() { WalkWaitcnts(nullptr); }

void SCAssembler::WalkWaitcnts(LayoutWalk* layout) {
    SCCFG& cfg = *compiler->MachineCFG();
    // Post order of every block: depth first from each block not yet seen,
    // over the places the block table keeps of the edges.
    const BlockTable& table = *blockTable_;
    std::vector<uint32_t> order;
    order.reserve(table.count);
    std::vector<std::pair<uint32_t, uint32_t>> stack;
    std::vector<bool> seen(table.count);
    for (uint32_t root = 0; root < table.count; ++root) {
        if (seen[root]) continue;
        seen[root] = true;
        stack.emplace_back(root, table.firstSuccessor[root]);
        while (!stack.empty()) {
            auto& [b, next] = stack.back();
            if (next < table.firstSuccessor[b + 1]) {
                const uint32_t s = table.successors.At(next++);
                if (!seen[s]) {
                    seen[s] = true;
                    stack.emplace_back(s, table.firstSuccessor[s]);
                }
                continue;
            }
            order.push_back(b);
            stack.pop_back();
        }
    }
    LayLoopsOut(order, [&](uint32_t b) { return table.loops[b]; });
    // The records in the walk's order, read from the blocks once: on a long
    // program every block's record came from memory again in each loop
    // below for the one pointer to its data.
    const auto n = static_cast<int32_t>(order.size());
    std::vector<SCBlockAssemblerPhaseData*> records(order.size());
    std::vector<SCBlock*> blocks(order.size());
    for (size_t at = 0; at < order.size(); ++at) {
        blocks[at] = table.blocks[order[at]];
        records[at] = blockData_->At(order[at]);
        // A walk starts afresh: every loop body is walked twice again.
        records[at]->waitcntVisited = false;
    }
    // Where the walk may still come back to: a loop's latch (at place l)
    // may send it back to the header (at place h above it), which walks
    // every place from h down to l again. With no such span round the place
    // just walked, no block walked so far is walked again.
    std::vector<int32_t> open;
    if (layout != nullptr) {
        for (int32_t i = 1; i <= n; ++i) records[static_cast<size_t>(i - 1)]->walkPlace = i;
        open.assign(static_cast<size_t>(n) + 2, 0);
        for (int32_t l = 1; l <= n; ++l) {
            SCBlock* block = blocks[static_cast<size_t>(l - 1)];
            const WhileLoop* loop = table.loops[order[static_cast<size_t>(l - 1)]];
            if (loop == nullptr || loop->latch != block || loop->header == nullptr) continue;
            const int32_t header = Data(loop->header)->walkPlace;
            if (header <= l) continue;
            ++open[static_cast<size_t>(l) + 1];
            --open[static_cast<size_t>(header) + 1];
        }
        for (size_t i = 1; i < open.size(); ++i) open[i] += open[i - 1];
    }
    // The lowest place whose walk reads each block's board: its own, those
    // of the blocks it is a predecessor or alternate predecessor of (their
    // merges read it) and, for a loop's header, its loop's blocks' (they
    // mark it changed). Once the
    // walk is below that place where no latch sends it back up, nothing
    // reads the board again and it goes back for a later block. The places
    // by that lowest reader, a counting sort: freed[firstFreed[r]] up to
    // freed[firstFreed[r + 1]] are those whose last reader is r.
    std::vector<int32_t> firstFreed;
    std::vector<int32_t> freed;
    if (layout != nullptr) {
        std::vector<int32_t> placeOf(table.count, 0);
        for (int32_t l = 1; l <= n; ++l) placeOf[order[static_cast<size_t>(l - 1)]] = l;
        std::vector<int32_t> lastRead(static_cast<size_t>(n) + 1);
        for (int32_t l = 1; l <= n; ++l) lastRead[static_cast<size_t>(l)] = l;
        auto readAt = [&](int32_t read, int32_t l) {
            if (read > 0) lastRead[static_cast<size_t>(read)] = std::min(lastRead[static_cast<size_t>(read)], l);
        };
        for (int32_t l = 1; l <= n; ++l) {
            const uint32_t b = order[static_cast<size_t>(l - 1)];
            for (uint32_t e = table.firstPredecessor[b]; e < table.firstPredecessor[b + 1]; ++e)
                readAt(placeOf[table.predecessors.At(e)], l);
            const SCBlock* block = blocks[static_cast<size_t>(l - 1)];
            for (uint32_t a = 0; a < block->AltPredecessorCount(); ++a)
                if (const SCBlockAssemblerPhaseData* alt = Data(block->AltPredecessor(a))) readAt(alt->walkPlace, l);
            if (const WhileLoop* loop = table.loops[b]; loop != nullptr && loop->header != nullptr)
                readAt(Data(loop->header)->walkPlace, l);
        }
        firstFreed.assign(static_cast<size_t>(n) + 2, 0);
        for (int32_t l = 1; l <= n; ++l) ++firstFreed[static_cast<size_t>(lastRead[static_cast<size_t>(l)]) + 1];
        for (size_t r = 1; r < firstFreed.size(); ++r) firstFreed[r] += firstFreed[r - 1];
        freed.resize(static_cast<size_t>(n));
        std::vector<int32_t> at(firstFreed.begin(), firstFreed.end() - 1);
        for (int32_t l = 1; l <= n; ++l)
            freed[static_cast<size_t>(at[static_cast<size_t>(lastRead[static_cast<size_t>(l)])]++)] = l;
    }
    int32_t freedDownTo = n + 1;
    auto freeBoards = [&](int32_t place) {
        for (; freedDownTo > place; --freedDownTo) {
            const auto r = static_cast<size_t>(freedDownTo - 1);
            for (int32_t f = firstFreed[r]; f < firstFreed[r + 1]; ++f) {
                SCBlockAssemblerPhaseData* data = records[static_cast<size_t>(freed[static_cast<size_t>(f)] - 1)];
                if (data->waitcntState == nullptr) continue;
                if (freeWaitcntStates_ == nullptr)
                    freeWaitcntStates_ = arena_->New<ArenaVector<SCWaitcntState*>>(arena_);
                freeWaitcntStates_->PushBack(data->waitcntState);
                data->waitcntState = nullptr;
            }
        }
    };
    const uint32_t stamp = cfg.NewVisitStamp();
    waitWalkStamp_ = stamp;
    int32_t previous = n;
    for (int32_t i = n; i >= 1; --i) {
        PrefetchWalkAhead(blocks, i);
        SCBlock* block = blocks[static_cast<size_t>(i - 1)];
        SCBlockAssemblerPhaseData* data = records[static_cast<size_t>(i - 1)];
        SCWaitcntState* state = &WaitcntState(block);
        // Reached for the first time: its instructions are prepared and
        // their memory ordering asks its waits, while they are in the caches.
        if (layout != nullptr && !data->waitcntVisited) {
            PrepareBlock(block);
            ApplyMemoryOrdering(block);
        }
        block->visitStamp = stamp;
        state->orderIndex = i;
        WhileLoop* loop = table.loops[order[static_cast<size_t>(i - 1)]];
        // Every loop body is walked at least twice.
        if (loop != nullptr && loop->header == block && i < previous && !data->waitcntVisited)
            state->loopChanged = true;
        ComputeBlockWaitcnts(block);
        data->waitcntVisited = true;
        previous = i;
        if (loop != nullptr && loop->latch == block && loop->header != nullptr) {
            SCWaitcntState* header = Data(loop->header)->waitcntState;
            SCLoopRegionWaitcntPhaseData* loopData = LoopData(loop);
            // The forced wait of the third re-walk settles a loop; the cap only
            // guards against a loop whose waits would never settle.
            if (header != nullptr && header->loopChanged && header->orderIndex > i &&
                loopData->passCount < kMaxLoopPasses) {
                header->loopChanged = false;
                ++loopData->passCount;
                // On with the header again: the loop increments back to it.
                i = header->orderIndex + 1;
                continue;
            }
            loopData->passCount = 0;
        }
        if (layout != nullptr && open[static_cast<size_t>(i)] == 0) {
            freeBoards(i);
            EncodeWalkedBlocks(*layout, false);
        }
    }
}

void SCAssembler::VisitScalarOppMisc(SCInstScalarOppMisc& inst) {
    if (inst.opcode == kOpSendMessage) {
        // The message's kind and stream give its immediate as the
        // generation numbers them; the wave's id is in M0. The emitter reads
        // them from a message instruction, carved from the arena this one
        // lives in (an instruction finds its arena in the word in front of it).
        auto* message = ir::NewInArena<SCInstInternalMessage>(inst.OwnArena(), kOpSendMessage, 0);
        message->messageKind = inst.oppArgA;
        message->messageArg = inst.oppArgB;
        emitter->EncodeSOPP(Hw(kOpSendMessage), emitter->GetSendMsgImmediate(*message));
        Arena::Delete(message);
        return;
    }
    if (inst.opcode != kOpWaitcnt) {
        VisitScalarOpp(inst);
        return;
    }
    // -1 leaves a counter unconstrained: every bit of its field set.
    const auto counter = [&](uint32_t k) { return static_cast<uint32_t>(ImmediateOf(inst, k)); };
    emitter->EncodeSOPP(Hw(kOpWaitcnt), emitter->GetWaitCntImmediate(counter(0), counter(2), counter(1)));
    if (ShaderStats* stats = emitter->Statistics()) ++stats->uNumWait;
}

} // namespace sc
