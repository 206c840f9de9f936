#pragma once
// The recording indicator: the badge that tells the user and the viewers
// what the host is doing, in one corner of the desktop, over a blurred patch
// of the frame, or in its peer window while desktop-texture rendering is
// off. A thread of its own draws the badge whenever an event asks for it:
// the record timer's tick, a settings or audio-device change, push-to-talk.
#include <windows.h>

#include <atomic>
#include <memory>
#include <thread>

#include "capture/OverlayStateFlags.h"
#include "core/DVRSharedMemory.h"
#include "core/EventManagerClient.h"
#include "overlays/AlphaBlendElement.h"
#include "overlays/IndicatorBadge.h"

namespace Pipelines {

class IndicatorOverlay : public AlphaBlendElement, public Core::EventManagerClient {
public:
    static constexpr const char16_t* kPeerName = u"d3aac03d-d527-4b42-aaec-9466c04acc8f";
    static constexpr int32_t kStage = 1;
    static constexpr float kOpacity = 0.8f;

    IndicatorOverlay();
    ~IndicatorOverlay() override;

    virtual void Configure(const OverlayParameters& parameters);
    void SetDesktop(const Core::DesktopInfo& desktop) override;
    // The draw pipeline's state on every change; no redraw.
    void SetRegion(const OverlayStateFlags& flags, bool privacy);
    MediaResultCode SubmitInput(const nqs::NQSDataPtr& item) override;
    MediaResultCode StopInput(int32_t slot) override;
    const char16_t* GetPeerName() override { return kPeerName; }
    int32_t OnEvent(const Core::EventArgs* args) override;

    static bool MicrophoneShown(bool present, bool captureEnabled, bool pushToTalk, bool pushToTalkMuted);

    // For tests: the passes drawn so far and what the last one drew.
    uint64_t DrawCount() const { return drawCount_.load(); }
    IndicatorBadge::Inputs LastInputs();
    bool IsPeerMode() const { return peerMode_.load(); }
    bool IsPushToTalkMuted() const { return pushToTalkMuted_.load(); }
    bool IsHidden() {
        Core::ScopedLock guard(&elementLock_);
        return hidden_;
    }

private:
    void DrawThread();
    void DrawBadge();
    void Subscribe(bool on);
    void EndThread();
    // Whether a recording, a stream or instant replay runs, from the block
    // shared with the settings application (mapped once, not per frame).
    bool CaptureActive();

    // Flags shared by the drawing thread, the event thread, the draw
    // pipeline and the frame thread.
    std::atomic<bool> peerMode_{false};
    HANDLE redraw_ = nullptr;
    std::atomic<bool> quit_{false};
    std::atomic<bool> refreshMicrophone_{true};
    std::atomic<bool> microphonePresent_{false};
    std::atomic<bool> pushToTalkMuted_{true};
    OverlayStateFlags region_;
    bool privacy_ = false;
    bool configured_ = false;
    bool subscribed_ = false;
    std::thread thread_;
    std::atomic<uint64_t> drawCount_{0};
    IndicatorBadge::Inputs last_;
    std::shared_ptr<Core::DVRSharedMemory> shared_;
};

} // namespace Pipelines
