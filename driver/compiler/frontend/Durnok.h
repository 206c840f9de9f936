#pragma once

#include "HwLimits.h"

class Durnok : public HwLimits {
public:
    using HwLimits::HwLimits;

    int32_t ConstantC() const override { return 1; }
    bool IsVertexOrPixelStage() const override { return StageKind() == 0 || StageKind() == 1; }
    // Durnok hands out its own constant numbers 2-127, shared by the three
    // classes.
    int32_t AllocateConstantRegister(int32_t registerClass, int32_t mode, int32_t fallback, bool mayFail) override
    {
        if ((registerClass == 13 && mode == 1) || registerClass == 14 || registerClass == 15)
            return NextFree(ownConstants_, ownCursor_, mayFail);
        return fallback;
    }
};
