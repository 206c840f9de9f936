#pragma once
// The settings application's performance panel in the encoded video while
// the player sees it on the picture-in-picture plane (which the capture
// never sees) and RecordPerfUI asks for it: each new panel picture of frame
// slot 2 is read on a thread of its own and blended into the frames' NV12
// capture buffers where the plane shows it.
#include <windows.h>

#include <atomic>
#include <memory>
#include <mutex>

#include "core/EventManagerClient.h"
#include "overlays/AlphaBlendElementNV12.h"
#include "overlays/PerfMonUiPlacement.h"
#include "overlays/PictureThread.h"

namespace Pipelines {

class PerfMonUiPip;

class PerfMonUiInVideoOverlay : public AlphaBlendElementNV12, public Core::EventManagerClient {
public:
    PerfMonUiInVideoOverlay();
    ~PerfMonUiInVideoOverlay() override;

    // The picture-in-picture view whose left edge bounds a panel placed on
    // the right. Subscribes and starts the frame thread the first time.
    void Configure(const OverlayParameters& parameters, std::shared_ptr<PerfMonUiPip> neighbour);
    MediaResultCode SubmitInput(const nqs::NQSDataPtr& item) override;
    int32_t OnEvent(const Core::EventArgs* args) override;

private:
    void TakePicture();

    std::mutex placementLock_;
    PerfMonUiPlacement placement_;
    std::shared_ptr<PerfMonUiPip> neighbour_;
    std::atomic<bool> showing_{false};
    PictureThread pictures_;
    bool subscribed_ = false;
};

} // namespace Pipelines
