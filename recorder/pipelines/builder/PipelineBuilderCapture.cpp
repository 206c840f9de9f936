// The capture of the current desktop and its file output. The graph: capture
// source (output 1) -> NV12 copy -> capture buffer (queue of 10) -> encoder
// -> video splitter (queue of 60); desktop sound and microphone through their
// converters into the mixer, the mix encoded into the audio splitter; the
// file output, instant replay and a stream behind both splitters. With a separate
// microphone track the two sounds stay apart: the desktop's is encoded into
// the audio splitter, the microphone's into its own splitter and file.
#include <algorithm>
#include <cstddef>
#include <thread>

#include "builder/PipelineBuilder.h"
#include "capture/KZRDCaptureBuffer.h"
#include "capture/KZRDCaptureCopy.h"
#include "capture/KZRDCaptureSource.h"
#include "overlays/CameraInVideoOverlay.h"
#include "overlays/PerfMonUiInVideoOverlay.h"
#include "overlays/GameCursorOverlay.h"
#include "capture/audio/AudioMixer.h"
#include "capture/audio/MicExclusiveOutputCapture.h"
#include "capture/encoder/EncoderElement.h"
#include "control/base/PipelineStatistics.h"
#include "core/Configurations.h"
#include "core/ServiceLocator.h"
#include "core/base/Logger.h"
#include "core/base/PreciseTime.h"
#include "core/base/ScopeTimer.h"
#include "core/base/WideText.h"
#include "core/EventManager.h"
#include "core/base/EventIds.h"
#include "devices/AudioDevice.h"
#include "devices/AudioDeviceNotification.h"
#include "devices/CameraCapture.h"
#include "devices/CameraSelection.h"
#include "devices/DeviceDX11.h"
#include "devices/DeviceDX9.h"
#include "pipelines/audio/AudioCapturePipeline.h"
#include "pipelines/audio/AudioEncodePipeline.h"
#include "pipelines/base/NQSFactoryHelper.h"
#include "pipelines/base/Splitter.h"
#include "pipelines/output/FtlOutputPipeline.h"
#include "pipelines/output/InstantReplayOutputPipeline.h"
#include "pipelines/output/MicFileOutputPipeline.h"
#include "pipelines/output/MicInstantReplayOutputPipeline.h"
#include "pipelines/output/OutputPipeline.h"
#include "pipelines/output/StreamOutputPipeline.h"

