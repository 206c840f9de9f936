#pragma once
// The pipeline builder's device sets and desktop pipeline: one device set per
// recording GPU (the desktop texture's OpenGL device, the Direct3D 9Ex device,
// the Direct3D 11 device where it is used, and the OpenCL device bound to
// them), and the draw pipeline started on the desktop being played on. The
// capture pipelines and the outputs join when they arrive.
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "capture/encoder/EncoderConfig.h"
#include "core/DesktopInfo.h"
#include "core/EventManagerClient.h"
#include "core/base/RecursiveLock.h"
#include "devices/OverlayParameters.h"
#include "draw/DrawPipeline.h"
#include "pipelines/base/MediaResult.h"
#include "pipelines/output/OutputParameters.h"
#include "pipelines/output/OutputTarget.h"

class CameraCapture;
class DeviceDX9;
class DeviceDX11;
class DeviceOpenCL;
class DeviceOpenGL;
class Splitter;
class FileOutputPipeline;
class MicFileOutputPipeline;
class InstantReplayOutputPipeline;
class MicInstantReplayOutputPipeline;
class StreamOutputPipeline;
class FtlOutputPipeline;
class AudioCapturePipeline;
class AudioEncodePipeline;
namespace Devices {
class AudioDeviceNotification;
}

namespace Pipelines {

class AudioMixer;
class MicExclusiveOutputCapture;
class EncoderElement;
class KZRDCaptureBuffer;
class KZRDCaptureCopy;
class CameraInVideoOverlay;
class GameCursorOverlay;
class PerfMonUiPip;
class PerfMonUiInVideoOverlay;

class PipelineBuilder : public Core::EventManagerClient {
public:
    PipelineBuilder();
    virtual ~PipelineBuilder();
    PipelineBuilder(const PipelineBuilder&) = delete;
    PipelineBuilder& operator=(const PipelineBuilder&) = delete;

    // Always 0: a desktop that failed is tried again when its pipeline starts.
    int32_t PreloadDesktops(std::vector<Core::DesktopInfo> desktops);
    // 0 started; -1 refused (the capture state goes to state) or failed; a
    // display-library error code.
    int32_t StartDesktopPipeline(Core::DesktopInfo desktop, int32_t* state = nullptr);
    int32_t StopDesktopPipeline();

    bool HasDeviceSet(int32_t gpu);
    // The device set of a GPU; false when it has none.
    bool GetDeviceSet(int32_t gpu, OverlayParameters* parameters);

    // What the GPU's encoders can do; the defaults, unsupported, when the
    // encoder cannot be made and initialised.
    EncoderCaps QueryAvcEncoderCaps(OverlayParameters parameters);
    EncoderCaps QueryHevcEncoderCaps(OverlayParameters parameters);
    // "AVCCaps" and "HEVCCaps": "gpu,supported,width,height,bitrate,mbps;"
    // per device set.
    void StoreEncoderCaps();
    // 0 copied; 4 no device set for the desktop's GPU or a codec other than
    // 1 (AVC) and 2 (HEVC); 7 no record given.
    MediaResultCode GetEncoderCaps(Core::DesktopInfo desktop, int32_t codec, EncoderCaps* caps);
    DrawPipeline* GetDrawPipeline() { return draw_.get(); }
    // The desktop-sound capture, muted while the desktop shows protected content.
    AudioCapturePipeline* GetDesktopAudio() { return desktopAudio_.get(); }

