#pragma once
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
    // Source encoding code of an inline constant; 255 when the value has none.
    virtual int InlineConstantCode32(uint32_t value) const;
    virtual int InlineConstantCode16(uint16_t value) const;
    virtual int InlineConstantCode64(uint64_t value) const;
    bool IsInlineConstant16(uint16_t v) const { return InlineConstantCode16(v) != 255; }
    bool IsInlineConstant32(uint32_t v) const { return InlineConstantCode32(v) != 255; }
    bool IsInlineConstant64(uint64_t v) const { return InlineConstantCode64(v) != 255; }

    virtual bool SubDwordCapability(uint32_t mask) const;
    virtual bool SupportsHalfFloatModes() const { return family_ >= 4; }
    virtual bool SupportsHalfResults() const { return family_ == 7; }
    virtual bool SupportsIntSourceModifiers(uint32_t opcode) const;
    virtual int OpcodeAttr2(uint32_t opcode) const;
    virtual bool OpcodeFlagBit0(uint32_t opcode) const;
    bool TestOpcodeClassFlag(uint32_t opcode) const;
    virtual bool NoSubDwordForm(uint32_t) const { return family_ <= 3; }
    // Top bit of the second half-word of the compare record of (opcode,
    // condition); targets without compare records answer no.
    virtual bool CompareRecordTopBit(uint32_t, uint32_t) const { return false; }
    virtual bool IsLegalFlatOffset(int32_t offset) const;
    virtual bool IsLegalGlobalOffset(int32_t offset) const;
    virtual bool IsLegalScratchOffset(int32_t offset) const;
    virtual uint32_t FirstUserDataRegister() const { return 0; }
    // User-data registers the generation keeps for itself ahead of the
    // stage's own, and the slots the stage may use after them.
    virtual uint32_t ReservedUserDataRegisters() const { return 0; }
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
    virtual uint32_t MaxThreadsPerGroup() const { return 1024; }
    // Whether the generation has the opcode at all: the opcode translation
    // tables give it a hardware opcode (the register swap 967 only the
    // newest generation).
    virtual bool HasOpcode(uint32_t opcode) const;

    // Stage layout of the generation.
    virtual bool HasMergedStages() const { return family_ >= 7; }
    virtual bool IsNewestStagePath() const { return family_ >= 7; }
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

    // The instruction word emitter of the generation, in the compiler's
    // machine-IR arena; the assembler (may be null) receives its hazard steps.
    // Defined with the emitters, so only callers that link them may call it.
    SCEmitter* CreateEmitter(MachineSession& compiler, SCAssembler* assembler) const;

private:
    int family_;
};

} // namespace sc
