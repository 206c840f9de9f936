#include "VRegInfo.h"

#include "core/Compiler.h"

VRegInfo::VRegInfo(int32_t number, int32_t type, int32_t keyExtra, Compiler* compiler)
    : regType_(type),
      regNum_(number),
      keyExtra_(keyExtra),
      class_(RegisterTypeTable::Row(static_cast<uint32_t>(type)).registerClass),
      definitions_(compiler->EnsureArena(CompilerBase::kArenaFrontEnd)),
      uses_(compiler->EnsureArena(CompilerBase::kArenaFrontEnd))
{
}

bool VRegInfo::IsTemp() const
{
    switch (class_) {
    case RegisterClass::kTempValue:
    case RegisterClass::kStandardIndex:
    case RegisterClass::kPrimitiveIndex:
    case RegisterClass::kGsInstanceId:
    case RegisterClass::kDomainLocation:
    case RegisterClass::kOutputCPID:
    case RegisterClass::kThreadOrBlockInfo:
        return true;
    default:
        return false;
    }
}

bool VRegInfo::IsLoopIndexed() const
{
    return class_ == RegisterClass::kLoopIndexedOutputSet || class_ == RegisterClass::kLoopIndexedInputSet
        || class_ == RegisterClass::kLoopIndexedConstSet || class_ == RegisterClass::kLoopIndexedTempSet;
}

void VRegInfo::RemoveUse(IRInst* inst)
{
    for (uint32_t i = 0; i < uses_.Size(); ++i) {
        if (uses_.At(i) == inst) {
            uses_.RemoveAt(i);
            return;
        }
    }
}
