// The newest generation's entry interface: a vertex or domain stage merged
// into the local or export stage finds its system values in other inputs,
// and its user data starts behind the merged stage's.
#include "SCArdo4Info.h"

#include "ir/SCEntryInputs.h"

namespace sc {

namespace {

using namespace entry;

// Slot choice and the merged test both ask this, so hardware stages 2 and 7 get the same answers
// throughout. IsLocalOrExportStage in the class repeats the two numbers beside 0, so a change to
// the set has to be made in both places.
bool AsExport(uint32_t hwStage) { return hwStage == 2 || hwStage == 7; }

// The stages whose inputs follow a merged stage's.
bool Merged(const SCTargetInfo::EntryStage& at) {
    // Geometry and hull count as merged on every hardware stage. A vertex stage does so on 0, 2 or
    // 7, but a domain stage only on 2 or 7, so a domain stage with hwStage 0 is treated as
    // standing alone.
    return (at.stage == kVertex && (at.hwStage == 0 || AsExport(at.hwStage))) ||
           (at.stage == kDomain && AsExport(at.hwStage)) || at.stage == kGeometry || at.stage == kHull;
}

} // namespace

// A stage that has no such value gets kNone. For kind 3 a vertex stage gets input 2 on hardware
// stage 0, input 5 on 2 or 7, and input 0 elsewhere.
SCTargetInfo::InputField SCArdo4Info::SystemValueInputSlot(uint32_t kind, const EntryStage& at) const {
    const uint32_t s = at.stage;
    const bool exportStage = AsExport(at.hwStage);
    const bool local = at.hwStage == 0;
    switch (kind) {
    case 0:
    case 18:
        if (s == kVertex || s == kGeometry) return Input(2);
        if (s == kDomain) return Input(exportStage ? 8 : 3);
        return s == kHull ? Input(0) : kNone;
    case 1:
        if (s == kHull) return Input(1, 0, 8);
        return s == kDomain ? Input(exportStage ? 7 : 2) : kNone;
    case 2: return s == kHull ? Input(1, 8, 5) : kNone;
    case 3:
        if (s != kVertex) return kNone;
        return Input(local ? 2 : exportStage ? 5 : 0);
    case 4:
        if (s != kVertex) return kNone;
        return Input(local ? 3 : exportStage ? 6 : 1);
    case 6:
        if (s != kVertex) return kNone;
        if (local) return Input(5);
        // This is the one slot that depends on newestParamC: nonzero moves the value down from
        // input 8 to 6.
        if (exportStage) return Input(at.newestParamC != 0 ? 6 : 8);
        return Input(3);
    case 7:
        if (s != kVertex || local) return kNone;
        return Input(exportStage ? 6 : 1);
    case 8:
        if (s != kVertex || local) return kNone;
        return Input(exportStage ? 7 : 2);
    case 9: return s == kGeometry ? Input(0, 0, 16) : kNone;
    case 10: return s == kGeometry ? Input(0, 16, 16) : kNone;
    case 11: return s == kGeometry ? Input(1, 0, 16) : kNone;
    case 12: return s == kGeometry ? Input(1, 16, 16) : kNone;
    case 13: return s == kGeometry ? Input(4, 0, 16) : kNone;
    case 14: return s == kGeometry ? Input(4, 16, 16) : kNone;
    case 15:
        if (s == kGeometry) return Input(3);
        return s == kDomain ? Input(exportStage ? 5 : 0) : kNone;
    case 16: return s == kDomain ? Input(exportStage ? 5 : 0) : kNone;
    case 17: return s == kDomain ? Input(exportStage ? 6 : 1) : kNone;
    default: return kNone;
    }
}

// This numbering is separate from the one above: kind 18 is a sub-range of input 2 here, whatever
// the stage.
SCTargetInfo::InputField SCArdo4Info::SystemValueInputSlotB(uint32_t kind) const {
    switch (kind) {
    case 1: return Input(0);
    case 17: return Input(2, 0, 11);
    case 27: return Input(2);
    case 18: return Input(2, 16, 4);
    case 26: return Input(3);
    case 30: return Input(1);
    default: return kNone;
    }
}

// Only geometry and hull move to 24 when user data is split; a merged vertex or domain stage stays
// at 8 even then.
uint32_t SCArdo4Info::MergedStageInputOffset(const EntryStage& at) const {
    if (!Merged(at)) return 0;
    return at.splitUserData && (at.stage == kGeometry || at.stage == kHull) ? 24 : 8;
}

uint32_t SCArdo4Info::EntryRegisterFloor(uint32_t count, const EntryStage& at) const { return Merged(at) ? 0 : count; }

// The flag matters only for one and two bytes; every other checked size, not just four, gets 243.
uint32_t SCArdo4Info::ScratchLoadOpcode(uint32_t bytes, bool flag, bool boundsChecked) const {
    if (!boundsChecked) return SCArdo31Info::ScratchLoadOpcode(bytes, flag, false);
    if (bytes == 1) return flag ? 247 : 253;
    if (bytes == 2) return flag ? 252 : 256;
    return 243;
}

uint32_t SCArdo4Info::ScratchStoreOpcode(uint32_t bytes, bool boundsChecked) const {
    if (!boundsChecked) return SCArdo31Info::ScratchStoreOpcode(bytes, false);
    if (bytes == 1) return 257;
    if (bytes == 2) return 263;
    return 259;
}

} // namespace sc
