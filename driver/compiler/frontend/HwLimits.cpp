/*
 * Answers the front end's questions about the target hardware with the base object's replies,
 * which derived objects can override where the method is virtual, and keeps the bookkeeping of the
 * stage being compiled. Constructing an object hands it to the session; `BeginStage` then reads
 * the session's current input, so that input has to be in place before the call. From there
 * constant registers are handed out by cursors moving over the input's availability masks, while
 * register marks go straight into the session's output records. Interface records and pending
 * objects collect in lists made on first use in the machine-IR arena. The register class maps and
 * the translator makers are shared by all objects.
 */
#include "HwLimits.h"

#include "IRInst.h"
#include "OpcodeInfo.h"
#include "RegisterTypeTable.h"
#include "VRegInfo.h"
#include "FrontEndSession.h"

namespace sc {

namespace {

constexpr int16_t kNone = -1;

// Register class of each IL register type, per stage map. The four maps
// differ only where a register exists in some stages alone.
struct StageMaps {
    int16_t maps[4][HwLimits::kILRegisterTypeCount];

    StageMaps() {
        // Filling comes first because the assignments below leave gaps: types 6, 28, 29, 37, 40,
        // 47-49, 51, 61 and 62 are not listed and stay at -1 in all four maps.
        for (auto& map : maps)
            for (auto& entry : map) entry = kNone;
        auto all = [this](int type, int16_t cls) {
            for (auto& map : maps) map[type] = cls;
        };
        auto each = [this](int type, int16_t vs, int16_t ps, int16_t gs, int16_t hs) {
            maps[HwLimits::kVertexMap][type] = vs;
            maps[HwLimits::kPixelMap][type] = ps;
            maps[HwLimits::kGeometryMap][type] = gs;
            maps[HwLimits::kHullMap][type] = hs;
        };
        all(0, 3);
        all(1, 2);
        all(2, 4);
        all(3, 42);
        all(4, 0);
        all(5, 29);
        each(7, 21, 20, 21, 21);
        all(8, 16);
        all(9, 17);
        all(10, 18);
        all(11, 41);
        all(12, 41);
        all(13, 7);
        all(14, 6);
        all(15, 23);
        all(16, 27);
        all(17, 24);
        all(18, 25);
        all(19, 26);
        all(20, 31);
        all(21, 30);
        all(22, 38);
        each(23, kNone, 39, kNone, kNone);
        each(24, kNone, 40, kNone, kNone);
        all(25, 10);
        all(26, 8);
        all(27, 9);
        all(30, 61);
        all(31, 63);
        all(32, 13);
        each(33, 29, 41, 29, 29);
        // Type 34 has a class in all four maps, but a different one in each, so its class is only
        // right once the stage's own map is selected.
        each(34, 41, 10, 69, 126);
        all(35, 70);
        all(36, 76);
        all(38, 77);
        all(39, 122);
        // Types 41-46 get the consecutive classes 78-83; for example i = 2 gives type 43 class 80.
        for (int i = 0; i < 6; ++i) all(41 + i, static_cast<int16_t>(78 + i));
        all(50, 100);
        all(52, 101);
        each(53, 102, kNone, 103, 102);
        all(54, 104);
        all(55, 105);
        each(56, kNone, 106, kNone, kNone);
        each(57, kNone, 107, kNone, kNone);
        each(58, kNone, 108, kNone, kNone);
        all(59, 112);
        each(60, kNone, 113, kNone, kNone);
        for (int i = 0; i < 5; ++i) all(63 + i, static_cast<int16_t>(117 + i));
        all(68, 125);
    }
};

// Built on the first call and kept until the program ends, so the `stageMap_` pointers into it
// stay valid for the life of a compile.
const StageMaps& Maps() {
    static const StageMaps maps;
    return maps;
}

} // namespace

namespace {

// Process-wide and read without a lock, so registration has to be finished before compiles start
// on other threads.
HwLimits::TranslatorMaker registeredCommonTranslator = nullptr;
HwLimits::TranslatorMaker registeredNewestTranslator = nullptr;

} // namespace

void HwLimits::RegisterTranslators(TranslatorMaker common, TranslatorMaker newest) {
    registeredCommonTranslator = common;
    registeredNewestTranslator = newest;
}

MachineAssembler* HwLimits::CreateTranslator() {
    const uint32_t family = compiler_->Family();
    const bool newest = family == 7 || family == 10 || family == 11;
    // There is no fallback between the two: if the maker for this family is missing the result is
    // null, even when the other one is registered.
    TranslatorMaker maker = newest ? registeredNewestTranslator : registeredCommonTranslator;
    return maker ? maker(compiler_) : nullptr;
}

// The availability sets are still empty here, so classes 13-15 have no register to give until
// `BeginStage` has run.
HwLimits::HwLimits(FrontEndSession* compiler) : compiler_(compiler) {
    for (int number = 2; number < 128; ++number) ownConstants_.set(number);
    stageMap_ = Maps().maps[kVertexMap];
    // The session receives the pointer while only the base part exists. A virtual call made
    // through it before the derived constructors run gets the base answer.
    compiler->SetHardwareObject(this);
}

// The argument is unsigned, so a negative type converted by the caller becomes a huge value and is
// rejected by the same test.
int32_t HwLimits::RegisterClass(uint32_t ilType) const {
    if (ilType >= kILRegisterTypeCount) return -1;
    return stageMap_[ilType];
}

// `BeginStage` does not touch this choice: the map stays selected from one stage to the next until
// this is called again, starting with the vertex map.
void HwLimits::SelectStageMap(StageMap map) { stageMap_ = Maps().maps[map]; }

// Both ends are included; with the default limit words the accepted values are -1 to 2.
bool HwLimits::InRange(int32_t value) const { return value >= limitWords_[10] && value <= limitWords_[11]; }

int32_t HwLimits::ComparisonOpcode(uint32_t relop, bool integer, bool* swap) const {
    *swap = relop == 4 || relop == 5;
    // Relops 4 and 5 have no opcodes of their own: they borrow those of 2 and 3 with the operands
    // exchanged, as a < b equals b > a. Float relop 5 gives 134 with `swap` true, float relop 3
    // gives 134 with it false. An unknown relop gives opcode 0.
    switch (relop) {
    case 0: return integer ? 157 : 136;
    case 1: return integer ? 152 : 133;
    case 2:
    case 4: return integer ? 154 : 135;
    case 3:
    case 5: return integer ? 153 : 134;
    default: *swap = false; return 0;
    }
}

void HwLimits::FixedInputLocation(uint32_t index, int32_t* reg, uint32_t* swizzle) const {
    static const int32_t kRegisters[6] = {0, 0, 0, 1, 1, 1};
    // Each entry repeats one source component in all four bytes. Index 2 reads component 3 of
    // register 0, whereas index 5 reads component 2 of register 1, so the two halves are not
    // alike.
    static const uint32_t kSwizzles[6] = {0x00000000u, 0x01010101u, 0x03030303u, 0x00000000u, 0x01010101u, 0x02020202u};
    *reg = index < 6 ? kRegisters[index] : 0;
    *swizzle = index < 6 ? kSwizzles[index] : 0;
}

int32_t HwLimits::InputSwizzleA(uint32_t* out) const {
    *out = StageKind() == 4 ? 0x01010101u : 0x02020202u;
    return 0;
}

int32_t HwLimits::InputSwizzleB(uint32_t* out) {
    // This note is why the method is not const: `InputUseByte(0)` reports it until the next
    // `BeginStage` clears it.
    inputUse_[0] = 1;
    *out = 0;
    return 0;
}

int32_t HwLimits::VertexIndexInput(uint32_t* out) const {
    *out = 0x01010101u;
    return 0;
}

uint32_t HwLimits::StageKind() const { return compiler_->CurrentStage(); }

uint32_t HwLimits::HardwareStage() const {
    const ShaderInput* input = compiler_->CurrentInput();
    // The all-ones answer matches no hardware stage, so `RunsAsExportStage` is false for a stage
    // without a record.
    return input && input->params ? input->params->hwStage : 0xFFFFFFFFu;
}

bool HwLimits::RunsAsExportStage() const {
    uint32_t stage = HardwareStage();
    return stage == 2 || stage == 7;
}

void HwLimits::BeginStage() {
    streamMask_ = 0;
    for (uint32_t& count : streamCounts_) count = 0;
    rasterisedStream_ = 0;
    // A provisional choice, made before the stage's outputs are known; `SelectRasterizedStream`
    // settles it later. With stream output on, mode zero means no stream is rasterised.
    if (StreamOutEnabled())
        rasterisedStream_ = StreamModeNonZero() ? RasterizedStream() : -1;
    else if (StreamModeIs2())
        rasterisedStream_ = RasterizedStream();
    pendingWord_ = nullptr;
    constantBufferInit_ = nullptr;
    constantBufferUsed_ = 0;
    storedByteB_ = 0;
    storedByteC_ = 0;
    primitiveIndexUsed_ = 0;
    storedWord_ = 0;
    // -1 rather than 0, because index 0 is a valid use: `UsedCount` adds one and so starts at 0.
    usedMax_ = -1;
    // The list lives in the stage's machine-IR arena, gone when the stage
    // ends; it is made again on first use.
    pendingList_ = nullptr;
    // These lists live in the same arena as the pending list, so they too are dropped without
    // being freed.
    interfaceRecords_[0] = nullptr;
    interfaceRecords_[1] = nullptr;
    specialOutputs_ = 0;
    renderTargetIndex_ = 0;
    viewportIndex_ = 0;
    ldsStride_ = 0;
    for (IRInst*& output : outputByIndex_) output = nullptr;
    for (uint32_t& target : renderTargetMap_) target = 0;
    recordedColourExports_ = 0;
    colourExportCount_ = 0;
    conservativeDepthMode_ = 0;
    for (uint32_t s = 0; s < 4; ++s) {
        streamMasks_[s] = 0;
        streamWords_[s] = -1;
    }
    inputUse_[0] = 0;
    inputUse_[1] = 0;
    const ShaderInput* input = compiler_->CurrentInput();
    const uint32_t* sources[3] = {input ? input->floatAvailable : nullptr, input ? input->intAvailable : nullptr,
                                  input ? input->boolAvailable : nullptr};
    for (int kind = 0; kind < 3; ++kind) {
        available_[kind].reset();
        // A null mask ends the loop at once and leaves the set empty. Otherwise the mask must hold
        // eight words: bit 37, for instance, is bit 5 of word 1.
        for (int bit = 0; sources[kind] && bit < 256; ++bit) {
            if (sources[kind][bit / 32] & (1u << (bit % 32))) available_[kind].set(bit);
        }
        cursors_[kind] = 0;
    }
    stageByte_ = 0;
    ownConstants_.reset();
    for (int number = 2; number < 128; ++number) ownConstants_.set(number);
    ownCursor_ = 2;
}

// The set is left unchanged; only the cursor keeps a number from being given twice. With 3 and 5
// set and the cursor at 0, the calls return 3 (cursor 4), 5 (cursor 6), then -1. The cursor then
// stays at -1, so later calls fail without searching until `BeginStage` resets it.
int32_t HwLimits::NextFree(const std::bitset<256>& set, int32_t& cursor, bool mayFail) {
    if (cursor >= 0 && cursor < 256) {
        for (int32_t number = cursor; number < 256; ++number) {
            if (set.test(static_cast<size_t>(number))) {
                cursor = number + 1;
                return number;
            }
        }
    }
    cursor = -1;
    if (!mayFail) compiler_->Fail(CompileSession::kErrorNoConstantRegister, -1);
    return -1;
}

int32_t HwLimits::AllocateConstantRegister(int32_t registerClass, int32_t, int32_t fallback, bool mayFail) {
    switch (registerClass) {
    // Classes 13 and 14 take their cursors in the opposite order to their sets. Each class still
    // has a cursor to itself, and that pairing must stay one to one.
    case 13: return NextFree(available_[0], cursors_[1], mayFail);
    case 14: return NextFree(available_[1], cursors_[0], mayFail);
    case 15: return NextFree(available_[2], cursors_[2], mayFail);
    default: return fallback;
    }
}

bool HwLimits::CheckOperandClass(const IRInst* inst, int32_t operandKind, const VRegInfo* reg, bool a, bool b) const {
    const OpcodeInfo* info = inst->Info();
    if (!info) return true;
    // The order of the tests matters: this acceptance for kind 2 comes before the renameable
    // requirement and overrides it.
    if (operandKind == 2 && (info->Flag(3, 4) || info->Flag(3, 2) || info->Flag(4, 6))) return true;
    bool renameable = RegisterTypeTable::HasFlag(static_cast<uint32_t>(reg->RegType()), RegisterTypeTable::kRenameable);
    if (info->Flag(0, 5) || info->Flag(4, 7)) return renameable;
    if (!info->Flag(1, 4) && !info->Flag(1, 5)) return true;
    // Reached only with flag (1, 4) or (1, 5) set; here `a` or `b` alone is enough to refuse,
    // while the stricter flags above ignore both.
    return !a && !b && renameable;
}

ShaderOutput* HwLimits::MarkTarget(bool honourFlags) const {
    const ShaderInput* input = compiler_->CurrentInput();
    if (!input || !input->params) return nullptr;
    if (honourFlags && (input->params->flags & ((1u << 7) | (1u << 10)))) return nullptr;
    // Indexed by hardware stage, so the order is fixed. Stages 2 and 7 share the export output, in
    // line with `RunsAsExportStage`.
    static const uint32_t kEntries[8] = {kTableLocalOutput,    kTableHullOutput,   kTableExportOutput,
                                         kTableGeometryOutput, kTableVertexOutput, kTablePixelOutput,
                                         kTableComputeOutput,  kTableExportOutput};
    uint32_t hwStage = input->params->hwStage;
    return hwStage < 8 ? compiler_->StageOutput(kEntries[hwStage]) : nullptr;
}

void HwLimits::MarkRegisterUsed(uint32_t reg) {
    if (ShaderOutput* output = MarkTarget(true); output && reg < 256)
        output->usedRegisters[reg / 32] |= 1u << (reg % 32);
}

void HwLimits::MarkRegisterUsedB(uint32_t reg) {
    if (ShaderOutput* output = MarkTarget(true); output && reg < 256)
        output->usedRegistersB[reg / 32] |= 1u << (reg % 32);
}

void HwLimits::MarkRegisterUsedC(uint32_t reg) {
    if (ShaderOutput* output = MarkTarget(true)) output->registerMaskC |= 1u << (reg % 32);
}

void HwLimits::MarkLowRegisterUsed(uint32_t reg) {
    if (ShaderOutput* output = MarkTarget(false); output && reg < 128)
        output->lowRegisters[reg / 32] |= 1u << (reg % 32);
}

const CompileParams* HwLimits::Record() const {
    const ShaderInput* input = compiler_->CurrentInput();
    return input ? input->params : nullptr;
}

bool HwLimits::RecordFlag(unsigned bit) const {
    const CompileParams* record = Record();
    return record && ((record->flags >> bit) & 1u);
}

int32_t HwLimits::InternalEntryVector(int32_t entry) const {
    // Entries 1 and 2 are placed the same way by every object.
    return entry == 1 || entry == 2 ? 0 : -1;
}

int32_t HwLimits::InternalEntryComponent(int32_t entry) const { return entry == 1 ? 0 : (entry == 2 ? 1 : -1); }

uint32_t HwLimits::StreamOutEntryWord(uint32_t, uint32_t) const { return 0; }

bool HwLimits::HasStreamOutEntry(uint32_t) const { return false; }

// Call this after the stage's `SetStreamMaskBit` calls, since it tests that mask. With stream 1
// chosen in a non-zero mode other than 2, mask 0b0010 keeps it and mask 0b0001 turns it into -1.
// Mode 2 returns early because its value is itself a mask, not a stream number.
void HwLimits::SelectRasterizedStream() {
    if (!StreamOutEnabled()) return;
    rasterisedStream_ = RasterizedStream();
    if (StreamModeIs2()) return;
    // The sign test has to precede the cast: -1 would otherwise wrap and test bit 31.
    if (StreamModeNonZero() && rasterisedStream_ >= 0 && TestFlagMaskBit(static_cast<uint32_t>(rasterisedStream_)))
        return;
    rasterisedStream_ = -1;
}

void HwLimits::AddPendingObject(void* object) {
    if (!pendingList_)
        pendingList_ = compiler_->EnsureArena(CompileSession::kArenaMachineIR)
                           ->New<ArenaVector<void*>>(compiler_->EnsureArena(CompileSession::kArenaMachineIR));
    pendingList_->PushBack(object);
}

void HwLimits::AppendInterfaceRecord(const InterfaceRecord& record, bool pixelInput) {
    ArenaVector<InterfaceRecord>*& list = interfaceRecords_[pixelInput ? 1 : 0];
    if (!list) {
        Arena* arena = compiler_->EnsureArena(CompileSession::kArenaMachineIR);
        list = arena->New<ArenaVector<InterfaceRecord>>(arena);
    }
    list->PushBack(record);
}

uint32_t HwLimits::InterfaceRecordCount(bool pixelInput) const {
    const ArenaVector<InterfaceRecord>* list = interfaceRecords_[pixelInput ? 1 : 0];
    return list ? list->Size() : 0;
}

// The list is not checked for null, so `i` must be below `InterfaceRecordCount` for the same kind,
// which is 0 while no list exists.
const InterfaceRecord& HwLimits::GetInterfaceRecord(bool pixelInput, uint32_t i) const {
    return interfaceRecords_[pixelInput ? 1 : 0]->At(i);
}

uint32_t HwLimits::PendingCount() const { return pendingList_ ? pendingList_->Size() : 0; }

void* HwLimits::TakePendingObject() { return PendingCount() > 0 ? pendingList_->PopBack() : nullptr; }

IRInst* HwLimits::NewLoad(uint32_t value) const {
    constexpr int32_t kOpcodeLoad = 118;
    IRInst* load = IRInst::Create(kOpcodeLoad, compiler_, false);
    load->ClearFlags(1u << 15);
    load->KindData(0) = value;
    return load;
}

int32_t HwLimits::PrimitiveIndexSwizzle(uint32_t* out) {
    *out = 0;
    return 0;
}

int32_t HwLimits::GsInstanceIdSwizzle(uint32_t* out) {
    *out = 0;
    return 0;
}

int32_t HwLimits::DomainLocationSwizzle(uint32_t* out) const {
    *out = 0;
    return 0;
}

// The swizzle is written before the stage and type are checked, so `out` is set even when the
// answer is -1; callers must go by the return value.
int32_t HwLimits::ThreadIdRegister(int32_t type, uint32_t* out) const {
    constexpr uint32_t kStageCompute = 3;
    constexpr int32_t kTypeThreadId = 78;
    constexpr int32_t kTypeGroupId = 82;
    // Both ids have three components; w reads the zero the load leaves.
    *out = 0x03020100u;
    if (StageKind() != kStageCompute) return -1;
    if (type == kTypeThreadId) return 0;
    if (type == kTypeGroupId) return 1;
    return -1;
}

} // namespace sc
