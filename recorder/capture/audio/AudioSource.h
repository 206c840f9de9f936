#pragma once
// An audio endpoint as a pipeline source: polled on a waitable timer of the
// endpoint's device period, each packet a time-stamped audio buffer, the
// stretches where the endpoint delivers nothing filled with silence, and
// without an endpoint a silent 44.1 kHz stereo "Dummy" stream.
#include <atomic>
#include <memory>

#include <windows.h>

#include "core/EventManagerClient.h"
#include "core/base/RecursiveLock.h"
#include "devices/AudioDevice.h"
#include "pipelines/base/PipelineElement.h"

namespace Pipelines {

class AudioSource : public PipelineElement, public Core::EventManagerClient {
public:
    AudioSource();
    ~AudioSource() override;
    AudioSource(const AudioSource&) = delete;
    AudioSource& operator=(const AudioSource&) = delete;

    int32_t GetInputSlotCount() override { return 0; }
    int32_t GetOutputSlotCount() override { return 1; }
    using PipelineElement::QueryOutput;
    MediaResultCode QueryOutput(nqs::NQSDataPtr* item) override;
    MediaResultCode StopInput(int32_t) override { return MediaResult::Ok; }

    // True without an endpoint or when it started; false when it failed to open.
    bool Init(nqs::NQSContext* context, std::shared_ptr<Devices::AudioDevice> endpoint);
    // The next Init keeps this capture's timeline: its first buffer is the
    // silence from the end of the last one handed out, so the sound after an
    // endpoint change stays beside the pictures instead of moving earlier by
    // the time the change took.
    void ContinueTimeline();
    void Stop();
    void Mute();
    void Unmute();
    bool IsMuted();

    int32_t OnEvent(const Core::EventArgs* args) override;

private:
    MediaResultCode Fail(const char* format, ...) __attribute__((format(printf, 2, 3)));
    bool StartCaptureTimer();
    int64_t GetCaptureInterval();
    MediaResultCode MakeFill(nqs::NQSDataPtr* item, int32_t format, int32_t channels, int32_t rate, int64_t now);
    MediaResultCode TakePacket(nqs::NQSDataPtr* item, int64_t now);

    Core::RecursiveLock stateLock_;
    Core::RecursiveLock muteLock_;
    std::shared_ptr<Devices::AudioDevice> endpoint_;
    bool timerRunning_ = false;
    HANDLE timer_;
    // Set by Stop before it takes the state lock: the poll that holds the
    // lock while it waits for the timer wakes at once and hands out the
    // sound up to the stop, instead of keeping Stop out for its whole wait
    // (and, taking the lock again at once, for the next ones).
    HANDLE stopEvent_;
    std::atomic<bool> stopped_{false};
    nqs::NQSInterfacePtr_T<nqs::NQSContext> context_;
    uint32_t pendingFrames_ = 0;
    // The end of the last buffer handed out (100 ns), 0 before the first.
    int64_t lastEnd_ = 0;
    bool continueTimeline_ = false;
    // Where the silence before the first buffer after a kept timeline starts.
    int64_t gapFrom_ = 0;
    int64_t timeOrigin_ = 0;
    // The first poll after Init: an endpoint quiet since then is filled.
    int64_t startTime_ = 0;
    uint64_t firstDevicePosition_ = 0;
    bool errorSeen_ = false;
    bool isMicrophone_ = false;
    bool subscribed_ = false;
    std::atomic<bool> captureEnabled_{true};
    bool muted_ = false;
};

} // namespace Pipelines
