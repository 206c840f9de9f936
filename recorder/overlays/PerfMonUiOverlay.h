#pragma once
// The settings application's performance panel composed over the game: its
// pictures come from frame slot 2 of the block shared with it, are read on a
// thread of their own and blended into the desktop frames (the frame blurred
// under them) on the frames whose draw state asks for the panel. The draw
// pipeline has two: the recorded one before the capture stage (render mode
// 4) and the screen-only one after it (6). While the panel is composed
// because the display's picture-in-picture plane failed, the overlay probes
// the plane every 30 s and asks the controller to reopen the panel there.
#include <windows.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "core/EventManagerClient.h"
#include "overlays/AlphaBlendElement.h"
#include "overlays/PerfMonUiPlacement.h"
#include "overlays/PictureThread.h"

namespace Pipelines {

class InGameUiOverlay;

class PerfMonUiOverlay : public AlphaBlendElement, public Core::EventManagerClient {
public:
    static constexpr int32_t kRecordedStage = 4;
    static constexpr int32_t kScreenOnlyStage = 6;
    static constexpr UINT kPipProbeMs = 30000;

    PerfMonUiOverlay();
    ~PerfMonUiOverlay() override;

    // Subscribes to the panel's events and starts the frame thread; once.
    void StartThread();
    // inVideo: the recorded variant. The neighbour's left edge bounds a
    // panel placed on the right.
    void Configure(const OverlayParameters& parameters, std::shared_ptr<InGameUiOverlay> neighbour, bool inVideo);
    MediaResultCode SubmitInput(const nqs::NQSDataPtr& item) override;
    MediaResultCode StopInput(int32_t slot) override;
    int32_t OnEvent(const Core::EventArgs* args) override;

private:
    void TakePicture();
    void ProbePip();

    std::mutex placementLock_;
    PerfMonUiPlacement placement_;
    std::u16string displayName_;
    std::shared_ptr<InGameUiOverlay> neighbour_;
    PictureThread pictures_;
    uint32_t pipTimerId_ = 0;
    std::atomic<bool> showing_{false};
    bool inVideo_ = false;
    bool subscribed_ = false;
};

} // namespace Pipelines
