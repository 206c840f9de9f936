#pragma once

#include "CompilerBase.h"
#include "ir/SCTargetInfo.h"
#include "support/ArenaVector.h"

namespace sc {

class BitVector;
class FuncRegion;
class HwChip;
class HwLimits;
class ILReader;
class PeepholePatternIndex;
class SCBlock;
class SCInst;
class SCInterfaceTable;
class VRegInfo;
struct SCStageDescriptor;
namespace ssa {
struct SCBlockSSAPhaseData;
}

// The one concrete compiler object: CompilerBase plus the front-end state
// (hardware objects, front-end graph of the current stage).
class Compiler final : public CompilerBase {
public:
    // A compile runs at most this many times: a restart asked for by the
    // last of them fails the compile rather than looping.
    static constexpr uint32_t kMaxRestarts = 16;

    Compiler(const Callbacks& callbacks, uint32_t family, uint32_t chip);
    ~Compiler() override;

    int32_t CompilePipeline(ShaderOutput** outputs, ShaderInput** inputs) override;
    int32_t CompileShader(ShaderOutput* output, ShaderInput* input, const uint32_t* optionWords) override;
    void Reset(bool full) override;
    void ResetCompileState() override;
    void CreateHardwareObjects() override;
    CFG* GetFrontEndCFG() override { return frontEndCfg_; }
    int32_t NextDescendingId() override { return descendingId_--; }
    int32_t NextBlockNumber() override { return blockCounter_++; }
    int32_t BlockNumbersIssued() const override { return blockCounter_; }
    void ExpandILProgram(ILReader* reader) override;

    // Whether a restarted compile reserves entry registers in pairs or one.
    bool ReservesRegisterPair() const;
    bool ReservesSingleRegister() const;

    ShaderInput* StageInput(uint32_t entry) const override { return CompilerBase::StageInput(entry); }
    HwLimits* HardwareObject() const override { return hwObject_; }
    void SetHardwareObject(HwLimits* object) override { hwObject_ = object; }
    HwChip* ChipObject() const override { return hwChip_; }
    void SetFrontEndCFG(CFG* cfg) { frontEndCfg_ = cfg; }
    bool StructuredFlow() const override { return structuredFlow_; }
    void SetStructuredFlow(bool on) override { structuredFlow_ = on; }
    void* DescriptorCache() const override { return descriptorCache_; }
    void SetDescriptorCache(void* cache) override { descriptorCache_ = cache; }

    // The stage up to its expanded graph: reader, front-end graph and, on the
    // direct path, the machine-IR frame, then the IL expansion. Tests call it
    // inside RunGuarded to look at what the expansion left.
    void ExpandStage(ShaderInput* input);
    SCInterfaceTable* InterfaceTable() const override { return interfaceTable_; }

    // The direct path's steps into SSA form, in the order a stage runs them.
    bool DissolveBacklessLoops();
    bool InsertCallDepthGuards();
    bool BuildSubroutineInterfaces();
    void ComputeRegionLiveness(FuncRegion* region);
    // A kept subroutine's results and inputs become operands of its calls
    // and of pseudo instructions at its exit and entry; false when it has
    // none. The value map (by value id) is filled on first use. A body in a
    // cycle of calls through other bodies (`cycle`, itself included) writes
    // and reads what any of them does.
    bool AddSubroutineOutputs(FuncRegion* region, const ArenaVector<FuncRegion*>& cycle,
                              ArenaVector<VRegInfo*>& valueMap, bool* mapFilled);
    bool AddSubroutineInputs(FuncRegion* region, const ArenaVector<FuncRegion*>& cycle,
                             ArenaVector<VRegInfo*>& valueMap, bool* mapFilled);
    // Ends the compile with 126 while a kept call would reach the back end.
    // A kept subroutine called from several places gets a copy for each
    // call after the first, calls inside its own cycle of calls excepted (a
    // cycle is copied whole, whichever of its bodies the call enters);
    // recursion needs the call stack.
    void CopySharedSubroutines();
    void RefuseKeptCalls();
    // Whether the subroutine is called, through any chain of calls, from
    // its own body.
    bool IsRecursive(FuncRegion* f);
    // Ends the compile with 126 for a recursive subroutine without a call
    // stack: the saves around the calls of its cycle go in frames.
    void RefuseRecursionWithoutSaves(FuncRegion* f);
    void PlacePhis();
    void MergePairedPartialDefs();
    // The later of two packed half writes takes the earlier one's halves
    // and writes both components; null when the two cannot merge.
    SCInst* MergePartialDefPair(SCInst* first, SCInst* second);
    void SplitVectorDefs();
    // All of them, then the renaming; on return the machine IR is in SSA
    // form (no operand names an IL register any more).
    void BuildSSA();
    static ssa::SCBlockSSAPhaseData* SSAData(const SCBlock* block);
    // Whether liveness found the value read in a block before that block
    // writes it.
    bool IsGlobalValue(const VRegInfo* value) const;

