#include "Compiler.h"

#include "frontend/CFG.h"
#include "frontend/Block.h"
#include "frontend/HwLimits.h"
#include "frontend/MachineAssembler.h"
#include "frontend/TranslationContext.h"
#include "ir/SCShaderInfo.h"
#include "support/Arena.h"

namespace sc {

namespace {

// Internal options of the front-end path's phases.
constexpr uint32_t kOptionRemoveDeadInstructions = 43;
constexpr uint32_t kOptionNarrowWriteMasks = 66;
constexpr uint32_t kOptionPackedMath = 131;
constexpr uint32_t kOptionPixelBranchPhases = 67;
constexpr uint32_t kOptionSimplifyStructure = 70;
constexpr uint32_t kOptionLiveness = 76;
constexpr uint32_t kOptionEmitChains = 160;
constexpr uint32_t kOptionKeepEmitChains = 181;
constexpr int32_t kGeometryStageKind = 2;
constexpr uint32_t kOptionRelevanceAfterTranslation = 179;
// Graph flags: kept user lists go with the value form; relevance marked.
constexpr uint32_t kGraphFlagUserLists = 0x40;
constexpr uint32_t kGraphFlagRelevanceMarked = 0x10000;

bool IsVertexPipelineStage(int32_t stageKind) {
    return stageKind == 0 || stageKind == 2 || stageKind == 4 || stageKind == 5;
}

} // namespace

// Every phase leaves a graph the next may read: it is checked where the
// compile checks graphs, then the step is recorded.
void Compiler::FinishFrontEndPhase(const char* step) {
    frontEndCfg_->CheckGraph();
    RecordCompileStep(step, true);
}

void Compiler::RunFrontEndPath() {
    CFG* cfg = frontEndCfg_;
    if (TestOption(kOptionLiveness)) {
        cfg->ComputeLiveness();
        FinishFrontEndPhase("front-end liveness");
    }
    if (!cfg->RunSSAPipeline()) {
        // Values across calls are not carried yet; no phase may read the
        // graph's half-made value links.
        lastRefusal_ = "front-end calls";
        Fail(kErrorNotSupported, control_->frontEndConstruct);
    }
    FinishFrontEndPhase("front-end value form");
    ReleaseScratchArena();
    TranslateToMachineIR();
}

void Compiler::TranslateToMachineIR() {
    CFG* cfg = frontEndCfg_;
    if (TestOption(kOptionNarrowWriteMasks)) {
        cfg->SplitComponents();
        cfg->NarrowWriteMasks();
        FinishFrontEndPhase("front-end write masks");
        if (TestOption(kOptionPackedMath)) {
            cfg->PackHalfPrecision();
            FinishFrontEndPhase("front-end packed math");
        }
    }
    if (TestOption(kOptionRemoveDeadInstructions)) {
        cfg->RemoveDeadInstructions();
        FinishFrontEndPhase("front-end dead instructions");
    }
    if (TestOption(kOptionPixelBranchPhases)) {
        cfg->RunPixelBranchPhases(IfConversionMode());
        FinishFrontEndPhase("front-end pixel branches");
    }
    cfg->ClearFlags(kGraphFlagUserLists);
    if (TestOption(kOptionSimplifyStructure)) {
        cfg->SimplifyStructure();
        FinishFrontEndPhase("front-end structure");
    }
    if (!TestOption(kOptionRelevanceAfterTranslation) && IsVertexPipelineStage(cfg->StageKind())) {
        cfg->MarkOutputRelevant();
        FinishFrontEndPhase("front-end output relevance");
    }
    cfg->SetFlags(kGraphFlagRelevanceMarked);
    if (TestOption(kOptionEmitChains) && !TestOption(kOptionKeepEmitChains) && cfg->StageKind() == kGeometryStageKind) {
        const bool changed = cfg->OptimizeEmitChains();
        FinishFrontEndPhase("front-end emit chains");
        if (changed) {
            cfg->RemoveDeadInstructions();
            cfg->InvalidateAnalyses();
            cfg->NormalizeStructuredBlocks();
            cfg->CheckGraph();
        }
    }
    cfg->CollectExportAllocations();
    FinishFrontEndPhase("front-end export allocation");
    ReleaseScratchArena();
    // The translator writes into the direct path's frame; what it cannot
    // build yet ends the compile naming its front-end opcode.
    lastRefusal_ = "front-end translation";
    SelectTarget();
    // The stage's information is made only now, after the expansion wrote
    // the program's permissions into the graph: the machine stages read the
    // 16-bit data fallback from it.
    ShaderInfo()->halfDataFallback = (cfg->Flags2() & CFG::kFlag2HalfFallback) != 0;
    BuildMachineFrame();
    auto* context = EnsureArena(kArenaTranslation)->New<TranslationContext>(cfg, 0u);
    MachineAssembler* translator = context->Translator();
    translator->BeginTranslation();
    RecordCompileStep("front-end translation", true);
    for (Block* block = cfg->FirstBlock(); block; block = cfg->NextBlock(block)) translator->TranslateBlock(block);
    translator->EndTranslation();
    // The translated program goes on as the direct path's does: the stage's
    // finishing hands it to the back end.
    lastRefusal_ = nullptr;
}

} // namespace sc
