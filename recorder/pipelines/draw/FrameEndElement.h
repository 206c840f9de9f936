#pragma once
// Ends each desktop frame for the driver where the chain holds no overlay of
// the frame's render mode yet: flushes the draw queue and records the time
// since the frame's presentation as the overlay time, or, while the driver
// renders no desktop frames itself, tells the display library the frame is
// consumed. It passes every frame on unchanged.
#include <cstdint>
#include <initializer_list>

#include "pipelines/base/PipelineElement.h"

class DeviceOpenCL;

namespace Pipelines {

class FrameEndElement final : public PipelineElement {
public:
    void Init(DeviceOpenCL* openCL) {
        openCL_ = openCL;
        stopped_ = false;
    }
    // The render modes an overlay of the chain ends the frame of (its
    // stage): those frames are passed on untouched, ended once only.
    void SetOverlayModes(std::initializer_list<int32_t> modes) {
        overlayModes_ = 0;
        for (int32_t mode : modes)
            if (mode >= 0 && mode < 32) overlayModes_ |= 1u << mode;
    }

    int32_t GetInputSlotCount() override { return 1; }
    int32_t GetOutputSlotCount() override { return 1; }
    MediaResultCode SubmitInput(const nqs::NQSDataPtr& item) override;
    MediaResultCode QueryOutput(nqs::NQSDataPtr* item) override;
    MediaResultCode StopInput(int32_t) override;

private:
    DeviceOpenCL* openCL_ = nullptr;
    uint32_t overlayModes_ = 0;
    nqs::NQSDataPtr frame_;
    // Once its input has ended it answers the end of the stream, so an
    // element after it (the capture source when everything is captured)
    // ends too.
    bool stopped_ = false;
};

} // namespace Pipelines
