#pragma once
// The desktop sound (input 0) and the microphone (input 1) kept apart for a
// recording with a microphone track of its own: each planar stereo float
// buffer is scaled in place by the boost and handed out on the output of
// its input, the microphone silenced while it is off or held by
// push-to-talk. Nothing is mixed or aligned; each output is encoded on its
// own, and one that is not read keeps growing until the inputs are reset.
#include <atomic>
#include <deque>

#include "core/EventManagerClient.h"
#include "core/base/RecursiveLock.h"
#include "pipelines/base/PipelineElement.h"

namespace Pipelines {

class MicExclusiveOutputCapture : public PipelineElement, public Core::EventManagerClient {
public:
    MicExclusiveOutputCapture();
    ~MicExclusiveOutputCapture() override;
    MicExclusiveOutputCapture(const MicExclusiveOutputCapture&) = delete;
    MicExclusiveOutputCapture& operator=(const MicExclusiveOutputCapture&) = delete;

    int32_t GetInputSlotCount() override { return 2; }
    int32_t GetOutputSlotCount() override { return 2; }
    MediaResultCode SubmitInput(const nqs::NQSDataPtr&) override { return MediaResult::NotSupported; }
    // Any index but 0 is the microphone.
    MediaResultCode SubmitInput(const nqs::NQSDataPtr& item, int32_t input) override;
    MediaResultCode QueryOutput(nqs::NQSDataPtr*) override { return MediaResult::NotSupported; }
    // Never waits: 44 while the output's queue is empty, 23 once stopped.
    MediaResultCode QueryOutput(nqs::NQSDataPtr* item, int32_t output) override;
    // Either input: both outputs' queues are emptied.
    MediaResultCode StopInput(int32_t input) override;
    MediaResultCode InputsEnded() override { return MediaResult::EndOfStream; }

    // Subscribes to the settings and push-to-talk events, reads the settings
    // and empties both queues; the push-to-talk state stays as the last
    // event left it.
    void Start();
    void Stop();
    int32_t OnEvent(const Core::EventArgs* args) override;

    // The gain of an input: the boost, or 0 for a microphone that is off or
    // held by push-to-talk.
    static float GainOf(int32_t input, float boost, bool microphoneEnabled, bool pushToTalk, bool pushToTalkMuted);

private:
    void ReadSettings();
    void Subscribe(bool on);
    void ScaleInput(const nqs::NQSDataPtr& item, int32_t input);
    MediaResultCode QueueOutput(const nqs::NQSDataPtr& item, int32_t output);

    Core::RecursiveLock settingsLock_;
    Core::RecursiveLock outputLocks_[2];
    std::deque<nqs::NQSDataPtr> outputs_[2];
    bool microphoneEnabled_ = false;
    float boost_ = 1.0f;
    bool pushToTalk_ = false;
    std::atomic<bool> pushToTalkMuted_{true};
    std::atomic<bool> stopped_{false};
    bool subscribed_ = false;
};

} // namespace Pipelines
