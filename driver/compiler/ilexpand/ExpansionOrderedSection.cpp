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
#include "session/CompilerInterface.h"

namespace sc {

namespace {

constexpr uint32_t kOpOrderedBegin = 917;
constexpr uint32_t kOpOrderedEnd = 918;
constexpr uint32_t kOpNote = 308;
constexpr uint32_t kNoteOrderedBegin = 10, kNoteOrderedEnd = 11;
constexpr uint32_t kFlagOrderedBegin = 0x10000, kFlagOrderedEnd = 0x20000;
constexpr uint32_t kNewestFamily = 7;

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

} // namespace sc
