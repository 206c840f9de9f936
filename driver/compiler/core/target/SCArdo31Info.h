#pragma once

#include "SCPravelInfo.h"

namespace sc {

// Family 6: feature H (16-bit memory conversion folding) and a fixed
// scalar register stride.
class SCArdo31Info : public SCPravelInfo {
public:
    explicit SCArdo31Info(int family = 6) : SCPravelInfo(family) {}

    uint32_t ExtraScalarRegisterCount(bool) const override { return 6; }
    bool FeatureFlag(Feature f) const override {
        if (f == kFeatureH) return true;
        if (f == kFeatureO) return false;
        return SCPravelInfo::FeatureFlag(f);
    }
};

} // namespace sc
