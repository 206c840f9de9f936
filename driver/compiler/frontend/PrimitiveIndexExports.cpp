/*
 * Carries the primitive index in a parameter register. The domain and vertex paths append an
 * export of it to the exit block, and the pixel path moves it out of the input that declared it
 * into an input of its own. The paths take their register number from CFG::NextParameterExport and
 * finish by setting the same export-stage marker. When the stage, its flag or the input does not
 * match, nothing is changed.
 */
#include "Durnok.h"

#include "CFG.h"
#include "ComponentMasks.h"
#include "FrontEndSession.h"
#include "IRInst.h"
#include "IROpcodes.h"
#include "VRegInfo.h"

namespace sc {

namespace {

constexpr int32_t kTypeR = 0;
constexpr int32_t kTypePrimitiveIndex = 17;
constexpr int32_t kTypeParameter = 41; // PIVO
// The usage code of a parameter and the semantic of the primitive index in
// the packed interface words.
constexpr uint32_t kUsageParameter = 6;
constexpr uint32_t kSemanticPrimitiveIndex = 16;
constexpr uint32_t kKindInterpolated = 3;
constexpr int32_t kMarkerPrimitiveIndex = 3;
constexpr uint64_t kWriteX = 0x44444477u;
constexpr uint32_t kReadX = 0;
constexpr uint32_t kFlagNumberFinal = 1u << 6;

// The kind goes in the top byte, the semantic in the next and the index in the low 16 bits:
// Packed(3, 16, 5) is 0x03100005. Higher bits of the index are cut off.
uint32_t Packed(uint32_t kind, uint32_t semantic, int32_t index) {
    return (kind << 24) | (semantic << 16) | (static_cast<uint32_t>(index) & 0xFFFFu);
}

} // namespace

// Gives a number above both the highest output and the last number handed out, skipping those that
// already have a parameter register. With a last number of 2, a highest output of 4 and register 5
// taken, the result is 6. It is stored, so each call uses up a number.
int32_t CFG::NextParameterExport() {
    if (parameterExports_ < highestOutputNumber_) parameterExports_ = highestOutputNumber_;
    int32_t number = parameterExports_ + 1;
    while (FindVReg(kTypeParameter, number)) ++number;
    parameterExports_ = number;
    return number;
}

IRInst* Durnok::NewPrimitiveIndexExport(CFG* cfg, int32_t number, VRegInfo* value) {
    FrontEndSession* compiler = compiler_;
    IRInst* exportInst = IRInst::Create(ExportOpcode(), compiler, false);
    exportInst->SetFlags2(IRInst::kFlag2Destination);
    exportInst->SetOperandVReg(0, cfg->FindOrCreateVReg(kTypeParameter, number, 0), compiler);
    exportInst->SetOperandSwizzle(0, kWriteX);
    exportInst->SetOperandVReg(1, value, compiler);
    exportInst->SetOperandSwizzle(1, kReadX);
    exportInst->SetOperandCount(1);
    // Word 0 alone names the primitive index, in step with the mask that writes only x. The four
    // words have kind 0, unlike the kind 3 used for the pixel input.
    exportInst->KindData(0) = Packed(0, kSemanticPrimitiveIndex, number);
    for (int32_t k = 1; k < 4; ++k) exportInst->KindData(k) = Packed(0, kUsageParameter, number);
    exportInst->KindData(4) = kTypeParameter;
    exportInst->KindData(5) = static_cast<uint32_t>(number);
    cfg->AppendInst(exportInst, cfg->ExitBlock());
    return exportInst;
}

void Durnok::ExportDomainPrimitiveIndex(FrontEndSession* compiler) {
    if (StageKind() != 5 || !IsDomainFlag()) return;
    CFG* cfg = compiler->GetFrontEndCFG();
    const int32_t number = cfg->NextParameterExport();
    NewPrimitiveIndexExport(cfg, number, cfg->FindOrCreateVReg(kTypePrimitiveIndex, 0, 0));
    // The driver places the export-stage shader's primitive index by it.
    if (IsExportStageDomain()) primitiveExport_ = number;
    cfg->SetExportStageMarker(kMarkerPrimitiveIndex);
}

// Stage kind 0 gets an export, while stage kind 1 gets its input split, so this also changes pixel
// programs.
void Durnok::ExportVertexPrimitiveIndex(CFG* cfg) {
    FrontEndSession* compiler = compiler_;
    if (StageKind() == 0 && IsLocalVertexFlag()) {
        const int32_t number = cfg->NextParameterExport();
        NewPrimitiveIndexExport(cfg, number, cfg->FindOrCreateVReg(kTypePrimitiveIndex, 0, 0));
        cfg->SetExportStageMarker(kMarkerPrimitiveIndex);
        return;
    }
    if (StageKind() != 1 || !IsPixelFlag()) return;
    uint64_t mask = 0;
    IRInst* found = FindInputDeclBySemantic(kSemanticPrimitiveIndex, cfg, &mask);
    if (!found) return;
    // The character 'w' is 0x77, the mask byte for a written component, and does not mean
    // component w. A mask of 0x44774444 gives k = 2, and if none of the first three bytes matches,
    // k ends at 3.
    int32_t k = 0;
    while (k < 3 && static_cast<uint8_t>(mask >> (8 * k)) != 'w') ++k;
    // The index arrives in an input of its own, interpolated flat.
    const int32_t number = cfg->NextParameterExport();
    IRInst* decl = DeclareInput(cfg, kTypeParameter, number, compiler);
    VRegInfo* index = decl->GetDstValue();
    decl->KindData(4) = found->InputRegisterType();
    decl->SetLocationWord(found->LocationWord());
    decl->ClearFlags(kFlagNumberFinal);
    decl->KindData(0) = Packed(kKindInterpolated, kSemanticPrimitiveIndex, number);
    // Drops 0x08 and 0x10, keeps the other bits and sets 0x01 and 0x04: 0x1A becomes 0x07.
    decl->SetInterpFlagsA(static_cast<uint8_t>((found->InterpFlagsA() & 0xE7u) | 5u));
    // The old declaration no longer gives that component.
    found->KindData(k) = Packed(0, kUsageParameter, 0);
    VRegInfo* declared = found->GetDstValue();
    VRegInfo* merged = cfg->FindOrCreateVReg(kTypeR, compiler->NextDescendingId(), 0);
    // Done before the copy below is created, so that the copy still reads `declared`.
    cfg->ReplaceAllUses(declared, merged);
    // Tested after word k was set to kind 0, so it holds only if the old input still supplies
    // another component. If not, the old register needs no copy.
    bool stillDeclares = false;
    for (int32_t c = 0; c < 4; ++c) stillDeclares |= IRInst::PackedKind(found->KindData(c)) != 0;
    Block* block = decl->GetBlock();
    if (stillDeclares) {
        IRInst* copy = IRInst::Create(IrMovFloat, compiler, false);
        copy->SetOperandVReg(0, merged, compiler);
        copy->SetOperandSwizzle(0, IRInst::kWriteAll);
        copy->SetOperandVReg(1, declared, compiler);
        copy->SetOperandSwizzle(1, IRInst::kIdentitySwizzle);
        cfg->AppendInst(copy, block);
    }
    // Must follow the copy, which writes all four components and would otherwise put the old
    // input's value back into component k.
    IRInst* move = IRInst::Create(IrMovFloat, compiler, false);
    move->SetOperandVReg(0, merged, compiler);
    move->SetOperandSwizzle(0, ComponentMasks::OneComponentMask(k));
    move->SetOperandVReg(1, index, compiler);
    move->SetOperandSwizzle(1, kReadX);
    cfg->AppendInst(move, block);
    cfg->SetExportStageMarker(kMarkerPrimitiveIndex);
}

} // namespace sc