    // The capture of the desktop the desktop pipeline runs on: video and
    // desktop sound encoded and split to the outputs, every output closed.
    // A target with a second file path keeps the microphone out of the mix
    // and encodes it on its own for that file. The encoder's failure, or the
    // audio capture's result.
    int32_t StartCapturingPipeline(const EncoderConfig& config, Core::OutputTarget target);
    // Ends the sources, lets what they made drain into the open file, then
    // closes it: 0, or the muxer's failure to finish the file.
    int32_t StopCapturingPipeline(Core::OutputTarget* target = nullptr);
    // Opens (on) or closes the target's output: the muxer's answer. The
    // microphone's own file opens beside a recording's, and a stream's
    // archive beside the stream; when either cannot, the main output goes on
    // without it (logged). A stream needs a capture started as one and ends
    // instant replay; the stream goes to the FTL ingest for the FTL service
    // (a refused connect answers 1) and through the muxer for the others.
    // Instant replay's own switch
    // opens its buffer (and the microphone's, with a second file path) or
    // ends it without a clip.
    int32_t SetOutput(Core::OutputTarget target, bool on);
    // Saves the instant-replay buffer as a clip at the path; buffering goes
    // on. The microphone's track goes beside it when it is kept.
    void CaptureInstantReplay(std::u16string path);
    // "" ends the buffers without a clip.
    void TerminateRingBuffer(std::u16string path);
    // Hands a screenshot job to the draw pipeline's screenshot element,
    // which answers DVR_EVENT_DESKTOP_PIPELINE_SCREENSHOT_DONE; false (no
    // answer follows) without a draw pipeline.
    bool TakeScreenshot(Core::DesktopInfo desktop, std::u16string fileType, std::u16string path, bool useGdi);
    // The in-game settings interface's region in the draw pipeline:
    // (show, over desktop) (1, 1) over the desktop, (1, 0) through the
    // desktop texture, (0, 0) hidden.
    void SetDesktopRegion(Core::DesktopInfo desktop, bool show, bool overDesktop);
    // The controller's picture-in-picture view of the performance panel,
    // handed to the draw pipeline; before PreloadDesktops.
    void SetCompositor(std::shared_ptr<PerfMonUiPip> pip);
    // The performance panel in the draw pipeline (the desktop is the one it
    // shows on): recorded, screen only, or on the picture-in-picture plane.
    void SetPerfUiRecorded(Core::DesktopInfo desktop, bool on);
    void SetPerfUiUnrecorded(Core::DesktopInfo desktop, bool on);
    void SetPerfUiPip(Core::DesktopInfo desktop, bool on);
    int32_t StopFileOutputs();
    bool IsCapturing();
    const Core::DesktopInfo& GetCurrentDesktop() const { return currentDesktop_; }

    int32_t OnEvent(const Core::EventArgs* args) override;
    // Re-applies the settings a running capture follows: a microphone turned
    // on or off, or another one chosen, restarts the audio capture; the
    // camera is opened for a file or stream capture with the camera on and
    // closed otherwise, and the draw pipeline told whether one shows.
    void RefreshSettings();
    bool IsCameraMissing() const { return cameraMissing_; }
    std::shared_ptr<CameraCapture> GetCamera() const { return camera_; }

private:
    // initEncoders: the audio encoders are set up anew, which only a start
    // may do (on a restart their threads are running).
    int32_t StartAudioCapture(const OutputParameters& parameters, bool initEncoders = true);
    // The audio capture of a running capture on the endpoints configured now;
    // the encoding and the file go on.
    void RestartAudioCapture();
    int32_t SetStreamOutput(const Core::OutputTarget& target, bool on);
    int32_t SetInstantReplayOutput(const Core::OutputTarget& target, bool on);
    // The current target's kind from the open outputs: a stream first.
    void RecomputeTargetKind();
    void RefreshAudioInput();
    void RefreshCamera();
    // The configured camera, opened when it is another one than the open one
    // or none was found last time.
    void OpenCameraIfChanged();
    void StopCameraRetry();
    // The camera's events: its error, its retry timer, a device's arrival.
    // False for any other event.
    bool OnCameraEvent(const Core::EventArgs* args);
    // Endpoint changes of the system reach the builder while a capture runs.
    void WatchAudioEndpoints(bool on);
    int32_t InitDevices(Core::DesktopInfo desktop);
    // Workstation GPUs get the driver option of the desktop texture unless
    // their texture is already on.
    void KMD_EnableDesktopTexture(int32_t gpuId);

