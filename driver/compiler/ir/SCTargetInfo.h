#pragma once

#include "session/BufferDescriptors.h"

#include <cassert>
#include <cstdint>

namespace sc {

class SCAssembler;
class SCEmitter;
class MachineSession;

// The target description questions the machine IR asks, answered per compiler
// family (1 oldest ... 7 newest). Only the generation-independent rules live
// here; per-generation tables are added by the back ends that need them.
class SCTargetInfo {
public:
    explicit SCTargetInfo(int family) : family_(family) {}
    virtual ~SCTargetInfo() = default;

    int Family() const { return family_; }

    virtual int GetRegKindSize(uint32_t kind) const;
    // The generation's opcode for an opcode of the generic set: the lane-mask
    // move (63) is the 64-bit scalar move.
    virtual uint32_t LaneMaskOpcodeFor(uint32_t opcode) const { return opcode == 63 ? 448 : opcode; }
    // Source encoding code of an inline constant; 255 when the value has none.
    virtual int InlineConstantCode32(uint32_t value) const;
    virtual int InlineConstantCode16(uint16_t value) const;
    virtual int InlineConstantCode64(uint64_t value) const;
    bool IsInlineConstant16(uint16_t v) const { return InlineConstantCode16(v) != 255; }
    bool IsInlineConstant32(uint32_t v) const { return InlineConstantCode32(v) != 255; }
    bool IsInlineConstant64(uint64_t v) const { return InlineConstantCode64(v) != 255; }

    // Values a vector instruction may read over the constant bus (scalar
    // and special registers, literals), and literals its three-operand form
    // carries: the same on every generation.
    virtual uint32_t ConstantBusLimit(uint32_t) const { return 1; }
    virtual uint32_t LongFormLiteralLimit() const { return 0; }

    virtual bool SubDwordCapability(uint32_t mask) const;
    virtual bool SupportsHalfFloatModes() const { return family_ >= 4; }
    virtual bool SupportsHalfResults() const { return family_ == 7; }
    virtual bool SupportsIntSourceModifiers(uint32_t opcode) const;
    // Whether the generation encodes the clamp (saturation) of the integer
    // opcode: the same opcodes as take source modifiers.
    virtual bool SupportsIntegerClamp(uint32_t opcode) const { return SupportsIntSourceModifiers(opcode); }
    virtual int OpcodeAttr2(uint32_t opcode) const;
    virtual bool OpcodeFlagBit0(uint32_t opcode) const;
    bool TestOpcodeClassFlag(uint32_t opcode) const;
    // The same question for the float minimum and maximum, which apply the
    // float mode themselves only on the newest generation.
    bool TestOpcodeClassFlagExt(uint32_t opcode) const;
    virtual bool MinMaxHonoursFloatMode() const { return family_ >= 7; }
    virtual bool NoSubDwordForm(uint32_t) const { return family_ <= 3; }
    // Top bit of the second half-word of the compare record of (opcode,
    // condition); targets without compare records answer no.
    virtual bool CompareRecordTopBit(uint32_t, uint32_t) const { return false; }
    virtual bool IsLegalFlatOffset(int32_t offset) const;
    virtual bool IsLegalGlobalOffset(int32_t offset) const;
    virtual bool IsLegalScratchOffset(int32_t offset) const;
    virtual uint32_t FirstUserDataRegister() const { return 0; }
    // User-data registers the generation keeps for itself ahead of the
    // stage's own (by stage kind and hardware stage), and the slots the
    // stage may use after them.
    virtual uint32_t ReservedUserDataRegisters(uint32_t stage, uint32_t) const {
        return stage == 0 || stage == 5 ? 4 : 8;
    }
    virtual uint32_t UserDataSlotCount() const { return 16; }
    virtual uint32_t MaxScalarRegisters() const { return 104; }

