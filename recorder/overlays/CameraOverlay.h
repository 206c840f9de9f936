#pragma once
// The webcam's picture on the desktop frame, where the screen shows it and
// the recording sees it too (before the capture is taken): placed by the
// compositor in the camera's corner, at the camera's opacity and with the
// chroma key of the settings. While desktop-texture rendering is off the
// picture goes to the overlay program's camera window instead. A thread of
// its own takes each picture the camera announces, while the frame's state
// asks for the camera on screen.
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "core/EventManagerClient.h"
#include "overlays/AlphaBlendElement.h"

class CameraCapture;

namespace Pipelines {

class UICompositor;

class CameraOverlay : public AlphaBlendElement, public Core::EventManagerClient {
public:
    static constexpr const char16_t* kPeerName = u"524fd6ac-1765-4470-9330-d4bcdbaee7a5";
    static constexpr int32_t kStage = 2;

    CameraOverlay(std::shared_ptr<CameraCapture> camera, std::shared_ptr<UICompositor> compositor);
    ~CameraOverlay() override;

    virtual void Configure(const OverlayParameters& parameters);
    MediaResultCode SubmitInput(const nqs::NQSDataPtr& item) override;
    MediaResultCode StopInput(int32_t slot) override;
    const char16_t* GetPeerName() override { return kPeerName; }
    int32_t OnEvent(const Core::EventArgs* args) override;

    // Pictures handed on so far (to the frame or to the peer).
    uint64_t PictureCount() const { return pictures_.load(); }

private:
    void Subscribe(bool on);
    void EndThread();
    void CameraThread();
    // Under the element lock: the chroma key and the camera box.
    void UpdatePlacement();
    // Copies the camera's newest picture into copy_; false without one.
    bool CopyNewestPicture(int32_t* width, int32_t* height, int32_t* pitch);

    std::shared_ptr<CameraCapture> camera_;
    std::shared_ptr<UICompositor> compositor_;
    // Exchanged by the frame path and read by the event thread.
    std::atomic<bool> cameraShown_{false};
    std::atomic<bool> peerMode_{false};
    std::atomic<bool> quit_{false};
    std::atomic<uint64_t> pictures_{0};
    bool subscribed_ = false;
    HANDLE wake_ = nullptr;
    std::thread thread_;
    // The camera thread's own copy of the newest picture.
    std::vector<uint8_t> copy_;
};

} // namespace Pipelines
