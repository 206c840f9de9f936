#pragma once
// The head of the draw pipeline: waits for the driver's frame event of its
// desktop, re-initialises the desktop texture on a mode or format change and
// hands out one desktop surface per frame, carrying the overlay state, render
// mode and privacy of that moment. A thread of its own follows the driver's
// per-frame capture state.
#include <windows.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

#include "capture/OverlayStateFlags.h"
#include "core/DesktopInfo.h"
#include "core/RegionCaptureTarget.h"
#include "core/base/RecursiveLock.h"
#include "devices/OverlayParameters.h"
#include "pipelines/base/PipelineElement.h"

class DeviceOpenCL;
class DeviceOpenGL;

namespace Pipelines {

class KZRDRenderSource final : public PipelineElement {
public:
    // Driver events of the display library, each tied to one event here.
    static constexpr int kFrameEventId = 3;
    static constexpr int kFormatEventId = 29;
    static constexpr int kStateEventId = 22;
    static constexpr int kClientId = 2;
    static constexpr DWORD kFrameWaitMs = 200;
    using PrimaryInfo = std::array<uint8_t, 24>;

    KZRDRenderSource();
    ~KZRDRenderSource() override;
    KZRDRenderSource(const KZRDRenderSource&) = delete;
    KZRDRenderSource& operator=(const KZRDRenderSource&) = delete;

    void Init(const OverlayParameters& parameters);
    void SetDesktop(const Core::DesktopInfo& desktop);
    void SetRenderState(const OverlayStateFlags& flags, int32_t renderMode, bool privacy);
    void ResetRegionCapture();
    void Terminate();
    // A mode change asked for by the driver's state: the next frame loop
    // initialises the texture again.
    void RequestModeChange();

    int32_t GetInputSlotCount() override { return 0; }
    int32_t GetOutputSlotCount() override { return 1; }
    MediaResultCode QueryOutput(nqs::NQSDataPtr* item) override;

    int32_t GetFrameCount() const { return frameCount_; }
    int32_t GetRenderMode() const { return renderMode_; }
    bool GetPrivacy() const { return privacy_; }

private:
    void RegisterDriverEvents();
    void UnregisterAllDriverEvents();
    void InitKZRDTexture();
    void HandleModeEvent();
    nqs::NQSData* BuildSurface();
    void WtvmStateThread();
    // The library's answer, 0 on success.
    int QueryWtvmState(int32_t* state);
    void Post(uint32_t id, WPARAM wParam);

    Core::RecursiveLock lock_;
    std::atomic<bool> destroying_{false};
    bool stopped_ = false;
    HANDLE frameEvent_;
    HANDLE formatEvent_;
    HANDLE stateEvent_;
    HANDLE modeEvent_;
    bool textureReady_ = false;
    bool startedPosted_ = false;
    bool priorityRaised_ = false;
    PrimaryInfo primaryInfo_{};
    int32_t frameCount_ = 0;
    Core::DesktopInfo desktop_;
    DeviceOpenCL* openCL_ = nullptr;
    DeviceOpenGL* openGL_ = nullptr;
    OverlayStateFlags flags_;
    int32_t renderMode_ = 1;
    bool privacy_ = false;
    bool desktopRecordingEnabled_ = true;
    std::unique_ptr<Core::RegionCaptureTarget> regionTarget_;
    std::thread stateThread_;
};

} // namespace Pipelines
