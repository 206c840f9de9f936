/*
 * Builds and maintains the register allocator's record for each instruction and block, hung on the
 * passData pointer of its SCInst or SCBlock. The Create functions at the end allocate a record and
 * link it. An instruction's record is filled from its operands while it is constructed, if operand
 * data was asked for. Later steps set constraints, dword marks and next-use distances in it. Side
 * storage that outgrows a record comes from the arena holding that record, while live sets and
 * transfer lists use the arena the caller passes.
 */
#include "SCRegAllocData.h"

#include "HybridBitSet.h"
#include "SCUseDistanceMap.h"
#include "support/Arena.h"
#include "SCInst.h"
#include "SCOperand.h"

#include <cstddef>
#include <new>

namespace sc {

void SCDstAllocRecord::SetLevelRegister(uint8_t kind, int32_t reg, bool scalar) {
    // A level or preferred register already replaced the constraint the
    // save holds. A fixed register or a tie is saved like any other: a wide
    // result of either takes its register at a level, and the runs after
    // the restore must find it bound again.
    if (constraint != kConstraintLevel && constraint != kConstraintPreferred) {
        // Kind and value are packed into 12 bits: a tie (3) to source slot 5 is saved as 0x053,
        // and RestoreSaved unpacks it to kind 3, value 5.
        savedConstraint = static_cast<uint16_t>((savedConstraint & ~0xfffu) | (constraint & 0xfu) |
                                                ((static_cast<uint32_t>(constraintValue) & 0xffu) << 4));
    }
    constraint = kind;
    constraintValue = reg;
    fixedIsScalar = scalar;
}

void SCDstAllocRecord::RestoreSaved() {
    // Without a level or preferred register in place there is nothing to undo, so a second call in
    // a row changes nothing.
    if (constraint != kConstraintLevel && constraint != kConstraintPreferred) return;
    constraint = static_cast<uint8_t>(savedConstraint & 0xfu);
    constraintValue = (savedConstraint >> 4) & 0xff;
}

SCInstRegAllocData::SCInstRegAllocData(MachineSession& compiler, SCInst* inst, bool withOperandData) {
    // The data mixes public and private fields, so offsetof is only
    // conditionally supported; GCC and Clang give its layout.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
    static_assert(offsetof(SCInstRegAllocData, inlineRecord_) + offsetof(SCDstAllocRecord, savedConstraint) +
                          sizeof(SCDstAllocRecord::savedConstraint) ==
                      kDefinerStepBytes,
                  "a hint chain's step must find its definer's fields in its first bytes");
#pragma GCC diagnostic pop
    if (withOperandData) {
        InitDestinationRecords(compiler, inst);
        InitSourceData(compiler, inst);
    }
}

Arena* SCInstRegAllocData::OwnArena() const { return Arena::OwnerOf(this); }

void SCInstRegAllocData::InitDestinationRecords(MachineSession&, SCInst* inst) {
    const uint32_t d = inst->GetDstCount();
    dstCount = d;
    // Returning here leaves kNoRegisterResult unset, but RegisterDstCount still gives 0 because
    // the instruction's own count is 0.
    if (d == 0) {
        dstRecords = nullptr;
        return;
    }
    // A single destination uses the record inside this object, so dstRecords may point into the
    // object itself, and a bytewise copy would still refer to the original's record.
    dstRecords =
        d == 1 ? &inlineRecord_ : static_cast<SCDstAllocRecord*>(OwnArena()->Alloc(sizeof(SCDstAllocRecord) * d));
    bool anyRegisterResult = false;
    for (uint32_t i = 0; i < d; ++i) {
        SCDstAllocRecord* rec = new (&dstRecords[i]) SCDstAllocRecord();
        const SCOperand* op = inst->GetDst(i);
        const uint32_t kind = op ? op->kind : OPERAND_NONE;
        const uint32_t n = op ? op->GetDwordCount() : 0;
        // Scalar temporaries of two dwords get alignment 2 and multiples of four get 4. Other
        // sizes, such as 1, 3 or 6, keep 0.
        if (kind == OPERAND_SCALAR_TEMP) rec->alignment = n == 2 ? 2 : (n != 0 && n % 4 == 0 ? 4 : 0);
        rec->numbered = kind == OPERAND_VECTOR_REG || kind == OPERAND_SCALAR_REG;
        if (kind == OPERAND_VECTOR_REG || kind == OPERAND_VECTOR_TEMP) flags |= kHasVector;
        if (kind == OPERAND_SCALAR_REG || kind == OPERAND_SCALAR_TEMP) flags |= kHasScalar;
        // Kinds 7 and 11 count as register results although RegClassOfKind gives them no class, so
        // an instruction can have a result here without either class flag being set by it.
        if (kind == 1 || kind == 2 || kind == 7 || kind == 9 || kind == 10 || kind == 11) anyRegisterResult = true;
    }
    if (!anyRegisterResult) {
        inst->flags |= 0x10;
        flags |= kNoRegisterResult;
    }
}

void SCInstRegAllocData::InitSourceData(MachineSession&, SCInst* inst) {
    // Sizing the masks up front zeroes every slot's entry. Up to four slots fit in the object;
    // five take an arena block of eight.
    lastUseDwords_.Reset(inst->SrcSlotCount(), [this] { return OwnArena(); });
    for (uint32_t s = 0; s < inst->SrcSlotCount(); ++s) {
        const SCOperand* op = inst->GetSrcOperand(s);
        if (op == nullptr) continue;
        const int cls = RegClassOfKind(op->kind);
        if (cls == kVectorClass) flags |= kHasVector;
        if (cls == kScalarClass) flags |= kHasScalar;
    }
}

uint32_t SCInstRegAllocData::RegisterDstCount(const SCInst* inst) const {
    return (flags & kNoRegisterResult) ? 0 : inst->GetDstCount();
}

// Looks at the constraint now in force: once SetLevelRegister has replaced a tie, the slot no
// longer counts as tied until RestoreSaved brings the tie back.
bool SCInstRegAllocData::IsSourceTied(uint32_t slot) const {
    for (uint32_t i = 0; i < dstCount; ++i)
        if (dstRecords[i].constraint == kConstraintTied && dstRecords[i].constraintValue == static_cast<int32_t>(slot))
            return true;
    return false;
}

void SCInstRegAllocData::SetDstDwordFlag(uint32_t dst, uint32_t dword) {
    deadDwords_.Set(dst, dword, [this] { return OwnArena(); });
}

bool SCInstRegAllocData::TestDstDwordFlag(uint32_t dst, uint32_t dword) const { return deadDwords_.Test(dst, dword); }

void SCInstRegAllocData::ClearDstDwordFlags() { deadDwords_.ClearAll(); }

void SCInstRegAllocData::SetSourceDwordFlag(uint32_t slot, uint32_t dword) {
    lastUseDwords_.Set(slot, dword, [this] { return OwnArena(); });
}

bool SCInstRegAllocData::TestSourceDwordFlag(uint32_t slot, uint32_t dword) const {
    return lastUseDwords_.Test(slot, dword);
}

void SCInstRegAllocData::ClearSourceDwordFlags() { lastUseDwords_.ClearAll(); }

// Each call makes a new set and drops the pointer to the previous one, so later changes to the
// caller's set don't reach liveAfter. The arena must live as long as liveAfter is read.
void SCInstRegAllocData::SetLiveSet(const HybridBitSet& set, Arena* arena) {
    liveAfter = arena->New<HybridBitSet>(set.Universe(), arena);
    liveAfter->Assign(set);
}

void SCInstRegAllocData::SetSrcSlotFlag(uint32_t slot) {
    // One 64-bit word holds the marks. A slot from 64 on is ignored here and reads as unmarked in
    // TestSrcSlotFlag; the check also avoids an undefined shift.
    if (slot < 64) lateSources |= uint64_t{1} << slot;
}

bool SCInstRegAllocData::TestSrcSlotFlag(uint32_t slot) const { return slot < 64 && ((lateSources >> slot) & 1u) != 0; }

void SCBlockRegAllocData::InitLiveSets(uint32_t universe, bool withFourSets, Arena* arena) {
    for (int i = 0; i < 5; ++i) {
        // Without the alternate edges, sets 2 and 3 are null, so a reader must know which form was
        // made before using them.
        if (!withFourSets && (i == 2 || i == 3)) {
            liveSets[i] = nullptr;
            continue;
        }
        liveSets[i] = arena->New<HybridBitSet>(universe, arena);
    }
}

// The distances are computed again for every class and attempt: the block
// of the last computation is refilled, and replaced only when it is too small.
void SCInstRegAllocData::InitSourceNextUseLists(SCInst* inst) {
    const uint32_t slots = inst->SrcSlotCount();
    uint32_t dwords = 0;
    for (uint32_t s = 0; s < slots; ++s) dwords += (inst->SrcSlotSize(s) + 3u) / 4u;
    // The two extra words are the slot count and the closing offset. Slots of 4 and 12 bytes hold
    // 1 and 3 dwords, so 2 + 2 + 4 = 8 words are needed, laid out as 2, then offsets 0, 1, 4, then
    // four distances.
    const uint32_t needed = 2u + slots + dwords;
    if (needed > sourceNextUseCapacity_) {
        sourceNextUse_ = static_cast<int32_t*>(OwnArena()->Alloc(sizeof(int32_t) * needed));
        sourceNextUseCapacity_ = needed;
    }
    sourceNextUse_[0] = static_cast<int32_t>(slots);
    int32_t* starts = sourceNextUse_ + 1;
    uint32_t next = 0;
    for (uint32_t s = 0; s < slots; ++s) {
        starts[s] = static_cast<int32_t>(next);
        next += (inst->SrcSlotSize(s) + 3u) / 4u;
    }
    // The closing offset lets SourceNextUseEntry find the last slot's width by the same
    // subtraction as for the others.
    starts[slots] = static_cast<int32_t>(next);
    int32_t* values = starts + slots + 1;
    // A reused block still holds the previous computation's distances, so each one must be
    // overwritten.
    for (uint32_t i = 0; i < dwords; ++i) values[i] = -1;
}

int32_t* SCInstRegAllocData::SourceNextUseEntry(uint32_t slot, uint32_t dword) const {
    // The block doesn't exist until InitSourceNextUseLists has run, and the slot count in its
    // first word bounds the lookup.
    if (sourceNextUse_ == nullptr || slot >= static_cast<uint32_t>(sourceNextUse_[0])) return nullptr;
    int32_t* starts = sourceNextUse_ + 1;
    const uint32_t first = static_cast<uint32_t>(starts[slot]);
    if (dword >= static_cast<uint32_t>(starts[slot + 1]) - first) return nullptr;
    // Skips the slots + 1 offsets, then goes to the slot's first dword. With slots of 4 and 12
    // bytes, slot 1, dword 2 gives starts + 2 + 1 + 1 + 2, the last word of the eight.
    return starts + sourceNextUse_[0] + 1 + first + dword;
}

// A result of -1 means either that no distance was set or that the slot or dword is out of range;
// callers can't tell these apart.
int32_t SCInstRegAllocData::SourceNextUse(uint32_t slot, uint32_t dword) const {
    const int32_t* entry = SourceNextUseEntry(slot, dword);
    return entry != nullptr ? *entry : -1;
}

void SCInstRegAllocData::SetSourceNextUse(uint32_t slot, uint32_t dword, int32_t distance) {
    if (int32_t* entry = SourceNextUseEntry(slot, dword)) *entry = distance;
}

void SCBlockRegAllocData::InitTransferLists(uint32_t universe, Arena* arena) {
    // The maps are recomputed for every class of the run; keeping their
    // storage spares the arena a fresh set of doubling growths each time.
    if (transferListA != nullptr && transferListA->StorageArena() == arena) {
        // Testing list A is enough for both, since the two maps are created together in the same
        // arena.
        transferListA->Reset(universe);
        transferListB->Reset(universe);
    } else {
        transferListA = arena->New<SCUseDistanceMap>(universe, arena);
        transferListB = arena->New<SCUseDistanceMap>(universe, arena);
    }
    // Unlike the maps, this set is made anew on every call, so a pointer kept from an earlier call
    // doesn't see the new contents.
    transferSet = HybridBitSet::MakeAlwaysSparse(universe, arena);
}

SCInstRegAllocData* CreateInstRegAllocData(Arena& records, MachineSession& compiler, SCInst* inst,
                                           bool withOperandData) {
    auto* data = records.New<SCInstRegAllocData>(compiler, inst, withOperandData);
    // The link is made after the constructor returns, so InstData can't find this record while its
    // operands are being read. Any earlier passData pointer is overwritten.
    inst->passData = data;
    return data;
}

// The new record's live sets and transfer lists are null until InitLiveSets and InitTransferLists
// are called, because both need the universe size.
SCBlockRegAllocData* CreateBlockRegAllocData(Arena& records, SCBlock* block) {
    auto* data = records.New<SCBlockRegAllocData>();
    block->passData = data;
    return data;
}

} // namespace sc
