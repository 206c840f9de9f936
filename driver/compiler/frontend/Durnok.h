#pragma once

#include "HwLimits.h"

class Durnok : public HwLimits {
public:
    using HwLimits::HwLimits;
};
