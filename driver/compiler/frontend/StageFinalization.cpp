/*
 * Runs the closing steps of a front-end compile for one stage and numbers the stage's inputs and
 * exports. FinalizeStage does nothing unless the front-end mode flag is set; PlaceStageInterface
 * makes no such test. Both choose their steps by stage kind, and a kind without a case gets only
 * the steps common to all.
 */
#include "Durnok.h"

#include "CFG.h"
#include "FrontEndSession.h"

namespace sc {

void Durnok::FinalizeStage(CFG* cfg, int32_t stageKind) {
    FrontEndSession* compiler = compiler_;
    if (!(compiler->Control()->modeFlags & kModeFrontEnd)) return;
    switch (stageKind) {
    case 1:
        SetupPixelSystemValues(cfg, compiler);
        ExportVertexPrimitiveIndex(cfg);
        ClampConservativeDepth(cfg);
        MergePixelDepthExports(cfg);
        LoadSampleIndexInput(compiler);
        MergeStencilExport(compiler);
        PairPixelInputs(compiler);
        CompactColorExports(compiler);
        break;
    case 2:
        SelectRasterizedStream();
        if (cfg->Flags() & CFG::kFlagSeveralStreams) {
            EmitStreamCopies(compiler);
            AssignExportStreams(compiler);
        }
        FinishGeometryStage(compiler);
        break;
    case 0:
        ExportVertexPrimitiveIndex(cfg);
        MergeMiscVectorExports(cfg);
        PackHalfOutputPairs(compiler);
        break;
    case 5:
        // Reset before the export step below, so that step starts from -1 whatever the field held.
        primitiveExport_ = -1;
        ExportDomainPrimitiveIndex(compiler);
        MergeMiscVectorExports(cfg);
        if (compiler->TestOption(168)) CullPatchByLdsWord(compiler);
        PackHalfOutputPairs(compiler);
        break;
    default: break;
    }
    if (IsLocalStageVertex()) StoreOutputsToLds(compiler);
    // Comes last so that the walk covers the graph as all the steps above left it.
    OrderSideEffects(cfg, compiler);
}

void Durnok::PlaceStageInterface(CFG* cfg, int32_t stageKind) {
    if (stageKind == 0) NumberVertexInputs(cfg);
    if (stageKind == 0 || stageKind == 5) NumberVertexExports(cfg);
    if (stageKind == 1) AssignPixelInputs(cfg);
}

} // namespace sc