    struct DeviceSet {
        std::unique_ptr<DeviceDX9> dx9;
        std::unique_ptr<DeviceDX11> dx11;
        std::unique_ptr<DeviceOpenGL> openGL;
        std::unique_ptr<DeviceOpenCL> openCL;
    };

    Core::RecursiveLock lock_;
    // The devices live as long as the builder, after the draw pipeline that
    // uses them; a set replaced by a later preparation stays alive with them.
    std::vector<DeviceSet> devices_;
    std::map<int32_t, OverlayParameters> deviceSets_;
    OverlayParameters current_;
    Core::DesktopInfo currentDesktop_;
    std::unique_ptr<DrawPipeline> draw_;
    std::shared_ptr<PerfMonUiPip> perfPip_;
    bool subscribed_ = false;

    // The capture: one pipeline from the capture source to the video
    // splitter, the audio pipelines into the mixer and from it to the audio
    // splitter, the file output behind both splitters. With a separate
    // microphone track the microphone-exclusive element takes the mixer's
    // place and its second output is encoded into the microphone splitter,
    // behind which the microphone's file output sits.
    std::unique_ptr<Pipeline> capture_;
    std::shared_ptr<KZRDCaptureCopy> copy_;
    std::shared_ptr<KZRDCaptureBuffer> buffer_;
    // The recorded overlays between the copy and the capture buffer: the
    // game cursor, the camera and the performance panel.
    std::shared_ptr<GameCursorOverlay> cursor_;
    std::shared_ptr<CameraInVideoOverlay> cameraInVideo_;
    // The performance panel in the video while the player sees it on the
    // picture-in-picture plane.
    std::shared_ptr<PerfMonUiInVideoOverlay> perfUiInVideo_;
    std::shared_ptr<EncoderElement> encoder_;
    std::shared_ptr<Splitter> videoSplitter_;
    std::shared_ptr<Splitter> audioSplitter_;
    std::shared_ptr<Splitter> microphoneSplitter_;
    std::shared_ptr<AudioMixer> mixer_;
    std::shared_ptr<MicExclusiveOutputCapture> micExclusive_;
    std::unique_ptr<AudioCapturePipeline> desktopAudio_;
    std::unique_ptr<AudioCapturePipeline> microphoneAudio_;
    std::unique_ptr<AudioEncodePipeline> audioEncode_;
    std::unique_ptr<AudioEncodePipeline> microphoneEncode_;
    std::unique_ptr<FileOutputPipeline> fileOutput_;
    std::unique_ptr<MicFileOutputPipeline> micFileOutput_;
    // Behind output 1 of the splitters (and of the microphone's), always
    // connected: their gates and ring keep reading while closed.
    std::unique_ptr<InstantReplayOutputPipeline> instantReplayOutput_;
    std::unique_ptr<MicInstantReplayOutputPipeline> micInstantReplayOutput_;
    // Connected for a capture started as a stream (not to an FTL ingest),
    // behind output 2 of the splitters: a splitter waits for every output
    // to take each item, so it has this output only when it is read.
    std::unique_ptr<StreamOutputPipeline> streamOutput_;
    std::unique_ptr<FtlOutputPipeline> ftlOutput_;
    nqs::NQSInterfacePtr_T<nqs::NQSContext> context_;
    Core::OutputTarget target_;
    EncoderConfig config_;
    uint32_t keepAliveTimer_ = 0;
    // Counted reference; its enumerator is held only while a capture runs.
    Devices::AudioDeviceNotification* audioNotification_ = nullptr;
    OutputParameters audioParameters_;
    bool audioInputEnabled_ = false;
    std::u16string audioInputName_;
    // No configured camera was found, or one failed a second ago.
    bool cameraMissing_ = false;
    std::u16string cameraName_;
    // The webcam, opened while a file or stream capture shows it.
    std::shared_ptr<CameraCapture> camera_;
    // Fires once, a second after a camera error, to open it again.
    uint32_t cameraRetryTimer_ = 0;
};

} // namespace Pipelines
