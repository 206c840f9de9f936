#pragma once

#include "HwLimits.h"

class Durnok : public HwLimits {
public:
    using HwLimits::HwLimits;

    int32_t ConstantC() const override { return 1; }
    bool IsVertexOrPixelStage() const override { return StageKind() == 0 || StageKind() == 1; }
};
