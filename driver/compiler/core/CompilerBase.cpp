/*
 * Holds the state a shader compiler object keeps between and during compiles: client memory,
 * arenas, option sets, compile control and id counters. Abandon records an error and throws to the
 * armed compile entry, while the constructor only records it. BuildStageOptions fills the current
 * stage's option set and BuildGlobalOptionMask the family's mask; both must be in place before
 * InitialiseControl, which reads options to choose the mode flags. A restart request changes a
 * mode flag and unwinds without recording an error, so the control block is what tells a restart
 * from a failure.
 */
#include "CompilerBase.h"

#include "support/Arena.h"
#include "transform/SCTargetTransform.h"

#include <climits>
#include <cstring>
#include <new>
#include <stdexcept>

namespace sc {

namespace {

constexpr int32_t M = INT32_MAX;

// Entry 2 is the if-conversion mode, which BuildStageOptions overwrites. M is a bound that no
// int32_t count can exceed.
const int32_t kDefaultTuningLimits[CompilerBase::kTuningLimitCount] = {
    9000, 2, 1, 0, M, M, M, M, M, M, M, M, M, M,  M,  M, M, 64, M, M, M, M, M,
    M,    M, M, M, M, M, M, M, M, M, M, M, M, 32, 30, 8, 0, 4,  M, M, 4, 5,
};

void CheckOption(uint32_t option) {
    // This is not a CompilerUnwind, so RunGuarded does not catch it.
    if (option >= OptionTables::kInternalOptionCount) throw std::out_of_range("internal compiler option out of range");
}

} // namespace

CompilerBase::CompilerBase(const Callbacks& callbacks, uint32_t family, uint32_t chip)
    : callbacks_(callbacks), chip_(chip), family_(family) {
    for (uint32_t option = 0; option < OptionTables::kInternalOptionCount; ++option)
        optionRequirement_[option] = OptionTables::Requirement(option, family);
    std::memcpy(tuningLimits_, kDefaultTuningLimits, sizeof(tuningLimits_));
    // These presets last only until BuildStageOptions runs for the stage, because it clears the
    // whole set first.
    for (auto& set : stageOptions_) {
        set.set(102);
        set.set(104);
        set.reset(103);
    }
    // Construction never unwinds: a failure stays in the error code for
    // CreateCompiler to see.
    keptByte_ = ClientAllocate(1);
    // Returning here leaves control_ null. Reset checks each pointer before freeing it, so a
    // half-built object can still be destroyed.
    if (!keptByte_) {
        SetError(kErrorOutOfMemory, -1);
        return;
    }
    for (uint8_t i = 0; i < 8; ++i) identityMap_[i] = i;
    control_ = static_cast<CompileControl*>(ClientAllocate(sizeof(CompileControl)));
    if (!control_) {
        SetError(kErrorOutOfMemory, -1);
        return;
    }
    *control_ = CompileControl{nullptr, 0, 0, 0, 0, -1};
}

// DestroyCompiler has already run Reset(true) by virtual call, so an override gets its turn while
// the object is whole. The null checks then let this second pass find nothing left to free.
CompilerBase::~CompilerBase() { CompilerBase::Reset(true); }

int32_t CompilerBase::CompilePipeline(ShaderOutput**, ShaderInput**) { return 0; }

int32_t CompilerBase::CompileShader(ShaderOutput*, ShaderInput*, const uint32_t*) { return 0; }

void CompilerBase::ReleaseScratchArena() {
    peepholeIndex_ = nullptr;
    DestroyArena(scratchArena_);
}

void CompilerBase::Reset(bool full) {
    if (full) {
        ReleaseScratchArena();
        if (keptByte_) {
            ClientFree(keptByte_);
            keptByte_ = nullptr;
        }
        if (control_) {
            ClientFree(control_);
            control_ = nullptr;
        }
    }
    for (uint32_t i = 0; i < kArenaCount; ++i) ReleaseArena(i);
    // The machine-IR state is owned by arena 1, released just above, so the pointers are dropped
    // without deleting what they named.
    machineCfg_ = nullptr;
    targetInfo_ = nullptr;
    shaderInfo_ = nullptr;
    targetTransform_ = nullptr;
}

Arena* CompilerBase::ResetArenas(bool create) {
    errorCode_ = 0;
    errorValue_ = 0;
    perCompileWord_ = 0;
    Arena* last = nullptr;
    if (create) {
        // Fills only the empty slots among the first five; existing arenas are kept as they are.
        // The result is the last arena made here, or null when none was needed.
        for (uint32_t i = 0; i < 5; ++i) {
            if (!arenas_[i]) {
                arenas_[i] = CreateArena();
                last = arenas_[i];
            }
        }
    }
    return last;
}

// Numbering starts again from zero, so ids handed out earlier will be issued a second time and
// must not be mixed with new ones.
void CompilerBase::ResetCompileState() {
    perCompileWord_ = 0;
    instructionId_ = 0;
    registerId_ = 0;
    temporaryNumber_ = 0;
    for (uint8_t i = 0; i < 8; ++i) identityMap_[i] = i;
    std::memset(registerCounters_, 0, sizeof(registerCounters_));
}

void CompilerBase::CreateHardwareObjects() { BuildGlobalOptionMask(); }

CFG* CompilerBase::GetFrontEndCFG() { return nullptr; }

int32_t CompilerBase::NextDescendingId() { return -1; }

void CompilerBase::SetError(int32_t code, int32_t value) {
    errorCode_ = code;
    errorValue_ = value;
}

void CompilerBase::Abandon(int32_t code, int32_t value) {
    SetError(code, value);
    Unwind();
}

void CompilerBase::Unwind() { throw CompilerUnwind{}; }

void CompilerBase::ClearError() {
    errorCode_ = 0;
    errorValue_ = 0;
}

void* CompilerBase::ClientAllocate(uint32_t bytes) { return callbacks_.allocate(callbacks_.userData, bytes); }

void CompilerBase::ClientFree(void* memory) { callbacks_.free(callbacks_.userData, memory); }

void CompilerBase::SetCodeCallbacks(CompilerAllocCodeFn alloc, CompilerReleaseCodeFn release, CompilerCodeAuxFn aux) {
    allocCode_ = alloc;
    releaseCode_ = release;
    codeAux_ = aux;
}

Arena* CompilerBase::CreateArena() {
    void* memory = ClientAllocate(sizeof(Arena));
    // Fail unwinds, so the placement new below never sees a null pointer.
    if (!memory) Fail(kErrorOutOfMemory, -1);
    return new (memory) Arena(this);
}

Arena* CompilerBase::EnsureArena(uint32_t index) {
    if (!arenas_[index]) arenas_[index] = CreateArena();
    return arenas_[index];
}

void CompilerBase::ReleaseArena(uint32_t index) { DestroyArena(arenas_[index]); }

void CompilerBase::DestroyArena(Arena*& arena) {
    if (!arena) return;
    // The arena was built in client memory by placement new, so its destructor is run by hand
    // before the memory goes back. Taking the pointer by reference lets the owner's slot be
    // nulled, which makes a repeated release do nothing.
    arena->~Arena();
    ClientFree(arena);
    arena = nullptr;
}

bool CompilerBase::TestOption(uint32_t option) const {
    CheckOption(option);
    uint32_t stage = currentStage_ < kStageCount ? currentStage_ : 0;
    // Both sets must hold the option, so SetOption cannot turn on one that the family's mask
    // leaves out.
    return stageOptions_[stage].test(option) && globalMask_.test(option);
}

void CompilerBase::SetOption(uint32_t option) {
    CheckOption(option);
    stageOptions_[currentStage_ < kStageCount ? currentStage_ : 0].set(option);
}

void CompilerBase::ClearOption(uint32_t option) {
    CheckOption(option);
    stageOptions_[currentStage_ < kStageCount ? currentStage_ : 0].reset(option);
}

void CompilerBase::BuildStageOptions(const uint32_t* optionWords) {
    OptionTables::OptionSet& set = stageOptions_[currentStage_ < kStageCount ? currentStage_ : 0];
    set.reset();
    uint32_t w = optionWords ? optionWords[0] : 0;
    // Only the low five bits of the first word choose the level: 0x1 gives 0, 0x2 gives 1, and
    // 0x12, 0x3 or no words at all give 2.
    int32_t level = 2;
    if ((w & 1) && !(w & 0x1E))
        level = 0;
    else if (!(w & 1) && (w & 2) && !(w & 0xC))
        level = (w & 0x10) ? 2 : 1;
    optimisationLevel_ = level;
    for (uint32_t option = 0; option < OptionTables::kInternalOptionCount; ++option) {
        // An option with requirement 1 is on at levels 1 and 2 and off at level 0.
        if (level >= optionRequirement_[option]) set.set(option);
    }
    int32_t ifConversion = 1;
    // External options are applied after the level pass so that they can override what it chose,
    // and in ascending bit order.
    if (optionWords) {
        for (uint32_t bit = 0; bit < OptionTables::kExternalOptionCount; ++bit) {
            if (optionWords[bit / 32] & (1u << (bit % 32))) OptionTables::ApplyExternalOption(bit, set, ifConversion);
        }
    }
    tuningLimits_[2] = ifConversion;
}

void CompilerBase::BuildGlobalOptionMask() { globalMask_ = OptionTables::GlobalMask(family_); }

// This wipes the mode flags and the restart count, so running it between a restart request and the
// retry would lose the requested mode.
void CompilerBase::InitialiseControl() {
    control_->owner = this;
    control_->initialised = 1;
    control_->restart = 0;
    control_->restartCount = 0;
    control_->modeFlags = 0;
    control_->frontEndConstruct = -1;
    if (TestOption(62) && !TestOption(63)) control_->modeFlags |= kModeCallInlining;
    if (!TestOption(178)) control_->modeFlags |= kModeFrontEnd;
}

void CompilerBase::RequireFrontEndMode(int32_t construct) {
    if (control_->modeFlags & kModeFrontEnd) return;
    // Stored only when the mode is off, so it keeps the construct that forced the restart.
    control_->frontEndConstruct = construct;
    RequestRestartWithMode(kModeFrontEnd);
}

void CompilerBase::RequestRestartWithMode(uint32_t flag) {
    // A retry with the flag already set passes through here, which keeps the same request from
    // restarting forever.
    if (control_->modeFlags & flag) return;
    control_->modeFlags |= flag;
    ++control_->restartCount;
    control_->restart = 1;
    Unwind();
}

void CompilerBase::RequestRestartWithoutMode(uint32_t flag) {
    if (!(control_->modeFlags & flag)) return;
    control_->modeFlags &= ~flag;
    ++control_->restartCount;
    control_->restart = 1;
    Unwind();
}

bool CompilerBase::StageFlagBit0() const {
    const ShaderInput* input = CurrentInput();
    return input && input->params && (input->params->flags & 1);
}

bool CompilerBase::StageFlagBit1() const {
    const ShaderInput* input = CurrentInput();
    return input && input->params && (input->params->flags & 2);
}

uint32_t CompilerBase::HardwareStageSlot(uint32_t hwStage) const {
    if (!multiStage_) return 0;
    // On these families hardware stages share slots: 2, 3 and 7 all give slot 1. Elsewhere stage 5
    // gives slot 5, while 7 is out of range and gives 0.
    if (family_ == 7 || family_ == 10 || family_ == 11) {
        switch (hwStage) {
        case 0:
        case 1: return 0;
        case 2:
        case 3:
        case 7: return 1;
        case 4: return 2;
        default: return 3;
        }
    }
    return hwStage < 6 ? hwStage : 0;
}

void CompilerBase::BlockMerged(SCBlock* into, SCBlock* gone) {
    if (targetTransform_ != nullptr) targetTransform_->BlockMerged(into, gone);
}

SCBlock* CompilerBase::PlacementBlock(SCInst* inst) {
    return targetTransform_ != nullptr ? targetTransform_->GetPlacementBlock(inst) : nullptr;
}

SCBlock* CompilerBase::PlacementLimit(SCInst* inst, SCBlock* candidate) {
    // With no transform set, the candidate stands as the limit, while the other placement queries
    // answer null.
    return targetTransform_ != nullptr ? targetTransform_->GetPlacementLimit(inst, candidate) : candidate;
}

SCBlock* CompilerBase::EntryEdgeBlock() {
    return targetTransform_ != nullptr ? targetTransform_->GetEntryEdgeBlock() : nullptr;
}

} // namespace sc
