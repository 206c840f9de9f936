#pragma once

#include "OptionTables.h"
#include "ir/MachineSession.h"
#include "session/CompilerInterface.h"

#include <cstdint>

namespace sc {

class Arena;
class CFG;
class DumpScope;
class SCCFG;
class SCDebugInfoWriter;
class SCShaderInfo;
class SCTargetInfo;
class SCTargetTransform;

// Thrown by CompilerBase::Unwind and caught only by the compile entry that
// armed it. Unwinding is a C++ exception rather than a longjmp so that every
// frame in between runs its destructors; nothing else of the compiler throws.
struct CompilerUnwind {};

// Generation-independent state of the shader compiler object: callbacks,
// error unwinding, arenas, stage table, option sets and counters. It serves
// the layers below core through their session interfaces (MachineSession and
// the ones it extends); Compiler adds the front end's part.
class CompilerBase : public MachineSession {
public:
    static constexpr uint32_t kTuningLimitCount = 45;
    static constexpr uint32_t kRegisterCounterCount = 44;
    static constexpr uint32_t kStageCount = 6;

    struct Callbacks {
        void* userData;
        CompilerAllocFn allocate;
        CompilerFreeFn free;
        CompilerOptionalFn optional;
        CompilerOpenFileFn openFile;
        CompilerCloseFileFn closeFile;
        CompilerWriteFileFn writeFile;
        CompilerReadFileFn readFile;
        CompilerQueryFn query;
    };

    CompilerBase(const Callbacks& callbacks, uint32_t family, uint32_t chip);
    virtual ~CompilerBase();

    CompilerBase(const CompilerBase&) = delete;
    CompilerBase& operator=(const CompilerBase&) = delete;

    virtual int32_t CompilePipeline(ShaderOutput** outputs, ShaderInput** inputs);
    virtual int32_t CompileShader(ShaderOutput* output, ShaderInput* input, const uint32_t* optionWords);
    virtual void ReleaseScratchArena();
    virtual void Reset(bool full);
    virtual Arena* ResetArenas(bool create);
    virtual void ResetCompileState();
    virtual void CreateHardwareObjects();
    CFG* GetFrontEndCFG() override;
    int32_t NextDescendingId() override;
    void SetError(int32_t code, int32_t value) override;

    [[noreturn]] void Unwind();

    // Runs `body` as a compile entry does: an unwind inside it ends the body
    // and the recorded internal error code is returned.
    template <class Body> int32_t RunGuarded(Body&& body) {
        try {
            body();
        } catch (const CompilerUnwind&) {
        }
        return errorCode_;
    }

    int32_t ErrorCode() const { return errorCode_; }
    int32_t ErrorValue() const { return errorValue_; }
    void ClearError();

    // Client memory.
    void* ClientAllocate(uint32_t bytes) override;
    void ClientFree(void* memory) override;
    void* UserData() const { return callbacks_.userData; }
    const Callbacks& GetCallbacks() const { return callbacks_; }
    void SetCodeCallbacks(CompilerAllocCodeFn alloc, CompilerReleaseCodeFn release, CompilerCodeAuxFn aux);

    // Arenas.
    Arena* CreateArena();
    Arena* GetArena(uint32_t index) const { return arenas_[index]; }
    // The arena at `index`, created when missing.
    Arena* EnsureArena(uint32_t index) override;
    void ReleaseArena(uint32_t index);
    // Frees every block of an arena made by CreateArena and the arena itself;
    // the pointer is left null (nothing is done for a null one).
    void DestroyArena(Arena*& arena);
    Arena* ScratchArena() const { return scratchArena_; }

    // Options of the current stage.
    bool TestOption(uint32_t option) const override;
    void SetOption(uint32_t option);
    void ClearOption(uint32_t option);
    void BuildStageOptions(const uint32_t* optionWords);
    void BuildGlobalOptionMask();
    int32_t OptimisationLevel() const { return optimisationLevel_; }
    int32_t TuningLimit(uint32_t index) const { return tuningLimits_[index]; }
    int32_t IfConversionMode() const { return tuningLimits_[2]; }

    // Compile control.
    CompileControl* Control() const override { return control_; }
    void InitialiseControl();
    void RequireFrontEndMode(int32_t construct = -1) override;
    // Sets a mode flag, counts a restart and unwinds; nothing when already set.
    void RequestRestartWithMode(uint32_t flag) override;
    void RequestRestartWithoutMode(uint32_t flag) override;
    uint32_t FrontEndMotionFigure() const override { return frontEndMotionFigure_; }
    void SetFrontEndMotionFigure(uint32_t figure) { frontEndMotionFigure_ = figure; }