    // Register budget questions of the register allocator. The base answers
    // with the generation-independent register files (256 vector registers
    // per lane, 800 scalar registers per SIMD, at most 10 waves); the
    // per-generation descriptions override them.
    virtual uint32_t MaxVectorRegisters() const { return 256; }
    // Waves per SIMD that n vector registers allow (at most 10; 10 for none).
    virtual uint32_t ClampRegisterCount(uint32_t vectorRegisters) const;
    virtual uint32_t WavesForScalarRegisters(uint32_t scalarRegisters) const;
    // Vector registers one wave may use when w waves share a SIMD (w = 0:
    // the stage's maximum).
    virtual uint32_t VectorRegistersForWaves(uint32_t waves) const;
    virtual uint32_t RegisterCountForWaves(uint32_t waves) const;
    virtual bool IsLaterGeneration() const { return family_ > 1; }
    // 0 on the oldest generations, 1 on the middle ones, 2 on the newest.
    virtual int GenerationClass() const { return family_ <= 3 ? 0 : (family_ <= 6 ? 1 : 2); }
    virtual uint32_t StageWaveLimit() const { return 10; }
    static uint32_t RoundDownRegisterCount(uint32_t count, bool vector) {
        return count / (vector ? 4 : 8) * (vector ? 4 : 8);
    }
    static uint32_t RoundRegisterCount(uint32_t count, bool vector) {
        const uint32_t g = vector ? 4 : 8;
        return (count + g - 1) / g * g;
    }
    virtual uint32_t ScratchOffsetLimit() const { return 4096; }
    // The hardware identification register's fields by index (0 the wave's
    // slot, 1 its SIMD, 2 its compute unit, 3 the shader array, 4 the shader
    // engine, 5 the thread group, 6 the queue, 7 the state): width and
    // offset in bits, 0 for any other index; and the read selector of a run
    // of `width` bits at `offset` of that register.
    virtual uint32_t HwIdFieldSize(uint32_t field) const;
    virtual uint32_t HwIdFieldOffset(uint32_t field) const;
    static uint32_t HwIdRegisterField(uint32_t width, uint32_t offset) {
        return ((width - 1) & 0x1Fu) << 11 | (offset & 0x1Fu) << 6 | kHwIdRegister;
    }
    static constexpr uint32_t kHwIdRegister = 4;
    virtual uint32_t MaxThreadsPerGroup() const { return 1024; }
    // Whether the generation has the opcode at all: the opcode translation
    // tables give it a hardware opcode (the register swap 967 only the
    // newest generation).
    virtual bool HasOpcode(uint32_t opcode) const;

    // Stage layout of the generation.
    virtual bool HasMergedStages() const { return family_ >= 7; }
    // Whether a stage that feeds a geometry stage leaves its vertices in the
    // data share instead of a ring in memory (the merged programs' way).
    virtual bool UsesDataShareForExportRing() const { return HasMergedStages(); }
    // The first preloaded vector input register input packing may move:
    // the vertex and domain stages receive their ids in v0-v3, the other
    // stages theirs in v0-v7.
    virtual uint32_t FirstMovableInputReg() const { return entryStage_.stage == 0 || entryStage_.stage == 5 ? 4u : 8u; }
    virtual bool IsNewestStagePath() const { return family_ >= 7; }
    // Whether a scratch buffer access's index gains the lane's index within
    // the wave in the hardware; the newest generation leaves it to the code.
    virtual bool BufferLaneIndexInHardware() const { return family_ < 7; }
    // Whether images read and write 16-bit data themselves (from Lostram on).
    virtual bool HasD16Images() const { return family_ >= 4; }
    // The flat (Lostram to Ardo31) or global (Ardo4) opcode that does a
    // buffer opcode's access at a 64-bit address; kNoAddressForm for none
    // (every opcode before Lostram).
    static constexpr uint32_t kNoAddressForm = 999;
    virtual uint32_t GetAddressFormOpcode(uint32_t opcode) const;
    virtual bool UsesNewestPathExtension() const { return false; }
    virtual bool UsesExplicitParamSlots() const { return family_ >= 7; }
    virtual bool CheckPixelStageQuery(uint32_t, uint32_t, uint32_t) const { return false; }
    virtual uint32_t EndProgramWord() const { return 0xBF810000u; }
    // The vector no-op word that fills unused patch words.
    uint32_t VectorNopWord() const { return 0x7E000000u; }
    // Words of one colour-export patch sequence (wide: the shader
    // information's wide-export-patch flag).
    virtual uint32_t ExportPatchSize(bool wide) const {
        if (family_ <= 3) return wide ? 8 : 4;
        if (family_ <= 5) return wide ? 10 : 6;
        return 6;
    }
    // Whether the generation has an encoding for an SC opcode (with the flag,
    // one whose native encoding is the three-operand one), from the opcode
    // translation tables: an opcode without a meaning is never native, as a
    // wrong yes would let a pass rely on an instruction the hardware cannot
    // run, a wrong no only costs an expansion or a register.
    virtual bool IsOpcodeNative(uint32_t opcode, bool threeOperandOnly) const;
    // Whether the generation may use the opcode at all (an expansion asks
    // before it emits an optional instruction such as the scalar high
    // multiply). Without per-generation tables only an encodable opcode is.
    virtual bool IsOpcodeSupported(uint32_t opcode) const { return IsOpcodeNative(opcode, false); }