    // A refusal ("not supported", 126, for a step whose package has not
    // landed; or malformed IL) is named for the caller (LastRefusal,
    // LastMalformedIL).
    void NoteRefusal(const char* what) override { lastRefusal_ = what; }
    void NoteMalformedIL(const char* what, uint32_t instruction) override;
    // The hook that sees each stage begin ("stage pixel") and each back-end
    // pass run (ran) or passed over.
    void SetCompileRecorder(void (*recorder)(void*, const char*, bool), void* context) {
        passRecorder_ = recorder;
        passRecorderContext_ = context;
    }
    void RecordCompileStep(const char* step, bool ran) {
        if (passRecorder_ != nullptr) passRecorder_(passRecorderContext_, step, ran);
    }
    // The hook that receives a pass's report when it has run (the peephole
    // pass's counters per pattern); without one no report is made.
    void SetPassReporter(void (*reporter)(void*, const char* pass, const char* text), void* context) {
        passReporter_ = reporter;
        passReporterContext_ = context;
    }
    bool WantsPassReports() const { return passReporter_ != nullptr; }
    void ReportPass(const char* pass, const char* text) {
        if (passReporter_ != nullptr) passReporter_(passReporterContext_, pass, text);
    }
    // The stage after its machine IR exists: SSA form on the direct path,
    // the back-end passes, the output. Tests call it inside RunGuarded.
    void FinishStage(ShaderInput* input);
    // The front-end path after the graph is built: liveness (option 76),
    // the value form, then the translation step.
    void RunFrontEndPath();
    // The graph's last phases before translation, each under its option,
    // and its export allocations; the translation into machine IR itself is
    // the hardware object's translator, which ends the compile with 126
    // while no generation has one.
    void TranslateToMachineIR();
    // Checks the graph a front-end phase left, then records its step.
    void FinishFrontEndPhase(const char* step);
    // What ended the last compile with 126 (or with 1 for a user-data count
    // outside the target's range), or null; kept after the compile.
    const char* LastRefusal() const { return lastRefusal_; }
    // What is wrong with the structure of the program the last compile
    // refused as malformed, with its instruction, or null; kept after the
    // compile.
    const char* LastMalformedIL() const { return malformedText_[0] != 0 ? malformedText_ : nullptr; }
    // Peephole patterns switched off for the compiles that follow, by class
    // name or number (a tool's choice; the driver switches none). The caller
    // keeps the text alive; false once kMaxDisabledPatterns are held.
    static constexpr uint32_t kMaxDisabledPatterns = 16;
    bool DisablePeepholePattern(const char* numberOrName);
    uint32_t DisabledPeepholePatternCount() const { return disabledPatternCount_; }
    const char* DisabledPeepholePattern(uint32_t i) const {
        return i < disabledPatternCount_ ? disabledPatterns_[i] : nullptr;
    }
    // The compiles that follow take the front-end path from the start (option
    // 178 cleared once a stage's options are built), a tool's choice to see
    // that path's code; the driver never sets it and compiles on the direct
    // path unless a construct moves the compile over.
    void ChooseFrontEndPath(bool chosen) { frontEndPathChosen_ = chosen; }
    // The peephole patterns, built and registered on first use in an arena
    // of their own and kept for the compiles that follow (their numbers
    // and order never change); null when the registration disagrees with
    // its order, a fault of the build.
    PeepholePatternIndex* GetPeepholePatternIndex();
    // Gives the patterns and their arena back; the next use builds them
    // again, numbered alike.
    void ReleasePatternIndex();
    bool HoldsPatternIndex() const { return patternIndex_ != nullptr; }
    // Either half of a merged program: its wave information in its
    // register and marked slot before the EXEC set-up reads it
    // (MergedStageEntry.cpp).
    void EnsureMergedWaveInformation();
    // A first half compiled on its own receives its second half's address.
    void EnsureSecondHalfAddress();

private:
    // A stage's options from its option words, with the tool's path choice,
    // and the compile's control on its first attempt.
    void BuildCompileOptions(const uint32_t* optionWords);
    // One compile attempt of one stage (restarts run it again).
    void CompileStage(ShaderInput* input);
    // Direct path: target objects, shader information, the machine-IR graph
    // (entry, body and exit blocks in one function) and the interface table.
    void SelectTarget();
    void BuildMachineFrame();
    // Runs `stages` attempts with restarts and the floating-point environment
    // masked; returns the internal code.
    template <class Body> int32_t RunCompile(Body&& body);
    void ReleaseHardwareObjects();
    void CheckUserDataCount(const ShaderInput* input);
    // Direct path, after the SSA steps: the interface table's layout of the
    // user data, the scalar system inputs after it, and the interface reads
    // turned into the values of their entries.
    void LayOutUserData(const ShaderInput* input);
    // Direct path, after the SSA steps: the streamed outputs' buffer
    // stores; true when it made one.
    bool EmitStreamOutStores();
    void AssignEntryInputRegisters();
    // The newest generation's merged programs (MergedStageEntry.cpp): the
    // stage as the target description's entry interface sees it, the
    // hardware stage word of its descriptor, and a second half's system
    // inputs, which lie ahead of its user data (false for another stage).
    SCTargetInfo::EntryStage StageEntryInterface() const;
    uint32_t HardwareStageWord() const;
    uint32_t MergedWaveInformationSlot() const;
    // A half of a merged program whose record already holds the other
    // half's code: one buffer for both, the first half first (false when
    // the stage is no such half).
    bool PlaceMergedCode(ShaderOutput* record, SCShaderInfo* info);
    bool AssignMergedHalfInputs();
    void ResolveInterfaceReads();
    // The vector registers the wave starts with: the pixel stage's system
    // values get theirs, and the stage's count covers them.
    void PlaceSystemValues();
    void WriteStageOutput();

