#include "IRTranslator.h"

#include "frontend/CFG.h"
#include "frontend/FrontEndSession.h"
#include "frontend/HwLimits.h"
#include "frontend/IRInst.h"
#include "frontend/VRegInfo.h"
#include "ilexpand/ComputeIds.h"
#include "ilexpand/ConstantBufferReads.h"
#include "ir/MachineSession.h"
#include "ir/SCBlock.h"
#include "ir/SCCFG.h"
#include "support/Arena.h"

namespace sc {

namespace {

// The register type of a constant buffer, which holds its descriptor.
constexpr int32_t kTypeConstantBuffer = 63;

} // namespace

// The front end reads a compute thread or group id as its register, which
// no register the wave starts with holds: the translation builds it in the
// entry block at its first read, with the direct path's own builder, and
// every read reads that one value.
VRegInfo* IRTranslator::ComputeIdOf(const VRegInfo* reg) {
    if (!reg || !ComputeIds::IsComputeId(reg->RegType())) return nullptr;
    // Another stage's wave holds no such value.
    if (Machine()->CurrentStage() != kStageCompute || !inputDefinitions_)
        Machine()->Refuse("a compute thread or group id");
    if (!computeIds_) {
        const InputDefinitionPlace place{Machine(), Machine()->MachineCFG()->FirstBlock(), inputDefinitions_,
                                         &primitiveMask_};
        Arena* arena = Compiler()->EnsureArena(CompileSession::kArenaTranslation);
        computeIds_ = arena->New<ComputeIds>(place, Compiler()->GetFrontEndCFG()->Declarations(),
                                             static_cast<ComputeIds::Host*>(this));
    }
    VRegInfo* value = computeIds_->ValueOf(reg->RegType());
    if (!value) Machine()->Refuse("a compute thread or group id");
    return value;
}

// A compute wave's register that starts the thread or group id: the id's
// input definition, its three components combined with 0 in w.
void IRTranslator::EmitComputeIdLoad(IRInst* inst) {
    const bool thread = (inst->Flags2() & CFG::kFlag2ThreadIdLoad) != 0;
    if (!thread && (inst->Flags2() & CFG::kFlag2GroupIdLoad) == 0) return;
    if (!inputDefinitions_) Machine()->Refuse("a compute thread or group id");
    const InputDefinitionPlace place{Machine(), Machine()->MachineCFG()->FirstBlock(), inputDefinitions_,
                                     &primitiveMask_};
    SCInst* definition = thread ? ComputeIds::ThreadIdInput(place) : ComputeIds::GroupIdInput(place);
    VRegInfo* value = NewMachineTemp();
    PlaceInEntry(NewInputCombine(Machine(), definition, 0x7, value));
    RecordValue(inst, value);
    MarkHandled();
}

VRegInfo* IRTranslator::NewValue() { return NewMachineTemp(); }

void IRTranslator::PlaceInEntry(SCInst* inst) { Machine()->MachineCFG()->FirstBlock()->Append(inst); }

// The dispatch constants are elements of the driver's own constant buffer,
// loaded in the entry block through its descriptor as any buffer's are.
VRegInfo* IRTranslator::InternalConstant(uint32_t element) {
    const int32_t buffer = Compiler()->HardwareObject()->InternalConstantBuffer();
    // A generation without the buffer has no constants to read.
    if (buffer < 0) Compiler()->Fail(CompileSession::kErrorNotSupported, buffer);
    VRegInfo* descriptor =
        ConstantBufferDescriptor(Compiler()->GetFrontEndCFG()->FindOrCreateVReg(kTypeConstantBuffer, buffer, 0));
    VRegInfo* value = NewMachineTemp();
    PlaceInEntry(NewConstantElementLoad(Machine(), descriptor, element, value));
    return value;
}

} // namespace sc
