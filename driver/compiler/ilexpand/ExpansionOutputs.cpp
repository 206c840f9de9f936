/*
 * Turns output declarations into per-register records and maps output operands to slots from them.
 * A declaration's token gives the usage and its operand gives the register and component mask;
 * hull and geometry declarations branch off to their own routines. For the vertex and domain
 * stages the export code goes into outputCodes_ and the components into outputMasks_. The slot
 * lookup reads outputCodes_, so a register has to be declared before an operand naming it can get
 * a slot.
 */
#include "ExpansionInfo.h"
#include "Semantics.h"

#include "frontend/HwLimits.h"
#include "frontend/ILReader.h"
#include "frontend/ILToken.h"
#include "ir/MachineSession.h"
#include "ir/SCTargetInfo.h"

namespace sc {

namespace {

constexpr uint32_t kILTypeOutput = 34;

constexpr uint32_t kKindPosition = 0;
constexpr uint32_t kKindParameter = 6;
constexpr uint32_t kKindPointSize = 1;
constexpr uint32_t kKindRenderTargetIndex = 12;
constexpr uint32_t kKindViewportIndex = 13;
constexpr uint32_t kKindClipDistance = 14;
constexpr uint32_t kKindCullDistance = 15;

} // namespace

void ExpansionInfo::DeclareMachineOutput() {
    const uint32_t stage = compiler_->CurrentStage();
    if (stage == kStageHull) return DeclareHullOutput();
    // Stages without outputs of this kind leave here before a token is read, so nothing is
    // recorded for them.
    if (stage != kStageVertex && stage != kStageDomain && stage != kStageGeometry) return;
    const uint32_t token = reader_->Tokens()[0];
    const uint32_t* words = nullptr;
    const int32_t number = DeclaredOutputRegister(&words);
    const uint32_t usage = (token >> 16) & 31u;
    const uint32_t kind = kUsageSemanticKind[usage];
    const uint32_t operand = words[0];
    uint8_t mask = 0xF;
    if (ILToken::HasModifier(operand)) {
        // The modifier word follows the operand, one word later when an extension word sits
        // between them. Without a modifier all four components count; with one, only those in
        // write state 1 do, so x and y alone give 0x3.
        const uint32_t modifier = words[ILToken::Extended(operand) ? 2 : 1];
        mask = 0;
        for (unsigned c = 0; c < 4; ++c)
            mask |= static_cast<uint8_t>(ILToken::WriteState(modifier, c) == 1 ? 1u << c : 0);
    }
    const uint32_t n = static_cast<uint32_t>(number);
    // 16-bit outputs have no machine form here yet.
    if (ILToken::Bit(token, 21)) RequireFrontEndMode(compiler_->HardwareObject()->ExportOpcode());
    if (stage == kStageGeometry) {
        DeclareGeometryOutput(n, usage, mask);
        return;
    }
    // Clip and cull distances, the point size and the array indices are
    // position exports of the hardware vertex stage (the newest family packs
    // the viewport index into the layer's lane); a stage whose outputs go to
    // a ring or the data share sends them through the front-end path, as it
    // does the hardware's own outputs.
    HwLimits* hw = compiler_->HardwareObject();
    const bool distance = kind == kKindClipDistance || kind == kKindCullDistance;
    const bool misc = kind == kKindPointSize || kind == kKindRenderTargetIndex || kind == kKindViewportIndex;
    const bool ringStage = hw->IsExportStageVertex() || hw->IsExportStageDomain() || hw->IsLocalStageVertex();
    if ((kind != kKindPosition && kind != kKindParameter && !distance && !misc) || ((distance || misc) && ringStage))
        RequireFrontEndMode(hw->ExportOpcode());
    const uint8_t code = kSemanticExportCode[kind];
    // A register declared twice keeps one meaning.
    if (outputCodes_[n] != kNoOutput && outputCodes_[n] != code)
        reader_->RefuseDelivered(CompileSession::kErrorUnsupportedConstruct,
                                 "an output register declared again with another meaning", number);
    outputCodes_[n] = code;
    // Declarations of one register with the same code add up: 0x3 for xy, then 0xC for zw, leave
    // 0xF.
    outputMasks_[n] |= mask;
}

int32_t ExpansionInfo::DeclaredOutputRegister(const uint32_t** words) const {
    // The register may stand as a destination or as a source; a destination is taken first.
    if (reader_->DestinationCount() != 1 && reader_->SourceCount() != 1) Malformed();
    *words = reader_->DestinationCount() ? reader_->Destination(0) : reader_->Source(0);
    const uint32_t operand = (*words)[0];
    // The second word is an extension only when the operand says so; otherwise it may be the
    // modifier, so 0 is passed instead.
    const uint32_t extension = ILToken::Extended(operand) ? (*words)[1] : 0;
    const int32_t number = ILToken::RegisterNumberPlain(operand, extension);
    // An output declaration names one output register.
    if (ILToken::RegisterType(operand) != kILTypeOutput || ILToken::Relative(operand) != 0 || number < 0 ||
        number >= static_cast<int32_t>(kVertexOutputs))
        reader_->RefuseDelivered(CompileSession::kErrorUnsupportedConstruct,
                                 "an output declaration that names no output register of the stage", number);
    return number;
}

int32_t ExpansionInfo::VertexOutputSlot(const Operand& operand) const {
    // The range test comes first because the number indexes outputCodes_ next. Out of range and
    // undeclared both answer -1.
    if (operand.number < 0 || operand.number >= static_cast<int32_t>(kVertexOutputs)) return -1;
    const uint32_t n = static_cast<uint32_t>(operand.number);
    if (outputCodes_[n] == kNoOutput) return -1;
    const uint8_t code = outputCodes_[n];
    const bool position =
        code == kSemanticExportCode[kKindPosition] || code == kSemanticExportCode[kKindClipDistance] ||
        code == kSemanticExportCode[kKindCullDistance] || code == kSemanticExportCode[kKindPointSize] ||
        code == kSemanticExportCode[kKindRenderTargetIndex] || code == kSemanticExportCode[kKindViewportIndex];
    // The register number is kept within its group: register 3 gets kPositionSlot + 3 or
    // kParameterSlot + 3, depending on its recorded code.
    return static_cast<int32_t>((position ? kPositionSlot : kParameterSlot) + n);
}

} // namespace sc
