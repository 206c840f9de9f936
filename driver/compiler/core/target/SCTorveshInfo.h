#pragma once

#include "SCKilmaroInfo.h"

namespace sc {

// Family 3: Kilmaro with feature O and the hardware fraction.
class SCTorveshInfo : public SCKilmaroInfo {
public:
    explicit SCTorveshInfo(int family = 3) : SCKilmaroInfo(family) {}

    bool FeatureFlag(Feature f) const override { return f == kFeatureO || SCKilmaroInfo::FeatureFlag(f); }
    // The hardware fraction again, as on every later generation.
    bool PrefersFloorFract() const override { return false; }
};

} // namespace sc
