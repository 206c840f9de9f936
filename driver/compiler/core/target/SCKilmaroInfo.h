/*
 * Answers target queries for one generation by overriding the base class, so callers reach these
 * values through virtual calls. Later generations derive from this class, and a change here
 * reaches each one that does not override the same answer.
 */
#pragma once

#include "SCDurnokInfo.h"

namespace sc {

// Family 2: twice the local data share and its larger granule; the
// features it gained over the oldest generation.
class SCKilmaroInfo : public SCDurnokInfo {
public:
    explicit SCKilmaroInfo(int family = 2) : SCDurnokInfo(family) {}

    uint32_t LocalDataShareSize() const override { return 0x10000; }
    uint32_t LdsSizeShiftB() const override { return 20; }
    uint32_t LdsGranuleShift() const override { return 9; }
    bool FitsMemoryOffsetA(int32_t value) const override { return value == 0; }
    bool IgnoresRoundTowardZeroRequest() const override { return true; }
    bool WritesModeFromImmediate() const override { return true; }
    bool FractNeedsClamp() const override { return false; }
    bool PrefersFloorFract() const override { return true; }
    // Tests bit 9 alone: 0x200 gives true, 0x1FF gives false.
    bool UsesEntryFlag9(uint32_t stageFlags) const override { return (stageFlags & 0x200u) != 0; }
    bool FeatureFlag(Feature f) const override {
        switch (f) {
        case kFeatureA:
        case kFeatureE:
        case kFeatureM:
        case kFeatureAM:
        case kFeatureR: return true;
        // These need explicit cases, because a feature left out of the switch takes the parent's
        // answer.
        case kFeatureD:
        case kFeatureQ:
        case kFeatureS: return false;
        default: return SCDurnokInfo::FeatureFlag(f);
        }
    }
    uint32_t HazardWait(char which) const override {
        switch (which) {
        case 'A': return 8;
        case 'B': return 0;
        // Letters not listed here go up to the parent.
        case 'F':
        case 'H': return 4;
        default: return SCDurnokInfo::HazardWait(which);
        }
    }
};

} // namespace sc
