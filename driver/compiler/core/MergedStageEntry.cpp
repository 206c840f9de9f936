// The newest generation runs a geometry stage as the second half of one
// program with the export stage before it, and a hull stage with the local
// stage before it. The hardware loads such a half's system scalars first,
// from s0 on, and its user data from s8 on (s24 when the driver splits the
// user data between the halves):
//
//   hull       s0-s1 user data in memory, s2 off-chip offset, s3 merged
//              wave information, s4 factor offset, s5 scratch offset
//   geometry   s0-s1 user data in memory, s2 output ring offset, s3 merged
//              wave information, s5 scratch offset
//
// The first half, the vertex or domain stage before it, starts in the same
// wave with the same registers: it reads the merged wave information in s3
// for its own thread count and its vertices' place in the data share. A
// domain stage there finds its off-chip offset in s4, the register the
// geometry half leaves unused.
#include "Compiler.h"

#include <cstring>
#include <iterator>
#include <vector>

#include "ir/SCBlock.h"
#include "ir/SCCFG.h"
#include "ir/SCInst.h"
#include "ir/SCInstInternal.h"
#include "ir/SCShaderInfo.h"
#include "ir/SCTargetInfo.h"
#include "session/CompilerInterface.h"
#include "session/ShaderOutput.h"
#include "transform/SCArdo4Transform.h"

