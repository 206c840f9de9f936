// Data-share accesses. A one-dword load or store names its address (and
// data or destination) registers and adds its offset field to the
// address; the limit it reads from M0 on the older generations is written
// before it by the program.
#include "SCAssembler.h"
#include "SCEmitter.h"
#include "SCInstHsaMem.h"

namespace sc {

namespace {

constexpr uint32_t kKindDataShareMemory = 19;

} // namespace

void SCAssembler::VisitDataShareStore(SCInstDataShareStore& inst) {
    // The paired forms name two data registers and two offsets, which no
    // instruction of the compile asks for yet.
    if (inst.HasTwoOffsets() || inst.SrcSlotCount() < 2) {
        SetEncodeFailed();
        return;
    }
    emitter->EncodeDS(Hw(inst.opcode), inst.gds, 0, VectorRegisterField(inst, 0), inst.offset0,
                      VectorRegisterField(inst, 1));
}

void SCAssembler::VisitDataShareLoad(SCInstDataShareLoad& inst) {
    if (inst.HasTwoOffsets() || inst.SrcSlotCount() < 1) {
        SetEncodeFailed();
        return;
    }
    emitter->EncodeDS(Hw(inst.opcode), inst.gds, VectorDstCode(inst, 0), VectorRegisterField(inst, 0), inst.offset0, 0);
}

void SCAssembler::VisitDataShareAtomic(SCInstDataShareAtomic& inst) {
    // Only the forms that return nothing: their one destination is the
    // data share itself.
    if (inst.HasTwoOffsets() || inst.SrcSlotCount() < 2 || inst.GetDstCount() != 1 ||
        inst.GetDst(0)->kind != kKindDataShareMemory) {
        SetEncodeFailed();
        return;
    }
    emitter->EncodeDS(Hw(inst.opcode), inst.gds, 0, VectorRegisterField(inst, 0), inst.offset0,
                      VectorRegisterField(inst, 1));
}

} // namespace sc
