// The rewrite of each access of an array moved into registers, and the end
// of the pass.
#include "SCTransformScratch.h"

#include "ir/IRContext.h"
#include "ir/SCBlock.h"
#include "ir/SCCFG.h"
#include "ir/SCInst.h"
#include "ir/SCInstHsaMem.h"
#include "ir/SCInstInternal.h"
#include "ir/SCInstVectorAlu.h"
#include "ir/SCOpcodes.h"
#include "ir/SCOperand.h"
#include "ir/SCScratchSetup.h"
#include "ir/SCShaderInfo.h"
#include "ir/SCTargetInfo.h"

#include <algorithm>

namespace sc {

namespace {

// The bytes a source slot reads: the slot's own size when it has one, otherwise the whole
// operand's size, and 0 for an empty slot.
int SlotBytes(const SCInst* inst, uint32_t slot) {
    if (inst->SrcSlotSize(slot) != 0) return inst->SrcSlotSize(slot);
    const SCOperand* op = inst->GetSrcOperand(slot);
    return op != nullptr ? op->size : 0;
}

constexpr uint32_t kKindScratchReference = 24;
constexpr uint32_t kOpCombine = 307;
constexpr uint32_t kOpVectorCompareI32 = 604;
constexpr uint32_t kOpSelect = 609;
constexpr uint32_t kOpVectorMove = 824;
// Lane masks are saved and restored with one of these two, picked by the mask's size in bytes:
// above 4 takes the 64-bit move.
constexpr uint32_t kOpScalarMove32 = 447, kOpScalarMove64 = 448;
constexpr uint32_t kConditionEqual = 1;
// Read by IsM0LiveAfter as a use of M0, just like OPERAND_M0.
constexpr uint32_t kKindSecondM0 = 12;
constexpr uint32_t kOpIndexedRead = 314, kOpIndexedWrite = 327;
constexpr uint32_t kOpScalarAdd = 329, kOpScalarShiftRight = 433;
constexpr uint32_t kOpIndexModeOn = 487;
constexpr uint32_t kOpReadFirstLane = 922;
constexpr uint32_t kOpLoopedRead = 313, kOpLoopedWrite = 326;
constexpr uint32_t kOpVectorAdd = 545, kOpMultiplyAdd = 761, kOpVectorShiftRight = 745;

// The slot that carries the array's incoming state. With no scratch reference among the sources it
// returns the slot count, which RangeOfSource takes as "no earlier state" and answers with the
// element's initial registers.
uint32_t ScratchSlot(const SCInst* inst) {
    for (uint32_t s = 0; s < inst->SrcSlotCount(); ++s)
        if (inst->GetSrcKind(s) == kKindScratchReference) return s;
    return inst->SrcSlotCount();
}

// The registers an operand covers, for the overlap test.
bool Overlaps(const SCOperand* a, const SCOperand* b) {
    if (a == nullptr || b == nullptr || a->kind != b->kind) return false;
    // Only numbered registers and temporaries are compared. Other kinds, such as VCC, M0 or a
    // scratch reference, give false here, so callers that care about those test the kind
    // themselves.
    if (a->kind != OPERAND_VECTOR_REG && a->kind != OPERAND_SCALAR_REG && a->kind != OPERAND_VECTOR_TEMP &&
        a->kind != OPERAND_SCALAR_TEMP)
        return false;
    // Half-open ranges: a two-dword operand at register 4 covers [4, 6), so it overlaps one at 5
    // but not one at 6. Operands of different kinds were turned away above, because their numbers
    // count separate files.
    const int32_t aEnd = a->number + static_cast<int32_t>(a->GetDwordCount());
    const int32_t bEnd = b->number + static_cast<int32_t>(b->GetDwordCount());
    return a->number < bEnd && b->number < aEnd;
}

// A partial overlap counts as a write: changing one dword of a wider register already means the
// old value is gone.
bool WritesOver(const SCInst* inst, const SCOperand* reg) {
    for (uint32_t d = 0; d < inst->GetDstCount(); ++d)
        if (Overlaps(inst->GetDst(d), reg)) return true;
    return false;
}

// The nearest instruction before `inst` in its block that writes over
// `reg`, stopping at `limit` (null when none lies between).
SCInst* LastWriterBefore(SCInst* inst, const SCOperand* reg, const SCInst* limit = nullptr) {
    // The walk neither tests `inst` itself nor `limit`, and it ends at the start of the block.
    // Null therefore means "unchanged since limit", or, without a limit, "not written earlier in
    // this block".
    for (SCInst* x = inst->PrevInBlock(); x != nullptr && x != limit; x = x->PrevInBlock())
        if (WritesOver(x, reg)) return x;
    return nullptr;
}

} // namespace

// An operand naming a physical register, with its size in bytes. Nothing here ties it to a
// defining instruction; that is left to whoever installs it as a destination.
SCOperand* SCTransformScratch::NewRegister(uint32_t kind, int32_t number, int size) {
    SCOperand* op = SCOperand::Allocate(ir::InstArena(compiler_));
    op->kind = kind;
    op->number = number;
    op->size = static_cast<uint16_t>(size);
    return op;
}

// Inserts an empty instruction ahead of `before`, under that instruction's source location, and
// registers it with the graph. Successive calls with the same `before` come out in call order,
// which is how the rewrites below build their sequences.
SCInst* SCTransformScratch::NewBefore(SCInst* before, uint32_t opcode) {
    SCInst* inst = SCInst::Create(compiler_, opcode);
    inst->sourceLocation[0] = before->sourceLocation[0];
    inst->sourceLocation[1] = before->sourceLocation[1];
    SCBlock::InsertBefore(before->block, before, inst);
    cfg_.FindOrAddInstById(inst);
    return inst;
}

// Follows the state in SSA form: the scratch reference leads to its defining instruction, and that
// one's InstData holds the registers standing for the state it left. The element is compared
// because a definition belonging to another array says nothing about this one. The fallback is the
// array as it stood before any store.
SCOperand* SCTransformScratch::RangeOfSource(SCInst* inst, uint32_t slot) {
    const Element* e = static_cast<InstData*>(inst->passData)->element;
    if (slot < inst->SrcSlotCount() && inst->GetSrcKind(slot) == kKindScratchReference) {
        const SCInst* def = inst->GetSrcOperand(slot)->Definer();
        const auto* data = def != nullptr ? static_cast<const InstData*>(def->passData) : nullptr;
        if (data != nullptr && data->element == e && data->replacement != nullptr) return data->replacement;
    }
    return e->initial;
}

// The array rebuilt around one dword just written: the dwords below it,
// the new one, the dwords above it.
SCInst* SCTransformScratch::NewCombine(SCInst* before, SCOperand* dst, SCOperand* range, const Element& e,
                                       uint32_t dword, SCOperand* word) {
    // For an array of four dwords with dword 1 just written, the sources are bytes 0 to 3 of the
    // old range, the new word, and bytes 8 to 15 of the old range. Writing the first or last dword
    // leaves out the piece that would be empty, and an array of one dword has the word as its sole
    // source.
    SCInst* combine = NewBefore(before, kOpCombine);
    combine->SetDstOperand(0, dst);
    uint32_t slot = 0;
    if (dword > 0) combine->SetSrcOperandSub(slot++, range, 0, static_cast<int32_t>(4 * dword), compiler_, 0);
    combine->SetSrcOperandSub(slot++, word, 0, 4, compiler_, 0);
    if (dword + 1 < e.size)
        combine->SetSrcOperandSub(slot, range, static_cast<int32_t>(4 * (dword + 1)),
                                  static_cast<int32_t>(4 * (e.size - dword - 1)), compiler_, 0);
    return combine;
}

void SCTransformScratch::Rewrite(SCInst* inst) {
    auto* data = static_cast<InstData*>(inst->passData);
    const Element& e = *data->element;
    if (inst->IsLoad() || inst->IsStore()) {
        // The enclosing clause must be noted while the access is still in its block, since it is
        // found by walking back from the access.
        NoteClauseOf(inst);
        // From here n is a byte offset from the array's own first dword. With firstDword 4 and an
        // immediate offset of 24, n is 24 - 16 = 8, the array's dword 2.
        int32_t n = ScratchImmediateOffset(inst) - e.firstDword * 4;
        // The scratch form keeps its address in source slot 1, the buffer form in slot 0. The
        // rewrites below repeat this choice.
        const uint32_t at = inst->IsScratch() ? 1u : 0u;
        const SCOperand* address = at < inst->SrcSlotCount() ? ResolveThroughMoves(inst->GetSrcOperand(at)) : nullptr;
        // An address known to be constant is folded into n, so a direct access needs no address at
        // all.
        if (address != nullptr && address->kind == OPERAND_IMMEDIATE) n += static_cast<int32_t>(address->payload);
        if (data->code == kLoadDirect || data->code == kStoreDirect)
            RewriteDirect(inst, data, n);
        else if (data->code == kLoadCompareSelect || data->code == kStoreCompareSelect)
            RewriteCompareSelect(inst, data, n);
        else if (data->code == kLoadUniform || data->code == kStoreUniform)
            RewriteUniform(inst, data, n);
        else if (data->code == kLoadLooped || data->code == kStoreLooped)
            RewriteLooped(inst, data, n);
        return;
    }
    // A copy, combine, phi or definition of the array's state: the same
    // instruction over its registers, right after it (its sources are
    // filled once every replacement exists).
    SCInst* made = SCInst::Create(compiler_, inst->opcode);
    // The replacement operand was prepared beforehand; making it this instruction's destination
    // gives it a definition. Accesses that read this state find the same operand through
    // RangeOfSource, whichever of the two is rewritten first.
    made->SetDstOperand(0, data->replacement);
    made->sourceLocation[0] = inst->sourceLocation[0];
    made->sourceLocation[1] = inst->sourceLocation[1];
    SCBlock::InsertAfter(inst->block, inst, made);
    cfg_.FindOrAddInstById(made);
    data->made = made;
}

void SCTransformScratch::RewriteDirect(SCInst* inst, InstData* data, int32_t n) {
    const Element& e = *data->element;
    // An offset outside the array falls back to its first dword, so that the sub-range taken below
    // stays within the range. For four dwords, n = 16 becomes 0 while n = 12 is kept.
    if (n < 0 || n >= static_cast<int32_t>(4 * e.size)) n = 0;
    SCOperand* range = RangeOfSource(inst, ScratchSlot(inst));
    if (inst->IsLoad()) {
        SCInst* move = NewBefore(inst, kOpVectorMove);
        move->SetDstOperand(0, inst->GetDst(0));
        move->SetSrcOperandSub(0, range, n, 4, compiler_, 0);
        return;
    }
    // A store takes two steps: the data moves into the one register that holds this dword, then a
    // combine defines the new state from that word and the untouched dwords of the old one.
    // Without the combine, later readers of the replacement would have no definition to refer to.
    const uint32_t dword = static_cast<uint32_t>(n) / 4;
    SCInst* move = NewBefore(inst, kOpVectorMove);
    move->SetDst(0, OPERAND_VECTOR_REG, e.baseRegister + static_cast<int32_t>(dword), 4);
    move->CopySrcFrom(0, 2, inst, compiler_);
    NewCombine(inst, data->replacement, range, e, dword, move->GetDst(0));
}

// A per-lane index into a small array: every dword the index may reach is
// compared with the address in turn and selected where it matches.
void SCTransformScratch::RewriteCompareSelect(SCInst* inst, InstData* data, int32_t n) {
    const Element& e = *data->element;
    const uint32_t at = inst->IsScratch() ? 1u : 0u;
    // A shifted address can land only on multiples of the step, so dwords between them need no
    // compare. An address shifted left by 4 gives t = 2 and a step of 4 dwords.
    const uint32_t t = ScratchStrideShift(ResolveThroughMoves(inst->GetSrcOperand(at)));
    const int32_t step = 1 << t;
    const int32_t size = static_cast<int32_t>(e.size);
    const int32_t q = n / 4;
    // q is split into a multiple of the step, q0, and a remainder r, the first dword that can be
    // reached. With step 4 and n = 20, q is 5, q0 is 4 and r is 1; in an array of 12 dwords the
    // candidates are then 1, 5 and 9.
    const int32_t q0 = q & ~(step - 1);
    const int32_t r = q - q0;
    SCOperand* range = RangeOfSource(inst, ScratchSlot(inst));
    // The size of a lane mask in bytes, taken as 8 when the target reports none.
    const int laneMask = target_.GetRegKindSize(OPERAND_VCC) > 0 ? target_.GetRegKindSize(OPERAND_VCC) : 8;

    // Where the compares go: VCC, unless VCC must live on past the chain;
    // then the spare pair, or (when a compare needs a literal, which the
    // form writing a scalar pair cannot take) VCC saved and restored.
    const bool literal = !target_.IsInlineConstant32(static_cast<uint32_t>(-4 * q0)) ||
                         !target_.IsInlineConstant32(static_cast<uint32_t>(4 * (size - q - 1)));
    bool toPair = false;
    SCInst* restoreAfter = nullptr;
    if (IsVccLiveAfter(inst)) {
        // The spare pair counts towards the program's scalar registers only once a chain really
        // uses it. The + 1 is for the pair's second register.
        highestScalar_ = std::max(highestScalar_, copyPair_ + 1);
        if (literal) {
            SCInst* save = NewBefore(inst, laneMask > 4 ? kOpScalarMove64 : kOpScalarMove32);
            save->SetDst(0, OPERAND_SCALAR_REG, copyPair_, laneMask);
            // The save should read the VCC value actually in force, so its defining operand is
            // looked up from the save upwards. When none is found, a plain VCC operand stands in.
            SCInst* source = FindVccSource(save);
            SCOperand* vcc = nullptr;
            for (uint32_t d = 0; source != nullptr && d < source->GetDstCount() && vcc == nullptr; ++d)
                if (source->GetDstKind(d) == OPERAND_VCC) vcc = source->GetDst(d);
            save->SetSrcOperand(0, vcc != nullptr ? vcc : NewRegister(OPERAND_VCC, 0, laneMask));
            // The save is remembered because its destination is the source of the restore that
            // ends the chain.
            restoreAfter = save;
        } else {
            toPair = true;
        }
    }
    const auto compare = [&](int32_t k) {
        SCInst* cmp = NewBefore(inst, kOpVectorCompareI32);
        if (toPair)
            cmp->SetDst(0, OPERAND_SCALAR_REG, copyPair_, laneMask);
        else
            cmp->SetDst(0, OPERAND_VCC, 0, laneMask);
        // Candidate k is dword r + k, reached when address + n equals 4 * (r + k), that is when
        // the address equals 4 * (k - q0). With q0 = 4, the candidates k = 0, 4 and 8 compare
        // against -16, 0 and 16. Moving n into the constant saves an add on the address.
        cmp->SetSrcImmed(0, static_cast<uint32_t>(4 * (k - q0)));
        cmp->CopySrcFrom(1, at, inst, compiler_);
        static_cast<SCInstVectorOpc*>(cmp)->compareCondition = kConditionEqual;
        return cmp;
    };

    if (inst->IsLoad()) {
        // The next candidate would already lie past the end, so one dword is all the index can
        // reach and a plain move does. With size 4, step 4 and r = 1, the test is 4 >= 3.
        if (step >= size - r) {
            SCInst* move = NewBefore(inst, kOpVectorMove);
            move->SetDstOperand(0, inst->GetDst(0));
            move->SetSrcOperandSub(0, range, n - 4 * q0, 4, compiler_, 0);
        } else {
            // The first candidate is loaded without a compare and serves as the default for lanes
            // that match none of the later ones. The value is built in a separate register and the
            // load's own destination is written by the last select, so a destination sharing the
            // address register cannot disturb the compares still to come.
            SCInst* first = NewBefore(inst, kOpVectorMove);
            first->SetDst(0, OPERAND_VECTOR_REG, secondIndexVector_, 4);
            first->SetSrcOperandSub(0, range, n - 4 * q0, 4, compiler_, 0);
            SCOperand* previous = first->GetDst(0);
            for (int32_t k = step; k < size - r; k += step) {
                SCInst* cmp = compare(k);
                SCInst* select = NewBefore(inst, kOpSelect);
                if (k + step < size - r)
                    select->SetDst(0, OPERAND_VECTOR_REG, secondIndexVector_, 4);
                else
                    select->SetDstOperand(0, inst->GetDst(0));
                // Slot 0 is what a lane keeps when the compare fails, slot 1 what it takes when it
                // matches. Chaining `previous` carries an earlier match through the later selects.
                select->SetSrcOperand(0, previous);
                select->SetSrcOperandSub(1, range, n + 4 * (k - q0), 4, compiler_, 0);
                select->SetSrcOperand(2, cmp->GetDst(0));
                previous = select->GetDst(0);
            }
        }
    } else {
        SCOperand* current = range;
        // Unlike the load, a store compares the first candidate too: a lane that does not address
        // a dword must leave it as it was. The bound size + q0 - q is size - r, the same as in the
        // load.
        for (int32_t k = 0; k < size + q0 - q; k += step) {
            const uint32_t dword = static_cast<uint32_t>(q + k - q0);
            SCInst* cmp = compare(k);
            SCInst* select = NewBefore(inst, kOpSelect);
            // The select writes straight into the array's register for this dword: the stored data
            // where the lane matches, the old content elsewhere.
            select->SetDst(0, OPERAND_VECTOR_REG, e.baseRegister + static_cast<int32_t>(dword), 4);
            select->SetSrcOperandSub(0, current, static_cast<int32_t>(4 * dword), 4, compiler_, 0);
            select->CopySrcFrom(1, 2, inst, compiler_);
            select->SetSrcOperand(2, cmp->GetDst(0));
            const bool last = k + step >= size + q0 - q;
            // Each turn leaves a new state, which the next one reads through `current`. All of
            // them name the same registers; the last is the replacement operand, so later accesses
            // see the array with the whole chain applied.
            SCOperand* next = last ? data->replacement
                                   : NewRegister(OPERAND_VECTOR_REG, e.baseRegister, static_cast<int>(4 * e.size));
            NewCombine(inst, next, current, e, dword, select->GetDst(0));
            current = next;
        }
    }
    // The restore follows the last compare, so whatever reads VCC after the access finds the value
    // it held before the chain.
    if (restoreAfter != nullptr) {
        SCInst* restore = NewBefore(inst, laneMask > 4 ? kOpScalarMove64 : kOpScalarMove32);
        restore->SetDst(0, OPERAND_VCC, 0, laneMask);
        restore->SetSrcOperand(0, restoreAfter->GetDst(0));
    }
}

// An index every lane holds alike: in dwords from the array's first
// register, a register move through it.
void SCTransformScratch::RewriteUniform(SCInst* inst, InstData* data, int32_t n) {
    const uint32_t at = inst->IsScratch() ? 1u : 0u;
    // The index register is counted here even if the address already sits in a scalar, because the
    // shift below writes it regardless.
    highestScalar_ = std::max(highestScalar_, indexScalar_);
    // The index mode leaves M0 alone; the relative moves go through it.
    const bool savesM0 = !target_.IsOpcodeNative(kOpIndexModeOn, false) && m0Used_ && IsM0LiveAfter(inst);
    if (savesM0) highestScalar_ = std::max(highestScalar_, m0Save_);
    // The address as the access reads it: a scalar copied into a vector
    // register may have been overwritten since the copy, so only a copy
    // right before the access hands its scalar over (and goes); any other
    // vector address is read from the first running lane.
    SCOperand* index = inst->GetSrcOperand(at);
    SCInst* copy = inst->PrevInBlock();
    // The copy must be flagged as having a single use, since it is deleted here, and must take the
    // scalar from its first byte. Being directly before the access, it leaves no room for the
    // scalar to change in between.
    if (SCOperand::IsVectorSideKind(index->kind) && copy != nullptr && copy->opcode == kOpVectorMove &&
        (copy->flags & SCInst::FlagSingleUseCopy) != 0 && copy->GetDst(0) == index && copy->SrcSubLoc(0) == 0 &&
        copy->GetSrcKind(0) == OPERAND_SCALAR_REG) {
        index = copy->GetSrcOperand(0);
        cfg_.RemoveInstById(copy);
        copy->block->Unlink(copy);
        copy->flags |= SCInst::FlagRemoved;
    } else if (SCOperand* reused =
                   SCOperand::IsVectorSideKind(index->kind) ? FindReusableIndex(inst, index) : nullptr) {
        index = reused;
    } else if (SCOperand::IsVectorSideKind(index->kind)) {
        // Any running lane would do, because this form is chosen for an index that all lanes hold
        // alike.
        SCInst* first = NewBefore(inst, kOpReadFirstLane);
        first->SetDst(0, OPERAND_SCALAR_REG, indexScalar_, 4);
        first->CopySrcFrom(0, at, inst, compiler_);
        index = first->GetDst(0);
    }
    // The offset is in bytes like the address, so it has to be added before the shift turns the
    // sum into dwords: address 16 with n = 8 gives 24, and 24 >> 2 is dword 6.
    if (n != 0) {
        SCInst* add = NewBefore(inst, kOpScalarAdd);
        add->SetDst(0, OPERAND_SCALAR_REG, indexScalar_, 4);
        add->SetSrcOperand(0, index);
        add->SetSrcImmed(1, static_cast<uint32_t>(n));
        index = add->GetDst(0);
    }
    SCInst* shift = NewBefore(inst, kOpScalarShiftRight);
    shift->SetDst(0, OPERAND_SCALAR_REG, indexScalar_, 4);
    shift->SetSrcOperand(0, index);
    shift->SetSrcImmed(1, 2);
    SCOperand* range = RangeOfSource(inst, ScratchSlot(inst));
    // The read takes index and range; the write takes index, data and range. The whole range is
    // named because the index may pick any of its dwords, and a write defines the whole next state
    // for the same reason.
    SCInst* move = NewBefore(inst, inst->IsLoad() ? kOpIndexedRead : kOpIndexedWrite);
    move->SetDstOperand(0, inst->IsLoad() ? inst->GetDst(0) : data->replacement);
    // The extra destination is the register M0 is kept in across the move, given only when a later
    // reader still needs M0.
    if (savesM0) move->SetDst(1, OPERAND_SCALAR_REG, m0Save_, 4);
    move->SetSrcOperand(0, shift->GetDst(0));
    if (inst->IsLoad()) {
        move->SetSrcOperandSub(1, range, 0, range->size, compiler_, 0);
    } else {
        move->CopySrcFrom(1, 2, inst, compiler_);
        move->SetSrcOperandSub(2, range, 0, range->size, compiler_, 0);
    }
}

// The scalar an earlier indexed move of this block took its index from,
// when it is the one this vector address was copied from or the first
// lane of this same address: it serves again, saving the lane read. The
// scalar must still hold that value here: an index the earlier access's own
// add and shift overwrote is not reused.
SCOperand* SCTransformScratch::FindReusableIndex(SCInst* inst, SCOperand* index) {
    // The search is bounded by the definition of the address: an indexed move above it used an
    // older value of that register.
    SCInst* def = LastWriterBefore(inst, index);
    if (def == nullptr) return nullptr; // set in another block: no copy to see
    const SCOperand* copied = nullptr;
    // The definition counts as a copy only if it moves exactly one scalar dword into this very
    // register. Otherwise `copied` stays null and just a first-lane read can prove a match.
    if (def->opcode == kOpVectorMove && def->GetSrcKind(0) == OPERAND_SCALAR_REG && def->SrcSubLoc(0) == 0 &&
        SlotBytes(def, 0) == 4 && def->GetDst(0)->number == index->number && index->GetDwordCount() == 1)
        copied = def->GetSrcOperand(0);
    for (SCInst* x = inst->PrevInBlock(); x != def; x = x->PrevInBlock()) {
        if (x->opcode != kOpIndexedRead && x->opcode != kOpIndexedWrite) continue;
        // Works back from the indexed move through the steps RewriteUniform puts before it: the
        // shift that made its index, then perhaps an add, then the scalar the byte address came
        // from.
        SCInst* shift = LastWriterBefore(x, x->GetSrcOperand(0), def);
        if (shift == nullptr || shift->opcode != kOpScalarShiftRight) continue;
        SCInst* fed = shift; // the first of the access's own index steps
        SCOperand* base = shift->GetSrcOperand(0);
        SCInst* add = LastWriterBefore(shift, base, def);
        // The add belongs to the access only if it wrote the same register as the shift, as both
        // do in RewriteUniform. An add into another register is what computed the scalar, and its
        // result remains the base.
        if (add != nullptr && add->opcode == kOpScalarAdd && Overlaps(add->GetDst(0), shift->GetDst(0))) {
            base = add->GetSrcOperand(0);
            fed = add;
        }
        if (base == nullptr || base->kind != OPERAND_SCALAR_REG || base->GetDwordCount() != 1) continue;
        // Where the base got the value this address holds: the copy, or a
        // first-lane read of the address after its definition.
        const SCInst* origin = nullptr;
        if (copied != nullptr && copied->number == base->number) {
            origin = def;
        } else {
            // The search starts at the first index step and stops at the address's definition, so
            // a reader found here saw the value the address still holds.
            SCInst* reader = LastWriterBefore(fed, base, def);
            if (reader != nullptr && reader->opcode == kOpReadFirstLane && Overlaps(reader->GetSrcOperand(0), index) &&
                reader->GetSrcOperand(0)->number == index->number)
                origin = reader;
        }
        // The base is handed over only if nothing wrote it between the point where it matched the
        // address and this access. Otherwise the search goes on with the indexed moves further up.
        if (origin != nullptr && LastWriterBefore(inst, base, origin) == nullptr) return base;
    }
    return nullptr;
}

SCOperand* SCTransformScratch::EmitVectorIndex(SCInst* before, uint32_t addressSlot, int32_t n) {
    SCOperand* address = before->GetSrcOperand(addressSlot);
    if (n != 0) {
        // With an add of its own the target needs one instruction; without it, a multiply-add by 1
        // does the same work.
        if (target_.IsOpcodeNative(kOpVectorAdd, false)) {
            SCInst* add = NewBefore(before, kOpVectorAdd);
            add->SetDst(0, OPERAND_VECTOR_REG, indexVector_, 4);
            add->SetSrcImmed(0, static_cast<uint32_t>(n));
            add->CopySrcFrom(1, addressSlot, before, compiler_);
            address = add->GetDst(0);
        } else {
            // address x 1 + n; an offset with no inline constant goes
            // through the index register first.
            SCInst* mad = SCInst::Create(compiler_, kOpMultiplyAdd);
            if (!target_.IsInlineConstant32(static_cast<uint32_t>(n))) {
                SCInst* move = NewBefore(before, kOpVectorMove);
                move->SetDst(0, OPERAND_VECTOR_REG, indexVector_, 4);
                move->SetSrcImmed(0, static_cast<uint32_t>(n));
                mad->SetSrcOperand(2, move->GetDst(0));
            } else {
                mad->SetSrcImmed(2, static_cast<uint32_t>(n));
            }
            mad->CopySrcFrom(0, addressSlot, before, compiler_);
            mad->SetSrcImmed(1, 1);
            mad->SetDst(0, OPERAND_VECTOR_REG, indexVector_, 4);
            mad->sourceLocation[0] = before->sourceLocation[0];
            mad->sourceLocation[1] = before->sourceLocation[1];
            SCBlock::InsertBefore(before->block, before, mad);
            cfg_.FindOrAddInstById(mad);
            address = mad->GetDst(0);
        }
    }
    // The vector shift takes the amount in slot 0 and the value in slot 1, the reverse of the
    // scalar shift in RewriteUniform. An address of 20 with n = 12 gives 32 >> 2 = 8.
    SCInst* shift = NewBefore(before, kOpVectorShiftRight);
    shift->SetDst(0, OPERAND_VECTOR_REG, indexVector_, 4);
    shift->SetSrcImmed(0, 2);
    // With no offset the address is copied from the access's slot instead, which keeps the part of
    // the operand that slot selects.
    if (n != 0)
        shift->SetSrcOperand(1, address);
    else
        shift->CopySrcFrom(1, addressSlot, before, compiler_);
    return shift->GetDst(0);
}

// A per-lane index into a larger array: a loop over the index values the
// lanes hold, which the assembler writes out.
void SCTransformScratch::RewriteLooped(SCInst* inst, InstData* data, int32_t n) {
    const uint32_t at = inst->IsScratch() ? 1u : 0u;
    const bool savesM0 = !target_.IsOpcodeNative(kOpIndexModeOn, false) && m0Used_ && IsM0LiveAfter(inst);
    // The loop needs the index scalar and three lane-mask pairs, each pair counted by its second
    // register.
    highestScalar_ = std::max({highestScalar_, indexScalar_, firstLoopPair_ + 1, secondLoopPair_ + 1, copyPair_ + 1});
    if (savesM0) highestScalar_ = std::max(highestScalar_, m0Save_);
    SCOperand* index = EmitVectorIndex(inst, at, n);
    const int laneMask = target_.GetRegKindSize(OPERAND_EXEC) > 0 ? target_.GetRegKindSize(OPERAND_EXEC) : 8;
    SCOperand* range = RangeOfSource(inst, ScratchSlot(inst));
    SCInst* loop = NewBefore(inst, inst->IsLoad() ? kOpLoopedRead : kOpLoopedWrite);
    loop->SetDstOperand(0, inst->IsLoad() ? inst->GetDst(0) : data->replacement);
    // Destinations 1 to 4 declare the scalars the written-out loop overwrites: the current index
    // value and three lane masks. Destination 5 is added only when M0 has to be kept.
    loop->SetDst(1, OPERAND_SCALAR_REG, indexScalar_, 4);
    loop->SetDst(2, OPERAND_SCALAR_REG, secondLoopPair_, laneMask);
    loop->SetDst(3, OPERAND_SCALAR_REG, copyPair_, laneMask);
    loop->SetDst(4, OPERAND_SCALAR_REG, firstLoopPair_, laneMask);
    if (savesM0) loop->SetDst(5, OPERAND_SCALAR_REG, m0Save_, 4);
    loop->SetSrcOperand(0, index);
    if (inst->IsLoad()) {
        loop->SetSrcOperandSub(1, range, 0, range->size, compiler_, 0);
        // Merging comes last because it widens the loop's result, or for stores its data, which
        // must already be in place.
        MergeLoopedLoads(inst, loop);
    } else {
        loop->CopySrcFrom(1, 2, inst, compiler_);
        loop->SetSrcOperandSub(2, range, 0, range->size, compiler_, 0);
        MergeLoopedStores(inst, loop);
    }
}

// Loads of the next dwords into the next registers join the loop: it
// reads one wider value, which a split right after it hands back as each
// load's result.
void SCTransformScratch::MergeLoopedLoads(SCInst* inst, SCInst* loop) {
    SCInst* split = nullptr;
    uint32_t parts = 1;
    // The test is given the loop's current result, which grows with each load taken in. If the
    // first load fills v4 and the next two v5 and v6, the result goes from v4 to v4-v5 to v4-v6;
    // the first load that does not fit ends the run.
    for (SCInst* next = inst->NextInBlock(); next != nullptr && LoadsContinue(inst, next, loop->GetDst(0));
         next = next->NextInBlock()) {
        SCOperand* read = loop->GetDst(0);
        SCOperand* wide = NewRegister(read->kind, read->number, read->size + next->GetDst(0)->size);
        if (split == nullptr) {
            // Made once, at the first merge. The split has one wide source and one destination per
            // load, and it takes over the first load's result, which the loop no longer defines
            // directly.
            split = SCInst::Create(compiler_, kOpCombine);
            split->sourceLocation[0] = inst->sourceLocation[0];
            split->sourceLocation[1] = inst->sourceLocation[1];
            SCBlock::InsertAfter(loop->block, loop, split);
            cfg_.FindOrAddInstById(split);
            split->SetDstOperand(0, read);
        }
        loop->SetDstOperand(0, wide);
        split->SetSrcOperandSub(0, wide, 0, wide->size, compiler_, 0);
        split->SetDstOperand(parts++, next->GetDst(0));
        // The loop already does this load's work; its result now comes from the split.
        static_cast<InstData*>(next->passData)->consumed = true;
    }
}

// Stores of the next data registers into the next dwords join the loop: a
// combine before it gathers their data into one wider value.
void SCTransformScratch::MergeLoopedStores(SCInst* inst, SCInst* loop) {
    SCInst* gather = nullptr;
    uint32_t parts = 1;
    auto* data = static_cast<InstData*>(inst->passData);
    // Each store is tested against the one just before it, so the run grows by neighbours. The
    // loop has no step of its own: `last` advances at the end of the body.
    for (SCInst* last = inst; last->NextInBlock() != nullptr && StoresContinue(last, last->NextInBlock());) {
        SCInst* next = last->NextInBlock();
        if (gather == nullptr) {
            gather = NewBefore(loop, kOpCombine);
            const SCOperand* first = inst->GetSrcOperand(2);
            // The gathered value names the registers the first store's data already occupies,
            // starting at the dword its slot selects. Stores join only if their data follows in
            // the next registers, so widening this operand is enough: data in v8 and then v9 makes
            // it v8 with 8 bytes.
            gather->SetDstOperand(0,
                                  NewRegister(first->kind, first->number + inst->SrcSubLoc(2) / 4, SlotBytes(inst, 2)));
            gather->CopySrcFrom(0, 2, inst, compiler_);
        }
        gather->CopySrcFrom(parts++, 2, next, compiler_);
        SCOperand* wide = gather->GetDst(0);
        wide->size = static_cast<uint16_t>(wide->size + SlotBytes(next, 2));
        loop->SetSrcOperandSub(1, wide, 0, wide->size, compiler_, 0);
        auto* merged = static_cast<InstData*>(next->passData);
        // The merged store's state is the loop's result too. Later accesses that name that store
        // as their source find the shared replacement through RangeOfSource.
        merged->replacement = data->replacement;
        merged->consumed = true;
        last = next;
    }
}

bool SCTransformScratch::IsM0LiveAfter(SCInst* inst) const {
    for (SCInst* i = inst->NextInBlock(); i != nullptr; i = i->NextInBlock()) {
        // Reads are tested before the write, so an instruction that both reads and writes M0 still
        // counts as needing the old value.
        for (uint32_t s = 0; s < i->SrcSlotCount(); ++s)
            if (i->GetSrcKind(s) == OPERAND_M0 || i->GetSrcKind(s) == kKindSecondM0) return true;
        if (i->WritesM0()) return false;
    }
    // The rest of the block neither reads nor writes M0, so the answer lies with the successors'
    // live-in flags. These sit in the blocks' pass data, which Finish clears, so this must be
    // asked earlier.
    const SCBlock* b = inst->block;
    for (uint32_t s = 0; s < b->SuccessorCount(); ++s)
        if (const auto* d = static_cast<const BlockData*>(b->Successor(s)->passData))
            if (d->m0LiveIn) return true;
    return false;
}

bool SCTransformScratch::IsVccLiveAfter(SCInst* inst) {
    // The same scan as for M0: the first read or write in the rest of the block decides, a read
    // winning within one instruction, and past the block's end the successors' live-in flags do.
    for (SCInst* i = inst->NextInBlock(); i != nullptr; i = i->NextInBlock()) {
        for (uint32_t s = 0; s < i->SrcSlotCount(); ++s)
            if (i->GetSrcKind(s) == OPERAND_VCC) return true;
        for (uint32_t d = 0; d < i->GetDstCount(); ++d)
            if (i->GetDstKind(d) == OPERAND_VCC) return false;
    }
    const SCBlock* b = inst->block;
    for (uint32_t s = 0; s < b->SuccessorCount(); ++s)
        if (const auto* d = static_cast<const BlockData*>(b->Successor(s)->passData))
            if (d->vccLiveIn) return true;
    return false;
}

// The instruction whose VCC the chain must keep: up the block and then
// the dominators, past the accesses being rewritten.
SCInst* SCTransformScratch::FindVccSource(SCInst* inst) {
    SCBlock* b = inst->block;
    SCInst* at = inst->PrevInBlock();
    for (;;) {
        for (; at != nullptr; at = at->PrevInBlock()) {
            if (at->passData != nullptr) continue;
            // Writes come before reads here because the walk goes upwards: what an instruction
            // wrote is newer than what it read. If it only read VCC, the definition of what it
            // read is still the one in force.
            for (uint32_t d = 0; d < at->GetDstCount(); ++d)
                if (at->GetDstKind(d) == OPERAND_VCC) return at;
            for (uint32_t s = 0; s < at->SrcSlotCount(); ++s)
                if (at->GetSrcKind(s) == OPERAND_VCC) return at->GetSrcOperand(s)->Definer();
        }
        // No definition was found up to the function's entry; the caller then saves VCC through a
        // plain operand.
        if (b->IsMainFuncEntry() || b->Idom() == nullptr) return nullptr;
        b = b->Idom();
        // The recorded last writer spares a walk through the dominator. Without one, that block is
        // searched from its last instruction.
        if (const auto* data = static_cast<const BlockData*>(b->passData))
            if (data->lastVccWriter != nullptr) return data->lastVccWriter;
        at = b->LastInst();
    }
}

namespace {

constexpr uint32_t kOpNote = 308;

// The note kind exists only on note instructions, so the opcode is checked before the cast; 0
// stands for anything else.
uint32_t NoteKindOf(const SCInst* inst) {
    return inst->opcode == kOpNote ? static_cast<const SCInstInternalNote*>(inst)->noteKind : 0;
}

bool IsClauseOpen(const SCInst* inst) {
    return inst->opcode == kOpNote && (NoteKindOf(inst) == 2 || NoteKindOf(inst) == 8);
}
bool IsClauseClose(const SCInst* inst) {
    return inst->opcode == kOpNote && (NoteKindOf(inst) == 3 || NoteKindOf(inst) == 9);
}

// Whether one writes what the other reads or writes: they keep their order.
bool Conflict(const SCInst* x, const SCInst* y) {
    // Covers write after write and read after write in one pass, then write after read below. Two
    // instructions that merely read the same register may change places.
    for (uint32_t d = 0; d < x->GetDstCount(); ++d) {
        const SCOperand* w = x->GetDst(d);
        for (uint32_t s = 0; s < y->SrcSlotCount(); ++s)
            if (Overlaps(w, y->GetSrcOperand(s))) return true;
        for (uint32_t e = 0; e < y->GetDstCount(); ++e)
            if (Overlaps(w, y->GetDst(e))) return true;
    }
    for (uint32_t d = 0; d < y->GetDstCount(); ++d)
        for (uint32_t s = 0; s < x->SrcSlotCount(); ++s)
            if (Overlaps(y->GetDst(d), x->GetSrcOperand(s))) return true;
    return false;
}

} // namespace

void SCTransformScratch::NoteClauseOf(SCInst* access) {
    for (SCInst* i = access->PrevInBlock(); i != nullptr; i = i->PrevInBlock()) {
        // The nearest note above decides. If it opens a clause the access is inside it; if it is
        // anything else, the access is in no clause and nothing is recorded. Several accesses can
        // share a clause, so it is listed once.
        if (i->opcode != kOpNote) continue;
        if (IsClauseOpen(i)) {
            for (SCInst* known : notes_)
                if (known == i) return;
            notes_.PushBack(i);
        }
        return;
    }
}

void SCTransformScratch::CompactNotePairs() {
    for (SCInst* open : notes_) {
        SCBlock* block = open->block;
        SCInst* close = open->NextInBlock();
        while (close != nullptr && close->opcode != kOpNote) close = close->NextInBlock();
        // The pair is usable only when the next note after the open is a close; with another note
        // in between the clause is left as it is.
        if (close == nullptr || !IsClauseClose(close)) continue;
        const auto movable = [](const SCInst* i) { return !i->IsVectorMemory() && i->opcode != kOpNote; };
        // Out past the close, from the end; each keeps its order.
        for (SCInst* i = close->PrevInBlock(); i != nullptr && i != open;) {
            SCInst* prev = i->PrevInBlock();
            if (!movable(i)) {
                i = prev;
                continue;
            }
            bool blocked = false;
            // What still lies between this instruction and the close is what it would jump over,
            // so those are the ones to check.
            for (SCInst* j = i->NextInBlock(); j != close && !blocked; j = j->NextInBlock()) blocked = Conflict(i, j);
            if (blocked) break;
            block->Unlink(i);
            SCBlock::InsertAfter(block, close, i);
            i = prev;
        }
        // Out before the open, from the start.
        for (SCInst* i = open->NextInBlock(); i != nullptr && i != close;) {
            SCInst* next = i->NextInBlock();
            if (!movable(i)) {
                i = next;
                continue;
            }
            bool blocked = false;
            // Everything between the open and this instruction would end up after it, so a
            // conflict with any of it stops the walk.
            for (SCInst* j = open->NextInBlock(); j != i && !blocked; j = j->NextInBlock()) blocked = Conflict(j, i);
            if (blocked) break;
            block->Unlink(i);
            SCBlock::InsertBefore(block, open, i);
            i = next;
        }
        if (open->NextInBlock() == close) {
            for (SCInst* note : {open, close}) {
                cfg_.RemoveInstById(note);
                block->Unlink(note);
                note->flags |= SCInst::FlagRemoved;
            }
        }
    }
}

bool SCTransformScratch::Finish(bool success) {
    bool deleted = false;
    // Old accesses are removed only now because the rewrites need them: they are insertion points,
    // and their pass data leads from a state to its replacement. On failure, or for an array that
    // stayed in memory, the instruction is kept and just its pass data is cleared.
    for (SCInst* inst : listed_) {
        auto* data = static_cast<InstData*>(inst->passData);
        inst->passData = nullptr;
        if (success && data != nullptr && data->element->promotable && inst->block != nullptr) {
            cfg_.RemoveInstById(inst);
            inst->block->Unlink(inst);
            inst->flags |= SCInst::FlagRemoved;
            deleted = true;
        }
    }
    for (SCBlock* b : blocks_) b->passData = nullptr;
    // The area goes once nothing reads or writes it any more.
    bool inUse = false;
    // The whole program is searched, not just the listed instructions, as any remaining scratch
    // instruction, call block or scratch reference keeps the layout.
    for (SCBlock* b = cfg_.FirstBlock(); b != nullptr && !inUse; b = b->NextBlock())
        for (SCInst* inst = b->FirstInst(); inst != nullptr && !inUse; inst = inst->NextInBlock()) {
            inUse = inst->IsScratch() || inst->opcode == SCOpCallBlock || inst->opcode == 496;
            for (uint32_t s = 0; s < inst->SrcSlotCount() && !inUse; ++s)
                inUse = inst->GetSrcKind(s) == kKindScratchReference;
            for (uint32_t d = 0; d < inst->GetDstCount() && !inUse; ++d)
                inUse = inst->GetDstKind(d) == kKindScratchReference;
        }
    if (!inUse) cfg_.ResetScratchLayout();
    // Removing the setup changes the program by itself, so the result is true even if no array was
    // moved.
    if (!inUse && cfg_.ScratchSize() == 0 && RemoveScratchSetup()) return true;
    return success || deleted;
}

// With the area empty the wave's scratch offset and resource serve nothing:
// their entry definitions go, and the record names no register for them,
// unless something still reads their registers.
bool SCTransformScratch::RemoveScratchSetup() {
    SCBlock* entry = cfg_.MainFuncEntry();
    if (entry == nullptr) return false;
    const SCScratchSetup setup = FindScratchSetup(entry);
    bool removed = false;
    // The offset and the resource are judged separately: one may go while the other stays.
    for (SCInst* def : {setup.offset, setup.resource}) {
        if (def == nullptr || def->GetDstCount() == 0) continue;
        const SCOperand* d = def->GetDst(0);
        const int64_t first = d->number, end = d->number + static_cast<int64_t>(d->GetDwordCount());
        bool read = false;
        for (SCBlock* b = cfg_.FirstBlock(); b != nullptr && !read; b = b->NextBlock())
            for (SCInst* inst = b->FirstInst(); inst != nullptr && !read; inst = inst->NextInBlock())
                for (uint32_t s = 0; s < inst->SrcSlotCount() && !read; ++s) {
                    const SCOperand* op = inst->GetSrcOperand(s);
                    // The same operand is a sure read. Beyond that, registers are compared by
                    // number, so a read of the same register through another operand also keeps
                    // the definition.
                    if (op == d) read = true;
                    if (op == nullptr || op->kind != d->kind) continue;
                    // The dwords the slot really reads, with a partial dword rounded up. For a
                    // resource in registers 0 to 3, a 4-byte read at register 2 covers [2, 3),
                    // which meets [0, 4) and counts.
                    const int64_t at = op->number + inst->SrcSubLoc(s) / 4;
                    read = read || (at < end && at + static_cast<int64_t>((inst->SrcSlotSize(s) + 3) / 4) > first);
                }
        if (read) continue;
        cfg_.RemoveInstById(def);
        entry->Unlink(def);
        def->flags |= SCInst::FlagRemoved;
        removed = true;
    }
    if (!removed) return false;
    if (SCShaderInfo* info = ir::ShaderInfo(compiler_)) {
        // The setup is looked up again after the removal, so a register number is set to -1 only
        // for the part that is no longer defined.
        const SCScratchSetup left = FindScratchSetup(entry);
        if (left.offset == nullptr) info->scratchWaveOffsetReg = -1;
        if (left.resource == nullptr) info->secondReg = -1;
    }
    return true;
}

void SCTransformScratch::UpdateRegisterCounts() {
    SCShaderInfo* info = ir::ShaderInfo(compiler_);
    if (info == nullptr) return;
    // A count is the highest register number plus one: 37 gives 38. The maximum means a count is
    // never lowered, and since the rewrites raise highestScalar_ as they go, this belongs after
    // the last of them.
    info->numVgprs = std::max(info->numVgprs, static_cast<uint32_t>(highestVector_ + 1));
    info->numSgprs = std::max(info->numSgprs, static_cast<uint32_t>(highestScalar_ + 1));
}

} // namespace sc
