#include "Compiler.h"

#include "BackendPasses.h"

#include "encode/SCCopyVSGen.h"

#include "support/Arena.h"
#include "frontend/CFG.h"
#include "frontend/HwChip.h"
#include "frontend/HwLimits.h"
#include "ilexpand/ExpansionInfo.h"
#include "ilexpand/HullPrescan.h"
#include "frontend/ILReader.h"
#include "frontend/translate/TranslatorMakers.h"
#include "ir/CFRegion.h"
#include "ir/SCBlock.h"
#include "ir/SCCFG.h"
#include "ir/SCInst.h"
#include "ir/SCInterfaceTable.h"
#include "ir/SCOperand.h"
#include "ir/SCShaderInfo.h"
#include "ir/SCShaderInfoGS.h"
#include "ir/SCStageDescriptor.h"
#include "ir/SCTargetInfo.h"
#include "target/TargetInfos.h"
#include "transform/SCTargetTransform.h"

#include <algorithm>
#include <cfenv>
#include <cstdio>
#include <cstring>
#include <exception>

namespace sc {

namespace {

// The most blocks the machine graph takes room for before its expansion: a
// larger program's arrays grow from there.
constexpr uint32_t kReservedBlocksAtMost = 1u << 20;

// Machine opcodes of the frame: the combine that forms the interface's table
// base and the internal operation that names a hardware input register.
constexpr uint32_t kOpcodeCombine = 307;
constexpr uint32_t kOpcodeInputValue = 320;
// The interface kind whose value instruction is the table base.
constexpr uint32_t kTableBaseKind = 13;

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

bool Compiler::DisablePeepholePattern(const char* numberOrName) {
    if (numberOrName == nullptr || disabledPatternCount_ == kMaxDisabledPatterns) return false;
    disabledPatterns_[disabledPatternCount_++] = numberOrName;
    return true;
}

void Compiler::Reset(bool full) {
    frontEndCfg_ = nullptr;
    interfaceTable_ = nullptr;
    stageDescriptor_ = nullptr;
    SetMachineCFG(nullptr);
    SetTargetInfo(nullptr);
    SetTargetTransform(nullptr);
    SetShaderInfo(nullptr);
    descriptorCache_ = nullptr;
    if (full) ReleasePatternIndex();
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
    // A refusal names what ended the compile it came from, never a later one.
    lastRefusal_ = nullptr;
    malformedText_[0] = 0;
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
    stageDescriptor_ = nullptr;
    streamOutExports_ = nullptr;
    globalValues_ = nullptr;
}

void Compiler::CreateHardwareObjects() {
    BuildGlobalOptionMask();
    RegisterFrontEndTranslators();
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
    lastRefusal_ = nullptr;
    malformedText_[0] = 0;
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

void Compiler::BuildCompileOptions(const uint32_t* optionWords) {
    BuildStageOptions(optionWords);
    if (frontEndPathChosen_) ClearOption(178);
    if (!control_->initialised) InitialiseControl();
}

int32_t Compiler::CompileShader(ShaderOutput* output, ShaderInput* input, const uint32_t* optionWords) {
    return RunCompile([&] {
        SetCurrentStage(ShaderInput::GetStage(input));
        if (currentStage_ >= kStageCount) Fail(input && input->tokens ? kErrorMalformedIL : kErrorGeneric, -1);
        if (output != nullptr) {
            output->stageKind = currentStage_;
            output->chip = chip_;
        }
        BuildCompileOptions(optionWords);
        CompileStage(input);
    });
}

int32_t Compiler::CompilePipeline(ShaderOutput** outputs, ShaderInput** inputs) {
    // Pipeline input order: vertex, hull, domain, geometry, pixel; stages
    // compile from the last to the first.
    return RunCompile([&] {
        multiStage_ = true;
        // Merging families hand four outputs, the others six.
        const int outputCount = family_ == 7 || family_ == 10 || family_ == 11 ? 4 : 6;
        for (int i = 0; outputs && i < outputCount; ++i)
            if (outputs[i]) outputs[i]->chip = chip_;
        for (int i = 4; i >= 0; --i) {
            ShaderInput* input = inputs ? inputs[i] : nullptr;
            if (!input) continue;
            SetCurrentStage(ShaderInput::GetStage(input));
            if (currentStage_ >= kStageCount) Fail(input->tokens ? kErrorMalformedIL : kErrorGeneric, -1);
            BuildCompileOptions(input->optionWords);
            CompileStage(input);
        }
    });
}

void Compiler::CompileStage(ShaderInput* input) {
    static const char* const kStageNames[kStageCount] = {"stage vertex",  "stage pixel", "stage geometry",
                                                         "stage compute", "stage hull",  "stage domain"};
    RecordCompileStep(kStageNames[currentStage_], true);
    ExpandStage(input);
    ReleaseScratchArena();
    // The front-end path never claims a success it did not produce: it
    // ends where its translation is missing.
    if (control_->modeFlags & kModeFrontEnd) RunFrontEndPath();
    FinishStage(input);
}

void Compiler::FinishStage(ShaderInput* input) {
    BuildSSA();
    CopySharedSubroutines();
    RefuseKeptCalls();
    EmitStreamOutStores();
    // What the vertex-pipeline stages' outputs depend on is kept bit-exact
    // by the passes after this.
    if (currentStage_ == 0 || currentStage_ == 2 || currentStage_ == 4 || currentStage_ == 5)
        MachineCFG()->FinishTranslatedCFG();
    CheckUserDataCount(input);
    if (interfaceTable_ != nullptr) {
        LayOutUserData(input);
        AssignEntryInputRegisters();
        ResolveInterfaceReads();
    }
    PlaceSystemValues();
    const uint32_t hwStage = input && input->params ? input->params->hwStage : 5;
    RunBackendPasses(*this, hwStage);
    WriteStageOutput();
    // Everything of the stage goes with it; the output holds only the
    // driver's buffer and plain fields.
    SetMachineCFG(nullptr);
    SetTargetInfo(nullptr);
    SetTargetTransform(nullptr);
    SetShaderInfo(nullptr);
    interfaceTable_ = nullptr;
    stageDescriptor_ = nullptr;
    ReleaseArena(kArenaMachineIR);
    ReleaseScratchArena();
}

// The user data the driver gives a stage: the target's reserved registers
// first, then at most the target's slots. A count outside that would make
// the layout write past its slot vector or count negative slots.
void Compiler::CheckUserDataCount(const ShaderInput* input) {
    if (!input || !input->params) return;
    const uint32_t n = input->params->userDataRegisterCount;
    const uint32_t reserved = TargetInfo()->ReservedUserDataRegisters(currentStage_, input->params->hwStage);
    if (n >= reserved && n - reserved <= TargetInfo()->UserDataSlotCount()) return;
    // A driver that does not know the family's reservation learns which
    // field it got wrong.
    lastRefusal_ = n < reserved ? "user data below the reserved registers" : "user data beyond the slots";
    Fail(kErrorGeneric, static_cast<int32_t>(n));
}

void Compiler::PlaceSystemValues() {
    SCShaderInfo* info = ShaderInfo();
    if (info == nullptr) return;
    uint32_t registers = 0;
    if (currentStage_ == kStagePixel)
        registers = MachineCFG()->PlaceSystemValueRegisters();
    else if (currentStage_ == 0 || currentStage_ == 2 || currentStage_ == 5)
        // The vertex-pipeline stages' waves start with four vector
        // registers the hardware writes.
        registers = 4;
    if (registers > info->numVgprs) info->numVgprs = registers;
}

// The code leaves the stage's arena for a buffer of the driver's, which the
// output then names; the arena goes when the stage ends.
void Compiler::WriteStageOutput() {
    SCShaderInfo* info = ShaderInfo();
    if (info == nullptr) Fail(kErrorGeneric, -1);
    ShaderOutput* record = info->HostingRecord();
    // A geometry stage hands the rasteriser its vertices through a copy
    // shader, which goes behind its program (also the second half of a
    // merged program: its output ring is in memory as on the older
    // generations).
    // The buffers each of its streams writes go into the copy shader's
    // record.
    if (auto* gs = dynamic_cast<SCShaderInfoGS*>(info);
        gs && (gs->descriptor->flags & SCStageDescriptor::StreamOutput)) {
        const ShaderInput* input = CurrentInput();
        const CompileParams* params = input ? input->params : nullptr;
        if (params && params->streamOutDeclarations &&
            !gs->NoteStreamOutDeclarations(params->streamOutDeclarations, params->streamOutDeclarationCount))
            Fail(kErrorGeneric, -1);
    }
    if (currentStage_ == kStageGeometry && info->code != nullptr)
        if (const int error = GenerateCopyShader(*this)) Fail(error, -1);
    if (record != nullptr && info->code != nullptr && PlaceMergedCode(record, info)) {
        // The other half wrote the record first: this half merges its words
        // into what that one left (the larger register counts, both lists).
        info->merging = 1;
    } else if (record != nullptr && info->code != nullptr) {
        void* buffer =
            allocCode_ ? allocCode_(callbacks_.userData, info->codeBytes, record->code, currentStage_) : nullptr;
        if (buffer == nullptr) Fail(kErrorOutOfMemory, -1);
        std::memcpy(buffer, info->code, info->codeBytes);
        info->code = buffer;
    }
    info->FillStageOutput(record);
}

void Compiler::ExpandStage(ShaderInput* input) {
    if (!input || !input->tokens) Fail(kErrorGeneric, -1);
    Arena* frontEnd = EnsureArena(kArenaFrontEnd);
    ILReader* reader = frontEnd->New<ILReader>(this, input->tokens, input->tokenCount);
    reader->CheckStructure();
    frontEndCfg_ = frontEnd->New<CFG>(this);
    hwObject_->BeginStage();
    if (!(control_->modeFlags & kModeFrontEnd)) {
        SelectTarget();
        BuildMachineFrame();
    }
    // A hull shader is read once ahead, through a reader of its own, for
    // what its expansion needs to know before the first phase.
    if (currentStage_ == kStageHull)
        PrescanHullShaderIL(frontEnd->New<ILReader>(this, input->tokens, input->tokenCount), this);
    frontEndCfg_->Build(reader);
}

void Compiler::NoteMalformedIL(const char* what, uint32_t instruction) {
    std::snprintf(malformedText_, sizeof malformedText_, "%s at instruction %u", what, instruction);
}

void Compiler::ExpandILProgram(ILReader* reader) { sc::ExpandILProgram(reader, this); }

void Compiler::SelectTarget() {
    // Families outside the table have no target description.
    if (family_ < 1 || family_ > 7) Fail(kErrorNoTarget, -1);
    Arena* arena = EnsureArena(kArenaMachineIR);
    SetTargetInfo(CreateTargetInfo(*arena, family_));
    TargetInfo()->SetEntryStage(StageEntryInterface());
    SetTargetTransform(SCTargetTransform::Create(*this));
    stageDescriptor_ = arena->New<SCStageDescriptor>();
    stageDescriptor_->hwStageWord = HardwareStageWord();
    // The lanes of a wave on every generation.
    stageDescriptor_->stageKind = 64;
    if (const ShaderInput* input = CurrentInput(); input && input->params) {
        stageDescriptor_->flags |= input->params->flags & SCStageDescriptor::StreamOutput;
        stageDescriptor_->waitMode = input->params->waitMode;
        stageDescriptor_->userElements = input->params->userElementStorage;
        stageDescriptor_->userElementCapacity =
            input->params->userElementStorage != nullptr ? input->params->userElementCapacity : 0;
    }
    CreateShaderInfo(*this, *stageDescriptor_);
}

void Compiler::BuildMachineFrame() {
    Arena* arena = EnsureArena(kArenaMachineIR);
    SCCFG* cfg = arena->New<SCCFG>(*this);
    SetMachineCFG(cfg);
    // The expansion makes a block at each branch, merge and loop edge of
    // the IL; a program of little else has about one to every three or
    // four of its words. Room for that many is taken now (only what is
    // written of it is touched), where growing by doubling copied the
    // arrays by block id into fresh memory at every step.
    if (const ShaderInput* input = CurrentInput())
        cfg->ReserveBlocks(std::min<uint32_t>(input->tokenCount / 3, kReservedBlocksAtMost) + 3);
    SCBlock* entry = cfg->AppendNewBlock();
    SCBlock* body = cfg->AppendNewBlock();
    SCBlock* exit = cfg->AppendNewBlock();
    SCBlock::AddSuccessor(entry, body);
    SCBlock::AddSuccessor(body, exit);
    FuncRegion* function = cfg->AddFunction(entry, exit);
    function->mainMarker = 1;
    body->region = function;

    SCInterfaceLayoutInput layout;
    layout.stage = currentStage_;
    layout.userDataRegisters = TargetInfo()->UserDataSlotCount();
    layout.firstUserDataRegister = TargetInfo()->FirstUserDataRegister();
    // The half of a merged program compiled second shares its user data
    // with the first: what that half placed keeps its registers here, so
    // each value has one register for both halves and this half's list
    // reports both.
    const SCShaderInfo* info = ShaderInfo();
    const ShaderOutput* shared = info != nullptr && info->MergedStages() ? info->HostingRecord() : nullptr;
    if (shared != nullptr && shared->userElements != nullptr && shared->userElementCount != 0) {
        layout.fixedElements = shared->userElements;
        layout.fixedElementCount = shared->userElementCount;
    }
    interfaceTable_ = arena->New<SCInterfaceTable>(*this, layout);

    // The value the interface's table loads start from.
    SCInst* tableBase = SCInst::Create(*this, kOpcodeCombine);
    tableBase->SetDst(0, OPERAND_SCALAR_TEMP, static_cast<int32_t>(RegisterCounter(OPERAND_SCALAR_TEMP)++), 8);
    interfaceTable_->GetKindDescriptor(kTableBaseKind)->valueInst = tableBase;
    entry->Append(tableBase);

    // The hardware's first scalar input register, which later passes read
    // through the graph's second marked instruction.
    SCInst* input = SCInst::Create(*this, kOpcodeInputValue);
    input->SetDstRegDefaultSize(*this, 0, OPERAND_SCALAR_REG, 0);
    entry->Append(input);
    cfg->SetMarkedInstB(input);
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
