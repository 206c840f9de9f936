#include "SSAValues.h"

#include "frontend/VRegInfo.h"
#include "ir/SCInst.h"

namespace sc::ssa {

bool IsMemoryStateType(int32_t type) {
    switch (type) {
    case kTypeMEM:
    case kTypeSMB:
    case kTypeG:
    case kTypeLDS:
    case kTypeGDS:
    case kTypeTFBuf:
    case kTypeUAV: return true;
    default: return false;
    }
}

bool NamesILRegister(const SCInst* inst) {
    for (uint32_t i = 0; i < inst->SrcSlotCount(); ++i)
        if (SrcValue(inst, i) != nullptr) return true;
    for (uint32_t d = 0; d < inst->GetDstCount(); ++d)
        if (DstValue(inst, d) != nullptr) return true;
    return false;
}

} // namespace sc::ssa
