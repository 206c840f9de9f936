#pragma once

#include "ir/SCTargetInfo.h"

namespace sc {

// Family 1, the oldest generation: the base answers are its own.
class SCDurnokInfo : public SCTargetInfo {
public:
    explicit SCDurnokInfo(int family = 1) : SCTargetInfo(family) {}
};

} // namespace sc
