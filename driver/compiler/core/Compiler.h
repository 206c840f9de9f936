#pragma once

#include "CompilerBase.h"

namespace sc {

class HwChip;
class HwLimits;
class ILReader;
class SCInterfaceTable;
struct SCStageDescriptor;

// The one concrete compiler object: CompilerBase plus the front-end state
// (hardware objects, front-end graph of the current stage).
class Compiler final : public CompilerBase {
public:
    // Compiles that restart more often than this are treated as failures
    // rather than looping.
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
    SCInterfaceTable* InterfaceTable() const { return interfaceTable_; }

private:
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
};

} // namespace sc