    // Facts of the generation as plain answers. The base answers for the
    // oldest generation; each later one (the chain in core/target) replaces
    // what changed.
    virtual uint32_t FixedValueA() const { return 4; }
    virtual uint32_t LocalDataShareSize() const { return 0x8000; }
    virtual uint32_t ScalarRegisterFileSize() const { return 512; }
    uint32_t ExecRegisterCode() const { return 126; }
    uint32_t SccRegisterCode() const { return 253; }
    uint32_t VccRegisterCode() const { return 106; }
    uint32_t M0RegisterCode() const { return 124; }
    uint32_t SpecialRegisterCodeA() const { return 0; }
    uint32_t ExecHiRegisterCode() const { return 127; }
    virtual uint32_t SharedBaseRegisterCode() const { return 0; }
    virtual uint32_t SharedLimitRegisterCode() const { return 0; }
    virtual uint32_t PrivateBaseRegisterCode() const { return 0; }
    virtual uint32_t PrivateLimitRegisterCode() const { return 0; }
    uint32_t TranslationConstantA() const { return 2; }
    uint32_t TranslationConstantB() const { return 0; }
    uint32_t TranslationConstantC() const { return 1; }
    uint32_t TranslationConstantD() const { return 6; }
    uint32_t AddressableScalarRegisters() const { return 104; }
    uint32_t AddressableVectorRegisters() const { return 256; }
    uint32_t ModeReadFieldWidth() const { return 3; }
    uint32_t ModeReadFieldOffset() const { return 29; }
    virtual uint32_t FixedValueB() const { return 5; }
    virtual uint32_t FixedValueC() const { return 13; }
    uint32_t FixedValueD() const { return 13; }
    uint32_t LdsSizeShiftA() const { return 7; }
    virtual uint32_t LdsSizeShiftB() const { return 0; }
    virtual uint32_t LdsGranuleShift() const { return 8; }
    // The data-share size fields of the program register words, in
    // granules of 1 << LdsGranuleLog2 bytes: the hull and geometry stages'
    // words (the merged programs of the newest family) take it at the
    // second field's place, the local and export stages' at the first.
    uint32_t HsLdsSizeShift() const { return LdsSizeShiftB(); }
    uint32_t GsLdsSizeShift() const { return LdsSizeShiftB(); }
    uint32_t LdsSizeShift() const { return LdsSizeShiftA(); }
    virtual uint32_t VertexLdsSizeShift() const { return LdsSizeShiftA(); }
    uint32_t LdsGranuleLog2() const { return LdsGranuleShift(); }
    // Whether the export stage's word carries the size as well: no family
    // here gives it one (its vertices go to the ring in memory).
    virtual bool PacksLdsSizeInRsrc2() const { return false; }
    // The widths of the fields, which no packing gives: nine bits at the
    // first place (up to the stream-output bits' end) and eight at the
    // second, below the newest family's sixth user-data bit (28).
    static constexpr uint32_t kLdsSizeBitsA = 9;
    static constexpr uint32_t kLdsSizeBitsB = 8;
    // The size of `bytes` in granules, shifted into its field at `shift`.
    uint32_t LdsSizeField(uint32_t bytes, uint32_t shift) const {
        const uint32_t granule = 1u << LdsGranuleLog2();
        const uint32_t granules = (bytes + granule - 1) / granule;
        assert(granules < 1u << (shift == LdsSizeShiftA() ? kLdsSizeBitsA : kLdsSizeBitsB));
        return granules << shift;
    }
    // The bits of the field at `shift`.
    static uint32_t LdsSizeMask(uint32_t shift, bool first) {
        return ((1u << (first ? kLdsSizeBitsA : kLdsSizeBitsB)) - 1) << shift;
    }
    // Fixed answers the IL translation (I), the legalizer (J, K), the
    // scheduler and the peephole patterns (L), the assembler's hazard
    // divisor (M) and the control-flow regions' cost limits (N, O) ask.
    uint32_t FixedValueI() const { return 1024; }
    uint32_t FixedValueJ() const { return 1; }
    uint32_t FixedValueK() const { return 0; }
    uint32_t FixedValueL() const { return 4; }
    uint32_t FixedValueM() const { return 4; }
    uint32_t FixedValueN() const { return 16; }
    uint32_t FixedValueO() const { return 32; }
    uint32_t MaxWavesPerSimd() const { return 10; }
    uint32_t AddressableVectorRegistersB() const { return 256; }
    // How far register allocation may go to avoid spilling: 0 on the
    // oldest generations, 1 on the middle ones, 2 on the newest.
    virtual uint32_t SpillStrategyLevel() const { return 0; }
    // Source operand code of the ordered pixel section's exiting-wave id;
    // 0 where the generation has none.
    virtual uint32_t PopsExitingWaveIdCode() const { return 0; }
    // Constants of the newest generation's merged-stage transform (the
    // wave information's field places); the others answer 0, and 0xFFFF
    // for the last.
    virtual uint32_t MergedStageConstantA() const { return 0; }
    virtual uint32_t MergedStageConstantB() const { return 0; }
    virtual uint32_t MergedStageConstantC() const { return 0; }
    virtual uint32_t MergedStageConstantD() const { return 0xFFFF; }
    uint32_t FixedValueE() const { return 2; }
    uint32_t FixedValueF() const { return 3; }
    uint32_t FixedValueG() const { return 0; }
    uint32_t FixedValueH() const { return 0; }
    // Scalar registers the assembler records beside the program's own
    // (more with the shader information's flag on the older generations).
    virtual uint32_t ExtraScalarRegisterCount(bool flag) const { return flag ? 8 : 4; }
    // Yes/no facts the passes ask by name; see the generation chain.
    enum Feature : uint32_t {
        kFeatureA,
        kFeatureB,
        kFeatureC,
        kFeatureD,
        kFeatureE,
        kFeatureF,
        kFeatureG,
        kFeatureH,
        kFeatureI,
        kFeatureJ,
        kFeatureK,
        kFeatureL,
        kFeatureM,
        kFeatureN,
        kFeatureO,
        kFeatureP,
        kFeatureQ,
        kFeatureR,
        kFeatureS,
        kFeatureU,
        kFeatureV,
        kFeatureW,
        kFeatureX,
        kFeatureY,
        kFeatureZ,
        kFeatureAA,
        kFeatureAB,
        kFeatureAC,
        kFeatureAD,
        kFeatureAE,
        kFeatureAF,
        kFeatureAG,
        kFeatureAH,
        kFeatureAI,
        kFeatureAK,
        kFeatureAL,
        kFeatureAM,
        kFeatureAN,
        kFeatureAO,
        kFeatureCount
    };
    virtual bool FeatureFlag(Feature f) const;
    // The yes/no fact the legalizer and the assembler ask of a pair of
    // values: no generation has it.
    virtual bool FeatureFlagAP(uint32_t, uint32_t) const { return false; }
    // Yes when `bits` has a bit in the generation's mask.
    virtual bool FeatureMaskA(uint32_t bits) const { return (bits & 0u) != 0; }
    virtual bool FeatureMaskB(uint32_t bits) const { return (bits & 0u) != 0; }
    virtual bool FeatureMaskC(uint32_t bits) const { return (bits & 0x3u) != 0; }
    virtual bool NeedsM0LdsLimit() const { return true; }