    uint32_t Family() const override { return family_; }
    uint32_t Chip() const { return chip_; }
    uint32_t CurrentStage() const override { return currentStage_; }
    void SetCurrentStage(uint32_t stage) override { currentStage_ = stage; }
    bool MultiStage() const override { return multiStage_; }

    ShaderInput* StageInput(uint32_t stage) const { return static_cast<ShaderInput*>(stageTable_[stage]); }
    ShaderOutput* StageOutput(uint32_t entry) const override { return static_cast<ShaderOutput*>(stageTable_[entry]); }
    void SetStageEntry(uint32_t entry, void* record) { stageTable_[entry] = record; }
    ShaderInput* CurrentInput() const override {
        return currentStage_ < kStageCount ? StageInput(currentStage_) : nullptr;
    }
    bool StageFlagBit0() const override;
    bool StageFlagBit1() const override;
    uint32_t HardwareStageSlot(uint32_t hwStage) const;

    // Counters.
    uint32_t NextVectorTempNumber() { return registerCounters_[9]++; }
    uint32_t& RegisterCounter(uint32_t kind) override { return registerCounters_[kind]; }
    uint32_t NextInstructionId() override { return instructionId_++; }
    uint32_t InstructionIdsIssued() const override { return instructionId_; }
    // Identity of each front-end register, and the numbers front-end
    // temporaries keep in the output.
    int32_t NextRegisterId() override { return registerId_++; }
    int32_t NextTemporaryNumber() override { return temporaryNumber_++; }
    // Front-end values numbered so far: every value id is below it.
    uint32_t RegisterIdsIssued() const { return static_cast<uint32_t>(registerId_); }

    DumpScope* ActiveDumpScope() const { return dumpScope_; }
    void SetDumpScope(DumpScope* scope) { dumpScope_ = scope; }

    // Machine-IR state of the current stage, owned by arena 1.
    SCCFG* MachineCFG() const override { return machineCfg_; }
    void SetMachineCFG(SCCFG* cfg) { machineCfg_ = cfg; }
    SCTargetInfo* TargetInfo() const override { return targetInfo_; }
    void SetTargetInfo(SCTargetInfo* info) { targetInfo_ = info; }
    SCShaderInfo* ShaderInfo() const override { return shaderInfo_; }
    void SetShaderInfo(SCShaderInfo* info) override { shaderInfo_ = info; }
    SCTargetTransform* TargetTransform() const { return targetTransform_; }
    void SetTargetTransform(SCTargetTransform* transform) { targetTransform_ = transform; }
    // Code motion asks the stage's transform.
    SCBlock* PlacementBlock(SCInst* inst) override;
    void BlockMerged(SCBlock* into, SCBlock* gone) override;
    SCBlock* PlacementLimit(SCInst* inst, SCBlock* candidate) override;
    SCBlock* EntryEdgeBlock() override;

protected:
    // Fail: SetError and unwind to the armed compile entry.
    [[noreturn]] void Abandon(int32_t code, int32_t value) override;

    Callbacks callbacks_;
    CompilerAllocCodeFn allocCode_ = nullptr;
    CompilerReleaseCodeFn releaseCode_ = nullptr;
    CompilerCodeAuxFn codeAux_ = nullptr;

    CompileControl* control_ = nullptr;
    int32_t errorCode_ = 0;
    int32_t errorValue_ = 0;
    int32_t perCompileWord_ = 0;
    uint32_t frontEndMotionFigure_ = 0;

    Arena* arenas_[kArenaCount] = {};
    ShaderOutput* pipelineOutputs_[6] = {};
    uint32_t chip_;
    uint32_t flags_ = 0x10;
    uint8_t optionRequirement_[212] = {};
    uint32_t family_;
    uint32_t currentStage_ = 3;
    void* stageTable_[kStageTableSize] = {};
    int32_t tuningLimits_[kTuningLimitCount] = {};

    DumpScope* dumpScope_ = nullptr;
    SCDebugInfoWriter* debugWriter_ = nullptr;
    Arena* scratchArena_ = nullptr;
    SCCFG* machineCfg_ = nullptr;
    void* keptByte_ = nullptr;
    SCShaderInfo* shaderInfo_ = nullptr;
    void* peepholeIndex_ = nullptr;
    SCTargetInfo* targetInfo_ = nullptr;
    SCTargetTransform* targetTransform_ = nullptr;

    uint8_t identityMap_[8] = {};
    uint32_t instructionId_ = 0;
    int32_t registerId_ = 0;
    int32_t temporaryNumber_ = 0;
    uint32_t registerCounters_[kRegisterCounterCount] = {};

    OptionTables::OptionSet stageOptions_[kStageCount];
    OptionTables::OptionSet globalMask_;
    int32_t optimisationLevel_ = 2;
    bool multiStage_ = false;
};

} // namespace sc