namespace Pipelines {
namespace {

// The component id given to the logger, the scope timers and the event registrations here; an
// unregistration passes the same id as the registration it undoes.
constexpr int kPipelineComponent = 7;
// How long a stop waits for what the sources made to reach the file: the
// encoder's delay and a full packet queue on a loaded machine.
constexpr int kDrainWaitMs = 10000;
// The value of WM_DEVICECHANGE, used directly as an event id; OnCameraEvent reads the event's
// wParam and lParam as that message's.
constexpr uint32_t kDeviceChange = 0x219;
constexpr UINT kCameraRetryMs = 1000;
constexpr int32_t kFtlService = 5;

// A stream goes to the FTL ingest for its service, else through the muxer.
bool StreamsToFtl(const Core::OutputTarget& target) { return target.serviceId == kFtlService; }

// Polls every 10 ms on the calling thread and counts sleeps, not real time, so a wait can last
// somewhat longer than ms. With ms = 10000 it sleeps at most 1000 times, and the check after the
// loop still catches a condition that came true during the last sleep.
template <typename Done> bool WaitUntil(Done done, int ms) {
    for (int waited = 0; waited < ms; waited += 10) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

} // namespace

// Both conditions are needed: the pipeline has to be running, and context_ is held from a start
// until the end of its stop.
bool PipelineBuilder::IsCapturing() {
    Core::ScopedLock guard(&lock_);
    return capture_->GetState() == PipelineState::Running && context_;
}

// Desktop sound goes to input 0 and the microphone to input 1 of the element that receives both.
// The receiver depends on target_, so a start has to set target_ before it calls this. The result
// returned is that of the microphone's Configure.
int32_t PipelineBuilder::StartAudioCapture(const OutputParameters& parameters, bool initEncoders) {
    Core::Configurations* settings = Core::ServiceLocator::GetConfigurations();
    std::shared_ptr<Devices::AudioDevice> desktop;
    // With output capture turned off the pointer stays empty; the pipeline is still configured and
    // connected, just without a device.
    if (settings->GetAudioOutputCaptureEnabled()) desktop = Devices::GetConfiguredOutputAudioDevice();
    desktopAudio_->Configure(parameters, desktop);
    const int32_t result = microphoneAudio_->Configure(parameters, Devices::GetConfiguredInputAudioDevice());
    // The pair of settings this audio capture was started with. RefreshAudioInput compares against
    // it, so it has to be stored at restarts too, or each later refresh would see a difference and
    // restart the sound again.
    audioInputEnabled_ = settings->GetAudioInputCaptureEnabled();
    audioInputName_ = settings->GetAudioInputDeviceName();
    if (initEncoders) {
        if (auto encoder = audioEncode_->GetEncoder()) encoder->Init(0, 0, 0);
        if (auto encoder = microphoneEncode_->GetEncoder()) encoder->Init(0, 0, 0);
    }
    std::shared_ptr<PipelineElement> sounds = mixer_;
    // At a start target_ is the target the encoders were connected for a moment ago, so this picks
    // the element that StartCapturingPipeline has just started.
    if (!target_.secondFilePath.empty()) sounds = micExclusive_;
    desktopAudio_->Connect(parameters, sounds, 0);
    microphoneAudio_->Connect(parameters, sounds, 1);
    return result;
}

// Builds the graph from the source towards the outputs: devices and overlays are initialised, the
// encoder is created, the elements are connected and started, then the sound starts and the
// outputs are attached, still closed. SetOutput opens them afterwards. A draw pipeline must exist,
// since its capture source and overlay flags are used without a check.
int32_t PipelineBuilder::StartCapturingPipeline(const EncoderConfig& config, Core::OutputTarget target) {
    Core::ScopeTimer timer(kPipelineComponent, "StartCapturingPipeline");
    Core::ScopedLock guard(&lock_);
    // With a capture already running the call only opens the target's output on it; config is not
    // applied to the running encoder.
    if (capture_->GetState() == PipelineState::Running) return SetOutput(target, true);
    Core::EventManager* events = Core::ServiceLocator::GetEventManager();
    // Registered before RefreshCamera opens the camera: a failed open posts this event, and its
    // handler schedules the retry.
    events->RegisterForEvent(kPipelineComponent, Core::DVR_EVENT_CAMERA_DEVICE_ERROR, this);
    events->RegisterForEvent(kPipelineComponent, kDeviceChange, this);
    // Set ahead of RefreshCamera, which opens the camera only when target_ is a file or a stream.
    target_ = target;
    config_ = config;
    RefreshCamera();
    const OverlayParameters& set = deviceSets_[currentDesktop_.gpu];
    context_.Reset();
    if (nqs::NQSFactory* factory = NQSFactoryHelper::Instance().GetFactory()) {
        nqs::NQSContext* context = nullptr;
        if (factory->CreateContext(&context) == MediaResult::Ok) {
            context_ = nqs::NQSInterfacePtr_T<nqs::NQSContext>::Attach(context);
        }
    }
    OutputParameters parameters;
    parameters.context = context_.Get();
    parameters.rotation = currentDesktop_.rotation;
    parameters.encoderConfig = config;
    ID3D11Device* d3d11 = set.deviceDX11 ? set.deviceDX11->GetDevice() : nullptr;
    IDirect3DDevice9* d3d9 = set.deviceDX9 ? set.deviceDX9->GetDevice() : nullptr;
    buffer_->Init(set.deviceOpenCL, d3d11, d3d9, config.width, config.height, config.frameRate);
    // Gives back the references GetDevice handed out, now that Init has had the devices. Either
    // pointer is null when the device set lacks that device.
    if (d3d11) d3d11->Release();
    if (d3d9) d3d9->Release();
    copy_->Init(set.deviceOpenCL, config.width, config.height, config.frameRate, buffer_.get());
    cursor_->Configure(set);
    // A captured region is encoded at the configuration's size: the camera
    // box is measured on that picture.
    OverlayParameters inVideo = set;
    inVideo.regionOutputWidth = config.width;
    inVideo.regionOutputHeight = config.height;
    cameraInVideo_->Configure(inVideo);
    perfUiInVideo_->Configure(set, perfPip_);
    // A failed encoder creation leaves nothing behind that the next start
    // would trip over.
    if (const MediaResultCode made = encoder_->CreateEncoder(context_.Get(), config); made != MediaResult::Ok) {
        Core::Logger::LogStdString(Core::Logger::kLevelError, u"Failed to init video encoder!" + MediaResultText(made));
        // Undoes what the start has done so far. target_ is emptied and the events are
        // unregistered before RefreshCamera runs, because that call decides from the kind in
        // target_ whether the camera stays open.
        context_.Reset();
        target_ = Core::OutputTarget{};
        events->UnregisterForEvent(kPipelineComponent, Core::DVR_EVENT_CAMERA_DEVICE_ERROR, this);
        events->UnregisterForEvent(kPipelineComponent, kDeviceChange, this);
        RefreshCamera();
        return made;
    }
    // The state here can be anything but Running, including Ended, so the pipeline is stopped
    // before its elements are connected anew.
    capture_->Stop();
    std::shared_ptr<KZRDCaptureSource> source = draw_->GetCaptureSource();
    // A splitter waits for every output to take each item: it gets only the
    // outputs that are read (the file, instant replay, and a stream's).
    const int32_t readers = target.kind == Core::OutputTarget::Stream ? 3 : 2;
    // The number of outputs is fixed when a splitter is made, so each start makes new ones. Output
    // 0 is the file's, 1 instant replay's and 2 the stream's: a file target gets 2 outputs, a
    // stream target 3. The microphone's splitter stays at 2, as its track goes to no stream.
    videoSplitter_ = std::make_shared<Splitter>(false, readers);
    audioSplitter_ = std::make_shared<Splitter>(false, readers);
    microphoneSplitter_ = std::make_shared<Splitter>(false, 2);
    capture_->Connect(source, 1, ConnectionMode::Direct);
    capture_->ConnectSlots(copy_, 0, source, 1, 1, ConnectionMode::Direct);
    // These calls name just the element to add, so their order is the order of the graph: the
    // three overlays come after the copy and before the buffer and the encoder. The queue of 10
    // sits in front of the cursor; from there to the encoder the connections are direct.
    capture_->Connect(cursor_, 10, ConnectionMode::Queued);
    capture_->Connect(cameraInVideo_, 1, ConnectionMode::Direct);
    capture_->Connect(perfUiInVideo_, 1, ConnectionMode::Direct);
    capture_->Connect(buffer_, 1, ConnectionMode::Direct);
    capture_->Connect(encoder_, 1, ConnectionMode::Direct);
    // The queue separates the encoder from the outputs behind the splitter. At 60 packets a
    // second, 60 entries would bridge an output that stalls for one second.
    capture_->Connect(videoSplitter_, 60, ConnectionMode::Queued);
    const bool separateMicrophone = !target.secondFilePath.empty();
    // One of the two elements is started, by the same test StartAudioCapture uses for its
    // receiver. The mixer has one encoded output; the microphone-exclusive element gives the
    // desktop sound on output 0 and the microphone on output 1, each with its own encoder and
    // splitter.
    if (!separateMicrophone) {
        mixer_->Start();
        audioEncode_->Configure(parameters);
        audioEncode_->Connect(parameters, mixer_, 0, audioSplitter_, 0);
    } else {
        Core::Logger::LogDebug(kPipelineComponent, "The microphone has a track of its own: %s",
                               Core::ToUtf8(target.secondFilePath).c_str());
        micExclusive_->Start();
        audioEncode_->Configure(parameters);
        microphoneEncode_->Configure(parameters);
        audioEncode_->Connect(parameters, micExclusive_, 0, audioSplitter_, 0);
        microphoneEncode_->Connect(parameters, micExclusive_, 1, microphoneSplitter_, 0);
    }
    // The source belongs to the draw pipeline, which goes on running between captures. This flag
    // is what turns it on for a capture, and StopCapturingPipeline sets it back.
    source->SetCaptureIdle(false);
    capture_->Start();
    // A failure here does not undo the start: the outputs are still connected and the result is
    // returned at the end. A caller that gets this error therefore has a running capture, unlike
    // after a failed encoder creation.
    const int32_t result = StartAudioCapture(parameters);
    // Kept for RestartAudioCapture, which must use the same context and encoder configuration as
    // the running capture.
    audioParameters_ = parameters;
    WatchAudioEndpoints(true);
    fileOutput_->Configure(parameters, target, encoder_, audioEncode_->GetEncoder());
    fileOutput_->ConnectInputs(videoSplitter_, 0, audioSplitter_, 0);
    instantReplayOutput_->Configure(parameters, target, encoder_, audioEncode_->GetEncoder());
    instantReplayOutput_->ConnectInputs(videoSplitter_, 1, audioSplitter_, 1);
    if (readers > 2) {
        OutputPipeline* stream = StreamsToFtl(target) ? static_cast<OutputPipeline*>(ftlOutput_.get())
                                                      : static_cast<OutputPipeline*>(streamOutput_.get());
        stream->Configure(parameters, target, encoder_, audioEncode_->GetEncoder());
        stream->ConnectInputs(videoSplitter_, 2, audioSplitter_, 2);
    }
    if (separateMicrophone) {
        // No video encoder and no video splitter are given: these two outputs carry the
        // microphone's sound alone.
        micFileOutput_->Configure(parameters, target, nullptr, microphoneEncode_->GetEncoder());
        micFileOutput_->ConnectInputs(nullptr, 0, microphoneSplitter_, 0);
        micInstantReplayOutput_->Configure(parameters, target, nullptr, microphoneEncode_->GetEncoder());
        micInstantReplayOutput_->ConnectInputs(nullptr, 0, microphoneSplitter_, 1);
    }
    return result;
}

// For a file, target_ is replaced only after the main output has opened, so a refused path or a
// failed start leaves the previous target in force.
int32_t PipelineBuilder::SetOutput(Core::OutputTarget target, bool on) {
    Core::ScopedLock guard(&lock_);
    if (target.kind == Core::OutputTarget::Stream) return SetStreamOutput(target, on);
    if (target.kind == Core::OutputTarget::InstantReplay) return SetInstantReplayOutput(target, on);
    if (target.kind != Core::OutputTarget::File) return MediaResult::NotImplemented;
    if (!on) {
        const int32_t stopped = StopFileOutputs();
        // The kind is recomputed before the refresh because the camera follows it. If a file
        // closes while instant replay is still open, the kind goes from File to InstantReplay and
        // RefreshCamera closes the camera.
        RecomputeTargetKind();
        RefreshSettings();
        return stopped;
    }
    const MediaResultCode named = fileOutput_->SetPath(target.filePath);
    if (named != MediaResult::Ok) return named;
    const MediaResultCode started = fileOutput_->StartOutput();
    if (started != MediaResult::Ok) return started;
    target_ = target;
    // The assignment above has made the kind File; when a stream is open as well, this turns it
    // back into Stream.
    RecomputeTargetKind();
    RefreshSettings();
    if (!target.secondFilePath.empty()) {
        MediaResultCode microphone = micFileOutput_->SetPath(target.secondFilePath);
        if (microphone == MediaResult::Ok) microphone = micFileOutput_->StartOutput();
        if (microphone != MediaResult::Ok) {
            Core::Logger::LogError(kPipelineComponent, "The microphone track's file did not open: %d",
                                   static_cast<int>(microphone));
        }
    }
    return started;
}

// target_ itself is not replaced, only its kind is recomputed, so turning instant replay on during
// a recording leaves the kind at File. The result is the main buffer's; the microphone's is not
// part of it.
int32_t PipelineBuilder::SetInstantReplayOutput(const Core::OutputTarget& target, bool on) {
    MediaResultCode result = MediaResult::Ok;
    if (on) {
        result = instantReplayOutput_->StartOutput();
        if (!target.secondFilePath.empty()) micInstantReplayOutput_->StartOutput();
    } else {
        TerminateRingBuffer(u"");
        result = instantReplayOutput_->StopOutput();
        micInstantReplayOutput_->StopOutput();
    }
    RecomputeTargetKind();
    RefreshSettings();
    return result;
}

// Serves both for saving a clip and for ending the buffers. The microphone's buffer is handed the
// same path as the main one, and only when its output is active and a path is given.
void PipelineBuilder::TerminateRingBuffer(std::u16string path) {
    Core::ScopeTimer timer(kPipelineComponent, "TerminateRingBuffer");
    instantReplayOutput_->SaveRingBuffer(path);
    if (micInstantReplayOutput_->IsOutputActive() && !path.empty()) micInstantReplayOutput_->SaveRingBuffer(path);
}

// This and the performance panel calls below only forward to the draw pipeline. Without one the
// request is dropped and not kept for later.
void PipelineBuilder::SetDesktopRegion(Core::DesktopInfo desktop, bool show, bool overDesktop) {
    if (draw_) draw_->SetDesktopRegion(desktop, show, overDesktop);
}

void PipelineBuilder::SetCompositor(std::shared_ptr<PerfMonUiPip> pip) {
    // Kept even without a draw pipeline, because StartCapturingPipeline hands it to the in-video
    // panel. A view set while a capture runs reaches that panel at the next start.
    perfPip_ = pip;
    if (draw_) draw_->SetPerfMonUiPip(std::move(pip));
}

void PipelineBuilder::SetPerfUiRecorded(Core::DesktopInfo desktop, bool on) {
    if (draw_) draw_->SetPerfUiRecorded(desktop, on);
}

void PipelineBuilder::SetPerfUiUnrecorded(Core::DesktopInfo desktop, bool on) {
    if (draw_) draw_->SetPerfUiUnrecorded(desktop, on);
}

void PipelineBuilder::SetPerfUiPip(Core::DesktopInfo desktop, bool on) {
    if (draw_) draw_->SetPerfUiPip(desktop, on);
}

bool PipelineBuilder::TakeScreenshot(Core::DesktopInfo desktop, std::u16string fileType, std::u16string path,
                                     bool useGdi) {
    if (!draw_) return false;
    draw_->TakeScreenshot(desktop, fileType, path, useGdi);
    return true;
}

void PipelineBuilder::CaptureInstantReplay(std::u16string path) {
    Core::ScopeTimer timer(kPipelineComponent, "CaptureInstantReplay");
    TerminateRingBuffer(std::move(path));
}

int32_t PipelineBuilder::SetStreamOutput(const Core::OutputTarget& target, bool on) {
    if (!on) {
        // The stream's archive is written by the same file output a recording uses, so ending a
        // stream closes whatever file is open there.
        StopFileOutputs();
        const int32_t stopped = streamOutput_->StopOutput();
        ftlOutput_->StopOutput();
        RecomputeTargetKind();
        RefreshSettings();
        return stopped;
    }
    // Only the kind of stream the capture was started for is connected.
    if (target_.kind != Core::OutputTarget::Stream || StreamsToFtl(target) != StreamsToFtl(target_)) {
        // A capture started with serviceId 5 has the FTL output on output 2 of its splitters, so a
        // target with serviceId 1 is refused here, and the other way round.
        return MediaResult::NotImplemented;
    }
    OutputPipeline* stream = StreamsToFtl(target) ? static_cast<OutputPipeline*>(ftlOutput_.get())
                                                  : static_cast<OutputPipeline*>(streamOutput_.get());
    const MediaResultCode addressed = stream->SetPath(target.streamAddress);
    // A failed ingest connect is reported by the FTL output itself; its
    // output still opens, and sends nothing.
    if (addressed != MediaResult::Ok && !StreamsToFtl(target)) return addressed;
    const MediaResultCode started = stream->StartOutput();
    if (started != MediaResult::Ok) return started;
    // Only an FTL target gets here with a failed address, as the muxer's failure has already
    // returned. The output just opened is closed again and the connect's answer is passed on, with
    // target_ unchanged.
    if (addressed != MediaResult::Ok) {
        stream->StopOutput();
        return addressed;
    }
    if (!target.filePath.empty()) {
        MediaResultCode archive = fileOutput_->SetPath(target.filePath);
        if (archive == MediaResult::Ok) archive = fileOutput_->StartOutput();
        if (archive != MediaResult::Ok) {
            Core::Logger::LogError(kPipelineComponent, "The stream's archive did not open: %d",
                                   static_cast<int>(archive));
        }
    }
    target_ = target;
    // A stream takes the encoder's whole attention: instant replay ends.
    TerminateRingBuffer(u"");
    RecomputeTargetKind();
    RefreshSettings();
    return started;
}

// The order of the tests is the priority. A stream with an archive has both its stream output and
// the file output open and counts as Stream; once both are closed and instant replay is still on,
// it becomes InstantReplay.
void PipelineBuilder::RecomputeTargetKind() {
    // With none open the kind stays that of the last output open.
    if (streamOutput_->IsOutputActive() || ftlOutput_->IsOutputActive()) {
        target_.kind = Core::OutputTarget::Stream;
    } else if (fileOutput_->IsOutputActive()) {
        target_.kind = Core::OutputTarget::File;
    } else if (instantReplayOutput_->IsOutputActive()) {
        target_.kind = Core::OutputTarget::InstantReplay;
    }
}

int32_t PipelineBuilder::StopFileOutputs() {
    // SetOutput and SetStreamOutput get here with the lock already held, which works because it is
    // recursive.
    Core::ScopedLock guard(&lock_);
    const MediaResultCode video = fileOutput_->StopOutput();
    if (micFileOutput_->IsOutputActive() && micFileOutput_->StopOutput() != MediaResult::Ok) {
        Core::Logger::LogError(kPipelineComponent, "The microphone track's file was not finished");
    }
    return video;
}

// The order is what keeps the end of the recording: mark the end time, idle the source, wait for
// the drain, stop the sound, close the outputs, then take the graph apart. The lock is held
// throughout, and the two waits can add up to about 20 seconds. Without a running capture the
// waits and the closing of outputs are skipped, but the rest is still torn down.
int32_t PipelineBuilder::StopCapturingPipeline(Core::OutputTarget* target) {
    Core::ScopeTimer timer(kPipelineComponent, "StopCapturingPipeline");
    Core::ScopedLock guard(&lock_);
    // A retry that fired during the stop would refresh the settings and could open the camera
    // again.
    StopCameraRetry();
    std::shared_ptr<KZRDCaptureSource> source = draw_ ? draw_->GetCaptureSource() : nullptr;
    const bool capturing = capture_->GetState() == PipelineState::Running;
    if (capturing) {
        // The time is read once, so the file, microphone and stream gates share the same end. They
        // get it before the source goes idle.
        const int64_t end = Core::GetPreciseTime100ns(false);
        if (auto gate = fileOutput_->GetGate()) gate->SetEndTime(end);
        if (auto gate = micFileOutput_->GetGate()) gate->SetEndTime(end);
        if (auto gate = streamOutput_->GetGate()) gate->SetEndTime(end);
    }
    if (source) source->SetCaptureIdle(true);
    int32_t result = MediaResult::Ok;
    if (capturing) {
        // The video ends first: the end of its stream reaches the muxer only
        // after every frame the encoder still held, and it closes the gate.
        if (!WaitUntil([this] { return capture_->GetState() == PipelineState::Ended; }, kDrainWaitMs)) {
            Core::Logger::LogError(kPipelineComponent, "The capture pipeline did not drain within %d ms", kDrainWaitMs);
        }
        // Waits for the file output to close by itself once the end of the video has reached it;
        // with no file open it returns at once. A timeout is not an error here, as StopOutput is
        // called below either way.
        WaitUntil([this] { return !fileOutput_->IsOutputActive(); }, kDrainWaitMs);
    }
    if (Core::EventManager* events = Core::ServiceLocator::GetEventManager()) {
        events->UnregisterForEvent(kPipelineComponent, Core::DVR_EVENT_CAMERA_DEVICE_ERROR, this);
        events->UnregisterForEvent(kPipelineComponent, kDeviceChange, this);
    }
    WatchAudioEndpoints(false);
    // The sound is stopped only after the waits, so that audio up to the end time can still reach
    // the open file. Sources stop first, then the elements that combine them, then the encoders.
    desktopAudio_->Stop();
    microphoneAudio_->Stop();
    // Both receivers are stopped, whichever of them this capture used.
    mixer_->Stop();
    micExclusive_->Stop();
    mixer_->StopInput(0);
    micExclusive_->StopInput(0);
    audioEncode_->Stop();
    microphoneEncode_->Stop();
    if (capturing) {
        // The buffered replay is discarded; a clip that is still wanted has to be saved with
        // CaptureInstantReplay before the stop.
        TerminateRingBuffer(u"");
        instantReplayOutput_->StopOutput();
        micInstantReplayOutput_->StopOutput();
        result = fileOutput_->StopOutput();
        if (result != MediaResult::Ok) Core::Logger::LogError(kPipelineComponent, "The capture file was not finished");
        if (micFileOutput_->IsOutputActive() && micFileOutput_->StopOutput() != MediaResult::Ok) {
            Core::Logger::LogError(kPipelineComponent, "The microphone track's file was not finished");
        }
        if (streamOutput_->IsOutputActive()) streamOutput_->StopOutput();
        if (ftlOutput_->IsOutputActive()) ftlOutput_->StopOutput();
    }
    // The pipelines are stopped before the splitters they read from are released. The copy, the
    // overlays and the buffer are members reused by the next start, so only their inputs are
    // stopped.
    capture_->Stop();
    instantReplayOutput_->Stop();
    fileOutput_->Stop();
    streamOutput_->Stop();
    ftlOutput_->Stop();
    micFileOutput_->Stop();
    micInstantReplayOutput_->Stop();
    copy_->StopInput(0);
    cursor_->StopInput(0);
    cameraInVideo_->StopInput(0);
    perfUiInVideo_->StopInput(0);
    buffer_->StopInput(0);
    videoSplitter_.reset();
    audioSplitter_.reset();
    microphoneSplitter_.reset();
    // Copied out before the kind is cleared, so the caller learns what was being captured.
    // RefreshCamera then sees None and closes the camera.
    if (target) *target = target_;
    target_.kind = Core::OutputTarget::None;
    RefreshCamera();
    // The encoder was created on the context, so it is ended before the context is released.
    encoder_->TerminateEncoder();
    context_.Reset();
    if (capturing) {
        // The averages are divided by 10000, which turns 100 ns units into milliseconds: 25000
        // prints as 2.5. They are logged before the resets, which let the next capture start its
        // averages from nothing.
        PipelineStatistics* statistics = Core::ServiceLocator::GetPipelineStatistics();
        Core::Logger::LogDebug(kPipelineComponent, "Average encode time %f",
                               statistics->GetAverage(PipelineStatistics::kEncodeTime) / 10000.0);
        Core::Logger::LogDebug(kPipelineComponent, "Average NV12 capture time %f",
                               statistics->GetAverage(PipelineStatistics::kNv12CaptureTime) / 10000.0);
        Core::Logger::LogDebug(kPipelineComponent, "Average capture overlay time %f",
                               statistics->GetAverage(PipelineStatistics::kCaptureBufferTime) / 10000.0);
        statistics->Reset(PipelineStatistics::kNv12CaptureTime);
        statistics->Reset(PipelineStatistics::kEncodeTime);
        statistics->Reset(PipelineStatistics::kCaptureBufferTime);
    }
    return result;
}

// A non-null enumerator in the notification object means the callback is registered. Turning it on
// twice therefore registers once, and turning it off twice releases once. After a failed creation
// it stays null, so the next call with on tries again.
void PipelineBuilder::WatchAudioEndpoints(bool on) {
    Core::EventManager* events = Core::ServiceLocator::GetEventManager();
    if (!audioNotification_) audioNotification_ = new Devices::AudioDeviceNotification();
    if (on) {
        events->RegisterForEvent(kPipelineComponent, Core::DVR_EVENT_AUDIO_DEVICE_CHANGE_GROUPED, this);
        if (audioNotification_->enumerator) return;
        IMMDeviceEnumerator* enumerator = nullptr;
        // Without it the capture only misses endpoint changes.
        if (FAILED(CoCreateInstance(CLSID_MMDeviceEnumerator, nullptr, CLSCTX_INPROC_SERVER, IID_IMMDeviceEnumerator,
                                    reinterpret_cast<void**>(&enumerator))) ||
            !enumerator) {
            Core::Logger::LogError(kPipelineComponent, "Failed to create the audio endpoint enumerator");
            return;
        }
        audioNotification_->enumerator = enumerator;
        enumerator->RegisterEndpointNotificationCallback(audioNotification_);
        return;
    }
    events->UnregisterForEvent(kPipelineComponent, Core::DVR_EVENT_AUDIO_DEVICE_CHANGE_GROUPED, this);
    if (IMMDeviceEnumerator* enumerator = audioNotification_->enumerator) {
        // The callback is removed while the enumerator is still held; the reference kept since the
        // registration is released after that.
        enumerator->UnregisterEndpointNotificationCallback(audioNotification_);
        enumerator->Release();
        audioNotification_->enumerator = nullptr;
    }
}

// Replaces the sound sources under a running capture. ContinueTimeline is called between the stop
// and the new configuration, and only here, since a new capture does not continue an earlier one.
// The encoders are not initialised again, and both possible receivers have their input stopped.
void PipelineBuilder::RestartAudioCapture() {
    Core::ScopedLock guard(&lock_);
    if (capture_->GetState() != PipelineState::Running) return;
    desktopAudio_->Stop();
    microphoneAudio_->Stop();
    mixer_->StopInput(0);
    micExclusive_->StopInput(0);
    desktopAudio_->ContinueTimeline();
    microphoneAudio_->ContinueTimeline();
    StartAudioCapture(audioParameters_, false);
    Core::Logger::LogDebug(kPipelineComponent, "Audio pipelines restarted");
}

// The audio and camera steps compare the settings with what is in use, so calling this without a
// change restarts nothing. Both replay buffers get the same duration, which keeps a clip and its
// microphone track equally long.
void PipelineBuilder::RefreshSettings() {
    const int32_t seconds = Core::ServiceLocator::GetConfigurations()->GetInstantReplayDuration();
    instantReplayOutput_->SetDuration(seconds);
    micInstantReplayOutput_->SetDuration(seconds);
    RefreshAudioInput();
    RefreshCamera();
}

void PipelineBuilder::RefreshAudioInput() {
    Core::Configurations* settings = Core::ServiceLocator::GetConfigurations();
    const bool enabled = settings->GetAudioInputCaptureEnabled();
    const std::u16string name = settings->GetAudioInputDeviceName();
    Core::ScopedLock guard(&lock_);
    // No context means no capture to restart. Otherwise a change of either the switch or the
    // device name is enough; the restart stores the new pair, so the next refresh returns here.
    if (!context_.Get() || (enabled == audioInputEnabled_ && name == audioInputName_)) return;
    RestartAudioCapture();
}

// Instant replay alone does not open the camera. The open comes before the flag is compared
// because it updates cameraMissing_, which decides whether the overlay shows a camera. A draw
// pipeline must exist.
void PipelineBuilder::RefreshCamera() {
    const bool wanted = Core::ServiceLocator::GetConfigurations()->GetCameraEnabled() &&
                        (target_.kind == Core::OutputTarget::File || target_.kind == Core::OutputTarget::Stream);
    Core::ScopedLock guard(&lock_);
    if (wanted) OpenCameraIfChanged();
    // Re-applying the state also shows or hides the overlay peer's windows:
    // done only when the camera's part of it changes.
    OverlayStateFlags flags = draw_->GetFlags();
    if (flags.cameraActive != (wanted && !cameraMissing_)) {
        flags.cameraActive = wanted && !cameraMissing_;
        draw_->ApplyOverlayState(flags);
    }
    if (!wanted) {
        // A name that is set and not marked missing belongs to a camera whose Start succeeded, so
        // only then is there one to close. Clearing both fields makes the next wanted refresh open
        // the camera anew, even if it is the same one.
        if (!cameraName_.empty() && !cameraMissing_) camera_->Close();
        cameraMissing_ = false;
        cameraName_.clear();
    }
}

void PipelineBuilder::OpenCameraIfChanged() {
    Devices::CameraEntry camera = Devices::SelectConfiguredCamera();
    if (!camera.activate) {
        cameraMissing_ = true;
        return;
    }
    // The same camera already running is left alone, so a settings refresh does not interrupt its
    // picture.
    if (camera.name != cameraName_ || cameraMissing_) {
        cameraName_ = camera.name;
        // Its pictures go to the desktop pipeline's Direct3D 9Ex device; a
        // failure has posted the camera's error, whose retry comes back here.
        cameraMissing_ = FAILED(camera_->Start(current_.deviceDX9, camera.activate));
    }
    // Releases the reference that came with the selected camera, whether or not it was started;
    // the early return above has none to release.
    camera.activate->Release();
}

// The timer's id is also its event id, so it is needed for both calls and cleared last. Zero means
// that no retry is pending.
void PipelineBuilder::StopCameraRetry() {
    if (cameraRetryTimer_ == 0) return;
    Core::EventManager* events = Core::ServiceLocator::GetEventManager();
    events->UnregisterForEvent(kPipelineComponent, cameraRetryTimer_, this);
    events->KillTimerEvent(cameraRetryTimer_);
    cameraRetryTimer_ = 0;
}

bool PipelineBuilder::OnCameraEvent(const Core::EventArgs* args) {
    if (args->id == Core::DVR_EVENT_CAMERA_DEVICE_ERROR) {
        // Further errors while a retry is pending are taken without a second timer, so a burst of
        // errors leads to one retry.
        if (cameraRetryTimer_ != 0) return true;
        Core::EventManager* events = Core::ServiceLocator::GetEventManager();
        if (events->CreateTimerEvent(kCameraRetryMs, &cameraRetryTimer_) == 0 && cameraRetryTimer_ != 0) {
            events->RegisterForEvent(kPipelineComponent, cameraRetryTimer_, this);
        } else {
            cameraRetryTimer_ = 0;
        }
        return true;
    }
    if (cameraRetryTimer_ != 0 && args->id == cameraRetryTimer_) {
        // Stopping the timer first makes it fire once and leaves room for a new one: if the
        // reopening fails, its error event schedules the next attempt.
        StopCameraRetry();
        // Marks the camera as missing so that OpenCameraIfChanged starts it again although its
        // name has not changed.
        cameraMissing_ = true;
        RefreshSettings();
        return true;
    }
    if (args->id != kDeviceChange) return false;
    // Only a device interface's arrival can bring a missing camera back.
    const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(args->lParam);
    // wParam is tested before the header is read, because other device changes need not carry a
    // record in lParam.
    if (args->wParam != DBT_DEVICEARRIVAL || !header || header->dbch_devicetype != DBT_DEVTYP_DEVICEINTERFACE) {
        return true;
    }
    const auto* device = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_W*>(header);
    // A smaller record would make the unsigned subtraction below wrap around to a huge length. The
    // name starts at byte 28 and the structure has 32 bytes, so the smallest accepted record gives
    // (32 - 28) / 2 = 2 characters.
    if (device->dbcc_size < sizeof(DEV_BROADCAST_DEVICEINTERFACE_W)) return true;
    // The name runs to the record's end at most, whatever terminates it.
    const size_t room = (device->dbcc_size - offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name)) / sizeof(WCHAR);
    std::u16string name(device->dbcc_name, room);
    // Without a terminator find returns npos and the minimum keeps the whole name; with one at
    // index 40 of 50 characters the name is cut to 40.
    name.resize(std::min(name.find(u'\0'), name.size()));
    // The text form of a GUID with braces takes 38 characters and a terminator, so 40 is enough.
    WCHAR guid[40] = {};
    StringFromGUID2(device->dbcc_classguid, guid, 40);
    Core::Logger::LogDebug(kPipelineComponent, "WM_DEVICECHANGE 0x%08x %s %s", static_cast<unsigned>(args->wParam),
                           Core::ToUtf8(guid).c_str(), Core::ToUtf8(name).c_str());
    // The new device is not compared with the configured camera. Any interface arriving while the
    // camera is missing triggers a refresh, and the camera selection decides whether there is one
    // to open.
    if (cameraMissing_) RefreshSettings();
    return true;
}

} // namespace Pipelines