namespace sc {

namespace {

constexpr uint32_t kOpcodeInputValue = 320;
constexpr uint32_t kHwStageHull = 1, kHwStageGeometry = 3;
constexpr int32_t kWaveInformationRegister = 3;
constexpr int32_t kExportOffchipRegister = 4;
constexpr int32_t kSecondHalfAddressRegister = 6;
// Option 183: the user data is split between the two halves.
constexpr uint32_t kOptionSplitUserData = 183;

struct SystemScalar {
    uint32_t slot;
    int32_t reg;
};

constexpr SystemScalar kHullScalars[] = {
    {SCCFG::kSlotHullOffchipOffset, 2},
    {SCCFG::kSlotMergedWaveInfoLsHs, kWaveInformationRegister},
    {SCCFG::kSlotHullFactorOffset, 4},
};
constexpr SystemScalar kGeometryScalars[] = {
    {SCCFG::kSlotGeometryRingOffset, 2},
    {SCCFG::kSlotMergedWaveInfoEsGs, kWaveInformationRegister},
};

bool IsSecondHalf(const SCTargetInfo* target, uint32_t stage) {
    return target != nullptr && target->HasMergedStages() && (stage == kStageGeometry || stage == kStageHull);
}

// The local (0) or export (2) stage of a merged program; 0 for any other.
uint32_t FirstHalfSlot(const SCTargetInfo* target, uint32_t stage, uint32_t hwStage) {
    if (target == nullptr || !target->HasMergedStages() || (stage != kStageVertex && stage != kStageDomain)) return 0;
    if (hwStage == 0) return SCCFG::kSlotMergedWaveInfoLsHs;
    return hwStage == 2 ? SCCFG::kSlotMergedWaveInfoEsGs : 0;
}

// The entry's input of scalar register `reg` in marked slot `slot`, made
// when the slot holds none that is still in the graph.
void EnsureEntryScalar(Compiler& compiler, uint32_t slot, int32_t reg, int size) {
    SCCFG* cfg = compiler.MachineCFG();
    const SCInst* held = cfg->MarkedSlot(slot);
    if (held != nullptr && held->IsLinked() && held->block != nullptr) return;
    SCInst* input = SCInst::Create(compiler, kOpcodeInputValue);
    input->SetDst(0, OPERAND_SCALAR_REG, reg, size);
    cfg->MainFuncEntry()->InsertAfterHeaderPseudos(input);
    cfg->SetMarkedSlot(slot, input);
}

} // namespace

SCTargetInfo::EntryStage Compiler::StageEntryInterface() const {
    const ShaderInput* input = CurrentInput();
    const uint32_t hwStage = input && input->params ? input->params->hwStage : HardwareStageWord();
    return {currentStage_, hwStage, TestOption(kOptionSplitUserData), 0};
}

uint32_t Compiler::HardwareStageWord() const {
    if (IsSecondHalf(TargetInfo(), currentStage_)) return currentStage_ == kStageHull ? kHwStageHull : kHwStageGeometry;
    // A first half runs as the stage the driver compiles it for.
    const ShaderInput* input = CurrentInput();
    if (input && input->params && FirstHalfSlot(TargetInfo(), currentStage_, input->params->hwStage) != 0)
        return input->params->hwStage;
    return stageWord_;
}

// The slot of the wave information of a merged half, 0 for another stage.
uint32_t Compiler::MergedWaveInformationSlot() const {
    if (IsSecondHalf(TargetInfo(), currentStage_))
        return currentStage_ == kStageHull ? SCCFG::kSlotMergedWaveInfoLsHs : SCCFG::kSlotMergedWaveInfoEsGs;
    return FirstHalfSlot(TargetInfo(), currentStage_, HardwareStageWord());
}

bool Compiler::AssignMergedHalfInputs() {
    SCCFG* cfg = MachineCFG();
    if (!IsSecondHalf(TargetInfo(), currentStage_)) {
        const uint32_t slot = FirstHalfSlot(TargetInfo(), currentStage_, HardwareStageWord());
        if (slot == 0) return false;
        if (SCInst* def = cfg->MarkedSlot(slot)) def->SetDst(0, OPERAND_SCALAR_REG, kWaveInformationRegister, 4);
        if (currentStage_ == kStageDomain && slot == SCCFG::kSlotMergedWaveInfoEsGs)
            if (SCInst* offchip = cfg->MarkedSlot(SCCFG::kSlotHullOffchipOffset))
                offchip->SetDst(0, OPERAND_SCALAR_REG, kExportOffchipRegister, 4);
        return true;
    }
    const bool hull = currentStage_ == kStageHull;
    const SystemScalar* scalars = hull ? kHullScalars : kGeometryScalars;
    const size_t count = hull ? std::size(kHullScalars) : std::size(kGeometryScalars);
    for (size_t i = 0; i < count; ++i)
        if (SCInst* def = cfg->MarkedSlot(scalars[i].slot)) def->SetDst(0, OPERAND_SCALAR_REG, scalars[i].reg, 4);
    return true;
}

// Read by the EXEC set-up, which comes with the wave lowering, whether or
// not the program read it: made there when the program did not (an unread
// input would not live that long).
void Compiler::EnsureMergedWaveInformation() {
    const uint32_t slot = MergedWaveInformationSlot();
    if (slot == 0) return;
    EnsureEntryScalar(*this, slot, kWaveInformationRegister, 4);
}

// A first half compiled on its own, not in one program with its second
// half, ends in a jump to the second half's code at the address the driver
// passes it. No register for that address is fixed: it takes the pair
// after the system scalars (s6-s7), below the user data.
void Compiler::EnsureSecondHalfAddress() {
    if (IsSecondHalf(TargetInfo(), currentStage_) || ShaderInfo() == nullptr || ShaderInfo()->MergedStages()) return;
    const uint32_t hwStage = HardwareStageWord();
    if (FirstHalfSlot(TargetInfo(), currentStage_, hwStage) == 0) return;
    const uint32_t slot = hwStage == 0 ? SCArdo4Transform::kSlotSecondHalfLs : SCArdo4Transform::kSlotSecondHalfEs;
    EnsureEntryScalar(*this, slot, kSecondHalfAddressRegister, 8);
}

// The two halves compile one after the other (a pipeline compiles the
// second half first); whichever comes second finds the other's code in the
// record and makes one buffer of both, the first half first, so that the
// first half, which has no end of program, runs on into the second.
bool Compiler::PlaceMergedCode(ShaderOutput* record, SCShaderInfo* info) {
    if (!info->MergedStages() || record->programCode == nullptr || record->codeLenInByte == 0) return false;
    const uint32_t held = record->codeLenInByte;
    const uint32_t size = info->codeBytes;
    const auto* old = static_cast<const uint8_t*>(record->programCode);
    const std::vector<uint8_t> saved(old, old + held);
    if (releaseCode_) releaseCode_(callbacks_.userData, const_cast<void*>(record->programCode), record->code);
    record->programCode = nullptr;
    record->codeLenInByte = 0;
    auto* buffer = static_cast<uint8_t*>(
        allocCode_ ? allocCode_(callbacks_.userData, size + held, record->code, currentStage_) : nullptr);
    if (buffer == nullptr) Fail(kErrorOutOfMemory, -1);
    const bool secondHalf = currentStage_ == kStageGeometry || currentStage_ == kStageHull;
    std::memcpy(secondHalf ? buffer : buffer + size, saved.data(), held);
    std::memcpy(secondHalf ? buffer + held : buffer, info->code, size);
    info->code = buffer;
    info->codeBytes = size + held;
    // A geometry half compiled first left its program's end and its copy
    // shader at places of the buffer just freed: they move behind the first
    // half with the rest of its code.
    if (!secondHalf && record->copyShaderCodeEndOffset != 0) {
        record->codeEndOffset += size;
        record->copyShaderCodeEndOffset += size;
        record->copyShader.programCode = buffer + record->codeEndOffset;
    }
    return true;
}

} // namespace sc
