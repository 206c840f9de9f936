#pragma once
// The per-desktop render loop on the screen: once per desktop frame the
// render source takes the driver's desktop image, the overlays draw onto it
// and the capture source lets the capturing pipeline take its copy at the
// right point of that chain. It keeps the overlay state flags from which the
// driver's render mode is chosen, tells its peer window in the overlay
// program whether to show itself and runs the process at high priority while
// it draws. The recording indicator, the camera, the chat and the recorded
// performance panel come before the capture source (the recording shows
// them); the screen-only performance panel, the in-game settings interface,
// the toolbar, the toasts and the toolbar's pointer after it (the screen
// shows them, the recording does not unless everything is captured). Screenshots are taken
// where the recording takes its frames, so they never show what only the
// screen shows.
#include <windows.h>

#include <memory>
#include <string>

#include "capture/KZRDCaptureScreenshot.h"
#include "capture/KZRDCaptureSource.h"
#include "capture/KZRDRenderSource.h"
#include "capture/OverlayStateFlags.h"
#include "core/EventManagerClient.h"
#include "devices/OverlayParameters.h"
#include "draw/FrameEndElement.h"
#include "overlays/CameraOverlay.h"
#include "overlays/ChatOverlay.h"
#include "overlays/InGameUiOverlay.h"
#include "overlays/IndicatorOverlay.h"
#include "overlays/PerfMonUiOverlay.h"
#include "overlays/PerfMonUiPip.h"
#include "overlays/ToastOverlay.h"
#include "overlays/ToolbarCursorOverlay.h"
#include "overlays/ToolbarOverlay.h"
#include "pipelines/base/Pipeline.h"

namespace Pipelines {

class DrawPipeline : public Pipeline, public Core::EventManagerClient {
public:
    static constexpr int32_t kComponentId = 7;
    // The draw pipeline's peer window in the overlay program carries it.
    static constexpr char16_t kPeerProperty[] = u"dc322a75-453b-4442-b354-801fdc243ef6";
    static constexpr UINT kShowPeerMessage = 0x800A;

    // The camera overlay shows the camera's pictures where the compositor
    // places them; without a camera it stays empty.
    explicit DrawPipeline(std::shared_ptr<CameraCapture> camera = nullptr,
                          std::shared_ptr<UICompositor> compositor = nullptr);
    ~DrawPipeline() override;

    // Starts the overlay program whose windows show overlays as peers.
    void LaunchOverlayProgram();
    MediaResultCode StartDrawing(const OverlayParameters& parameters);
    MediaResultCode Stop() override;

    void ApplyOverlayState(const OverlayStateFlags& flags);
    void RefreshOverlayFlags();
    void SetKzrdRendering(bool on);
    bool IsKzrdRendering();
    void SetPrivacy(bool privacy);
    void SetDesktop(const Core::DesktopInfo& desktop);
    // The controller's toasts: identity packs the icon's picture id (low)
    // and the title's string id (high); the text goes on a line of its own.
    void ShowToast(const Core::DesktopInfo& desktop, uint64_t identity, const std::u16string& text);
    // A still image of the desktop to path: from the desktop image of the
    // coming frames (waiting while the pipeline is stopped), or copied from
    // the screen with GDI at once.
    void TakeScreenshot(const Core::DesktopInfo& desktop, const std::u16string& fileType, const std::u16string& path,
                        bool useGdi);
    // The toast timed out: hidden from the next frame on.
    void HideToast();
    // The toolbar opened in a game, or null when it closed. Event window's
    // thread.
    void SetToolbar(Core::DVRToolBar* toolbar);
    // The stream's chat panel, or null; the chat overlay shows it while it
    // is started and the chat is on.
    void SetChatPanel(Core::DVRChatPanel* panel);
    // The settings application's in-game interface: over the desktop it
    // shows through the overlay's peer window (the frames are not touched);
    // through the desktop texture it is drawn into the frames while show is
    // set; hiding also hides the peer.
    void SetDesktopRegion(const Core::DesktopInfo& desktop, bool show, bool overDesktop);

    // The settings application's performance panel: composed through the
    // desktop texture and recorded, composed and shown only, or on the
    // picture-in-picture plane.
    void SetPerfUiRecorded(const Core::DesktopInfo& desktop, bool on);
    void SetPerfUiUnrecorded(const Core::DesktopInfo& desktop, bool on);
    void SetPerfUiPip(const Core::DesktopInfo& desktop, bool on);
    // The RecordPerfUI setting: a composed panel that shows moves to the
    // recorded or the screen-only variant as it says.
    void ApplyRecordPerfUi(bool record);
    // The builder's picture-in-picture view of the panel, set before the
    // first start.
    void SetPerfMonUiPip(std::shared_ptr<PerfMonUiPip> pip);
    // The performance overlays' frame threads; once, at the preload.
    void StartPerfMonUiThreads();

    // The first row of the render-mode table the flags match.
    static int32_t ChooseRenderMode(const OverlayStateFlags& flags);

    OverlayStateFlags GetFlags();
    std::shared_ptr<KZRDCaptureSource> GetCaptureSource() const { return captureSource_; }
    std::shared_ptr<KZRDRenderSource> GetRenderSource() const { return renderSource_; }
    std::shared_ptr<InGameUiOverlay> GetInGameUiOverlay() const { return inGameUi_; }
    std::shared_ptr<ToolbarOverlay> GetToolbarOverlay() const { return toolbar_; }
    std::shared_ptr<IndicatorOverlay> GetIndicatorOverlay() const { return indicator_; }
    std::shared_ptr<CameraOverlay> GetCameraOverlay() const { return camera_; }
    std::shared_ptr<ChatOverlay> GetChatOverlay() const { return chat_; }
    std::shared_ptr<ToolbarCursorOverlay> GetToolbarCursorOverlay() const { return toolbarCursor_; }
    std::shared_ptr<KZRDCaptureScreenshot> GetScreenshot() const { return screenshot_; }

    int32_t OnEvent(const Core::EventArgs* args) override;

private:
    void RaiseTimerResolution();

    OverlayStateFlags flags_;
    bool privacy_ = false;
    DWORD savedPriorityClass_ = 0;
    bool registered_ = false;
    std::shared_ptr<KZRDRenderSource> renderSource_;
    std::shared_ptr<KZRDCaptureSource> captureSource_;
    std::shared_ptr<IndicatorOverlay> indicator_;
    std::shared_ptr<CameraOverlay> camera_;
    std::shared_ptr<ChatOverlay> chat_;
    std::shared_ptr<InGameUiOverlay> inGameUi_;
    std::shared_ptr<PerfMonUiOverlay> perfUiRecorded_;
    std::shared_ptr<PerfMonUiOverlay> perfUiScreen_;
    std::shared_ptr<PerfMonUiPip> perfPip_;
    std::shared_ptr<ToastOverlay> toast_;
    std::shared_ptr<ToolbarOverlay> toolbar_;
    std::shared_ptr<ToolbarCursorOverlay> toolbarCursor_;
    std::shared_ptr<FrameEndElement> frameEnd_;
    std::shared_ptr<KZRDCaptureScreenshot> screenshot_;
};

} // namespace Pipelines