    // The entry interface: the vector inputs that carry system values and
    // how the stage's user data begins, per stage kind (0 vertex, 1 pixel,
    // 2 geometry, 3 compute, 4 hull, 5 domain) and hardware stage (0 local,
    // 1 hull, 2 and 7 export, 3 geometry, 4 vertex, 5 pixel, 6 compute).
    struct EntryStage {
        uint32_t stage;
        uint32_t hwStage;
        bool splitUserData; // user data split between merged stages
        uint32_t newestParamC; // the vertex stage's parameter word on the merged path
    };
    // Bits [offset, offset + width) of vector input `input`; input -1 when
    // the stage has no input for the value.
    struct InputField {
        int32_t input;
        uint32_t offset;
        uint32_t width;
        bool operator==(const InputField& o) const {
            return input == o.input && offset == o.offset && width == o.width;
        }
    };
    // The stage this description answers for: a description is made for
    // each stage compile, and where a stage's user data begins depends on
    // it on the generations that merge stages.
    void SetEntryStage(const EntryStage& at) { entryStage_ = at; }
    const EntryStage& CurrentEntryStage() const { return entryStage_; }
    virtual InputField SystemValueInputSlot(uint32_t kind, const EntryStage& at) const;
    virtual InputField SystemValueInputSlotB(uint32_t kind) const;
    // The vector register a system input of the current stage arrives in
    // (-1: none).
    int32_t SystemInputRegister(uint32_t kind) const { return SystemValueInputSlot(kind, entryStage_).input; }
    // The export target code of the viewport index: 27 on the newest
    // generation, which packs it beside the layer, 18 before; and the
    // miscellaneous vector's source that carries a target code.
    virtual bool UsesExportTarget27() const { return family_ >= 7; }
    static int32_t ExportSourceIndex(uint32_t target);
    // The one-half opcode of a packed 16-bit opcode, 999 when there is none
    // (on the three oldest back ends for every opcode).
    virtual uint32_t UnpackedOpcode(uint32_t opcode) const;
    // Inputs a system value takes (-1: not an input); vertex and instance
    // ids take two when the vertex stage asks for 64-bit ids.
    static int32_t SystemValueInputCount(uint32_t kind, bool twoDwordIds);
    virtual uint32_t MergedStageInputOffset(const EntryStage&) const { return 0; }
    virtual uint32_t EntryRegisterFloor(uint32_t count, const EntryStage&) const { return count; }
    // Whether the stage flags' bit 9 brings the local-data-share entry set-up.
    virtual bool UsesEntryFlag9(uint32_t /*stageFlags*/) const { return false; }
    virtual bool IsVertexOrPixelStage(uint32_t) const { return false; }
    virtual bool IsLocalOrExportStage(uint32_t) const { return false; }
    virtual bool SplitUserDataHere(const EntryStage&) const { return false; }
    // Scratch memory: whether accesses carry the bounds-checked base (the
    // option asks for it where the generation has it), and the opcodes of
    // a scratch load (below a dword, `flag` picks the first of its two
    // forms) and store.
    virtual bool ScratchBoundsChecked(bool /*requested*/) const { return false; }
    virtual uint32_t ScratchLoadOpcode(uint32_t bytes, bool flag, bool boundsChecked) const;
    virtual uint32_t ScratchStoreOpcode(uint32_t bytes, bool boundsChecked) const;
    virtual uint32_t MemoryOffsetLimitA() const { return 0; }
    virtual uint32_t MemoryOffsetLimitB() const { return 0; }
    virtual uint32_t MemoryOffsetLimitC() const { return 0; }
    virtual int32_t MemoryOffsetMin() const { return 0; }
    virtual bool FitsMemoryOffsetA(int32_t) const { return false; }
    virtual bool FitsMemoryOffsetB(int32_t) const { return false; }
    virtual bool FitsSignedMemoryOffset(int32_t) const { return false; }
    virtual bool FitsScalarMemoryOffset(int32_t bytes) const { return bytes >= 0 && (bytes & ~3) <= 1020; }
    virtual bool HasModeHighField() const { return false; }
    // Whether the miscellaneous position vector carries the viewport index
    // in the layer's lane (bits 16-19 beside the layer's bits), its w
    // staying free.
    virtual bool PacksMiscVector() const { return false; }
    virtual uint32_t ModeHighFieldOffset() const { return 0; }
    virtual uint32_t ModeHighFieldWidth() const { return 0; }
    // The float-mode class (1 or 2, each with its own rounding and denormal
    // fields) of float elements of the size; 0 for sizes without a mode.
    virtual int FloatModeClassOfSize(int bytes) const {
        if (bytes == 2 || bytes == 4) return 1;
        return bytes == 8 ? 2 : 0;
    }
    // Whether the 32-bit conversions' round-toward-zero request is answered
    // by the instruction itself, so the mode need not change for it.
    virtual bool IgnoresRoundTowardZeroRequest() const { return false; }
    // Whether the mode register is written from an immediate in one
    // instruction, rather than through a scalar register.
    virtual bool WritesModeFromImmediate() const { return false; }
    // The oldest generation's hardware fraction needs its result clamped
    // below 1.0; the second generation takes the fraction as x - floor(x)
    // (clamped as well) unless round toward zero is asked.
    virtual bool FractNeedsClamp() const { return true; }
    virtual bool PrefersFloorFract() const { return false; }
    // Whether the hardware sine and cosine need their angle reduced to one
    // turn (a fraction of the revolutions) before they read it.
    virtual bool NeedsTrigRangeReduction() const { return true; }
    uint32_t ModeRegisterNumber() const { return 1; }
    // The scheduler's latency model: cycles a consumer waits beyond the
    // producer's issue length, and the hazards the generation has (family
    // 1; 2-3; 4-6; 7 differ).
    virtual uint32_t VectorAluToMemoryLatency() const { return family_ == 1 ? 12 : 8; }
    virtual uint32_t VectorAluToExportLatency() const { return family_ == 1 ? 8 : 0; }
    virtual uint32_t CarryToBranchLatency() const { return 20; }
    virtual uint32_t VectorAluToDppLatency() const { return family_ >= 4 ? 8 : 0; }
    virtual uint32_t ExecWriteToDppLatency() const { return family_ >= 4 ? 20 : 0; }
    virtual bool HasM0InterpHazard() const { return family_ >= 7; }
    // Whether the EXEC clean-up folds a compare into the save-and-narrow of
    // EXEC that reads it (the newest generation), and whether the compares
    // that write EXEC write it alone (none does: they write their lane mask
    // too).
    virtual bool FoldsCompareIntoExec() const { return family_ >= 7; }
    virtual bool CompareWritesExecAlone() const { return false; }
    virtual uint32_t CarryToSpecialOpLatency() const { return family_ >= 7 ? 4 : 0; }
    virtual bool HasM0ReadHazard() const { return family_ >= 4; }
    // A global wave sync may be refused and must be retried until it takes
    // (Kilmaro to Ardo31); the wait walk then counts it complete.
    virtual bool NeedsGwsRetry() const { return family_ >= 2 && family_ <= 6; }
    virtual bool VmemWritesUseExportCounter() const { return family_ == 1; }
    // Scalar buffer accesses whose descriptor range field must be cleared
    // (Lostram, Pravel and Ardo31).
    virtual bool NeedsScalarMemRangeFix() const { return family_ >= 4 && family_ <= 6; }
    // A buffer descriptor's element count of a structured or typed buffer
    // counts bytes, so bufinfo divides it by the stride (Lostram and Ardo31).
    virtual bool BufferInfoNeedsStride() const { return BufferInfoCountsBytes(family_); }
    // Images keep their dimension code without a descriptor rewrite (Ardo4).
    virtual bool KeepsImageDimension() const { return family_ == 7; }
    // A pixel shader's ordered section: the mode register field a wave
    // writes its overlap state into, whether the wait numbers wrap around
    // (the top number may have passed the current one), and the sleep
    // between two reads of the wave counter.
    virtual uint32_t OrderedModeRegister() const { return 1; }
    virtual uint32_t OrderedModeFieldSize() const { return 2; }
    virtual uint32_t OrderedModeFieldOffset() const { return 24; }
    virtual bool UsesOrderedWaveWrap() const { return family_ >= 7; }
    virtual uint32_t OrderedWaitImmediate() const { return 3; }
    // The immediate that selects a register's field: size - 1 at bit 11,
    // offset at bit 6, the register in the low bits.
    static uint32_t ModeRegisterField(uint32_t reg, uint32_t size, uint32_t offset) {
        return ((size - 1) << 11) | (offset << 6) | reg;
    }
    // Outstanding accesses a wait counter holds: 0 vector memory, 1 scalar
    // memory and data share, 2 export.
    // A fence on the local data share also waits for buffer loads that
    // write into it; the oldest generation's loads never do.
    virtual bool FenceWaitsForLdsBufferLoads() const { return family_ > 1; }
    virtual uint32_t WaitCounterLimit(int counter) const {
        return counter == 2 ? 7 : (counter == 0 && family_ >= 7 ? 63 : 15);
    }
    uint32_t VectorBaseLatency() const { return 4; }
    uint32_t ScalarBaseLatency() const { return 4; }
    // Hazard distances A-J of the scheduler and the assembler.
    virtual uint32_t HazardWait(char which) const;
    // The three format numbers the IL translation writes into a memory
    // instruction.
    virtual void GetMemoryFormatTriple(uint32_t out[3]) const {
        out[0] = 4;
        out[1] = 27;
        out[2] = 4;
    }
    uint32_t DescriptorWord3For(bool flag) const { return flag ? 0x74FACu : 0x24FACu; }
    static uint32_t EncodeSizeField(int32_t value) {
        return value <= 0 ? 0u : (static_cast<uint32_t>(value) & 0x7Fu) * 4u + 1u;
    }
    static uint32_t DoubleLow5(uint32_t value) { return (value & 31u) * 2u; }
    static uint32_t LowNibble(uint32_t value) { return value & 15u; }

