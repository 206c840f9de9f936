// Combines and phi operands become single-dword moves once every value has
// its register. The moves of one combine, or of all phi operands at one
// block end, act as one parallel copy: they are ordered so that no move
// overwrites a register another pending move still reads, and cycles are
// broken with a spare register, with immediates, or by exchanging registers.
// Undefined values are never moved.
#include "SCRegisterAllocator.h"

#include "IRContext.h"
#include "SCBlock.h"
#include "SCCFG.h"
#include "SCInst.h"
#include "SCOperand.h"
#include "SCTargetInfo.h"
#include "support/BitVector.h"
#include "SCInstPrefetch.h"

namespace sc {

namespace {

// Null counts as no register, so callers may pass an operand slot unchecked; immediates and
// temporaries also give false.
bool IsClassRegister(const SCOperand* op) {
    return op != nullptr && (op->kind == OPERAND_VECTOR_REG || op->kind == OPERAND_SCALAR_REG);
}

// A value of an undefined-value definition (opcode 325): any register
// content will do for it, so nothing needs to be moved.
bool IsUndefinedValue(const SCOperand* op) {
    // Only registers carry their definition; an immediate keeps its bits.
    const SCInst* def = IsClassRegister(op) ? op->Definer() : nullptr;
    // A register with no definition is not taken as undefined, so its content is still moved.
    return def != nullptr && def->opcode == 325;
}

// Register a single-dword move reads, -1 for immediates and other kinds.
int32_t MoveSourceRegister(const SCInst* move) {
    const SCOperand* s = move->GetSrcOperand(0);
    if (!IsClassRegister(s)) return -1;
    // The sub-location is in bytes while registers count dwords: an operand at register 10 read at
    // byte 8 gives register 12.
    return s->number + static_cast<int32_t>(move->SrcSubLoc(0) / 4);
}

} // namespace

// Both classes share one counter array: class 0 registers come first and vector registers follow.
// With budget.hwCount[0] at 100, vector register 5 has entry 105 and cannot collide with scalar
// register 5.
uint32_t SCRegisterAllocator::CounterIndex(uint32_t kind, uint32_t reg) const {
    return (RegClassOfKind(kind) == kVectorClass ? budget.hwCount[0] : 0) + reg;
}

// Places a move before `before` when given, else at the end of the block. Moves emitted one after
// another against the same anchor keep their order, which the sequencing depends on.
void SCRegisterAllocator::EmitMove(SCBlock* block, SCInst* before, SCInst* move) {
    if (before != nullptr) {
        // The block comes from the anchor here, so `block` may be null; ExpandCombines passes null
        // for combines.
        SCBlock::InsertBefore(before->block, before, move);
        return;
    }
    // A move placed after the closing branch would not run on the way to the successor, so it goes
    // ahead of that branch.
    SCInst* last = block->LastInst();
    if (last != nullptr && last->IsBranch())
        SCBlock::InsertBefore(block, last, move);
    else
        block->Append(move);
}

// Emits pending moves whose destination no pending move still reads, until a pass emits none. On
// entry `counters` must hold, per register, the number of pending moves reading it. For v1<-v0 and
// v2<-v1, the first pass holds back v1<-v0 and emits v2<-v1, which drops the count of v1 to zero;
// the second pass emits v1<-v0. What is left in `moves` is blocked.
void SCRegisterAllocator::PlaceReadyMoves(SCBlock* block, SCInst* before, ArenaVector<SCInst*>& moves,
                                          ArenaVector<uint32_t>& counters) {
    bool progress = true;
    while (progress && !moves.Empty()) {
        progress = false;
        uint32_t keep = 0;
        for (uint32_t i = 0; i < moves.Size(); ++i) {
            SCInst* m = moves[i];
            const SCOperand* d = m->GetDst(0);
            bool ready = true;
            // A 64-bit immediate move writes two registers, and both must be free of readers.
            for (uint32_t j = 0; j < d->GetDwordCount(); ++j)
                if (counters[CounterIndex(d->kind, static_cast<uint32_t>(d->number) + j)] != 0) ready = false;
            if (!ready) {
                // Blocked moves are packed to the front in their old order; the tail beyond `keep`
                // is dropped after the pass.
                moves[keep++] = m;
                continue;
            }
            EmitMove(block, before, m);
            const int32_t src = MoveSourceRegister(m);
            if (src >= 0) {
                uint32_t& c = counters[CounterIndex(m->GetSrcOperand(0)->kind, static_cast<uint32_t>(src))];
                // One reader fewer: at zero the register may be overwritten, by a later move of
                // this same pass or by the next pass.
                if (c > 0) --c;
            }
            progress = true;
        }
        while (moves.Size() > keep) moves.PopBack();
    }
}

// Emits the whole parallel copy, alternating between placing ready moves and breaking one cycle.
// The caller must have counted the source registers in `counters`. It returns once `moves` is
// empty, by which time the counts are back at zero, so the next copy can start counting without a
// clear.
void SCRegisterAllocator::SequenceParallelMoves(SCBlock* block, SCInst* before, ArenaVector<SCInst*>& moves,
                                                ArenaVector<uint32_t>& counters) {
    // Needed whenever a pending move's source is changed, because PlaceReadyMoves adjusts counts
    // just for the moves it emits.
    auto recount = [&]() {
        for (uint32_t& c : counters) c = 0;
        for (SCInst* m : moves) {
            const int32_t src = MoveSourceRegister(m);
            if (src >= 0) ++counters[CounterIndex(m->GetSrcOperand(0)->kind, static_cast<uint32_t>(src))];
        }
    };
    // Compares by class and covers the full width of each destination, so the second register of a
    // two-dword move counts as written too.
    auto writes = [&](uint32_t kind, int32_t reg) {
        for (SCInst* m : moves) {
            const SCOperand* d = m->GetDst(0);
            if (RegClassOfKind(d->kind) == RegClassOfKind(kind) && reg >= d->number &&
                reg < d->number + static_cast<int32_t>(d->GetDwordCount()))
                return true;
        }
        return false;
    };

    while (true) {
        PlaceReadyMoves(block, before, moves, counters);
        if (moves.Empty()) return;

        // The move to break the cycle at: it reads a register another pending
        // move must overwrite.
        uint32_t ai = 0;
        while (ai < moves.Size()) {
            const int32_t src = MoveSourceRegister(moves[ai]);
            if (src >= 0 && writes(moves[ai]->GetSrcOperand(0)->kind, src)) break;
            ++ai;
        }
        // The moves left here are all blocked, so one of them must read a register that another
        // writes. If none does, the counts do not match the moves.
        if (ai == moves.Size()) ir::RaiseError(*compiler, kErrorInternal);
        SCInst* a = moves[ai];
        const SCOperand* ad = a->GetDst(0);
        const int cls = RegClassOfKind(ad->kind);
        const int32_t spare = attemptState[cls];

        // Saves A's source in the spare and lets A read the spare, which frees the source to be
        // overwritten. For v0<-v1 and v1<-v0 with spare v9, the output is v9<-v1, v1<-v0, v0<-v9.
        // A move that already reads the spare is excluded, since saving it there again would free
        // nothing.
        if (spare >= 0 && MoveSourceRegister(a) != spare) {
            // The spare was chosen because it was clear in this set, so it must be recorded as
            // used once it is written.
            usedRegs[cls]->Set(static_cast<uint32_t>(spare));
            SCInst* save = MakeCopy(ad->kind, spare, a->GetSrcOperand(0), a->SrcSubLoc(0), 1, false);
            EmitMove(block, before, save);
            a->SetSrcOperandSub(0, save->GetDst(0), 0, 4, *compiler, 0);
            recount();
            continue;
        }

        // Without a spare: a move whose source was itself loaded from an
        // immediate can take the immediate and read no register.
        bool rewritten = false;
        for (SCInst* m : moves) {
            const SCOperand* s = m->GetSrcOperand(0);
            // The immediate is copied whole from slot 0 of the definition, so only a read at
            // offset 0 qualifies.
            if (!IsClassRegister(s) || m->SrcSubLoc(0) != 0) continue;
            const SCInst* def = s->Definer();
            if (def == nullptr || !(def->opcode == 824 || def->opcode == 447) || def->SrcSlotCount() == 0) continue;
            if (def->GetSrcKind(0) != OPERAND_IMMEDIATE) continue;
            // The move now has an immediate source and fails the register test above next time, so
            // this step cannot repeat for it. The register it used to read loses a reader, which
            // may unblock the move that writes it.
            m->CopySrcFrom(0, 0, def, *compiler);
            rewritten = true;
        }
        if (rewritten) {
            recount();
            continue;
        }

        // Exchange the two registers of the cycle edge: A's destination p
        // and A's source o. A is then satisfied; readers of p read o and
        // readers of o read p.
        const int32_t p = ad->number;
        const int32_t o = MoveSourceRegister(a);
        const uint32_t kind = ad->kind;
        SCInst* b = nullptr;
        for (uint32_t i = ai + 1; i < moves.Size() && b == nullptr; ++i)
            if (MoveSourceRegister(moves[i]) == p && moves[i]->GetSrcOperand(0)->kind == kind) b = moves[i];
        for (uint32_t i = 0; i < ai && b == nullptr; ++i)
            if (MoveSourceRegister(moves[i]) == p && moves[i]->GetSrcOperand(0)->kind == kind) b = moves[i];
        // The exchange needs the move that reads A's destination; with none
        // the parallel copy is not what the allocator built.
        if (b == nullptr) ir::RaiseError(*compiler, kErrorInternal);

        auto reg = [&](int32_t r) {
            SCOperand* op = SCOperand::Allocate(*irArena);
            op->kind = kind;
            op->number = r;
            op->size = 4;
            return op;
        };
        // Destination 0 is o and takes the first source p; destination 1 is p and takes the second
        // source o. One instruction exchanges both, with no spare.
        if (kind == OPERAND_VECTOR_REG && ir::Target(*compiler).HasOpcode(967)) {
            SCInst* swap = SCInst::Create(*compiler, 967);
            swap->SetDst(0, kind, o, 4);
            swap->SetDst(1, kind, p, 4);
            swap->SetSrcOperand(0, reg(p));
            swap->SetSrcOperand(1, reg(o));
            EmitMove(block, before, swap);
        } else {
            // Three exclusive-ors exchange the registers in place, and their order matters. With p
            // = 5 and o = 3: p becomes 6, o becomes 6 xor 3 = 5, and p becomes 6 xor 5 = 3.
            const uint32_t xorOp = kind == OPERAND_SCALAR_REG ? 505u : 998u;
            const int32_t order[3][2] = {{p, o}, {o, p}, {p, o}};
            for (const auto& step : order) {
                SCInst* x = SCInst::Create(*compiler, xorOp);
                x->SetDst(0, kind, step[0], 4);
                x->SetSrcOperand(0, reg(p));
                x->SetSrcOperand(1, reg(o));
                EmitMove(block, before, x);
            }
        }
        // After the exchange p already holds A's value, so A becomes a copy of p onto itself. It
        // is still placed in the block, because a combine may take A's destination operand as its
        // source.
        a->SetSrcOperandSub(0, reg(p), 0, 4, *compiler, 0);
        a->flags |= 0x40;
        EmitMove(block, before, a);
        moves.RemoveAt(ai);
        // Pending readers follow the exchanged contents, and a move that then reads its own
        // destination is finished. For r0<-r1, r1<-r2, r2<-r0, exchanging r0 and r1 satisfies the
        // first move and turns the last into r2<-r1. The remaining pair is a shorter cycle, which
        // the next round closes with one more exchange. The index stays put after a removal
        // because the next move slides into its place.
        for (uint32_t i = 0; i < moves.Size();) {
            SCInst* m = moves[i];
            const int32_t src = MoveSourceRegister(m);
            if (src >= 0 && m->GetSrcOperand(0)->kind == kind && (src == p || src == o)) {
                m->SetSrcOperandSub(0, reg(src == p ? o : p), 0, 4, *compiler, 0);
                if (MoveSourceRegister(m) == m->GetDst(0)->number && m->GetDst(0)->kind == kind &&
                    m->GetDst(0)->GetDwordCount() == 1) {
                    m->flags |= 0x40;
                    EmitMove(block, before, m);
                    moves.RemoveAt(i);
                    continue;
                }
            }
            ++i;
        }
        recount();
    }
}

// Picks a spare register per class, then walks the blocks: each combine gets its moves directly
// before it, and each block with a single successor gets the moves for that successor's phis at
// its end. Registers must already be assigned, since operands of other kinds are skipped.
void SCRegisterAllocator::ExpandCombines(bool cleanUp) {
    SCTargetInfo& target = ir::Target(*compiler);
    for (int cls = 0; cls < 2; ++cls) {
        // The candidate is the lowest unused register, which can be a gap below the highest used
        // one.
        const BitVector::Run run = usedRegs[cls]->FindClearRun(0, 1, 1);
        const int32_t a = run.found ? static_cast<int32_t>(run.position) : -1;
        // The -3 state has to be read before the assignment below replaces it with the spare's
        // number or -1.
        bool refuse = attemptState[cls] == -3 || a < 0;
        // Vector registers need no spare where opcode 967 can exchange them. Above register 64 a
        // spare is also refused if one more register would change the clamped register count.
        if (cls == kVectorClass &&
            (target.HasOpcode(967) || (a > 64 && target.ClampRegisterCount(static_cast<uint32_t>(a)) !=
                                                     target.ClampRegisterCount(static_cast<uint32_t>(a) + 1))))
            refuse = true;
        // A spare is taken only while the class stays below its target: with highest used register
        // 11, a target of 13 allows it and 12 does not. From here on SequenceParallelMoves reads
        // this entry as the spare, negative meaning none.
        attemptState[cls] =
            (!refuse && RegisterTarget(cls) > static_cast<uint32_t>(GetHighestUsedRegister(cls) + 1)) ? a : -1;
    }

    ArenaVector<uint32_t> counters(scratchArena, true);
    // This index is one past the last vector register's entry, so touching it sizes the array for
    // both classes up front.
    counters[budget.hwCount[0] + budget.hwCount[1]] = 0;
    ArenaVector<SCInst*> moves(scratchArena);
    struct Piece {
        SCOperand* operand;
        uint32_t subLoc;
    };
    ArenaVector<Piece> pieces(scratchArena);

    // The clean-up runs as each block is left, whichever way.
    auto leave = [&](SCBlock* b) {
        if (cleanUp) CleanupBlock(b);
        return b->NextBlock();
    };
    StreamAhead stream;
    for (SCBlock* block = cfg->FirstBlock(); block != nullptr; block = leave(block)) {
        SCInst* next = nullptr;
        for (SCInst* inst = block->FirstInst(); inst != nullptr; inst = next) {
            stream.At(inst);
            next = inst->NextInBlock();
            if (inst->opcode != 307 || !inst->IsLinked() || inst->GetDstCount() == 0) continue;
            SCOperand* d = inst->GetDst(0);
            if (!IsClassRegister(d)) continue;
            SCInstRegAllocData* data = InstData(inst);
            moves.Clear();
            pieces.Clear();
            // Only a combine made purely of immediates with one vector destination may write two
            // dwords per move.
            bool allImmediate = inst->GetDstCount() == 1 && d->kind == OPERAND_VECTOR_REG;
            for (uint32_t s = 0; s < inst->SrcSlotCount(); ++s)
                if (inst->GetSrcKind(s) != OPERAND_IMMEDIATE) allImmediate = false;
            const uint32_t total = d->GetDwordCount();
            uint32_t pos = 0;
            for (uint32_t s = 0; s < inst->SrcSlotCount() && pos < total; ++s) {
                SCOperand* src = inst->GetSrcOperand(s);
                const uint32_t sub = inst->SrcSubLoc(s);
                // Slot sizes are in bytes and round up, so a 6-byte source fills two dwords.
                const uint32_t n = (inst->SrcSlotSize(s) + 3u) / 4u;
                if (allImmediate && total - pos >= 2 && n == 1 && s + 1 < inst->SrcSlotCount()) {
                    // Cutting to 32 bits first keeps a sign-extended low payload from overwriting
                    // the high half. Payloads 1 and 2 give 0x0000000200000001, the first source
                    // landing in the lower register.
                    const uint64_t lo = static_cast<uint32_t>(src->payload);
                    const uint64_t hi = static_cast<uint32_t>(inst->GetSrcOperand(s + 1)->payload);
                    SCInst* m = SCInst::Create(*compiler, 825);
                    m->SetDst(0, OPERAND_VECTOR_REG, d->number + static_cast<int32_t>(pos), 8);
                    m->SetSrcImmed64(0, lo | (hi << 32));
                    moves.PushBack(m);
                    // `pieces` holds one entry per destination dword, in order, so the 64-bit move
                    // contributes both its halves.
                    pieces.PushBack(Piece{m->GetDst(0), 0});
                    pieces.PushBack(Piece{m->GetDst(0), 4});
                    pos += 2;
                    // The second immediate is consumed here as well, on top of the loop's own
                    // step.
                    ++s;
                    continue;
                }
                // An undefined value may be whatever the destination holds.
                if (IsUndefinedValue(src)) {
                    for (uint32_t j = 0; j < n && pos < total; ++j, ++pos) pieces.PushBack(Piece{d, 4 * pos});
                    continue;
                }
                for (uint32_t j = 0; j < n && pos < total; ++j, ++pos) {
                    // The dword already sits where the combine wants it: a source at register 4,
                    // byte offset 4, lies in register 5, as does dword 2 of a destination at
                    // register 3.
                    const bool inPlace =
                        IsClassRegister(src) && src->kind == d->kind &&
                        src->number + static_cast<int32_t>(sub / 4 + j) == d->number + static_cast<int32_t>(pos);
                    if ((data && data->TestDstDwordFlag(0, pos)) || inPlace) {
                        pieces.PushBack(Piece{src, sub + 4 * j});
                        continue;
                    }
                    SCInst* m = MakeCopy(d->kind, d->number + static_cast<int32_t>(pos), src, sub + 4 * j, 1, false);
                    const int32_t r = MoveSourceRegister(m);
                    // The count is taken as the move is made, because SequenceParallelMoves starts
                    // placing moves before it counts anything itself.
                    if (r >= 0) ++counters[CounterIndex(m->GetSrcOperand(0)->kind, static_cast<uint32_t>(r))];
                    moves.PushBack(m);
                    pieces.PushBack(Piece{m->GetDst(0), 0});
                }
            }
            // With nothing to move the combine keeps its operands as they are.
            if (moves.Empty()) continue;
            SequenceParallelMoves(nullptr, inst, moves, counters);
            // The combine now reads the registers the moves wrote.
            for (uint32_t u = pieces.Size(); u-- > 0;)
                inst->SetSrcOperandSub(u, pieces[u].operand, static_cast<int32_t>(pieces[u].subLoc), 4, *compiler, 0);
            while (inst->SrcSlotCount() > pieces.Size()) inst->RemoveSrc(inst->SrcSlotCount() - 1);
        }

        // Phi operands at the end of the block.
        if (block->SuccessorCount() != 1) continue;
        // Blocks with several successors are passed over, as a move at their end would run on the
        // way to each of them.
        SCBlock* succ = block->Successor(0);
        // The predecessor index is also the phi source slot that belongs to this block.
        const int edge = succ->PredecessorIndex(block);
        if (edge < 0) continue;
        // All phis of the successor feed one list, since they read their operands at the same
        // moment. Two phis that exchange their values form a cycle that separate copies would get
        // wrong.
        moves.Clear();
        ArenaVector<SCInst*> moved(scratchArena);
        for (SCInst* phi = succ->FirstInst(); phi != nullptr && phi->IsPhi(); phi = phi->NextInBlock()) {
            if (!phi->IsLinked() || static_cast<uint32_t>(edge) >= phi->SrcSlotCount()) continue;
            SCOperand* d = phi->GetDst(0);
            if (!IsClassRegister(d)) continue;
            SCOperand* t = phi->GetSrcOperand(static_cast<uint32_t>(edge));
            if (t == nullptr || (!IsClassRegister(t) && t->kind != OPERAND_IMMEDIATE)) continue;
            // An undefined operand is whatever the phi's registers hold.
            if (IsUndefinedValue(t)) {
                // No move is made, but the phi is listed so that its operand is still replaced by
                // its own registers below.
                moved.PushBack(phi);
                continue;
            }
            const uint32_t sub = phi->SrcSubLoc(static_cast<uint32_t>(edge));
            const SCInstRegAllocData* data = InstData(phi);
            bool any = false;
            for (uint32_t j = 0; j < d->GetDwordCount(); ++j) {
                if (data && data->TestDstDwordFlag(0, j)) continue;
                if (IsClassRegister(t) && t->kind == d->kind &&
                    t->number + static_cast<int32_t>(sub / 4 + j) == d->number + static_cast<int32_t>(j))
                    continue;
                SCInst* m = MakeCopy(d->kind, d->number + static_cast<int32_t>(j), t, sub + 4 * j, 1, false);
                const int32_t r = MoveSourceRegister(m);
                if (r >= 0) ++counters[CounterIndex(m->GetSrcOperand(0)->kind, static_cast<uint32_t>(r))];
                moves.PushBack(m);
                any = true;
            }
            // A phi whose dwords were all skipped keeps its operand.
            if (any) moved.PushBack(phi);
        }
        if (!moves.Empty()) SequenceParallelMoves(block, nullptr, moves, counters);
        // At the end of the block the phi's own registers hold the operand.
        for (SCInst* phi : moved) {
            SCOperand* d = phi->GetDst(0);
            // The operand becomes the phi's full destination, which also covers dwords that were
            // already in place and needed no move.
            phi->SetSrcOperandSub(static_cast<uint32_t>(edge), d, 0, d->size, *compiler, 0);
        }
    }
}

} // namespace sc
