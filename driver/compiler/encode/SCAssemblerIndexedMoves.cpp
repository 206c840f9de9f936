// Vector registers read and written through an index a scalar register
// holds: the register-index mode where the generation has it, else the
// relative moves through M0, which is saved first and put back after when
// the instruction names a register for it.
#include "SCAssembler.h"

#include "IRContext.h"
#include "SCBlock.h"
#include "SCBlockHazards.h"
#include "SCDataHazard.h"
#include "SCEmitter.h"
#include "SCInstInternal.h"
#include "SCRegisterCodes.h"
#include "SCTargetInfo.h"

namespace sc {

namespace {

constexpr uint32_t kOpIndexedRead = 314, kOpIndexedWrite = 327;
constexpr uint32_t kOpScalarMove = 447;
constexpr uint32_t kOpIndexModeOff = 486, kOpIndexModeOn = 487;
constexpr uint32_t kOpMoveToRelative = 820, kOpMoveFromRelative = 822;
constexpr uint32_t kOpVectorMove = 824;
// The operands the index mode offsets: source 0 or the destination.
constexpr uint32_t kIndexSource0 = 1, kIndexDestination = 8;

} // namespace

void SCAssembler::VisitInternalOpn(SCInstInternalOpn& inst) {
    if (inst.opcode != kOpIndexedRead && inst.opcode != kOpIndexedWrite) return;
    const bool read = inst.opcode == kOpIndexedRead;
    const uint32_t move = static_cast<uint32_t>(emitter->GetHwOpcode(kOpScalarMove));
    const bool savesM0 = inst.GetDstCount() > 1 && inst.GetDst(1) != nullptr;
    if (savesM0) emitter->EncodeSOP1(move, ScalarDstCode(inst, 1, 0), kM0Code);
    const uint32_t dst = VectorDstCode(inst, 0);
    const uint32_t src = VectorSrcCode(inst, 1);
    if (target->IsOpcodeNative(kOpIndexModeOn, false)) {
        emitter->EncodeSOPC(static_cast<uint32_t>(emitter->GetHwOpcode(kOpIndexModeOn)), SrcCode(inst, 0, 0),
                            read ? kIndexSource0 : kIndexDestination);
        emitter->EncodeVOP1(static_cast<uint32_t>(emitter->GetHwOpcode(kOpVectorMove)), dst, src);
        emitter->EncodeSOPP(static_cast<uint32_t>(emitter->GetHwOpcode(kOpIndexModeOff)), 0);
    } else {
        emitter->EncodeSOP1(move, kM0Code, SrcCode(inst, 0, 0));
        emitter->EncodeVOP1(static_cast<uint32_t>(emitter->GetHwOpcode(read ? kOpMoveFromRelative : kOpMoveToRelative)),
                            dst, src);
    }
    if (savesM0) {
        emitter->EncodeSOP1(move, kM0Code, ScalarDstCode(inst, 1, 0));
        if (currentBlock != nullptr && Data(currentBlock)->hazards != nullptr)
            Data(currentBlock)->hazards->m0WriteHazard->NoteExpandedWrite();
    }
}

} // namespace sc
