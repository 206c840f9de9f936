#pragma once
// The compositing element of overlays that appear in the encoded video only
// (camera in the video, custom picture, game cursor, the in-video
// performance overlay): it blends the overlay's picture into the frame's
// NV12 capture buffer instead of the desktop image, at once when shown (no
// fade) and without finishing the frame.
#include "overlays/AlphaBlendElement.h"

namespace Pipelines {

class AlphaBlendElementNV12 : public AlphaBlendElement {
public:
    ~AlphaBlendElementNV12() override;

    MediaResultCode SubmitInput(const nqs::NQSDataPtr& item) override;
    MediaResultCode StopInput(int32_t slot) override;
    bool SetHidden(bool hidden) override;
    virtual void Configure(const OverlayParameters& parameters);

protected:
    // The placement is in frame pixels, without scaling or offsets.
    bool absolutePlacement_ = false;

private:
    void ReleaseNv12();

    bool nv12Hidden_ = true;
    cl_mem colourMatrix_ = nullptr;
    cl_kernel blendNv12_ = nullptr;
};

} // namespace Pipelines