    // Program register words: the hardware configuration the driver writes
    // for the program, packed here so a generation can move a bit without
    // touching the stage information that fills them.
    // The pixel inputs the wave receives: the seven interpolation modes
    // (0x1-0x4 perspective sample, center, centroid; 0x8-0x20 the linear
    // ones; 0x40 pull model), the position components and four system values.
    struct PixelInputWord {
        uint32_t modes = 0;
        uint32_t positionComponents = 0;
        bool lineStipple = false;
        bool frontFace = false;
        bool ancillary = false;
        bool coverage = false;
    };
    static uint32_t PackPixelInputControl(const PixelInputWord& in);
    // A flag and one or two counts (the second one 7 bits wide).
    static uint32_t PackProgramWordB(bool flag, bool twoCounts, int32_t second, uint32_t count);
    // Eight 4-bit values, the first in the low bits.
    static uint32_t PackProgramWordD(const uint32_t (&values)[8]);
    // The geometry stage's output primitive types of streams 0-3 (6 bits
    // each at bits 0, 8, 16 and 22) and whether the streams' types differ
    // (bit 31).
    static uint32_t PackProgramWordC(const uint32_t (&types)[4], bool unique);
    // What the pixel shader's exports and ordering ask of the depth unit;
    // `allowReZ` is the internal option that lets it test again late.
    struct PixelOutputWord {
        bool stencilTest = false;
        bool stencilOp = false;
        bool depth = false;
        bool mask = false;
        uint32_t extra = 0;
        bool flagA = false;
        bool outputFlag = false;
        bool depthModeOne = false;
        bool depthModeTwo = false;
        bool primitiveOrdered = false;
    };
    virtual uint32_t PackPixelOutputWord(const PixelOutputWord& out, bool allowReZ) const;
    // The vertex-type stage's resource word.
    struct VertexProgramWord {
        uint32_t graphFlag = 0; // the graph's first flag
        bool flagB = false; // bit 12 without stream output
        bool streamOutput = false;
        bool scratch = false;
        uint32_t userDataCount = 0;
        uint32_t streamBuffers = 0; // stream 0's output buffers
        bool domain = false;
        bool graphFlagLate = false; // the graph's sixteenth flag
    };
    virtual uint32_t PackProgramWordVs(const VertexProgramWord& in) const;
    // The clipper's word of a hardware vertex stage: which clip and cull
    // distances the position exports carry (one bit each, the first
    // clip-or-cull export's channels in bits 0-3 of each mask, the second's
    // in 4-7) and which of the miscellaneous vector's fields it sends.
    struct VertexOutputControl {
        uint8_t clipDistances = 0;
        uint8_t cullDistances = 0;
        bool pointSize = false;
        bool renderTargetIndex = false;
        bool viewportIndex = false;
    };
    virtual uint32_t PackPaClVsOutCntl(const VertexOutputControl& in) const;
    // The compute stage's resource word: the work-group id components read,
    // the thread id components, scratch, the user-data count, local-data
    // granules (9 bits) and the work-group size flag.
    struct ComputeProgramWord {
        bool groupIdX = false;
        bool groupIdY = false;
        bool groupIdZ = false;
        uint32_t threadIdComponents = 0;
        bool scratch = false;
        uint32_t userDataCount = 0;
        uint32_t granules = 0;
        bool groupSize = false;
    };
    static uint32_t PackProgramWordCompute(const ComputeProgramWord& in);
    // A flag, the user-data count and two flags (the hull stage's resource
    // word); the newest generation keeps the count's sixth bit instead of
    // the two flags.
    virtual uint32_t PackProgramWordSimple(bool flag, uint32_t userDataCount, bool flagB, bool flagC) const {
        return (flag ? 1u : 0u) | ((userDataCount & 31u) << 1) | (flagB ? 1u << 7 : 0u) | (flagC ? 1u << 8 : 0u);
    }
    // Cumulative flags of a count (bits 2, 6, 10, 14 from 1, 2, 3, 4 on).
    static uint32_t ModeFlagsFor(uint32_t count) {
        return (count >= 1 ? 1u << 2 : 0u) | (count >= 2 ? 1u << 6 : 0u) | (count >= 3 ? 1u << 10 : 0u) |
               (count >= 4 ? 1u << 14 : 0u);
    }
    // The pixel stage's resource word: scratch, a graph flag, the user-data
    // count and local-data-share granules.
    virtual uint32_t PackProgramWordPs(bool scratch, uint32_t graphFlag, uint32_t userDataCount, uint32_t granules,
                                       bool extraInputs) const;
    // Compare records by hardware compare opcode (0-255): the opcode, the
    // compare with its operands exchanged (0xFFFF: none) and the mnemonic.
    struct CompareRecord {
        uint16_t opcode = 0xFFFF;
        uint16_t swapped = 0xFFFF;
        const char* mnemonic = nullptr;
    };
    const CompareRecord& GetCompareRecord(uint32_t index) const { return compareRecords_[index & 255u]; }
    // Fills the generation's compare records (the oldest generation has
    // its own blocks; the newer ones from Lostram on another layout).
    virtual void InitCompareTable();
    // Hardware compare opcode of a compare machine opcode under a condition
    // (1 equal ... 12 not ordered-not-equal); -1 when the generation has none.
    virtual int32_t HardwareCompareOpcode(uint32_t opcode, uint32_t condition) const;

    // The instruction word emitter of the generation, in the compiler's
    // machine-IR arena; the assembler (may be null) receives its hazard steps.
    // Defined with the emitters, so only callers that link them may call it.
    SCEmitter* CreateEmitter(MachineSession& compiler, SCAssembler* assembler) const;

protected:
    // The compare blocks of the generation (first hardware opcode per
    // compare type, -1 where the generation has none).
    struct CompareBlocks {
        int32_t f16, f32, f64, i16, u16, i32, u32, i64, u64;
        int32_t classF16, classF32, classF64;
        // How far the execution-mask form of a class compare lies.
        int32_t classExecStep;
        // Whether the scalar unit compares 64-bit values.
        bool scalar64;
    };
    virtual const CompareBlocks& Blocks() const;

private:
    int family_;
    EntryStage entryStage_{1, 5, false, 0};
    CompareRecord compareRecords_[256];
};

} // namespace sc
