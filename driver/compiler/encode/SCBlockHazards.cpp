/*
 * Works out how many wait states an instruction owes so that it does not clash with an earlier
 * one, using trackers that each watch one kind of dependency. Create sets every tracker's window
 * from the compiler family. For an instruction, Owed questions the trackers that concern it, and
 * NoteWrites then records its destinations; the other order would let an instruction wait for its
 * own writes. Advance, Clear and MergeFrom act on the trackers together as the walk passes a slot,
 * starts afresh or takes over a predecessor's state.
 */
#include "SCBlockHazards.h"

#include "SCDataHazard.h"
#include "SCInst.h"
#include "SCOperand.h"
#include "support/Arena.h"

namespace sc {

namespace {

constexpr uint32_t kOpLaneRead = 922;
constexpr uint32_t kOpLaneReadIndexed = 923;
constexpr uint32_t kOpSetHwReg = 481;
constexpr uint32_t kOpSetHwRegImmediate = 482;
constexpr uint32_t kOpMadVccLow = 667;
constexpr uint32_t kOpMadVccHigh = 668;

// Windows per compiler family 1-7.
struct Windows {
    uint8_t family[7];
    // Families outside 1-7 are clamped to the nearest end, so the index stays within the array: 0
    // reads family[0], 5 reads family[4] and 9 reads family[6].
    uint8_t of(int f) const { return family[(f < 1 ? 1 : (f > 7 ? 7 : f)) - 1]; }
};
constexpr Windows kSgprReadBySmem{{4, 4, 4, 4, 4, 4, 4}};
constexpr Windows kVgprWrite{{0, 0, 0, 2, 2, 2, 2}};
constexpr Windows kExecWrite{{0, 0, 0, 5, 5, 5, 5}};
constexpr Windows kSgprReadByVmem{{0, 0, 0, 5, 5, 5, 5}};
constexpr Windows kM0Write{{0, 0, 0, 1, 1, 1, 1}};
constexpr Windows kVgprReadByLane{{1, 1, 1, 1, 1, 1, 1}};
constexpr Windows kHwRegWrite{{0, 1, 1, 2, 2, 2, 2}};
constexpr Windows kStoreData{{0, 1, 1, 1, 1, 1, 1}};
constexpr Windows kVccWrite{{0, 0, 0, 0, 0, 0, 1}};

bool IsLaneRead(const SCInst& inst) { return inst.opcode == kOpLaneRead || inst.opcode == kOpLaneReadIndexed; }

// The one running total is handed to the tracker for each source slot in turn, so every slot works
// on what the earlier ones left.
void AskEverySource(const SCDataHazard* h, const SCInst& inst, int& waits) {
    for (uint32_t k = 0; k < inst.SrcSlotCount(); ++k) h->AddWaitStates(inst, k, waits);
}

} // namespace

// The set and its trackers are made in the arena and nothing here deletes them, so they must not
// be used after it.
SCBlockHazards* SCBlockHazards::Create(Arena& arena, int family) {
    auto* h = arena.New<SCBlockHazards>();
    Arena* a = &arena;
    h->sgprReadBySmemHazard = arena.New<SCDataHazardScalar>(a, kSgprReadBySmem.of(family));
    h->vgprWriteHazard = arena.New<SCDataHazardVector>(a, kVgprWrite.of(family));
    h->execWriteHazard = arena.New<SCDataHazardExec>(a, kExecWrite.of(family));
    h->sgprReadByVmemHazard = arena.New<SCDataHazardScalar>(a, kSgprReadByVmem.of(family));
    h->m0WriteHazard = arena.New<SCDataHazardM0>(a, kM0Write.of(family));
    h->vgprReadByLaneHazard = arena.New<SCDataHazardVector>(a, kVgprReadByLane.of(family));
    h->hwRegWriteHazard = arena.New<SCDataHazardHardware>(a, kHwRegWrite.of(family));
    h->storeDataHazard = arena.New<SCDataHazardVector>(a, kStoreData.of(family));
    h->vccWriteHazard = arena.New<SCDataHazardVcc>(a, kVccWrite.of(family));
    return h;
}

void SCBlockHazards::Advance() {
    for (SCDataHazard* t : {sgprReadBySmemHazard, vgprWriteHazard, execWriteHazard, sgprReadByVmemHazard, m0WriteHazard,
                            vgprReadByLaneHazard, hwRegWriteHazard, storeDataHazard, vccWriteHazard})
        t->Advance();
}

void SCBlockHazards::Clear() {
    for (SCDataHazard* t : {sgprReadBySmemHazard, vgprWriteHazard, execWriteHazard, sgprReadByVmemHazard, m0WriteHazard,
                            vgprReadByLaneHazard, hwRegWriteHazard, storeDataHazard, vccWriteHazard})
        t->Clear();
}

void SCBlockHazards::MergeFrom(const SCBlockHazards& p) {
    vgprWriteHazard->Merge(*p.vgprWriteHazard);
    execWriteHazard->Merge(*p.execWriteHazard);
    sgprReadBySmemHazard->Merge(*p.sgprReadBySmemHazard);
    sgprReadByVmemHazard->Merge(*p.sgprReadByVmemHazard);
    hwRegWriteHazard->Merge(*p.hwRegWriteHazard);
    storeDataHazard->Merge(*p.storeDataHazard);
    m0WriteHazard->Merge(*p.m0WriteHazard);
    vgprReadByLaneHazard->Merge(*p.vgprReadByLaneHazard);
}

int SCBlockHazards::Owed(const SCInst& inst, bool option114, bool option172) const {
    int waits = 0;
    // Overwriting the data of a store or atomic still being read.
    if (!storeDataHazard->CurrentSlotEmpty())
        for (uint32_t d = 0; d < inst.GetDstCount(); ++d) storeDataHazard->AddWaitStatesForWrite(inst.GetDst(d), waits);
    // A hardware-register write is seen by the reads and writes after it.
    if (inst.opcode == kOpSetHwReg || inst.opcode == kOpSetHwRegImmediate)
        if (inst.GetDstCount() > 0) hwRegWriteHazard->AddWaitStatesForWrite(inst.GetDst(0), waits);
    AskEverySource(hwRegWriteHazard, inst, waits);
    if (inst.IsScalarInst() && inst.IsMemory() && option114) AskEverySource(sgprReadBySmemHazard, inst, waits);
    if (inst.IsVectorInst() && (inst.IsBuffer() || inst.IsImage())) AskEverySource(sgprReadByVmemHazard, inst, waits);
    // The vector tracker is asked about source slot 0 alone. EXEC is no operand of the
    // instruction, so it needs the implicit-read query.
    if (inst.IsDPP()) {
        vgprWriteHazard->AddWaitStates(inst, 0, waits);
        execWriteHazard->AddWaitStatesForImplicitRead(waits);
    }
    if (IsLaneRead(inst) && option172) vgprReadByLaneHazard->AddWaitStates(inst, 0, waits);
    if (inst.opcode == kOpMadVccLow || inst.opcode == kOpMadVccHigh) AskEverySource(vccWriteHazard, inst, waits);
    // M0 read by anything but the scalar ALU, which waits for its own writes.
    if (!inst.IsScalarAlu() && inst.ReadsM0()) AskEverySource(m0WriteHazard, inst, waits);
    return waits;
}

void SCBlockHazards::NoteWrites(const SCInst& inst) {
    const uint32_t dsts = inst.GetDstCount();
    for (uint32_t d = 0; d < dsts; ++d) {
        const SCOperand* op = inst.GetDst(d);
        // A destination slot can be null, and its kind is read just below.
        if (op == nullptr) continue;
        switch (op->kind) {
        case OPERAND_HW_REG: hwRegWriteHazard->NoteWrite(op); break;
        case OPERAND_VCC: vccWriteHazard->NoteWrite(op); break;
        case OPERAND_M0:
            // Matches the M0 check in Owed: scalar ALU writes are noted here, and readers outside
            // the scalar ALU are the ones that wait.
            if (inst.IsScalarAlu()) m0WriteHazard->NoteWrite(op);
            break;
        case OPERAND_EXEC:
            // Of the instructions that write EXEC, vector ALU compares alone are tracked.
            if (inst.IsVectorAlu() && inst.IsCompare()) execWriteHazard->NoteWrite(op);
            break;
        case OPERAND_SCALAR_REG:
            // This test and the next are independent, so one destination can be noted in both
            // scalar trackers: a lane read that is also a vector instruction leaves its first
            // destination pending for vector memory and for scalar memory.
            if (inst.IsVectorInst()) sgprReadByVmemHazard->NoteWrite(op);
            if (IsLaneRead(inst) && d == 0) sgprReadBySmemHazard->NoteWrite(op);
            break;
        case OPERAND_VECTOR_REG:
            if (inst.IsVectorAlu()) vgprWriteHazard->NoteWrite(op);
            if (inst.IsInterp() && d == 0) vgprReadByLaneHazard->NoteWrite(op);
            break;
        default: break;
        }
    }
}

} // namespace sc
