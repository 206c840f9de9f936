// The entry interface of the generations before the merged-stage one:
// which vector input carries each system value, and the scratch opcodes.
#include "SCEntryInputs.h"

namespace sc {

using namespace entry;

// An input number has meaning only together with its stage, and hull kinds 1 and 2 share input 1,
// in bits 0-7 and 8-12. SystemInputRegister keeps just the number, so it answers 1 for both; the
// bit range has to be taken from here.
SCTargetInfo::InputField SCTargetInfo::SystemValueInputSlot(uint32_t kind, const EntryStage& at) const {
    const uint32_t s = at.stage;
    switch (kind) {
    case 0:
    case 18:
        if (s == kVertex || s == kGeometry) return Input(2);
        if (s == kDomain) return Input(3);
        return s == kHull ? Input(0) : kNone;
    case 1:
        if (s == kHull) return Input(1, 0, 8);
        return s == kDomain ? Input(2) : kNone;
    case 2: return s == kHull ? Input(1, 8, 5) : kNone;
    case 3: return s == kVertex ? Input(0) : kNone;
    case 4: return s == kVertex ? Input(1) : kNone;
    case 6: return s == kVertex ? Input(3) : kNone;
    case 9: return s == kGeometry ? Input(0) : kNone;
    case 10: return s == kGeometry ? Input(1) : kNone;
    case 11: return s == kGeometry ? Input(3) : kNone;
    case 12: return s == kGeometry ? Input(4) : kNone;
    case 13: return s == kGeometry ? Input(5) : kNone;
    case 14: return s == kGeometry ? Input(6) : kNone;
    case 15:
        if (s == kGeometry) return Input(7);
        return s == kDomain ? Input(0) : kNone;
    case 16: return s == kDomain ? Input(0) : kNone;
    case 17: return s == kDomain ? Input(1) : kNone;
    default: return kNone;
    }
}

// A separate numbering that ignores the stage: kind 1 is input 0 here, but input 1 (hull) or 2
// (domain) in SystemValueInputSlot.
SCTargetInfo::InputField SCTargetInfo::SystemValueInputSlotB(uint32_t kind) const {
    switch (kind) {
    case 1: return Input(0);
    case 17: return Input(2);
    case 18: return Input(3);
    case 30: return Input(1);
    default: return kNone;
    }
}

// Kind 0 answers 0, which differs from the -1 of an unlisted kind, so test for a negative count,
// not for zero.
int32_t SCTargetInfo::SystemValueInputCount(uint32_t kind, bool twoDwordIds) {
    switch (kind) {
    case 0: return 0;
    case 1:
    case 17:
    case 18:
    case 26:
    case 30: return 1;
    case 7:
    case 8: return twoDwordIds ? 2 : 1;
    default: return -1;
    }
}

// Sizes other than 1 and 2 get opcode 10 and ignore the flag. Each opcode returned here and by the
// store has a row in GetAddressFormOpcode's table; a replacement needs one too if it is to have a
// flat or global form.
uint32_t SCTargetInfo::ScratchLoadOpcode(uint32_t bytes, bool flag, bool) const {
    if (bytes == 1) return flag ? 27 : 33;
    if (bytes == 2) return flag ? 32 : 36;
    return 10;
}

uint32_t SCTargetInfo::ScratchStoreOpcode(uint32_t bytes, bool) const {
    if (bytes == 1) return 37;
    if (bytes == 2) return 56;
    return 39;
}

} // namespace sc
