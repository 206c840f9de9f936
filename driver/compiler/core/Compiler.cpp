#include "Compiler.h"

#include "support/Arena.h"
#include "frontend/CFG.h"
#include "frontend/HwChip.h"
#include "frontend/HwLimits.h"
#include "frontend/ILExpansion.h"
#include "frontend/ILReader.h"

#include <cfenv>
#include <exception>

namespace sc {

namespace {

// Masks every floating-point exception of the calling thread for the life of
// a compile and restores the caller's environment afterwards, also after an
// unwind.
class FloatEnvironmentGuard {
public:
    FloatEnvironmentGuard() { std::feholdexcept(&saved_); }
    ~FloatEnvironmentGuard() { std::fesetenv(&saved_); }

private:
    std::fenv_t saved_;
};

} // namespace

Compiler::Compiler(const Callbacks& callbacks, uint32_t family, uint32_t chip)
    : CompilerBase(callbacks, family, chip) {}

Compiler::~Compiler() { Compiler::Reset(true); }

void Compiler::Reset(bool full) {
    frontEndCfg_ = nullptr;
    descriptorCache_ = nullptr;
    CompilerBase::Reset(full);
    if (full) ReleaseHardwareObjects();
}

void Compiler::ReleaseHardwareObjects() {
    if (!hwChip_) return;
    hwChip_->ReleaseHardwareObjects(this);
    hwChip_->~HwChip();
    ClientFree(hwChip_);
    hwChip_ = nullptr;
    hwObject_ = nullptr;
}

void Compiler::ResetCompileState() {
    CompilerBase::ResetCompileState();
    trailingWord_ = 1;
    perCompileFlag_ = 1;
    descendingId_ = -1;
    blockCounter_ = 0;
    sentinels_[0] = -1;
    sentinels_[1] = -1;
    sentinels_[2] = -2;
    stageWord_ = 4;
    structuredFlow_ = true;
    interfaceTable_ = nullptr;
    streamOutExports_ = nullptr;
}

void Compiler::CreateHardwareObjects() {
    BuildGlobalOptionMask();
    ReleaseHardwareObjects();
    hwChip_ = HwChip::Create(this);
    if (!hwChip_) {
        // Families without a hardware object already carry error 12.
        if (errorCode_ == 0) SetError(kErrorOutOfMemory, -1);
        return;
    }
    hwObject_ = hwChip_->StageSlot(0);
}

template <class Body> int32_t Compiler::RunCompile(Body&& body) {
    if (errorCode_ != 0) return errorCode_;
    if (!hwChip_ || !control_) return kErrorOutOfMemory;
    FloatEnvironmentGuard floatEnvironment;
    control_->initialised = 0;
    control_->restart = 0;
    int32_t result = kErrorNone;
    for (uint32_t attempt = 0;; ++attempt) {
        try {
            ResetArenas(true);
            ResetCompileState();
            body();
        } catch (const CompilerUnwind&) {
        } catch (const std::bad_alloc&) {
            SetError(kErrorOutOfMemory, -1);
        } catch (const std::exception&) {
            SetError(kErrorGeneric, -1);
        }
        result = errorCode_;
        bool restart = control_->restart != 0;
        control_->restart = 0;
        Reset(false);
        if (!restart) break;
        if (attempt + 1 >= kMaxRestarts) {
            result = kErrorGeneric;
            break;
        }
    }
    control_->initialised = 0;
    multiStage_ = false;
    // The object stays usable: the next compile starts from a clean error.
    errorCode_ = 0;
    errorValue_ = 0;
    return result;
}

int32_t Compiler::CompileShader(ShaderOutput*, ShaderInput* input, const uint32_t* optionWords) {
    return RunCompile([&] {
        SetCurrentStage(ShaderInput::GetStage(input));
        if (currentStage_ >= kStageCount) Fail(input && input->tokens ? kErrorMalformedIL : kErrorGeneric, -1);
        BuildStageOptions(optionWords);
        if (!control_->initialised) InitialiseControl();
        CompileStage(input);
    });
}

int32_t Compiler::CompilePipeline(ShaderOutput**, ShaderInput** inputs) {
    // Pipeline input order: vertex, hull, domain, geometry, pixel; stages
    // compile from the last to the first.
    return RunCompile([&] {
        multiStage_ = true;
        for (int i = 4; i >= 0; --i) {
            ShaderInput* input = inputs ? inputs[i] : nullptr;
            if (!input) continue;
            SetCurrentStage(ShaderInput::GetStage(input));
            if (currentStage_ >= kStageCount) Fail(input->tokens ? kErrorMalformedIL : kErrorGeneric, -1);
            BuildStageOptions(input->optionWords);
            if (!control_->initialised) InitialiseControl();
            CompileStage(input);
        }
    });
}

void Compiler::CompileStage(ShaderInput* input) {
    if (!input->tokens) Fail(kErrorGeneric, -1);
    Arena* frontEnd = EnsureArena(kArenaFrontEnd);
    ILReader* reader = frontEnd->New<ILReader>(this, input->tokens, input->tokenCount);
    frontEndCfg_ = frontEnd->New<CFG>(this);
    hwObject_->BeginStage();
    // The graph is built on both paths. The direct expansion into machine IR
    // does not exist yet, so the first front-end instruction the expansion
    // makes restarts a direct-path compile on the front-end path.
    ExpandILProgram(reader, this);
    // Translation to machine code is not built yet: a compile never claims a
    // success it did not produce. The error names the construct that moved
    // the compile to the front-end path.
    Fail(kErrorNotSupported, control_->frontEndConstruct);
}

bool Compiler::ReservesRegisterPair() const {
    if (TestOption(141)) return false;
    uint32_t cfgFlags = frontEndCfg_ ? frontEndCfg_->Flags() : 0;
    return (control_->modeFlags & kModeReservedRegisters) || ((cfgFlags & 2) && TestOption(0)) || StageFlagBit1() ||
           (cfgFlags & 0x80);
}

bool Compiler::ReservesSingleRegister() const {
    uint32_t cfgFlags = frontEndCfg_ ? frontEndCfg_->Flags() : 0;
    return (control_->modeFlags & kModeReservedRegisters) && TestOption(141) && (!(cfgFlags & 2) || !TestOption(0));
}

} // namespace sc
