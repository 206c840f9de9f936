// After allocation every operand names a physical register. Walking a
// straight chain of blocks, each register's entry says which value it holds
// and whether that value has been read:
//
//   v1 = mov v0        v1 = mov v0
//   v2 = mov v1   ->   v2 = mov v0      (reads the copied register)
//   v1 = add ...       v1 = add ...     (the first move stays: v2 read v0,
//                                        but nothing read v1 -> removed)
//
// A value written and overwritten unread is dead; a move of a value the
// register already holds is redundant and its readers read the earlier
// move's destination. Joins and function entries start from nothing.
#include "SCRegisterTracking.h"

#include "CFRegion.h"
#include "ChaseBlocksAhead.h"
#include "IRContext.h"
#include "SCBlock.h"
#include "SCBlockLayout.h"
#include "SCCFG.h"
#include "SCInst.h"
#include "SCInstHsaMem.h"
#include "SCInstImage.h"
#include "SCInstInternal.h"
#include "SCInstVectorAlu.h"
#include "SCOpcodes.h"
#include "SCOperand.h"
#include "SCTargetInfo.h"

#include <algorithm>

namespace sc {

namespace {

constexpr uint32_t kScalarMove = 447;
constexpr uint32_t kVectorMove = 824;
constexpr uint32_t kCombine = 307;
constexpr uint32_t kNote = 308;
constexpr uint32_t kUndefined = 325;
// A move carrying this bit is not tracked and goes to HandleConservative instead. HandleMove sets
// it itself on a move whose forwarded source turns out to be its own destination.
constexpr uint32_t kFlagNoTrack = 0x40;
// While a move with this bit is unread, HandleMove does not fold a repeat of it into it. The bit
// is cleared once a later identical move has been folded into this one.
constexpr uint32_t kFlagPreferKeep = 0x400;

// Pass data of a tracked move: the move its register held before, and the
// operand its readers read once it was found redundant.
struct SCInstRegisterTrackingData {
    // Set only when the register already had a tracked move. Retarget falls back to it when the
    // register's entry no longer knows a last move.
    SCInst* prevMove = nullptr;
    // Stays null for a move removed as dead or as a move onto itself. Readers of such a move are
    // handled by Retarget, not by RedirectRemovedReads.
    SCOperand* replacement = nullptr;
    bool removed = false;
};

// This run's stamp marks the instructions whose pass data it attached: a
// definer outside the blocks (an interned register) may carry another
// pass's data, which is never read as this pass's.
SCInstRegisterTrackingData* DataOf(const SCInst* inst, uint32_t stamp) {
    if (inst == nullptr || stamp == 0 || inst->stamp != stamp) return nullptr;
    return static_cast<SCInstRegisterTrackingData*>(inst->passData);
}

void Attach(SCInst* inst, SCInstRegisterTrackingData* data, uint32_t stamp) {
    inst->passData = data;
    inst->stamp = stamp;
}

bool IsRegisterLike(uint32_t kind) { return (kind >= 1 && kind <= 7) || kind == 29 || (kind >= 34 && kind <= 38); }

bool IsEightByteKind(uint32_t kind) { return kind == 4 || kind == 5 || kind == 7 || kind == 11 || kind == 29; }

// The top three bits of the flags, so 0 to 7. Below 4 the write counts as partial: the old
// register content may partly survive, so no earlier move may be called dead because of it.
uint32_t WriteWidth(const SCInst& inst) { return inst.flags >> 29; }

// Rounds up and never returns 0, so an operand without a size still covers its first register: 0
// gives 1, 4 gives 1, 6 gives 2.
uint32_t Dwords(uint32_t bytes) { return bytes == 0 ? 1 : (bytes + 3) / 4; }

bool IsImmediate(const SCInst& inst, uint32_t slot, uint64_t value) {
    const SCOperand* op = slot < inst.SrcSlotCount() ? inst.GetSrcOperand(slot) : nullptr;
    return op != nullptr && op->IsImmediate() && op->payload == value;
}

} // namespace

// The table is one flat array: vector registers first, then scalar registers, then a single slot
// for M0. That last slot is why loops over it run up to and including vectors_ + scalars_. Each
// combineUsers list is allocated once here and afterwards only cleared, so an entry must not be
// overwritten as a whole later on.
SCRegisterTracking::SCRegisterTracking(MachineSession& compiler)
    : compiler_(compiler), vectors_(kVectorRegisters), scalars_(kScalarRegisters),
      deleted_(ir::NewInArena<ArenaVector<SCInst*>>(ir::PassArena(compiler), &ir::PassArena(compiler))) {
    for (uint32_t i = 0; i <= vectors_ + scalars_; ++i) {
        Entry& e = table_[i];
        e = Entry{};
        e.combineUsers = ir::NewInArena<ArenaVector<SCInst*>>(ir::PassArena(compiler), &ir::PassArena(compiler));
        e.fileKind = i < vectors_ ? OPERAND_VECTOR_REG : i < vectors_ + scalars_ ? OPERAND_SCALAR_REG : OPERAND_M0;
        e.fileIndex = static_cast<uint16_t>(i < vectors_ ? i : i < vectors_ + scalars_ ? i - vectors_ : 0);
    }
}

// Returns -1 for whatever is not tracked: a negative number, a number past its register file, or
// another operand kind. Callers must test for it before they call At, which does no check of its
// own.
int SCRegisterTracking::Index(uint32_t kind, int32_t number) const {
    if (number < 0) return -1;
    const auto n = static_cast<uint32_t>(number);
    if (kind == OPERAND_VECTOR_REG) return n < vectors_ ? static_cast<int>(n) : -1;
    if (kind == OPERAND_SCALAR_REG) return n < scalars_ ? static_cast<int>(vectors_ + n) : -1;
    if (kind == OPERAND_M0) return static_cast<int>(vectors_ + scalars_);
    return -1;
}

int SCRegisterTracking::SrcIndex(const SCInst& inst, uint32_t slot) const {
    const SCOperand* op = inst.GetSrcOperand(slot);
    if (op == nullptr) return -1;
    // The byte offset selects a register inside a wider operand: number 4 read at byte 8 is
    // register 6. M0 has a single slot, so its offset is ignored.
    const int32_t offset = op->kind == OPERAND_M0 ? 0 : inst.SrcSubLoc(slot) / 4;
    return Index(op->kind, op->number + offset);
}

int SCRegisterTracking::DstIndex(const SCInst& inst, uint32_t n) const {
    const SCOperand* op = inst.GetDst(n);
    return op != nullptr ? Index(op->kind, op->number) : -1;
}

// Forgetting differs from retiring: the last move is dropped from the entry but stays in the
// program. Value number 0 means that no number has been given yet.
void SCRegisterTracking::Reset(Entry& e) {
    e.copySource = nullptr;
    e.copyOffset = e.copySize = 0;
    e.combineUsers->Clear();
    e.valueId = e.sourceValueId = 0;
    e.lastMove = nullptr;
    e.read = e.pinned = 0;
}

// A block's start forgets everything, and an EXEC write what the vector
// registers held: each entry is forgotten when it is next looked at, so a
// reset costs nothing however few of the registers the code after it names.
SCRegisterTracking::Entry& SCRegisterTracking::At(int r) {
    Entry& e = table_[r];
    // Trace: an entry looked at in epoch 3 meets ResetVectors, which raises vectorsFrom_ to 4. A
    // vector entry now has 3 < 4 and is cleared, while a scalar entry is compared with allFrom_
    // and keeps its state. Reading table_ directly would show stale contents, so state has to be
    // reached through At.
    if (e.epoch < (static_cast<uint32_t>(r) < vectors_ ? vectorsFrom_ : allFrom_)) {
        Reset(e);
        e.epoch = epoch_;
    }
    return e;
}

void SCRegisterTracking::ResetAll() { allFrom_ = vectorsFrom_ = ++epoch_; }

void SCRegisterTracking::ResetVectors() { vectorsFrom_ = ++epoch_; }

void SCRegisterTracking::MarkRead(int first, uint32_t bytes) {
    if (first < 0) return;
    // The bound includes the M0 slot and stops a wide operand from running off the table.
    for (uint32_t k = 0; k < Dwords(bytes) && first + k <= vectors_ + scalars_; ++k) At(first + k).read = 1;
}

bool SCRegisterTracking::IsTrackedMove(const SCInst& inst) const {
    if ((inst.flags & kFlagNoTrack) != 0 || WriteWidth(inst) < 4 || inst.GetDstCount() != 1) return false;
    if (inst.opcode == kScalarMove) return true;
    if (inst.opcode != kVectorMove) return false;
    // A clamp or an output scale changes the value: such a move is an
    // operation, not a copy, even onto its own register.
    const SCInstVectorAlu* alu = inst.AsVectorAlu();
    // Only bit 0 of each mask is tested because a move has its value in source 0. An instruction
    // without vector ALU data has no modifiers to test and is accepted.
    return alu == nullptr || (((alu->negMask | alu->absMask | alu->sextMask | alu->zextMask) & 1) == 0 &&
                              !alu->Clamp() && alu->omod == 0);
}

// Picks instructions whose operands must not be forwarded through copies. HandleConservative then
// marks what they read and forgets what they write, without removing any earlier move. A DPP
// instruction escapes this test only if dppBoundKeep is 0 and its sources 1 and 2 are both the
// immediate 15.
bool SCRegisterTracking::IsConservative(const SCInst& inst) const {
    if (inst.IsAtomic() && inst.GetDstCount() >= 2 && !inst.IsDataShare() && !inst.IsFlatBase()) return true;
    const uint32_t op = inst.opcode;
    if ((op >= 360 && op <= 363) || op == 725 || (op >= 750 && op <= 752) || op == 827 || op == 828 || op == 914 ||
        op == 967)
        return true;
    if (inst.IsDPP()) {
        const auto* dpp = static_cast<const SCInstVectorAluDPP*>(&inst);
        if (!(dpp->dppBoundKeep == 0 && IsImmediate(inst, 1, 15) && IsImmediate(inst, 2, 15))) return true;
    }
    if (inst.IsImage() && (static_cast<const SCInstImage&>(inst).imageControl & 3) != 0) return true;
    if (inst.IsBuffer() && static_cast<const SCInstMemBuf&>(inst).tfe != 0) return true;
    return (inst.flags & kFlagNoTrack) != 0;
}

// Tells whether the value register s was copied from can still be read at its origin. An immediate
// cannot be overwritten; a register must still have the value number noted at the copy. Example:
// v1 = mov v0 notes number 7 for v0; a later write to v0 resets its number to 0, and 0 != 7 makes
// the copy unusable. Reads wider than 4 bytes are refused, since an entry describes one register.
bool SCRegisterTracking::CopyIntact(int s, uint32_t slotSize) {
    if (s < 0 || slotSize > 4) return false;
    const Entry& e = At(s);
    if (e.copySource == nullptr) return false;
    if (e.copySource->IsImmediate()) return true;
    const int copied = Index(e.copySource->kind, e.copySource->number + e.copyOffset / 4);
    return copied >= 0 && At(copied).valueId == e.sourceValueId;
}

void SCRegisterTracking::Remove(SCInst* inst) {
    // The instruction is only flagged here and stays linked until Run has finished its walk.
    // Operands that still name it can therefore reach its pass data and be redirected.
    inst->flags |= SCInst::FlagRemoved;
    auto* data = DataOf(inst, stamp_);
    if (data == nullptr) {
        data = ir::NewInArena<SCInstRegisterTrackingData>(ir::PassArena(compiler_));
        Attach(inst, data, stamp_);
    }
    data->removed = true;
    deleted_->PushBack(inst);
}

// Must run before a full overwrite of register r is entered in the table. If the last move was
// never read it is removed, and its combine users are detached while the entry still lists them,
// since Reset clears that list.
void SCRegisterTracking::Retire(int r) {
    Entry& e = At(r);
    SCInst* last = e.lastMove;
    if (last == nullptr || e.read) return;
    Remove(last);
    DetachCombineUsers(r, last);
    Reset(e);
    ++removedCount_;
}

// A combine that named the dead move's register as a whole part reads an
// undefined value there instead: the move no longer writes it.
void SCRegisterTracking::DetachCombineUsers(int r, SCInst* move) {
    Entry& e = At(r);
    const SCOperand* dst = move->GetDst(0);
    for (uint32_t i = 0; i < e.combineUsers->Size(); ++i) {
        SCInst* combine = e.combineUsers->At(i);
        for (uint32_t slot = 0; slot < combine->SrcSlotCount(); ++slot) {
            // Compares operand pointers, so only slots that name exactly this move's destination
            // are replaced. A slot already replaced no longer matches, which makes a second call
            // for the same move harmless.
            if (combine->GetSrcOperand(slot) != dst) continue;
            SCInst* undef = SCInst::Create(compiler_, kUndefined);
            undef->SetDst(0, combine->GetDst(0)->kind, e.fileIndex, combine->SrcSlotSize(slot));
            SCBlock::InsertBefore(combine->block, combine, undef);
            combine->SetSrcOperandSub(slot, undef->GetDst(0), 0, combine->SrcSlotSize(slot), compiler_, 0);
        }
    }
}

void SCRegisterTracking::Record(SCInst* move, int d, int s, SCOperand* source, uint16_t offset, uint16_t size,
                                uint32_t sourceValue) {
    // The old move has to be retired while its read mark and user list are still in the entry; the
    // lines below overwrite both.
    Retire(d);
    Entry& e = At(d);
    e.copySource = source;
    e.copyOffset = offset;
    e.copySize = size;
    e.sourceValueId = sourceValue;
    e.lastMove = move;
    // A move onto its own register counts as read from the start, so a later overwrite does not
    // remove it as dead.
    e.read = d == s ? 1 : 0;
    e.valueId = counter_;
    e.combineUsers->Clear();
}

// Runs on each instruction before its handler, because HandleMove recognises a repeated move by
// comparing source operand pointers and needs to see the kept move's operand. Offset, size and
// extension of the slot are carried over unchanged.
void SCRegisterTracking::RedirectRemovedReads(SCInst* inst) {
    if (!RemovedAny()) return;
    for (uint32_t slot = 0; slot < inst->SrcSlotCount(); ++slot) {
        const SCOperand* op = inst->GetSrcOperand(slot);
        if (op == nullptr || SCOperand::IsNonRegisterKind(op->kind)) continue;
        const auto* data = DataOf(op->Definer(), stamp_);
        if (data == nullptr || data->replacement == nullptr) continue;
        const int ext = inst->IsVectorAlu() && slot < 8 ? inst->GetSrcExtend(slot) : 0;
        inst->SetSrcOperandSub(slot, data->replacement, inst->SrcSubLoc(slot), inst->SrcSlotSize(slot), compiler_, ext);
    }
}

// A read of a move this pass removed reads the register's current writer
// (or the move it stood in for): the removed move names the same register.
void SCRegisterTracking::Retarget(SCInst* inst, uint32_t slot) {
    if (!RemovedAny()) return;
    const SCOperand* op = inst->GetSrcOperand(slot);
    if (op == nullptr || !IsRegisterLike(op->kind)) return;
    const int r = SrcIndex(*inst, slot);
    const SCInst* def = op->Definer();
    const auto* data = DataOf(def, stamp_);
    if (r < 0 || data == nullptr || !data->removed) return;
    // The current writer comes first, as it is what the register holds now; the move before the
    // removed one serves only when the entry has been forgotten.
    SCInst* holder = At(r).lastMove != nullptr ? At(r).lastMove : data->prevMove;
    if (holder == nullptr) return;
    const int ext = inst->IsVectorAlu() && slot < 8 ? inst->GetSrcExtend(slot) : 0;
    // SrcIndex has already used the whole-register part of the offset to find r, and the holder
    // names r directly. Only the byte within the register remains: offset 6 becomes 2.
    inst->SetSrcOperandSub(slot, holder->GetDst(0), inst->SrcSubLoc(slot) % 4, inst->SrcSlotSize(slot), compiler_, ext);
}

// Walks backwards for a surviving move with the same opcode, destination register and source
// operand. HandleMove uses it when the table no longer knows who wrote the register. Null means no
// such move was found.
SCInst* SCRegisterTracking::SearchEquivalentMove(SCInst* removed) const {
    const int index = DstIndex(*removed, 0);
    const SCOperand* source = removed->GetSrcOperand(0);
    for (SCInst* p = removed->FindPrecedingInst(); p != nullptr; p = p->FindPrecedingInst()) {
        if ((p->flags & SCInst::FlagRemoved) != 0 || p->opcode != removed->opcode || p->GetDstCount() == 0) continue;
        if (p->GetDst(0) == nullptr || p->GetDst(0)->kind != removed->GetDst(0)->kind) continue;
        if (DstIndex(*p, 0) == index && p->GetSrcOperand(0) == source) return p;
    }
    return nullptr;
}

void SCRegisterTracking::HandleMove(SCInst* move) {
    const int d = DstIndex(*move, 0);
    SCOperand* q = move->GetSrcOperand(0);
    const uint16_t z = move->SrcSlotSize(0);
    const uint16_t o = move->SrcSubLoc(0);
    const int s = q != nullptr && !SCOperand::IsNonRegisterKind(q->kind) ? SrcIndex(*move, 0) : -1;
    // The destination is not in the table, so the move is kept as it is and only its source is
    // marked as read.
    if (d < 0) {
        MarkRead(s, 4);
        return;
    }
    Entry& e = At(d);
    SCInst* prev = e.lastMove;
    SCInstRegisterTrackingData* data = nullptr;
    // data is non-null exactly when prev is. The branches below that set data->replacement all
    // require prev first.
    if (prev != nullptr) {
        data = ir::NewInArena<SCInstRegisterTrackingData>(ir::PassArena(compiler_));
        data->prevMove = prev;
        Attach(move, data, stamp_);
    }
    // The source is an immediate or something the table does not cover. For the latter a null copy
    // source is recorded: readers are not forwarded, but the move can still be found dead.
    if (s < 0) {
        const bool immediate = q != nullptr && q->IsImmediate();
        if (immediate && prev != nullptr && e.copySource != nullptr && e.copySource->IsImmediate() &&
            e.copySource->payload == q->payload) {
            // For v1 = mov 5 twice, a read in between keeps the first move and drops the second.
            // With no read in between the second stays, and Record retires the first.
            if (e.read) {
                data->replacement = prev->GetDst(0);
                Remove(move);
                return;
            }
            DetachCombineUsers(d, prev);
        }
        Record(move, d, s, immediate ? q : nullptr, immediate ? o : 0, immediate ? z : 0, 0);
        return;
    }
    // The register already holds the value, so the move does nothing. No replacement is needed,
    // since later readers find the earlier move through the register's lastMove.
    if (d == s && prev != nullptr) {
        Remove(move);
        return;
    }
    if (prev != nullptr && prev->GetSrcOperand(0) == q && prev->SrcSlotSize(0) == z && prev->SrcSubLoc(0) == o &&
        ((prev->flags & kFlagPreferKeep) == 0 || e.read)) {
        prev->flags &= ~kFlagPreferKeep;
        data->replacement = prev->GetDst(0);
        Remove(move);
        return;
    }
    Entry& source = At(s);
    if (CopyIntact(s, z)) {
        // These fields are copied out before anything is changed: the Reset of the source entry
        // further down would clear them before Record uses them.
        SCOperand* copied = source.copySource;
        const uint16_t offset = source.copyOffset, size = source.copySize;
        const uint32_t sourceValue = source.sourceValueId;
        move->SetSrcOperandSub(0, copied, offset, size, compiler_, 0);
        const SCOperand* dst = move->GetDst(0);
        // Example: v1 = mov v0, then v0 = mov v1. The second now reads v0 and writes v0, so it is
        // marked to be left out of tracking if it is met again.
        if (dst->kind == copied->kind && dst->number == copied->number + offset / 4) move->flags |= kFlagNoTrack;
        // The read is charged to the original register, not to the copy. That leaves the copy
        // unread, so a later overwrite can remove it.
        if (!copied->IsImmediate()) MarkRead(Index(copied->kind, copied->number + offset / 4), 4);
        if (source.lastMove != nullptr && (source.lastMove->flags & kFlagPreferKeep) != 0 && !source.read) {
            Remove(source.lastMove);
            Reset(source);
        }
        Record(move, d, s, copied, offset, size, sourceValue);
        return;
    }
    SCInst* def = q->Definer();
    const auto* defData = RemovedAny() ? DataOf(def, stamp_) : nullptr;
    if (defData != nullptr && defData->removed) {
        // The operand names a move that is gone, so a live instruction holding the same value is
        // looked up to read from instead.
        SCInst* holder = source.lastMove != nullptr ? source.lastMove : SearchEquivalentMove(def);
        if (holder == nullptr) {
            // Nothing is known to hold the value the removed move stood
            // for: the register's content is unknown from here on.
            MarkRead(s, z);
            Record(move, d, s, nullptr, 0, 0, 0);
            return;
        }
        move->SetSrcOperandSub(0, holder->GetDst(0), o % 4, z, compiler_, 0);
        q = move->GetSrcOperand(0);
    }
    source.read = 1;
    // The source takes the current number and the counter moves on, so the number Record gives the
    // destination differs. With the counter at 10, the source gets 10 and the destination 11.
    if (source.valueId == 0) source.valueId = counter_++;
    Record(move, d, s, q, o, z, source.valueId);
}

// A combine does not set the read mark. A slot that takes the whole result of a single-destination
// instruction is listed in combineUsers instead, so that the move can still be found dead and the
// slot be given an undefined value.
void SCRegisterTracking::HandleCombine(SCInst* combine) {
    for (uint32_t slot = 0; slot < combine->SrcSlotCount(); ++slot) {
        Retarget(combine, slot);
        const SCOperand* op = combine->GetSrcOperand(slot);
        if (op == nullptr || !IsRegisterLike(op->kind)) continue;
        const SCInst* def = op->Definer();
        const int r = SrcIndex(*combine, slot);
        if (def == nullptr || r < 0 || def->GetDstCount() != 1 || def->opcode == kCombine) continue;
        if (combine->SrcSubLoc(slot) == 0 && combine->SrcSlotSize(slot) == def->GetDst(0)->size)
            At(r).combineUsers->PushBack(combine);
    }
}

// Memory results inside a bracket of notes stay where they are: no reader
// is forwarded to them while the bracket is open.
void SCRegisterTracking::HandleNote(SCInst* note) {
    const uint32_t kind = static_cast<SCInstInternalNote*>(note)->noteKind;
    const bool open = kind == 2 || kind == 4;
    const bool close = kind == 3 || kind == 5;
    if (!open && !close) return;
    for (SCInst* i = open ? note->NextInBlock() : note->PrevInBlock(); i != nullptr;
         i = open ? i->NextInBlock() : i->PrevInBlock()) {
        if (i->opcode == kNote) {
            const uint32_t other = static_cast<SCInstInternalNote*>(i)->noteKind;
            // An opening note walks forward to the next note. If that one is a closing note its
            // sources are dropped, last slot first so that the remaining slot numbers stay valid.
            if (open && (other == 3 || other == 5)) {
                while (i->SrcSlotCount() > 0) i->RemoveSrc(i->SrcSlotCount() - 1);
                break;
            }
            if (open || other == 2 || other == 4) break;
            continue;
        }
        if (!i->IsMemory()) continue;
        for (uint32_t n = 0; n < i->GetDstCount(); ++n) {
            const int r = DstIndex(*i, n);
            if (r < 0) continue;
            for (uint32_t k = 0; k < Dwords(i->GetDst(n)->size) && r + k <= vectors_ + scalars_; ++k)
                At(r + k).pinned = open ? 1 : 0;
        }
    }
}

void SCRegisterTracking::HandleGeneral(SCInst* inst) {
    const uint32_t op = inst->opcode;
    // Everything is forgotten without being retired, so no move before this point is removed
    // because of a write after it.
    if (op == SCOpCallBlock || op == 274 || op == 317 || op == 496) {
        ResetAll();
        return;
    }
    const int partial = inst->GetPartialDstSrcIndex();
    const bool alu = inst->IsVectorAlu();
    for (uint32_t slot = 0; slot < inst->SrcSlotCount(); ++slot) {
        // This slot is neither forwarded nor marked. When the write is narrower than 4 bytes, the
        // destination entry below is reset without Retire, so the move that filled the register
        // stays.
        if (static_cast<int>(slot) == partial) continue;
        const SCOperand* operand = inst->GetSrcOperand(slot);
        if (operand == nullptr || SCOperand::IsNonRegisterKind(operand->kind)) continue;
        const int p = SrcIndex(*inst, slot);
        if (p < 0) continue;
        const Entry& e = At(p);
        const uint32_t slotSize = inst->SrcSlotSize(slot);
        // Forwarding needs the same operand kind on both sides, so an immediate or a register of
        // another file is not put into this slot. Vector moves that arrive here carry something
        // that bars tracking and keep their source.
        if (op != kVectorMove && CopyIntact(p, slotSize) && e.copySource->kind == operand->kind) {
            const uint16_t size = static_cast<uint16_t>(std::min<uint32_t>(slotSize, e.copySize));
            // Example: the copy read operand v8 at byte 4 and this slot reads byte 2 of the copy.
            // Then sub is 6, the target is 8 + 6 / 4 = register 9, and byte 2 within it is read.
            uint32_t sub = e.copyOffset;
            if (alu) sub += inst->SrcSubLoc(slot) & (IsEightByteKind(operand->kind) ? 7u : 3u);
            const int target = Index(e.copySource->kind, e.copySource->number + static_cast<int32_t>(sub / 4));
            // A pinned target may not gain a reader, so the slot keeps reading the copy and the
            // copy counts as read.
            if (target >= 0 && !At(target).pinned) {
                const int ext = alu && slot < 8 ? inst->GetSrcExtend(slot) : 0;
                inst->SetSrcOperandSub(slot, e.copySource, static_cast<int32_t>(sub), size, compiler_, ext);
                At(target).read = 1;
            } else {
                Retarget(inst, slot);
                At(p).read = 1;
            }
            continue;
        }
        Retarget(inst, slot);
        MarkRead(p, slotSize);
    }
    // Destinations come after all sources: in v1 = add v1, v2 the move that filled v1 is marked as
    // read before Retire looks at it, and so survives.
    for (uint32_t n = 0; n < inst->GetDstCount(); ++n) {
        const SCOperand* dst = inst->GetDst(n);
        if (dst == nullptr) continue;
        if (dst->kind == OPERAND_EXEC) {
            ResetVectors();
            break;
        }
        const int r = DstIndex(*inst, n);
        if (r < 0) continue;
        // A partial write leaves some of the old value in place. The entry is forgotten, but the
        // move that wrote the rest must not be retired.
        if (WriteWidth(*inst) < 4) {
            Reset(At(r));
            continue;
        }
        for (uint32_t k = 0; k < Dwords(dst->size) && r + k <= vectors_ + scalars_; ++k) {
            Retire(r + static_cast<int>(k));
            Reset(At(r + k));
        }
    }
}

void SCRegisterTracking::HandleConservative(SCInst* inst) {
    for (uint32_t slot = 0; slot < inst->SrcSlotCount(); ++slot) {
        const SCOperand* operand = inst->GetSrcOperand(slot);
        if (operand == nullptr || SCOperand::IsNonRegisterKind(operand->kind)) continue;
        const int p = SrcIndex(*inst, slot);
        if (p < 0) continue;
        const SCInst* last = At(p).lastMove;
        // The operand is changed only if the register's last move writes exactly this register, at
        // most 4 bytes wide, and the operand is not already its destination.
        if (last != nullptr && DstIndex(*last, 0) == p && last->GetDst(0)->size <= 4 && last->GetDst(0) != operand)
            Retarget(inst, slot);
        MarkRead(p, inst->SrcSlotSize(slot));
    }
    for (uint32_t n = 0; n < inst->GetDstCount(); ++n) {
        const int r = DstIndex(*inst, n);
        if (r < 0) continue;
        for (uint32_t k = 0; k < Dwords(inst->GetDst(n)->size) && r + k <= vectors_ + scalars_; ++k) Reset(At(r + k));
    }
}

// A multiply-add whose destination is its addend has an accumulate form
// with one source fewer.
SCInst* SCRegisterTracking::RewriteAccumulate(SCInst* inst) {
    const SCTargetInfo& target = ir::Target(compiler_);
    uint32_t offered = 0;
    if (inst->opcode == 757) offered = 750;
    if (inst->opcode == 758) offered = 751;
    // With target support the result is 752. Without it, option 121 selects 751; otherwise 752
    // stays and the HasOpcode test below turns the rewrite down.
    if (inst->opcode == 766) offered = target.HasOpcode(752) ? 752 : ir::TestOption(compiler_, 121) ? 751 : 752;
    if (offered == 0 || !target.HasOpcode(offered) || inst->SrcSlotCount() < 3 || inst->GetDstCount() != 1) return inst;
    auto* alu = const_cast<SCInstVectorAlu*>(inst->AsVectorAlu());
    const SCOperand* dst = inst->GetDst(0);
    const SCOperand* addend = inst->GetSrcOperand(2);
    const SCOperand* a = inst->GetSrcOperand(0);
    const SCOperand* b = inst->GetSrcOperand(1);
    if (alu == nullptr || dst == nullptr || addend == nullptr || a == nullptr || b == nullptr) return inst;
    // The addend must be the very register that is written: addend number 4 at byte 8 matches
    // destination 6. An offset inside a register is refused.
    if (dst->kind != addend->kind || inst->SrcSubLoc(2) % 4 != 0 ||
        dst->number != addend->number + inst->SrcSubLoc(2) / 4)
        return inst;
    if (a->kind != OPERAND_VECTOR_REG && b->kind != OPERAND_VECTOR_REG) return inst;
    // The mask 7 covers all three sources. A negation, absolute value, clamp or output scale on
    // the instruction prevents the rewrite.
    if (((alu->negMask | alu->absMask) & 7) != 0 || alu->Clamp() || alu->omod != 0) return inst;
    if (ir::TestOption(compiler_, 22) || (ir::TestOption(compiler_, 188) && inst->opcode == 757)) return inst;
    const bool subDword = inst->SrcSubLoc(0) % 4 != 0 || inst->SrcSubLoc(1) % 4 != 0;
    if (subDword && target.SubDwordCapability(16)) return inst;
    SCInst* acc = SCInst::Create(compiler_, offered);
    auto* accAlu = const_cast<SCInstVectorAlu*>(acc->AsVectorAlu());
    if (accAlu == nullptr) return inst;
    acc->SetDstOperand(0, inst->GetDst(0));
    // The swap leaves a vector register in slot 1 in every case: v2 = v1 * s0 + v2 becomes sources
    // s0, v1, v2. The test above has made sure that at least one factor is a vector register.
    const bool swap = a->kind == OPERAND_VECTOR_REG && b->kind != OPERAND_VECTOR_REG;
    acc->CopySrcFrom(0, swap ? 1 : 0, inst, compiler_);
    acc->CopySrcFrom(1, swap ? 0 : 1, inst, compiler_);
    acc->CopySrcFrom(2, 2, inst, compiler_);
    // The accumulating form keeps the marks of its own destinations.
    constexpr uint32_t kTaken = 0x07ffffffu & ~SCInst::kDstKindMarks;
    // The top five bits, which include the write width, stay those of the new instruction. The
    // rest come from the old one, except the destination marks and the removed flag.
    acc->flags = (acc->flags & ~kTaken) | (inst->flags & kTaken & ~static_cast<uint32_t>(SCInst::FlagRemoved));
    accAlu->outputControl = (accAlu->outputControl & ~2u) | (alu->outputControl & 2u);
    accAlu->denormMode = alu->denormMode;
    accAlu->fpRoundMode = alu->fpRoundMode;
    accAlu->ieeeMode = alu->ieeeMode;
    acc->sourceLocation[0] = inst->sourceLocation[0];
    acc->sourceLocation[1] = inst->sourceLocation[1];
    SCBlock* block = inst->block;
    SCBlock::InsertBefore(block, inst, acc);
    // Unlinking during the walk is possible because Run fetched the next instruction before
    // calling the handler.
    block->Unlink(inst);
    return acc;
}

// Each block is walked once, so a header phi met before a move in the loop was removed would keep
// naming that move. When the latch is done, source 1 of each header phi is pointed at the
// replacement.
void SCRegisterTracking::FixLoopPhis(SCBlock* block) {
    const CFRegion* region = block->region;
    if (!RemovedAny() || region == nullptr || !region->IsWhileLoop()) return;
    const auto* loop = static_cast<const WhileLoop*>(region);
    if (loop->latch != block || loop->header == nullptr) return;
    for (SCInst* phi = loop->header->FirstInst(); phi != nullptr && phi->IsPhi(); phi = phi->NextInBlock()) {
        if (phi->SrcSlotCount() < 2) continue;
        const SCOperand* op = phi->GetSrcOperand(1);
        if (op == nullptr || !IsRegisterLike(op->kind)) continue;
        const auto* data = DataOf(op->Definer(), stamp_);
        if (data != nullptr && data->replacement != nullptr)
            phi->SetSrcOperandSub(1, data->replacement, phi->SrcSubLoc(1), phi->SrcSlotSize(1), compiler_, 0);
    }
}

uint32_t SCRegisterTracking::Run() {
    SCCFG& cfg = *compiler_.MachineCFG();
    // A fresh stamp makes pass data from earlier runs invisible to DataOf.
    stamp_ = cfg.NewVisitStamp();
    SCBlock* previous = nullptr;
    StreamAhead stream;
    const SCBlockLayout& layout = cfg.Layout();
    // The walk edits only its own instruction and those behind it.
    ChaseBlocksAhead<false> chase(layout.Data(), layout.Size());
    uint32_t at = 0;
    layout.Forward([&](SCBlock* b) {
        chase.Enter(at++);
        // Register state carries over only if the previous block leads here alone and this block
        // is entered from there alone, in both the normal and the alternate edge lists. Otherwise
        // a register might arrive with another value, or be read on another path.
        const bool chained = previous != nullptr && previous->SuccessorCount() == 1 && previous->Successor(0) == b &&
                             previous->AltSuccessorCount() == 1 && previous->AltSuccessor(0) == b &&
                             b->PredecessorCount() == 1 && b->Predecessor(0) == previous &&
                             b->AltPredecessorCount() == 1 && b->AltPredecessor(0) == previous && !b->IsFuncEntry();
        if (!chained) ResetAll();
        for (SCInst* inst = b->FirstInst(); inst != nullptr;) {
            SCInst* next = inst->NextInBlock();
            stream.At(inst);
            chase.Step();
            if ((inst->flags & SCInst::FlagRemoved) != 0) {
                inst = next;
                continue;
            }
            // Gives each instruction its own value number, so a register rewritten by a later move
            // no longer matches the number noted by an older copy.
            ++counter_;
            RedirectRemovedReads(inst);
            if (IsTrackedMove(*inst))
                HandleMove(inst);
            else if (inst->opcode == kCombine)
                HandleCombine(inst);
            else if (inst->opcode == kNote)
                HandleNote(inst);
            else if (IsConservative(*inst))
                HandleConservative(inst);
            else
                HandleGeneral(RewriteAccumulate(inst));
            inst = next;
        }
        FixLoopPhis(b);
        previous = b;
    });
    // Unlinking waits until here because the walk still needs the removed moves: operands reach
    // their replacement through them. An instruction without a block or a predecessor link is
    // passed over, yet it is still part of the returned count.
    for (uint32_t i = 0; i < deleted_->Size(); ++i) {
        SCInst* inst = deleted_->At(i);
        if (inst->block != nullptr && inst->prev != nullptr) inst->block->Unlink(inst);
    }
    return deleted_->Size();
}

} // namespace sc
