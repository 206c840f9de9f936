// A vertex stage's output declarations on the front-end path (a domain
// stage's too: the hardware runs it as its vertex stage). Every output
// register reads as the same interpolated-output class there, so the
// declaration is what tells the graph which register is the position and
// which carry parameters to the pixel stage; without it the writes reach no
// export.
#include "ExpansionInfo.h"
#include "Semantics.h"

#include "frontend/CFG.h"
#include "frontend/ILReader.h"
#include "ir/MachineSession.h"

namespace sc {

namespace {

constexpr uint32_t kKindPosition = 0;
constexpr uint32_t kKindParameter = 6;
constexpr uint32_t kKindPointSize = 1;
constexpr uint32_t kKindClipDistance = 14;
constexpr uint32_t kKindCullDistance = 15;

} // namespace

void ExpansionInfo::DeclareFrontEndOutput() {
    if (compiler_->CurrentStage() == kStageGeometry) return DeclareFrontEndGeometryOutput();
    if (compiler_->CurrentStage() == kStageHull) return DeclareFrontEndHullOutput();
    if (compiler_->CurrentStage() != kStageVertex && compiler_->CurrentStage() != kStageDomain) return;
    const uint32_t token = reader_->Tokens()[0];
    const uint32_t* words = nullptr;
    const int32_t number = DeclaredOutputRegister(&words);
    const uint32_t kind = kUsageSemanticKind[(token >> 16) & 31u];
    const uint32_t bit = 1u << static_cast<uint32_t>(number);
    StageDeclarations& decl = cfg_->Declarations();
    // A register declared twice keeps one meaning, as on the direct path.
    const bool position = cfg_->Alias(CFG::kPositionAlias) == number;
    const bool pointSize = cfg_->Alias(CFG::kPointSizeAlias) == number;
    const bool parameter = (decl.parameterOutputs & bit) != 0;
    const bool other = (decl.otherOutputs & bit) != 0;
    const bool conflict = kind == kKindPosition    ? parameter || pointSize
                          : kind == kKindParameter ? position || pointSize || other
                          : kind == kKindPointSize ? position || parameter || other
                                                   : position || parameter || pointSize;
    if (conflict)
        reader_->RefuseDelivered(CompileSession::kErrorUnsupportedConstruct,
                                 "an output register declared again with another meaning", number);
    const int32_t earlier = cfg_->Alias(CFG::kPositionAlias);
    if (kind == kKindPosition && (earlier < 0 || earlier == number)) {
        cfg_->SetAlias(CFG::kPositionAlias, number);
    } else if (kind == kKindParameter) {
        decl.parameterOutputs |= bit;
    } else if (kind == kKindPointSize &&
               (cfg_->Alias(CFG::kPointSizeAlias) < 0 || cfg_->Alias(CFG::kPointSizeAlias) == number)) {
        // The point size's register stands for the point-size export's.
        cfg_->SetAlias(CFG::kPointSizeAlias, number);
    } else {
        // A second position goes with the other kinds: the graph has one
        // position register.
        decl.otherOutputs |= bit;
        if (kind == kKindClipDistance) decl.clipOutputs |= bit;
        if (kind == kKindCullDistance) decl.cullOutputs |= bit;
    }
}

} // namespace sc
