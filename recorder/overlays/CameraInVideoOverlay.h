#pragma once
// The webcam's picture in the encoded video: each picture the camera
// announces is copied from its front surface, uploaded and placed where the
// camera box goes on the desktop (on the encoded picture while a region is
// captured), at the camera's opacity and with the chroma key of the
// settings; shown while the frame's state has the camera active and the
// frame is not private.
#include <memory>

#include "core/EventManagerClient.h"
#include "overlays/AlphaBlendElementNV12.h"

class CameraCapture;

namespace Pipelines {

class CameraInVideoOverlay : public AlphaBlendElementNV12, public Core::EventManagerClient {
public:
    explicit CameraInVideoOverlay(std::shared_ptr<CameraCapture> camera);
    ~CameraInVideoOverlay() override;

    MediaResultCode SubmitInput(const nqs::NQSDataPtr& item) override;
    MediaResultCode StopInput(int32_t slot) override;
    void Configure(const OverlayParameters& parameters) override;
    int32_t OnEvent(const Core::EventArgs* args) override;

private:
    void Unsubscribe();
    // Copies the camera's newest picture and places it; false without one.
    bool UpdatePicture();
    // Under the element lock; false when the box is empty.
    bool UpdatePlacement();

    std::shared_ptr<CameraCapture> camera_;
    bool active_ = false;
    bool hasPicture_ = false;
    bool subscribed_ = false;
    int32_t regionOutputWidth_ = 0;
    int32_t regionOutputHeight_ = 0;
};

} // namespace Pipelines
