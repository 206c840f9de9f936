// Image atomics. The compare-exchanges (210 and the float one, 213) have
// opcodes of their own; the float, signed and general forms take the
// instruction of their sub-operation. The address is source 0's vector
// registers, the data source 2 (a compare-exchange's run of value and
// compare value), the resource the eight-dword descriptor of source 3. The
// form that returns the old value writes it over the data (glc), which the
// allocator gave one register.
#include "SCAssembler.h"
#include "SCBlockHazards.h"
#include "SCDataHazard.h"
#include "SCEmitter.h"
#include "SCInstImage.h"
#include "SCOperand.h"
#include "SCShaderInfo.h"

namespace sc {

namespace {

constexpr uint32_t kOpFloatMinMax = 211;
constexpr uint32_t kOpFloatMinMax64 = 212;
constexpr uint32_t kOpSignedMinMax = 214;
constexpr uint32_t kOpSignedMinMax64 = 215;
constexpr uint32_t kDataSource = 2;
// The flag-byte bit of the returning form.
constexpr uint32_t kGlc = 0x10;

} // namespace

void SCAssembler::VisitImageAtomic(SCInstImageAtomic& inst) {
    int hw = 0;
    if (inst.atomicOp != 0) {
        const bool isSigned = inst.opcode == kOpSignedMinMax || inst.opcode == kOpSignedMinMax64;
        const bool isFloat = inst.opcode == kOpFloatMinMax || inst.opcode == kOpFloatMinMax64;
        hw = static_cast<int>(emitter->GetImageAtomicOpcode(inst.atomicOp, isSigned, isFloat));
    } else {
        hw = emitter->GetHwOpcode(static_cast<int32_t>(inst.opcode));
    }
    const uint32_t dmask = ImageChannelMask(inst);
    if (hw <= 0 || dmask == 0) {
        SetEncodeFailed();
        return;
    }
    const bool returns = inst.GetDstCount() > 0 && inst.GetDstKind(0) == OPERAND_VECTOR_REG;
    if (returns && VectorDstCode(inst, 0) != VectorRegisterField(inst, kDataSource)) SetEncodeFailed();
    const bool skip = BeginResourceSkip(inst);
    emitter->EncodeMIMG(static_cast<uint32_t>(hw), 0, returns ? kGlc : 0, 0, inst.dimension, inst.unorm, dmask, 0,
                        VectorRegisterField(inst, 0), VectorRegisterField(inst, kDataSource),
                        BufferResourceField(inst, static_cast<uint32_t>(inst.GetResourceSrcIndex())));
    // Data wider than two dwords is read after the instruction issued.
    if (inst.SrcSlotSize(kDataSource) > 8 && inst.GetSrcKind(kDataSource) == OPERAND_VECTOR_REG &&
        currentBlock != nullptr)
        Hazards(currentBlock).storeDataHazard->NoteWrite(inst.GetSrcOperand(kDataSource));
    if (ShaderStats* stats = emitter->Statistics()) {
        ++stats->uNumAtomicOper;
        ++stats->uNumGlobalAtomicOper;
    }
    EndResourceSkip(skip);
}

} // namespace sc
