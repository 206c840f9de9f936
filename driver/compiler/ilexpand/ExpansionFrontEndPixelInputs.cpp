// A pixel shader's input declarations on the front-end path. The direct
// path gives each declared attribute its parameters and input slot where
// it is declared, read or not, so the slots follow from the declarations'
// order; the graph keeps only the reads, so each declaration is recorded
// here for the translator to make it as the direct path does.
#include "ExpansionInfo.h"
#include "PixelInputInterpolation.h"

#include "frontend/CFG.h"
#include "frontend/StageDeclarations.h"
#include "ir/MachineSession.h"
#include "ir/SCTargetInfo.h"

namespace sc {

namespace {

constexpr uint32_t kMachineInterpFirst16 = 721;
constexpr uint32_t kMachineInterpSecond16 = 724;

} // namespace

void ExpansionInfo::NoteFrontEndPixelInput(int32_t type, int32_t number, uint8_t components, uint32_t usage,
                                           uint8_t interpolation, uint32_t flagBits, int32_t tableNumber) {
    if (compiler_->CurrentStage() != kStagePixel) return;
    StageDeclarations& decl = cfg_->Declarations();
    PixelInputRecord record{};
    record.type = type;
    record.reg = number;
    int32_t mapped = number;
    const uint32_t kind = PixelInputKind(type, mapped, usage);
    if (kind == kNoInputValue) return;
    // A 16-bit input is interpolated at 16 bits where the hardware can, else
    // at 32 bits when the program allows it (global flag bit 4); an input
    // the hardware cannot interpolate at 16 bits is left to the translator
    // to refuse, as a system value is.
    bool half = flagBits & 1u;
    if (half && (decl.globalFlags & 0x10u)) half = false;
    const SCTargetInfo* target = compiler_->TargetInfo();
    const bool halfBuilt =
        target && target->HasOpcode(kMachineInterpFirst16) && target->HasOpcode(kMachineInterpSecond16);
    record.attribute = !IsPixelSystemValue(kind) && (!half || halfBuilt);
    if (record.attribute) record.slot = NextAttributeSlot();
    record.systemValue = IsVectorSystemInput(kind);
    record.kind = kind;
    record.components = components;
    record.flagBits = flagBits;
    record.number = mapped;
    record.usage = usage;
    record.tableNumber = static_cast<uint32_t>(tableNumber < 0 ? mapped : tableNumber);
    record.record = static_cast<uint8_t>(half ? interpolation | kInterp16Bit : interpolation);
    record.custom = customInput_;
    if (decl.pixelInputCount >= StageDeclarations::kPixelInputLimit)
        compiler_->Fail(CompileSession::kErrorUnsupportedConstruct, static_cast<int32_t>(decl.pixelInputCount));
    decl.pixelInputs[decl.pixelInputCount++] = record;
}

} // namespace sc
