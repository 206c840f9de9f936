/*
 * Sorts IL register types, tests instructions for leftover value references, and makes one shared
 * undefined dword on demand, whose cache the caller holds.
 */
#include "SSAValues.h"

#include "core/Compiler.h"
#include "frontend/VRegInfo.h"
#include "ir/IRContext.h"
#include "ir/SCBlock.h"
#include "ir/SCCFG.h"
#include "ir/SCInst.h"

namespace sc::ssa {

// Descriptor types are not memory state: kTypeUAV (92) gives true, kTypeBufUavDesc (121) falls to
// the default.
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
    // Empty slots pass as unnamed, since ValueOf turns a null operand into null.
    for (uint32_t i = 0; i < inst->SrcSlotCount(); ++i)
        if (SrcValue(inst, i) != nullptr) return true;
    for (uint32_t d = 0; d < inst->GetDstCount(); ++d)
        if (DstValue(inst, d) != nullptr) return true;
    return false;
}

SCOperand* EntryUndefinedDword(Compiler& compiler, SCOperand*& made) {
    // The caller must start `made` at null, or nothing is created.
    if (made != nullptr) return made;
    SCInst* undefined = SCInst::Create(compiler, kOpUndefined);
    undefined->SetDst(0, OPERAND_VECTOR_TEMP, static_cast<int32_t>(ir::NextRegNumber(compiler, OPERAND_VECTOR_TEMP)),
                      4);
    // Defined in the entry block, the register dominates its readers in later blocks.
    compiler.MachineCFG()->FirstBlock()->InsertAfterHeaderPseudos(undefined);
    made = undefined->GetDst(0);
    return made;
}

} // namespace sc::ssa
