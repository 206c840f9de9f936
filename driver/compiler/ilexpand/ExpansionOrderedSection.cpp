// Direct path: a pixel shader's ordered section (ps_ordered_begin ...
// ps_ordered_end), code that runs for overlapping pixels in primitive
// order. Each end is a marker note in the program where it stands, listed
// in the main function's region, from which the newest generation's
// transform works out the blocks the section covers.
#include "ExpansionInfo.h"

#include "ir/CFRegion.h"
#include "ir/MachineSession.h"
#include "ir/SCBlock.h"
#include "ir/SCCFG.h"
#include "ir/SCInstInternal.h"
#include "ir/SCShaderInfoPS.h"
#include "session/CompilerInterface.h"

namespace sc {

namespace {

constexpr uint32_t kOpOrderedBegin = 917;
constexpr uint32_t kOpOrderedEnd = 918;
constexpr uint32_t kOpNote = 308;
constexpr uint32_t kNoteOrderedBegin = 10, kNoteOrderedEnd = 11;
constexpr uint32_t kFlagOrderedBegin = 0x10000, kFlagOrderedEnd = 0x20000;
constexpr uint32_t kNewestFamily = 7;
constexpr uint32_t kDefinitionSystem = 38;
constexpr uint32_t kKeyEntryInput = 0x2000;

} // namespace

bool ExpansionInfo::ExpandOrderedMarker(uint32_t op) {
    if (!machineMode_ || (op != kOpOrderedBegin && op != kOpOrderedEnd)) return false;
    if (compiler_->CurrentStage() != kStagePixel) Malformed();
    // Only the newest generation's transform builds the section.
    if (compiler_->Family() != kNewestFamily) NotSupported();
    SCCFG* graph = compiler_->MachineCFG();
    FuncRegion* main = nullptr;
    for (FuncRegion* f = graph->FirstFunction(); f != nullptr && main == nullptr; f = graph->NextFunction(f))
        if (f->mainMarker) main = f;
    if (main == nullptr) NotSupported();
    // Only a beginning opens a section: an end alone leaves none to wait for.
    if (op == kOpOrderedBegin) DeclareOrderedInputs();
    // One end: a second would leave the section's extent open.
    if (op == kOpOrderedEnd && main->endMarker != nullptr) NotSupported();
    auto* note = static_cast<SCInstInternalNote*>(SCInst::Create(*compiler_, kOpNote));
    if (note == nullptr) compiler_->Fail(CompileSession::kErrorGeneric, kOpNote);
    const bool begin = op == kOpOrderedBegin;
    note->noteKind = begin ? kNoteOrderedBegin : kNoteOrderedEnd;
    note->flags |= begin ? kFlagOrderedBegin : kFlagOrderedEnd;
    PlaceMachineInst(note, scCurBlock_);
    if (begin)
        main->beginMarkers.PushBack(note);
    else
        main->endMarker = note;
    return true;
}

// The wave starts with what the section's wait reads: the overlap word and
// the quad groups' mask in the scalar registers after the primitive mask,
// the exiting wave's number in a register of its own. The release sends the
// primitive mask's M0 copy. Declared once, at the first beginning.
void ExpansionInfo::DeclareOrderedInputs() {
    SCCFG* graph = compiler_->MachineCFG();
    if (graph->MarkedSlot(SCCFG::kSlotPixelOrderedOverlap) != nullptr) return;
    if (auto* info = dynamic_cast<SCShaderInfoPS*>(compiler_->ShaderInfo())) info->extraInputs = true;
    auto scalarTemp = [&] { return static_cast<int32_t>(compiler_->RegisterCounter(OPERAND_SCALAR_TEMP)++); };
    for (uint32_t slot : {SCCFG::kSlotPixelOrderedOverlap, SCCFG::kSlotPixelOrderedGroups})
        graph->SetMarkedSlot(
            slot, NewInputDefinition(kDefinitionSystem, kKeyEntryInput | slot, OPERAND_SCALAR_TEMP, scalarTemp(), 4));
    graph->SetMarkedSlot(SCCFG::kSlotPixelExitingWave,
                         NewInputDefinition(kDefinitionSystem, kKeyEntryInput | SCCFG::kSlotPixelExitingWave,
                                            OPERAND_EXITING_WAVE_ID, 0, 4));
    PrimitiveMask();
}

} // namespace sc
