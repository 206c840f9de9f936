#include "SCLegalizerMoveCleanup.h"

#include "CFRegion.h"
#include "IRContext.h"
#include "SCBlock.h"
#include "SCBlockLayout.h"
#include "SCCFG.h"
#include "SCInst.h"
#include "SCInstHsaMem.h"
#include "SCInstPrefetch.h"
#include "SCInstVectorAlu.h"
#include "SCOperand.h"

#include <algorithm>
#include <vector>

namespace sc {

namespace {

constexpr uint32_t kOpScalarMove = 447;
constexpr uint32_t kOpVectorMove32 = 824, kOpVectorMove64 = 825;
constexpr uint32_t kMaxBufferOffset = 4095;
// The lane accesses, whose lane select is a scalar value.
constexpr uint32_t kOpReadLane = 923, kOpWriteLane = 996;

uint32_t Dwords(uint32_t bytes) { return (bytes + 3) / 4; }

bool IsRegisterOperand(const SCOperand* op) {
    return op != nullptr && op->kind != OPERAND_IMMEDIATE && op->kind != OPERAND_BLOCK_LABEL &&
           op->kind != OPERAND_CF_CONSTRUCT && op->kind != OPERAND_VALUE_REF && op->kind != OPERAND_KIND_42 &&
           op->kind != OPERAND_UNDEFINED;
}

uint32_t DstSize(const SCInst* inst) { return inst->GetDst(0) != nullptr ? inst->GetDst(0)->size : 0; }
uint32_t DstKind(const SCInst* inst) { return inst->GetDstCount() > 0 ? inst->GetDstKind(0) : 0; }
uint32_t SrcKind(const SCInst* inst) { return inst->SrcSlotCount() > 0 ? inst->GetSrcKind(0) : 0; }

enum class WindowKind { kNone, kVector, kScalar, kM0 };

bool IsWindowOpcode(uint32_t opcode) {
    return opcode == kOpScalarMove || opcode == kOpVectorMove32 || opcode == kOpVectorMove64;
}

// Which window a move qualifies for, by opcode, destination and source.
WindowKind WindowOf(const SCInst* inst) {
    // The opcode first: most instructions are no moves, and the operands
    // lie apart from the instruction.
    if (!IsWindowOpcode(inst->opcode)) return WindowKind::kNone;
    if (inst->SrcSlotCount() == 0) return WindowKind::kNone;
    const uint32_t size = DstSize(inst), dst = DstKind(inst), src = SrcKind(inst);
    switch (inst->opcode) {
    case kOpScalarMove:
        if (size < 1 || size > 4) return WindowKind::kNone;
        if (dst == OPERAND_SCALAR_TEMP && src == OPERAND_IMMEDIATE) return WindowKind::kScalar;
        if (dst == OPERAND_KIND_12 && (src == OPERAND_IMMEDIATE || src == OPERAND_SCALAR_TEMP)) return WindowKind::kM0;
        return WindowKind::kNone;
    case kOpVectorMove32:
        return dst == OPERAND_VECTOR_TEMP && size >= 1 && size <= 4 &&
                       (src == OPERAND_IMMEDIATE || src == OPERAND_SCALAR_TEMP)
                   ? WindowKind::kVector
                   : WindowKind::kNone;
    case kOpVectorMove64:
        return dst == OPERAND_VECTOR_TEMP && size >= 5 && size <= 8 && src == OPERAND_IMMEDIATE ? WindowKind::kVector
                                                                                                : WindowKind::kNone;
    default: return WindowKind::kNone;
    }
}

// Whether the operand is a temporary of the kinds and sizes a move writes:
// told from the operand alone, which is at hand, while its definer lies
// elsewhere.
bool MayReadMove(const SCOperand* op) {
    const bool scalar = (op->kind == OPERAND_SCALAR_TEMP || op->kind == OPERAND_KIND_12) && op->size <= 4;
    const bool vector = op->kind == OPERAND_VECTOR_TEMP && op->size <= 8;
    return scalar || vector;
}

// Whether a source operand read from the move's destination is one the
// use step rewrites.
bool IsRewrittenRead(const SCInst* def, const SCOperand* op) {
    if (def == nullptr || !MayReadMove(op)) return false;
    switch (def->opcode) {
    case kOpScalarMove: return (op->kind == OPERAND_SCALAR_TEMP || op->kind == OPERAND_KIND_12) && op->size <= 4;
    case kOpVectorMove32: return op->kind == OPERAND_VECTOR_TEMP && op->size <= 4;
    case kOpVectorMove64: return op->kind == OPERAND_VECTOR_TEMP && op->size >= 5 && op->size <= 8;
    default: return false;
    }
}

bool SameModifiers(const SCInst* a, const SCInst* b) {
    const SCInstVectorAlu* x = a->AsVectorAlu();
    const SCInstVectorAlu* y = b->AsVectorAlu();
    const bool xAny = x != nullptr && ((x->absMask | x->negMask) & 1u || a->GetSrcExtend(0) != 0);
    if (!xAny) return y == nullptr || !(((y->absMask | y->negMask) & 1u) || b->GetSrcExtend(0) != 0);
    return y != nullptr && (x->absMask & 1u) == (y->absMask & 1u) && (x->negMask & 1u) == (y->negMask & 1u) &&
           a->GetSrcExtend(0) == b->GetSrcExtend(0);
}

// A walk that knows the instructions ahead of it asks for each one's lines
// some visits ahead, for its operands (and a move's destination) once those
// came, then for the definers the operands name: every ask reads only
// lines an ask some visits earlier brought, and none waits for the walk
// to reach the instruction before, as one through the links does.
constexpr size_t kInstAhead = 20;
constexpr size_t kOperandsAhead = 13;
constexpr size_t kDefinersAhead = 6;

// The definers of the scalar temporaries the instruction's first sources
// read, the only reads whose definer the visit reads as a rule (a vector
// read's only where it is a copy given a record, and such a copy was
// visited a moment ago); its operands should have been asked for some
// visits before.
[[gnu::always_inline]] inline void PrefetchReadDefiners(const SCInst* inst) {
    const uint32_t slots = inst->SrcSlotCount();
    for (uint32_t s = 0; s < slots && s < 3; ++s) {
        const SCOperand* op = inst->GetSrcOperand(s);
        if (op != nullptr && op->kind == OPERAND_SCALAR_TEMP) __builtin_prefetch(op->Definer());
    }
}

[[gnu::always_inline]] inline void AskAhead(SCInst* const* insts, size_t count, size_t at) {
    if (at + kInstAhead < count) PrefetchInst(insts[at + kInstAhead]);
    if (at + kOperandsAhead < count) {
        const SCInst* inst = insts[at + kOperandsAhead];
        PrefetchSrcOperands(inst);
        if (IsWindowOpcode(inst->opcode)) PrefetchDstOperand(inst);
    }
    if (at + kDefinersAhead < count) PrefetchReadDefiners(insts[at + kDefinersAhead]);
}

} // namespace

void SCLegalizerMoveCleanup::Window::Push(SCInst* inst) {
    if (size == capacity) --size;
    for (uint32_t i = size; i > 0; --i) entries[i] = entries[i - 1];
    entries[0] = inst;
    ++size;
}

void SCLegalizerMoveCleanup::Window::Remove(SCInst* inst) {
    for (uint32_t i = 0; i < size; ++i)
        if (entries[i] == inst) {
            entries[i] = entries[size - 1];
            --size;
            return;
        }
}

bool SCLegalizerMoveCleanup::IsSameCopy(const SCInst* earlier, const SCInst* later) {
    const SCOperand* a = earlier->GetSrcOperand(0);
    const SCOperand* b = later->GetSrcOperand(0);
    if (a == nullptr || b == nullptr) return false;
    if (a->kind == OPERAND_IMMEDIATE) {
        if (b->kind != OPERAND_IMMEDIATE) return false;
        const uint32_t dwords = Dwords(earlier->SrcSlotSize(0));
        if (dwords != Dwords(later->SrcSlotSize(0)) || earlier->SrcSubLoc(0) != later->SrcSubLoc(0)) return false;
        if (dwords == 1) return static_cast<uint32_t>(a->payload) == static_cast<uint32_t>(b->payload);
        if (dwords == 2) return a->payload == b->payload;
        return false;
    }
    if (a->kind != OPERAND_SCALAR_TEMP || b->kind != OPERAND_SCALAR_TEMP) return false;
    if ((earlier->IsVectorAlu() || later->IsVectorAlu()) && !SameModifiers(earlier, later)) return false;
    return a == b && earlier->SrcSlotSize(0) == later->SrcSlotSize(0) && earlier->SrcSubLoc(0) == later->SrcSubLoc(0);
}

bool SCLegalizerMoveCleanup::ShareEarlierCopy(SCInst* copy, uint32_t count, Window& window) {
    if ((copy->flags & SCInst::FlagSingleUseCopy) == 0) return false;
    for (uint32_t i = 0; i < count && i < window.size; ++i) {
        SCInst* e = window.entries[i];
        if (!IsSameCopy(e, copy)) continue;
        records_.push_back(Record{copy, e});
        copy->passData = reinterpret_cast<void*>(static_cast<uintptr_t>(records_.size()));
        given_.Add(copy);
        if (given_.Full()) {
            given_.Reset(2 * std::max<uint32_t>(static_cast<uint32_t>(records_.size()), 32));
            for (const Record& r : records_) given_.Add(r.copy);
        }
        e->flags &= ~static_cast<uint32_t>(SCInst::FlagSingleUseCopy);
        if (i != 0) {
            window.entries[i] = window.entries[0];
            window.entries[0] = e;
        }
        return true;
    }
    return false;
}

// A vector instruction reads a vector register in any source slot but the
// lane selects and conditions, so a scalar copy of a literal made for one
// reads an earlier vector copy of it instead (the bus then carries nothing
// for that slot).
SCInst* SCLegalizerMoveCleanup::VectorCopyForScalarRead(const SCInst* reader, uint32_t slot, const SCInst* copy,
                                                        const Window& vector) const {
    if (copy->opcode != kOpScalarMove || (copy->flags & SCInst::FlagSingleUseCopy) == 0 ||
        SrcKind(copy) != OPERAND_IMMEDIATE || DstKind(copy) != OPERAND_SCALAR_TEMP || Dwords(DstSize(copy)) != 1)
        return nullptr;
    if (!reader->IsVectorAlu() || reader->opcode == kOpReadLane || reader->opcode == kOpWriteLane ||
        reader->IsConditionSrc(compiler_, slot))
        return nullptr;
    for (uint32_t k = 0; k < vector.size; ++k) {
        SCInst* held = vector.entries[k];
        if (held->opcode == kOpVectorMove32 && Dwords(DstSize(held)) == 1 && IsSameCopy(held, copy)) return held;
    }
    return nullptr;
}

int SCLegalizerMoveCleanup::Run() { return Clean(nullptr, nullptr); }

int SCLegalizerMoveCleanup::Run(const std::vector<SCInst*>& firstMoves) { return Clean(&firstMoves, nullptr); }

int SCLegalizerMoveCleanup::Run(const std::vector<SCInst*>& firstMoves, const std::vector<SCInst*>& ahead) {
    return Clean(&firstMoves, &ahead);
}

int SCLegalizerMoveCleanup::Clean(const std::vector<SCInst*>* firstMoves, const std::vector<SCInst*>* ahead) {
    SCCFG& cfg = *ir::CurrentCFG(compiler_);
    const FuncRegion* mainFunc = nullptr;
    for (FuncRegion* f = cfg.FirstFunction(); f != nullptr && mainFunc == nullptr; f = cfg.NextFunction(f))
        if (f->mainMarker) mainFunc = f;
    Window vector, scalar, m0;
    scalar.capacity = m0.capacity = 2;
    int replaced = 0;
    std::vector<SCInst*> doomed;
    records_.clear();
    given_.Reset(32);
    // The records of the kept copies come first, those of the block walked
    // from here on.
    size_t blockRecords = 0;
    // A copy holds a record only while its block is walked, or after it in
    // a kept block: the pass data of a definer anywhere else is another
    // pass's. So a read's definer is first asked of the filter of the
    // copies given one, by its address alone, and its own lines are read
    // only where the filter may hold it: the definers of a block's reads lie
    // all over the program, and most are no moves. Its pass data then names
    // its record (its place in `records_`, plus one) only where the record
    // names it back; a search of the copies given one cost a look at each
    // for every read, and an unsplit block (a loop's body) gives thousands.
    // A doomed copy's record is cleared as it goes.
    const auto equalCopyOf = [&](const SCInst* d) -> SCInst* {
        if (!given_.MayHold(d)) return nullptr;
        const auto at = reinterpret_cast<uintptr_t>(d->passData);
        if (at == 0 || at > records_.size() || records_[at - 1].copy != d) return nullptr;
        return records_[at - 1].equal;
    };
    const auto enter = [&](SCBlock*) {
        vector.Clear();
        scalar.Clear();
        m0.Clear();
    };
    // Where the walk of the current block stands in `ahead`, or kUnhinted
    // where the block is walked without it; `scan` is where the run of the
    // next block walked from its first move is looked for.
    constexpr size_t kUnhinted = SIZE_MAX;
    SCInst* const* hint = ahead != nullptr && !ahead->empty() ? ahead->data() : nullptr;
    const size_t hintCount = hint != nullptr ? ahead->size() : 0;
    size_t at = kUnhinted, scan = 0;
    const auto hintFrom = [&](const SCInst* first) {
        while (scan < hintCount && hint[scan] != first) ++scan;
        return scan < hintCount ? scan : kUnhinted;
    };
    StreamAhead stream;
    const auto askAhead = [&](SCInst* inst) {
        // A copy a visit unlinked, in a block not walked yet, is still
        // named in the hint: the walk passes over it there too.
        if (at != kUnhinted && hint[at] != inst && at + 1 < hintCount && hint[at + 1] == inst) ++at;
        if (at != kUnhinted && hint[at] == inst) {
            AskAhead(hint, hintCount, at);
            at = at + 1 < hintCount ? at + 1 : kUnhinted;
            return;
        }
        at = kUnhinted;
        stream.At(inst);
        // A scheduled block's instructions lie far apart, and the walk
        // reaches each through its predecessor's link; a visit reads an
        // instruction, its operands, then their definers (and a move's
        // destination), each named only in the one before. So each ask
        // reads only what an ask a visit earlier brought: the instruction
        // three on is named in the line of the one two on, asked for a
        // visit ago, whose operands its slots name; the next one's
        // definers are named in its operands, asked for a visit ago.
        if (SCInst* following = inst->NextInBlock()) {
            if (SCInst* after = following->NextInBlock()) {
                PrefetchNode(after->next);
                PrefetchSrcOperands(after);
            }
            PrefetchReadDefiners(following);
            if (IsWindowOpcode(following->opcode)) PrefetchDstOperand(following);
        }
    };
    const auto visit = [&](SCInst* inst) {
        // Another pass's data on a move goes, as the clean-up always did;
        // no line is written where there is none, nor on other instructions.
        if (IsWindowOpcode(inst->opcode) && inst->passData != nullptr) inst->passData = nullptr;
        const WindowKind kind = WindowOf(inst);
        if (kind != WindowKind::kNone) {
            Window& w = kind == WindowKind::kVector ? vector : kind == WindowKind::kScalar ? scalar : m0;
            if (ShareEarlierCopy(inst, w.size, w)) return;
            w.Push(inst);
        }
        doomed.clear();
        auto doom = [&doomed](SCInst* d) {
            if ((d->flags & SCInst::FlagSingleUseCopy) == 0) return;
            for (SCInst* x : doomed)
                if (x == d) return;
            doomed.push_back(d);
        };
        for (uint32_t i = 0; i < inst->SrcSlotCount(); ++i) {
            SCOperand* op = inst->GetSrcOperand(i);
            if (!IsRegisterOperand(op)) continue;
            SCInst* d = op->Definer();
            if (d == nullptr || !MayReadMove(op)) continue;
            if (SCInst* equal = equalCopyOf(d); equal != nullptr && IsRewrittenRead(d, op)) {
                SCOperand* kept = equal->GetDst(0);
                inst->ReplaceSrcRegister(i, kept);
                if (i % 2 == 0 && i + 1 < inst->SrcSlotCount() && inst->GetSrcOperand(i + 1) == op) {
                    inst->ReplaceSrcRegister(i + 1, kept);
                    ++i;
                }
                doom(d);
                ++replaced;
                continue;
            }
            // Past a record, only a scalar read may take a vector copy, and
            // only a buffer address a nearby constant: the definer of any
            // other read is not read at all.
            if (op->kind != OPERAND_SCALAR_TEMP &&
                (op->kind != OPERAND_VECTOR_TEMP || i != 0 || !inst->IsBufferMemory()))
                continue;
            if (!IsRewrittenRead(d, op)) continue;
            if (SCInst* held = VectorCopyForScalarRead(inst, i, d, vector)) {
                inst->ReplaceSrcRegister(i, held->GetDst(0));
                held->flags &= ~static_cast<uint32_t>(SCInst::FlagSingleUseCopy);
                scalar.Remove(d);
                doom(d);
                ++replaced;
                continue;
            }
            // The class test last: a cast down a deep hierarchy costs
            // more than the rest of the visit.
            if (i != 0 || !inst->IsBufferMemory() || d->opcode != kOpVectorMove32 || SrcKind(d) != OPERAND_IMMEDIATE)
                continue;
            auto* buffer = dynamic_cast<SCInstMemBuf*>(inst);
            if (buffer == nullptr || buffer->offen == 0) continue;
            const auto g = static_cast<uint32_t>(d->GetSrcOperand(0)->payload);
            const uint32_t h = buffer->offset;
            for (uint32_t k = 0; k < vector.size; ++k) {
                SCInst* m = vector.entries[k];
                if (m == d || Dwords(DstSize(m)) != 1 || SrcKind(m) != OPERAND_IMMEDIATE) continue;
                const uint32_t w = g + h - static_cast<uint32_t>(m->GetSrcOperand(0)->payload);
                if (w > kMaxBufferOffset) continue;
                inst->ReplaceSrcRegister(0, m->GetDst(0));
                m->flags &= ~static_cast<uint32_t>(SCInst::FlagSingleUseCopy);
                buffer->SetOffset(static_cast<int32_t>(w));
                if ((d->flags & SCInst::FlagSingleUseCopy) != 0) vector.Remove(d);
                doom(d);
                ++replaced;
                break;
            }
        }
        // A doomed copy may stand in a block not entered yet: it leaves
        // no pass data behind either.
        for (SCInst* d : doomed)
            if (d->block != nullptr && d->IsLinked()) {
                d->block->Unlink(d);
                d->passData = nullptr;
            }
    };
    const auto leave = [&](SCBlock* b) {
        // Copies of a pixel shader's last block but one stay known into the
        // closing block of the main function, which only they lead to.
        // The successor's own edges last: its block lies elsewhere, and
        // only the one block leading into the closing block reads them.
        const bool keep = ir::CurrentStage(compiler_) == kStagePixel && b->SuccessorCount() == 1 &&
                          mainFunc != nullptr && b->Successor(0) == mainFunc->closing &&
                          b->Successor(0)->PredecessorCount() == 1;
        // Only the copies given a record hold pass data: those go, and
        // not a walk of the block's instructions once more.
        if (!keep) {
            for (size_t r = blockRecords; r < records_.size(); ++r) records_[r].copy->passData = nullptr;
            records_.resize(blockRecords);
        }
        blockRecords = records_.size();
    };
    // The blocks without a move are passed over only where the closing
    // block, the one such block whose reads may change (through copies kept
    // for it), comes last: walked after the others, it is reached in the
    // list's order.
    SCBlock* const closing = mainFunc != nullptr ? mainFunc->closing : nullptr;
    // The one walk of a block's instructions, from `from` on, that both
    // ways of walking the blocks call: the visit, inlined into it alone,
    // stays out of any call per instruction.
    const auto walk = [&](SCBlock* b, SCInst* from, size_t hintAt) {
        enter(b);
        at = hintAt;
        // The next instruction once the visit is done: it may unlink the
        // copy that stands right after its instruction (one read later in
        // its own block), and an unlinked instruction names no next. The
        // visit never unlinks its own instruction, only copies it reads.
        for (SCInst* inst = from; inst != nullptr; inst = inst->NextInBlock()) {
            askAhead(inst);
            visit(inst);
        }
        leave(b);
    };
    if (firstMoves == nullptr || (closing != nullptr && closing != cfg.LastBlock())) {
        // No block is added, moved or dropped: a visit unlinks only the
        // copies its instruction read.
        cfg.Layout().Forward([&](SCBlock* b) { walk(b, b->FirstInst(), kUnhinted); });
    } else {
        SCInst* const* moves = firstMoves->data();
        const auto count = static_cast<uint32_t>(firstMoves->size());
        for (uint32_t i = 0; i < count; ++i) {
            // The walk reads the move, then its block and the block's edges
            // as it leaves it: each asked for once the line naming it came.
            if (i + 8 < count) PrefetchNode(moves[i + 8]);
            if (i + 4 < count) PrefetchBlock(moves[i + 4]->block);
            if (i + 2 < count) PrefetchBlockTargets(moves[i + 2]->block);
            SCInst* first = moves[i];
            SCBlock* b = first->block;
            // A first move that a visit in an earlier block unlinked (a
            // copy it read there) leaves its block to be walked whole.
            if (first->IsLinked() && b != closing)
                walk(b, first, hintFrom(first));
            else
                walk(b, b->FirstInst(), kUnhinted);
        }
        if (!records_.empty() && (count == 0 || moves[count - 1]->block != closing))
            walk(closing, closing->FirstInst(), kUnhinted);
    }
    for (const Record& r : records_) r.copy->passData = nullptr;
    return replaced;
}

} // namespace sc
