// Direct path: the system values a compute, domain or pixel shader reads as
// registers. Each is made once, in the entry block, from the registers the
// wave starts with: the compute ids as ComputeIds builds them for both
// paths, the domain location as WriteDomainLocation does, and the pixel
// stage's front face and coverage mask as a move of their register.
#include "ComputeIds.h"
#include "DomainLocation.h"
#include "ExpansionInfo.h"
#include "PixelInputInterpolation.h"

#include <algorithm>

#include "frontend/CFG.h"
#include "frontend/HwLimits.h"
#include "frontend/StageDeclarations.h"
#include "frontend/VRegInfo.h"
#include "ir/MachineSession.h"
#include "ir/SCBlock.h"
#include "ir/SCCFG.h"
#include "ir/SCInst.h"
#include "ir/SCInstInternal.h"
#include "ir/SCOperand.h"
#include "ir/SCShaderInfoCS.h"
#include "ir/SCShaderInfoPS.h"
#include "ir/SCTargetInfo.h"

namespace sc {

namespace {

// Register table types of the system values besides the compute ids.
constexpr int32_t kTypeDomain = 100;
constexpr int32_t kTypeFrontFace = 30;
constexpr int32_t kTypeCoverage = 108;
constexpr uint32_t kOpcodeMadU24 = 773;
constexpr int32_t kFrontEndMulAddUint24 = 363;

} // namespace

ExpansionInfo::SystemValueSlot ExpansionInfo::SystemValueSlotOf(int32_t type) {
    if (ComputeIds::IsComputeId(type)) return SystemValueSlot::kComputeId;
    switch (type) {
    case kTypeDomain: return SystemValueSlot::kDomain;
    case kTypeFrontFace: return SystemValueSlot::kFrontFace;
    case kTypeCoverage: return SystemValueSlot::kCoverage;
    default: return SystemValueSlot::kNone;
    }
}

VRegInfo* ExpansionInfo::SystemValue(const Operand& operand) {
    const SystemValueSlot slot = SystemValueSlotOf(operand.type);
    if (slot == SystemValueSlot::kNone) return nullptr;
    // The compute ids share a slot; their builder keeps each one.
    const bool kept = slot != SystemValueSlot::kComputeId;
    VRegInfo*& cached = systemValues_[static_cast<uint32_t>(slot)];
    if (kept && cached) return cached;
    const uint32_t stage = compiler_->CurrentStage();
    const uint32_t owner = slot == SystemValueSlot::kDomain                                            ? kStageDomain
                           : slot == SystemValueSlot::kFrontFace || slot == SystemValueSlot::kCoverage ? kStagePixel
                                                                                                       : kStageCompute;
    // The registers a wave starts with differ by stage: a value of another
    // stage names nothing the wave receives.
    if (stage != owner) compiler_->Fail(CompileSession::kErrorUnsupportedConstruct, operand.type);
    // Everything a system value needs is computed once, before the body.
    SCBlock* reader = scCurBlock_;
    scCurBlock_ = scEntryBlock_;
    VRegInfo* value = nullptr;
    switch (slot) {
    case SystemValueSlot::kComputeId:
        if (!computeIds_)
            computeIds_ =
                compiler_->EnsureArena(CompileSession::kArenaScratch)
                    ->New<ComputeIds>(InputDefinitions(), cfg_->Declarations(), static_cast<ComputeIds::Host*>(this));
        value = computeIds_->ValueOf(operand.type);
        break;
    case SystemValueSlot::kDomain: value = DomainLocation(); break;
    case SystemValueSlot::kFrontFace:
    case SystemValueSlot::kCoverage: value = PixelSystemValue(slot == SystemValueSlot::kFrontFace); break;
    default: break;
    }
    scCurBlock_ = reader;
    if (kept) cached = value;
    return value;
}

VRegInfo* ExpansionInfo::CombineEntryInput(SCInst* definition, uint32_t used) {
    VRegInfo* value = NewTempValue();
    PlaceMachineInst(NewInputCombine(compiler_, definition, used, value), scEntryBlock_);
    return value;
}

void ExpansionInfo::PlaceInEntry(SCInst* inst) { PlaceMachineInst(inst, scEntryBlock_); }

// a x b + c on 24-bit unsigned operands, written where `mask` says.
void ExpansionInfo::EmitMulAdd24(VRegInfo* dst, uint64_t mask, const Source& a, const Source& b, const Source& c) {
    const Source sources[3] = {a, b, c};
    EmitMachineOpcode(kOpcodeMadU24, kFrontEndMulAddUint24, dst, mask, sources, 3, false);
}

// The front face and the coverage mask arrive in vector registers of their
// own, which the system-value placement gives the definition (the same one
// an input declared with the meaning reads).
VRegInfo* ExpansionInfo::PixelSystemValue(bool frontFace) {
    VRegInfo* value = NewTempValue();
    ReadUndeclaredPixelSystemValue(InputDefinitions(), frontFace, value);
    return value;
}

VRegInfo* ExpansionInfo::DomainLocation() {
    VRegInfo* value = NewTempValue();
    WriteDomainLocation(InputDefinitions(), value);
    return value;
}

} // namespace sc
