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
        ClampConservativeDepth(cfg);
        MergePixelDepthExports(cfg);
        LoadSampleIndexInput(compiler);
        MergeStencilExport(compiler);
        PairPixelInputs(compiler);
        CompactColorExports(compiler);
        break;
    case 2:
        SelectRasterizedStream();
        if (cfg->Flags() & CFG::kFlagSeveralStreams) AssignExportStreams(compiler);
        FinishGeometryStage(compiler);
        break;
    case 0: MergeMiscVectorExports(cfg); break;
    case 5:
        MergeMiscVectorExports(cfg);
        if (compiler->TestOption(168)) CullPatchByLdsWord(compiler);
        break;
    default: break;
    }
    if (IsLocalStageVertex()) StoreOutputsToLds(compiler);
    OrderSideEffects(cfg, compiler);
}

} // namespace sc
