// The back end's fixed order. Each row is a pass that runs (built), an
// optimisation passed over until its package lands (skipped, counted as
// "not built"), or a required lowering that is not there yet (refused: a
// program that needs it ends with "not supported", naming the pass; never
// a silent no-op). The recording hook sees every pass that ran, so tests
// can check the order and that each switch removes exactly its pass.
#include "BackendPasses.h"
#include "SCAggressiveRemat.h"

#include "Compiler.h"
#include "passes/FoldD16MemoryConversions.h"
#include "passes/SCTransformScratch.h"

#include "ir/CFRegion.h"
#include "ir/IRContext.h"
#include "ir/SCBlock.h"
#include "ir/SCBlockLayout.h"
#include "ir/SCCFG.h"
#include "ir/SCInst.h"
#include "ir/SCRegisterTracking.h"
#include "ir/SCShaderInfo.h"
#include "ir/SCTargetInfo.h"
#include "ir/passes/PassManager.h"
#include "ir/passes/Passes.h"
#include "encode/SCAssembler.h"
#include "encode/SCFetchSetup.h"
#include "legalize/SCCleanCFExec.h"
#include "legalize/SCDeadAfterAllocation.h"
#include "legalize/SCHandleLargeBranch.h"
#include "legalize/SCExecSkipFill.h"
#include "legalize/SCLegalizeFloatModes.h"
#include "legalize/SCLegalizer.h"
#include "legalize/SCLegalizerMoveCleanup.h"
#include "legalize/SCWaveCFGen.h"
#include "patterns/PeepholePatternIndex.h"
#include "patterns/SCPeephole.h"
#include "regalloc/SCRegisterAllocator.h"
#include "sched/SCScheduler.h"
#include "ssa/SCLoopInvariant.h"
#include "ssa/SSAPasses.h"
#include "stages/StagePasses.h"
#include "support/Arena.h"
#include "transform/SCObjectDescriptorExpansion.h"
#include "transform/SCTargetTransform.h"

#include <optional>

namespace sc {

namespace {

using Kind = BackendPassKind;

// The placeholder a vertex stage that calls a fetch shader keeps for its
// EXEC set-up, which encoding makes.
constexpr uint32_t kOpExecPlaceholder = 296;

const BackendPassRow kRows[] = {
    {1, "wide phi splitting", Kind::kBuilt},
    {2, "sample-fetch placement", Kind::kSkipped},
    {3, "exit value", Kind::kSkipped},
    {5, "propagate-copies", Kind::kBuilt},
    {5, "value numbering", Kind::kBuilt},
    {5, "block merging", Kind::kBuilt},
    {5, "loop region simplification", Kind::kSkipped},
    {6, "if-condition simplification", Kind::kBuilt},
    {7, "strength reduction", Kind::kSkipped},
    {8, "induction variables", Kind::kSkipped},
    {8, "loop unroller", Kind::kSkipped},
    {10, "transform operations", Kind::kRefused},
    {10, "data-share combining", Kind::kSkipped},
    {11, "expand-first", Kind::kBuilt},
    {12, "branch simplification", Kind::kSkipped},
    {13, "input register packing", Kind::kBuilt},
    {14, "load-width reduction", Kind::kSkipped},
    {15, "16-bit conversion folding", Kind::kBuilt},
    {16, "if-region merging", Kind::kSkipped},
    {17, "input and export facts", Kind::kBuilt},
    {19, "dispatch draw", Kind::kRefused},
    {20, "entry block sets", Kind::kSkipped},
    {22, "expand-early", Kind::kBuilt},
    {23, "call lowering", Kind::kBuilt},
    {23, "descriptor expansion", Kind::kBuilt},
    {25, "immediate constant arrays", Kind::kSkipped},
    {26, "memory refinement", Kind::kSkipped},
    {27, "16-bit operand packing", Kind::kSkipped},
    {28, "peephole", Kind::kBuilt},
    {30, "memory merging", Kind::kSkipped},
    {31, "expand-late", Kind::kBuilt},
    {32, "store coalescing workaround", Kind::kBuilt},
    {33, "scratch bounds checks", Kind::kBuilt},
    {34, "loop-invariant motion", Kind::kBuilt},
    {35, "vector if-then-else", Kind::kSkipped},
    {38, "min-max denormal workaround", Kind::kBuilt},
    {39, "operand packing", Kind::kSkipped},
    {40, "late copy clean-up", Kind::kSkipped},
    {41, "interface slot packing", Kind::kBuilt},
    {42, "rematerialisation", Kind::kBuilt},
    {43, "legaliser", Kind::kBuilt},
    {44, "export load bytes", Kind::kBuilt},
    {45, "pre-allocation scheduler", Kind::kBuilt},
    {47, "move clean-up", Kind::kBuilt},
    {48, "if splitting", Kind::kSkipped},
    {49, "wave control flow", Kind::kBuilt},
    {51, "merged-stage transform", Kind::kRefused},
    {52, "expand-post-wave-cf", Kind::kBuilt},
    {53, "large branches", Kind::kBuilt},
    {54, "float modes", Kind::kBuilt},
    {55, "vcc allocation", Kind::kBuilt},
    {56, "register packing", Kind::kSkipped},
    {57, "register allocation", Kind::kBuilt},
    {59, "stack finalization", Kind::kBuilt},
    {58, "post-allocation scheduler", Kind::kBuilt},
    {61, "scratch transform", Kind::kBuilt},
    {62, "branch removal", Kind::kSkipped},
    {50, "exec clean-up", Kind::kBuilt},
    {63, "exec clean-up", Kind::kBuilt},
    {63, "exec-skip fill", Kind::kBuilt},
    {63, "dead code after allocation", Kind::kBuilt},
    {64, "register tracking", Kind::kBuilt},
    {65, "wave priority", Kind::kSkipped},
    {66, "assembler", Kind::kBuilt},
};

constexpr uint32_t kStageVertex = 0, kStagePixel = 1, kStageGeometry = 2, kStageCompute = 3, kStageDomain = 5;

class BackendPassRun {
public:
    explicit BackendPassRun(Compiler& compiler)
        : c_(compiler), cfg_(*compiler.MachineCFG()), manager_(*ir::InstArena(compiler).New<PassManager>(compiler)) {}

