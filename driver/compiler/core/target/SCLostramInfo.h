/*
 * Replaces part of the answers inherited through the Torvesh and Kilmaro classes, turning some
 * features on and others back off. Both switches settle their listed cases and pass the rest up
 * the chain, so dropping a case restores an older generation's answer.
 */
#pragma once

#include "SCTorveshInfo.h"

namespace sc {

// Family 4: the larger scalar register file, 16-bit compares and the new
// compare layout, the wider scalar memory offsets.
class SCLostramInfo : public SCTorveshInfo {
public:
    explicit SCLostramInfo(int family = 4) : SCTorveshInfo(family) {}

    uint32_t ScalarRegisterFileSize() const override { return 800; }
    uint32_t ExtraScalarRegisterCount(bool flag) const override { return flag ? 10 : 6; }
    bool FeatureMaskA(uint32_t bits) const override { return (bits & 0x40Fu) != 0; }
    // Narrower than the masks beside it: bits = 0x2 passes A and C but fails here.
    bool FeatureMaskB(uint32_t bits) const override { return (bits & 0x5u) != 0; }
    bool FeatureMaskC(uint32_t bits) const override { return (bits & 0xFu) != 0; }
    // The unsigned cast also rejects negatives: -1 becomes 0xFFFFFFFF, while 0 to 0xFFFFF fit.
    bool FitsScalarMemoryOffset(int32_t bytes) const override { return static_cast<uint32_t>(bytes) < 0x100000u; }
    // Halves share the 64-bit class's mode from here on.
    int FloatModeClassOfSize(int bytes) const override {
        if (bytes == 4) return 1;
        return bytes == 2 || bytes == 8 ? 2 : 0;
    }
    bool IgnoresRoundTowardZeroRequest() const override { return false; }
    uint32_t SpillStrategyLevel() const override { return 1; }
    bool FeatureFlag(Feature f) const override {
        switch (f) {
        case kFeatureB:
        case kFeatureG:
        case kFeatureI:
        case kFeatureJ:
        case kFeatureN:
        case kFeatureU:
        case kFeatureW:
        case kFeatureAO: return true;
        case kFeatureF:
        // Torvesh answers true for O and Kilmaro for R, so both must be denied here.
        case kFeatureO:
        case kFeatureR:
        case kFeatureY: return false;
        default: return SCTorveshInfo::FeatureFlag(f);
        }
    }
    uint32_t HazardWait(char which) const override {
        switch (which) {
        case 'D':
        // Raises F from Kilmaro's 4, while H still gets 4 from there.
        case 'F': return 8;
        case 'E':
        case 'G': return 20;
        default: return SCTorveshInfo::HazardWait(which);
        }
    }

protected:
    const CompareBlocks& Blocks() const override {
        // Built on the first call and shared by all instances, so the returned reference stays
        // valid.
        static const CompareBlocks kBlocks = {32, 64, 96, 160, 168, 192, 200, 224, 232, 20, 16, 18, 1, true};
        return kBlocks;
    }
};

} // namespace sc