    Arena* patternArena_ = nullptr;
    PeepholePatternIndex* patternIndex_ = nullptr;
    // False while the patterns are being registered: a compile that ends
    // there (out of memory) leaves an index that must be built again.
    bool patternIndexReady_ = false;
    const char* disabledPatterns_[kMaxDisabledPatterns] = {};
    uint32_t disabledPatternCount_ = 0;
    bool frontEndPathChosen_ = false;
    HwLimits* hwObject_ = nullptr;
    HwChip* hwChip_ = nullptr;
    int32_t descendingId_ = -1;
    int32_t blockCounter_ = 0;
    int32_t sentinels_[3] = {-1, -1, -2};
    int32_t perCompileFlag_ = 1;
    uint32_t stageWord_ = 4;
    CFG* frontEndCfg_ = nullptr;
    SCInterfaceTable* interfaceTable_ = nullptr;
    SCStageDescriptor* stageDescriptor_ = nullptr;
    void* streamOutExports_ = nullptr;
    void* descriptorCache_ = nullptr;
    int32_t trailingWord_ = 1;
    bool structuredFlow_ = true;
    BitVector* globalValues_ = nullptr;
    const char* lastRefusal_ = nullptr;
    char malformedText_[96] = {};
    void (*passRecorder_)(void*, const char*, bool) = nullptr;
    void* passRecorderContext_ = nullptr;
    void (*passReporter_)(void*, const char*, const char*) = nullptr;
    void* passReporterContext_ = nullptr;
};

} // namespace sc