    int32_t Run();

private:
    bool On(uint32_t option) const { return c_.TestOption(option); }
    uint32_t Stage() const { return c_.CurrentStage(); }
    void Release() { ir::PassArena(c_).ReleaseAll(); }

    // A skipped optimisation whose switch is on: it would have run.
    void Skip(const char* name) { c_.RecordCompileStep(name, false); }
    void Ran(const char* name) { c_.RecordCompileStep(name, true); }
    bool RunPass(const PassInfo& pass) {
        if (!manager_.Enabled(pass)) return false;
        Ran(pass.name);
        return manager_.Run(pass);
    }
    void PropagateCopies() { RunPass(kPropagateCopiesPass); }
    void ValueNumberingGroup(bool early);
    bool UsesObjectDescriptors() const;
    bool HasKeptCalls() const;
    bool UsesUnavailableOpcode() const;
    void LaneMasksToScalarPairs();
    void Peephole();
    void Allocate();
    void RunWaveControlFlow();
    int32_t Assemble();

    Compiler& c_;
    SCCFG& cfg_;
    PassManager& manager_;
};

bool BackendPassRun::UsesObjectDescriptors() const {
    for (SCBlock* b = cfg_.FirstBlock(); b != nullptr; b = b->NextBlock())
        for (SCInst* inst = b->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) {
            if (inst->IsObjectDescriptor()) return true;
            for (uint32_t d = 0; d < inst->GetDstCount(); ++d)
                if (inst->GetDstKind(d) == OPERAND_OBJECT_DESCRIPTOR) return true;
        }
    return false;
}

bool BackendPassRun::HasKeptCalls() const {
    for (FuncRegion* f = cfg_.FirstFunction(); f != nullptr; f = cfg_.NextFunction(f))
        if (!f->mainMarker) return true;
    return false;
}

// An opcode the generation cannot encode and the legaliser does not rebuild
// is refused before anything is changed.
bool BackendPassRun::UsesUnavailableOpcode() const {
    const SCTargetInfo& target = ir::Target(c_);
    for (SCBlock* b = cfg_.FirstBlock(); b != nullptr; b = b->NextBlock())
        for (SCInst* inst = b->FirstInst(); inst != nullptr; inst = inst->NextInBlock())
            if (!inst->IsInternal() && !target.HasOpcode(inst->opcode) && !SCLegalizer::NeedsCarryForm(c_, *inst) &&
                !SCWaveCFGen::HasLanesOfItsOwn(inst) &&
                !(inst->IsCompare() && target.HardwareCompareOpcode(inst->opcode, inst->GetCondition()) >= 0))
                return true;
    return false;
}

void BackendPassRun::ValueNumberingGroup(bool early) {
    RunPass(kValueNumberingPass);
    if (On(40) && !early) Skip("branch simplification");
    if (On(43) && !c_.StageFlagBit1()) PropagateCopies();
    for (SCBlock* b = cfg_.FirstBlock(); b != nullptr;)
        if (!cfg_.MergeWithSuccessor(b, true)) b = b->NextBlock();
    Ran("block merging");
    if (On(178)) Skip("loop region simplification");
}

// Until VCC allocation picks the masks that may live in VCC, every lane
// mask takes a scalar register pair: the long forms of compares and selects
// name any pair. The operand object is shared by its readers, so rewriting
// the definition rewrites them all.
// Only an instruction marked as writing VCC or a mask is read past its
// flags; each such one has its marks again, as an operand another
// instruction also writes may have been rewritten through that one.
void BackendPassRun::LaneMasksToScalarPairs() {
    cfg_.Layout().ForEachInst([&](SCInst* inst) {
        if (!inst->HasVccOrMaskDst()) return;
        for (uint32_t d = 0; d < inst->GetDstCount(); ++d) {
            SCOperand* op = inst->GetDst(d);
            if (op == nullptr || op->kind != OPERAND_LANE_MASK_TEMP) continue;
            SCInst::ChangeKindInPlace(op, OPERAND_SCALAR_TEMP);
            op->number = static_cast<int32_t>(ir::NextRegNumber(c_, OPERAND_SCALAR_TEMP));
        }
        inst->RefreshDstSideMarks();
    });
}

// The patterns outlive the pass: the compiler keeps them for its later
// shaders unless option bit 11 asks for their memory back after each pass.
void BackendPassRun::Peephole() {
    Ran("peephole");
    // A registration that disagrees with its order is a fault of the
    // build: the shader is left as it is rather than rewritten wrongly.
    if (PeepholePatternIndex* index = c_.GetPeepholePatternIndex()) {
        SCPeephole pass(c_, *index);
        for (uint32_t i = 0; i < c_.DisabledPeepholePatternCount(); ++i) pass.Disable(c_.DisabledPeepholePattern(i));
        pass.Run();
        if (c_.WantsPassReports()) c_.ReportPass("peephole", pass.Dump().c_str());
    }
    if (On(11)) c_.ReleasePatternIndex();
    Release();
}

void BackendPassRun::Allocate() {
    Ran("register allocation");
    // On the stack: its records go with it.
    SCRegisterAllocator(c_, &cfg_).Run();
    Release();
}

// The generation's transform sets EXEC up first where a half of a merged
// program must run on its own threads only, and puts a second half's body
// under a branch on its thread count; the lowering then starts from that
// EXEC.
void BackendPassRun::RunWaveControlFlow() {
    Ran("wave control flow");
    auto* lowering = ir::PassArena(c_).New<SCWaveCFGen>(c_);
    c_.EnsureMergedWaveInformation();
    c_.EnsureSecondHalfAddress();
    if (SCTargetTransform* transform = c_.TargetTransform()) {
        SCInst* exec = transform->InitExecAtEntry();
        transform->WrapSecondHalf();
        transform->PrepareVertexInputs();
        if (exec != nullptr && exec->opcode != kOpExecPlaceholder) lowering->TakeEntryExecDef(exec);
    }
    lowering->Run();
    // A first half hands the second half's inputs over at its end.
    if (SCTargetTransform* transform = c_.TargetTransform()) {
        transform->EmitHandOver();
        transform->EmitFirstHalfExitJump();
    }
    Release();
}

namespace {

// The transform's share of the vertex stage's fetch-shader call, as the
// encoder asks for it.
class TransformFetchSetup final : public SCFetchSetup {
public:
    explicit TransformFetchSetup(SCTargetTransform& transform) : transform_(transform) {}
    void NoteFetchSetup() override { transform_.NoteFetchSetup(); }
    SCInst* GetFetchAnchor() override { return transform_.GetFetchAnchor(); }
    SCInst* GetFetchCall() override { return transform_.GetFetchCall(); }
    void SetFetchCall(SCInst* call) override { transform_.SetFetchCall(call); }

private:
    SCTargetTransform& transform_;
};

} // namespace

int32_t BackendPassRun::Assemble() {
    Ran("assembler");
    if (SCTargetTransform* transform = c_.TargetTransform()) {
        transform->LoadExtendedUserData();
        transform->PlaceFirstHalfExit();
        transform->DropFirstHalfEndOfProgram();
        cfg_.VerifyDstMarksAfterPass("the first half's exit placement");
    }
    auto* assembler = ir::PassArena(c_).New<SCAssembler>(&c_);
    std::optional<TransformFetchSetup> fetchSetup;
    if (SCTargetTransform* transform = c_.TargetTransform()) assembler->SetFetchSetup(&fetchSetup.emplace(*transform));
    const bool failed = assembler->Run();
    // A program that was not encoded whole is never handed out as code.
    if (failed) c_.Fail(c_.ErrorCode() != 0 ? c_.ErrorCode() : CompileSession::kErrorGeneric, -1);
    Release();
    return 0;
}

int32_t BackendPassRun::Run() {
    const bool frontEnd = (c_.Control()->modeFlags & kModeFrontEnd) != 0;
    const uint32_t stage = Stage();
    cfg_.flagWord.set(0);
    // No switch: every later pass folds better through one value per dword.
    Ran("wide phi splitting");
    cfg_.SplitWidePhis();
    if (On(178) && On(68) && stage == kStagePixel) Skip("sample-fetch placement");
    // A pixel shader's ordered section: the wait for the waves it overlaps,
    // the section run per group of quads where they do, and the release.
    if (stage == kStagePixel)
        if (SCTargetTransform* transform = c_.TargetTransform(); transform && transform->WantsStageRewrite()) {
            Ran("ordered section");
            transform->RewriteStage();
        }
    if (frontEnd) {
        if (On(43) && On(44) && !c_.StageFlagBit1()) PropagateCopies();
    } else {
        if (On(43)) PropagateCopies();
        ValueNumberingGroup(true);
    }
    // No switch: a branch on a mask turned into 0/-1 and compared back is
    // never better than a branch on the mask itself.
    Ran("if-condition simplification");
    cfg_.SimplifyIfConditions();
    if (On(39)) Skip("strength reduction");
    if (On(24)) {
        Skip("induction variables");
        if (On(41)) Skip("loop unroller");
    }
    // The generation's stage transforms: a geometry stage on the culling
    // program's path writes its outputs to the data share, which is not
    // built. One of its own, or the second half of a merged program (which
    // takes its EXEC set-up at the wave lowering), writes the ring, which
    // the stages below lower.
    if (stage == kStageGeometry && c_.ShaderInfo() != nullptr && c_.ShaderInfo()->NeedsNewestTargetStagePath())
        c_.Refuse("transform operations");
    RunPass(kExpanderFirstPass);
    // No switch: the inputs nothing reads any more leave gaps below the
    // ones still read.
    Ran("input register packing");
    cfg_.PackInputVectorRegisters();
    // No switch: facts for the stage's result, the program unchanged. The
    // image-result and atomic steps of the group are not built.
    Ran("input and export facts");
    cfg_.TestUniformExportSlot();
    cfg_.RecordConstantBranchInputs();
    Release();
    ValueNumberingGroup(false);
    if (c_.TargetInfo()->FeatureFlag(SCTargetInfo::kFeatureH) && On(42)) {
        Ran("16-bit conversion folding");
        ir::PassArena(c_).New<FoldD16MemoryConversions>(c_)->Run();
        Release();
    }
    if (On(36)) Skip("if-region merging");
    if (On(60) && stage == kStageCompute) c_.Refuse("dispatch draw");
    if (On(136)) Skip("entry block sets");
    RunPass(kExpanderEarlyPass);
    if (HasKeptCalls()) {
        Ran("call lowering");
        SCObjectDescriptorExpansion(c_).RunCallSteps();
        Release();
    }
    if (UsesObjectDescriptors()) {
        Ran("descriptor expansion");
        SCObjectDescriptorExpansion(c_).ExpandAll();
        Release();
        // Objects other than scratch arrays need the call stack's frames.
        if (UsesObjectDescriptors()) c_.Refuse("descriptor expansion");
    }
    if (SCTargetTransform* transform = c_.TargetTransform()) transform->GuardGeometryEmits();
    if (On(200)) Skip("immediate constant arrays");
    if (On(33)) Skip("memory refinement");
    if (On(143)) Skip("16-bit operand packing");
    PropagateCopies();
    if (On(31)) Peephole();
    if (On(32)) Skip("memory merging");
    RunPass(kExpanderLatePass);
    if (SCTargetTransform* transform = c_.TargetTransform()) transform->EmitDomainDataFetch();
    // The bounds checks give the accesses they guard a lane mask, which the
    // accesses then run under.
    bool masked = false;
    if (On(119)) {
        Ran("store coalescing workaround");
        masked = cfg_.AddBufferStoreBoundsChecks();
        Release();
    }
    if (On(194)) {
        Ran("scratch bounds checks");
        masked = cfg_.AddScratchBoundsChecks() || masked;
    }
    if (masked) {
        cfg_.GuardMaskedMemoryAccesses();
        Release();
    }
    // No switch of its own: option 34 is the late copy clean-up's.
    if (cfg_.flagWord.test(0)) {
        Ran("loop-invariant motion");
        ir::PassArena(c_).New<SCLoopInvariant>(c_)->Run();
        Release();
    }
    if (On(206)) Skip("vector if-then-else");
    ValueNumberingGroup(false);
    if (On(202)) {
        Ran("min-max denormal workaround");
        cfg_.FixMinMaxDenormals();
        Release();
    }
    if (On(142)) Skip("operand packing");
    if (On(34)) Skip("late copy clean-up");
    // No switch: inputs the optimisations removed leave gaps the wave's
    // registers must not keep.
    Ran("interface slot packing");
    cfg_.PackInterfaceSlots();
    if (On(47)) {
        Ran("rematerialisation");
        // Its definition map is a heap table: the pass must be destroyed, so
        // it lives here and not in the arena, which runs no destructors.
        SCAggressiveRemat remat(c_);
        const bool remade = remat.Run();
        Release();
        if (remade) PropagateCopies();
    }
    // Opcodes the generation lacks are rewritten by legaliser rules not
    // built yet; control flow the wave lowering does not handle is refused
    // before anything is changed.
    if (UsesUnavailableOpcode()) c_.Refuse("legaliser");
    if (const char* what = SCWaveCFGen::Unsupported(cfg_)) c_.Refuse(what);
    Ran("legaliser");
    SCLegalizer(c_).Run();
    // An instruction no rule repaired would encode a wrong read.
    if (SCInst* illegal = SCLegalizer::FindIllegal(c_))
        c_.Fail(CompileSession::kErrorGeneric, static_cast<int32_t>(illegal->opcode));
    if (Stage() == kStageVertex || Stage() == kStageDomain) {
        Ran("export load bytes");
        cfg_.CountExportFeedingLoadBytes();
        Release();
    }
    // The clean-up right after the scheduler walks only the blocks that the
    // scheduler, as it wrote each out, found holding a move, from the first.
    std::optional<SCScheduler> scheduler;
    if (On(30)) {
        Ran("pre-allocation scheduler");
        scheduler.emplace(c_).Run();
        Release();
    }
    if (On(26)) {
        Ran("move clean-up");
        SCLegalizerMoveCleanup cleanup(c_);
        if ((scheduler ? cleanup.Run(scheduler->FirstMoves(), scheduler->MoveBlockInsts()) : cleanup.Run()) > 0)
            Release();
    }
    // The scheduler's notes name every instruction of the blocks holding a
    // move, eight bytes each: they go before allocation, the compile's
    // largest step, rather than with the pass run.
    scheduler.reset();
    if (On(100)) Skip("if splitting");
    // From here on the passes make and move the EXEC writes: debug builds
    // hold every instruction's mark of one against its destinations after
    // each of them.
    RunWaveControlFlow();
    cfg_.VerifyDstMarksAfterPass("wave control flow");
    Ran("exec clean-up");
    SCCleanCFExec(c_, 0).Run();
    Release();
    cfg_.VerifyDstMarksAfterPass("exec clean-up");
    if (c_.MultiStage() && c_.ShaderInfo() != nullptr && c_.ShaderInfo()->merging != 0)
        c_.Refuse("merged-stage transform");
    // Wave-wide operations save, widen and restore the lane mask, which only
    // stays as built once wave control flow has been lowered. The pass
    // manager checks the whole graph, the EXEC marks with it, after it.
    RunPass(kExpanderPostWaveCFPass);
    // Sizes are near final now; a branch the short form may not reach
    // needs its address registers before allocation hands them out.
    Ran("large branches");
    SCHandleLargeBranch(c_).Run();
    Release();
    cfg_.VerifyDstMarksAfterPass("large branches");
    // Mode writes go in once the wave's instruction order across blocks is
    // final: both arms of an if run, one after the other.
    Ran("float modes");
    if (SCLegalizeFloatModes(c_).Run() > 0) Release();
    cfg_.VerifyDstMarksAfterPass("float modes");
    if (On(35)) {
        Ran("vcc allocation");
        cfg_.AllocateVcc();
        Release();
        cfg_.VerifyDstMarksAfterPass("vcc allocation");
    } else {
        // Without it an add that writes its carry has nowhere to put it.
        for (SCBlock* b = cfg_.FirstBlock(); b != nullptr; b = b->NextBlock())
            for (SCInst* inst = b->FirstInst(); inst != nullptr; inst = inst->NextInBlock())
                if (inst->NeedsCarryOutSlot() && inst->GetCarryOutDstIndex() < 0) c_.Refuse("vcc allocation");
    }
    if (On(38) && c_.TargetInfo()->FeatureMaskB(1)) Skip("register packing");
    LaneMasksToScalarPairs();
    if (HasKeptCalls()) SCObjectDescriptorExpansion(c_).LocalizeFunctionReads();
    Allocate();
    cfg_.VerifyDstMarksAfterPass("register allocation");
    // Functions called through a stack: the frames are known once the
    // registers are.
    if (cfg_.flagWord.test(SCCFG::kStateCalls) && On(0)) {
        Ran("stack finalization");
        if (SCObjectDescriptorExpansion(c_).FinalizeStack()) Release();
        cfg_.VerifyDstMarksAfterPass("stack finalization");
    }
    if (On(129) || (On(130) && (cfg_.flagWord.to_ulong() & 0x40))) {
        Ran("post-allocation scheduler");
        SCScheduler(c_).RescheduleAfterAllocation();
        Release();
        cfg_.VerifyDstMarksAfterPass("post-allocation scheduler");
    }
    // Only a shader with a scratch area has arrays to move.
    if (On(124) && cfg_.ScratchSize() > 0) {
        Ran("scratch transform");
        SCTransformScratch(c_).Run();
        Release();
        cfg_.VerifyDstMarksAfterPass("scratch transform");
    }
    Ran("exec clean-up");
    SCCleanCFExec(c_, 1).Run();
    Release();
    cfg_.VerifyDstMarksAfterPass("exec clean-up");
    if (On(27)) Skip("branch removal");
    if (On(28)) {
        Ran("exec-skip fill");
        HoistAboveExecSkipBranch(c_);
        Release();
        cfg_.VerifyDstMarksAfterPass("exec-skip fill");
    }
    // No switch: what the EXEC clean-up and the skip fill left unread.
    Ran("dead code after allocation");
    RemoveDeadCodeAfterAllocation(c_);
    cfg_.VerifyDstMarksAfterPass("dead code after allocation");
    if (On(29)) {
        Ran("register tracking");
        ir::PassArena(c_).New<SCRegisterTracking>(c_)->Run();
        Release();
        cfg_.VerifyDstMarksAfterPass("register tracking");
    }
    if (On(138)) Skip("wave priority");
    return Assemble();
}

} // namespace

const BackendPassRow* BackendPassTable(uint32_t* count) {
    *count = static_cast<uint32_t>(sizeof(kRows) / sizeof(kRows[0]));
    return kRows;
}

int32_t RunBackendPasses(Compiler& compiler, uint32_t) { return BackendPassRun(compiler).Run(); }

} // namespace sc
