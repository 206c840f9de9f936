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

    int32_t LimitA() const override { return 64; }
    int32_t LimitC() const override { return 8192; }
    bool CapabilityE() const override { return true; }
    bool CapabilityH() const override { return true; }
    bool CapabilityM() const override { return true; }
    bool CapabilityO() const override { return true; }
    int32_t ConstantD() const override { return 3; }
    int32_t ConstantE() const override { return 8; }
    int32_t ConstantH() const override { return 4; }
    int32_t ConstantI() const override { return 1; }
    int32_t ExportOpcode() const override
    {
        return (StageKind() == 0 || StageKind() == 5) && RunsAsExportStage() ? 830 : 39;
    }
    bool IsExportStageVertex() const override { return StageKind() == 0 && RunsAsExportStage(); }
    bool IsLocalStageVertex() const override { return StageKind() == 0 && HardwareStage() == 0; }
    bool IsExportStageDomain() const override { return StageKind() == 5 && RunsAsExportStage(); }
};
