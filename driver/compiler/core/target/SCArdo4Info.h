/*
 * Answers the compiler's target queries for one hardware family, mostly with constants, and leaves
 * what it does not override to the SCArdo31Info chain. The entry queries depend on the software
 * stage, the hardware stage and the split flag together, and the first user data register is
 * derived from the same offset that places a merged stage's inputs. The packers for the pixel
 * output, vertex and pixel program words take the base class's word and OR further bits into it,
 * so they can add bits but never clear one the base has set.
 */
#pragma once

#include "SCArdo31Info.h"

namespace sc {

// Family 7, the newest generation: aperture registers, signed memory
// offsets, the second mode field, no M0 limit for local data.
class SCArdo4Info : public SCArdo31Info {
public:
    explicit SCArdo4Info(int family = 7) : SCArdo31Info(family) {}

    uint32_t SharedBaseRegisterCode() const override { return 235; }
    uint32_t SharedLimitRegisterCode() const override { return 236; }
    uint32_t PrivateBaseRegisterCode() const override { return 237; }
    uint32_t PrivateLimitRegisterCode() const override { return 238; }
    uint32_t FixedValueB() const override { return 4; }
    uint32_t FixedValueC() const override { return 0; }
    // True when at least one of the low five bits is set: 0x21 passes through bit 0, while 0x20
    // alone gives false.
    bool FeatureMaskB(uint32_t bits) const override { return (bits & 0x1Fu) != 0; }
    bool NeedsM0LdsLimit() const override { return false; }
    // The merged stages' entry interface (SCArdo4EntryInterface.cpp).
    InputField SystemValueInputSlot(uint32_t kind, const EntryStage& at) const override;
    InputField SystemValueInputSlotB(uint32_t kind) const override;
    uint32_t MergedStageInputOffset(const EntryStage& at) const override;
    uint32_t EntryRegisterFloor(uint32_t count, const EntryStage& at) const override;
    // A half of a merged program finds its system inputs first and its
    // user data behind them.
    uint32_t FirstUserDataRegister() const override { return MergedStageInputOffset(CurrentEntryStage()); }
    bool UsesEntryFlag9(uint32_t) const override { return true; }
    bool IsVertexOrPixelStage(uint32_t stage) const override { return stage <= 2 || stage == 5; }
    bool IsLocalOrExportStage(uint32_t hwStage) const override { return hwStage == 0 || hwStage == 2 || hwStage == 7; }
    // Hardware stage 7 gives false here even with the flag set, unlike in IsLocalOrExportStage.
    // MergedStageInputOffset does not ask this; it tests the flag against the software stage.
    bool SplitUserDataHere(const EntryStage& at) const override {
        return at.splitUserData && (at.hwStage == 0 || at.hwStage == 2);
    }
    bool ScratchBoundsChecked(bool requested) const override { return requested; }
    uint32_t ScratchLoadOpcode(uint32_t bytes, bool flag, bool boundsChecked) const override;
    uint32_t ScratchStoreOpcode(uint32_t bytes, bool boundsChecked) const override;
    uint32_t ReservedUserDataRegisters(uint32_t, uint32_t hardwareStage) const override {
        switch (hardwareStage) {
        case 0: return 6;
        case 2:
        case 7: return 9;
        case 3: return 5;
        default: return 4;
        }
    }
    // The limits are exclusive: 0x1000 is one past 4095, the largest offset the Fits checks for A
    // and B accept, so the two have to change together.
    uint32_t MemoryOffsetLimitA() const override { return 0x1000; }
    uint32_t MemoryOffsetLimitB() const override { return 0x1000; }
    uint32_t MemoryOffsetLimitC() const override { return 0x1000; }
    int32_t MemoryOffsetMin() const override { return -4096; }
    bool FitsMemoryOffsetA(int32_t value) const override { return value >= 0 && value < 4096; }
    bool FitsMemoryOffsetB(int32_t value) const override { return value >= 0 && value < 4096; }
    // The lower end has to agree with MemoryOffsetMin; both ends together are the range of a
    // signed 13-bit number.
    bool FitsSignedMemoryOffset(int32_t value) const override { return value >= -4096 && value <= 4095; }
    // The range of a signed 21-bit number, -1048576 to 1048575.
    bool FitsScalarMemoryOffset(int32_t bytes) const override { return bytes >= -0x100000 && bytes < 0x100000; }
    bool HasModeHighField() const override { return true; }
    bool PacksMiscVector() const override { return true; }
    bool NeedsTrigRangeReduction() const override { return false; }
    uint32_t ModeHighFieldOffset() const override { return 23; }
    uint32_t ModeHighFieldWidth() const override { return 1; }
    void GetMemoryFormatTriple(uint32_t out[3]) const override {
        out[0] = 6;
        out[1] = 0;
        out[2] = 4;
    }
    uint32_t SpillStrategyLevel() const override { return 2; }
    uint32_t PopsExitingWaveIdCode() const override { return 239; }
    uint32_t MergedStageConstantA() const override { return 2; }
    uint32_t MergedStageConstantB() const override { return 24; }
    uint32_t MergedStageConstantC() const override { return 1; }
    uint32_t MergedStageConstantD() const override { return 3; }
    // A feature in neither list falls through to the parent, which is how kFeatureH stays true and
    // kFeatureO false here.
    bool FeatureFlag(Feature f) const override {
        switch (f) {
        case kFeatureK:
        case kFeatureL:
        case kFeatureP:
        case kFeatureX:
        case kFeatureZ:
        case kFeatureAA:
        case kFeatureAE:
        case kFeatureAF:
        case kFeatureAH:
        case kFeatureAI:
        case kFeatureAK: return true;
        case kFeatureC:
        case kFeatureU:
        case kFeatureV:
        case kFeatureAM: return false;
        default: return SCArdo31Info::FeatureFlag(f);
        }
    }
    uint32_t PackPixelOutputWord(const PixelOutputWord& out, bool allowReZ) const override {
        return SCArdo31Info::PackPixelOutputWord(out, allowReZ) | (out.primitiveOrdered ? 1u << 16 : 0u);
    }
    // The count is stored in two pieces, its low five bits from bit 1 and its sixth at bit 28. A
    // count of 33 with the flag set gives 1 | 2 | 0x10000000 = 0x10000003. Bits of the count above
    // the sixth are dropped, so 64 would pack as 0.
    uint32_t PackProgramWordSimple(bool flag, uint32_t userDataCount, bool, bool) const override {
        return (flag ? 1u : 0u) | ((userDataCount & 31u) << 1) | ((userDataCount >> 5 & 1u) << 28);
    }
    // The parent gets the whole structure; only the late graph flag at bit 22 and the count's
    // sixth bit at 28 are added here.
    uint32_t PackProgramWordVs(const VertexProgramWord& in) const override {
        return SCArdo31Info::PackProgramWordVs(in) | (in.graphFlagLate ? 1u << 22 : 0u) |
               ((in.userDataCount >> 5 & 1u) << 28);
    }
    // The user-data count's sixth bit has its own place; the three extra
    // pixel inputs are enabled together.
    uint32_t PackProgramWordPs(bool scratch, uint32_t graphFlag, uint32_t userDataCount, uint32_t granules,
                               bool extraInputs) const override {
        // extraInputs also goes to the parent's packer; this adds bits 25 and 26 on top.
        return SCArdo31Info::PackProgramWordPs(scratch, graphFlag, userDataCount, granules, extraInputs) |
               ((userDataCount >> 5 & 1u) << 28) | (extraInputs ? 3u << 25 : 0u);
    }
    // Only 'I' and 'J' have their own waits; other letters get the parent's.
    uint32_t HazardWait(char which) const override {
        if (which == 'I') return 1;
        if (which == 'J') return 4;
        return SCArdo31Info::HazardWait(which);
    }
};

} // namespace sc
