#pragma once

#include "SCLostramInfo.h"

namespace sc {

// Family 5: Lostram with feature O.
class SCPravelInfo : public SCLostramInfo {
public:
    explicit SCPravelInfo(int family = 5) : SCLostramInfo(family) {}

    bool FeatureFlag(Feature f) const override { return f == kFeatureO || SCLostramInfo::FeatureFlag(f); }
};

} // namespace sc
