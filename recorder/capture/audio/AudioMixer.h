#pragma once
// The desktop sound (input 0) and the microphone (input 1), both planar
// stereo float, mixed in place in the desktop buffers: microphone volume,
// push-to-talk gate and boost applied, clamped to full scale, handed to the
// output one buffer at a time.
#include <deque>

#include <windows.h>

#include "core/EventManagerClient.h"
#include "core/base/RecursiveLock.h"
#include "pipelines/base/PipelineElement.h"

namespace Pipelines {

class AudioMixer : public PipelineElement, public Core::EventManagerClient {
public:
    AudioMixer();
    ~AudioMixer() override;
    AudioMixer(const AudioMixer&) = delete;
    AudioMixer& operator=(const AudioMixer&) = delete;

    int32_t GetInputSlotCount() override { return 2; }
    int32_t GetOutputSlotCount() override { return 1; }
    MediaResultCode SubmitInput(const nqs::NQSDataPtr&) override { return MediaResult::NotSupported; }
    MediaResultCode SubmitInput(const nqs::NQSDataPtr& item, int32_t input) override;
    MediaResultCode QueryOutput(nqs::NQSDataPtr*) override { return MediaResult::NotSupported; }
    MediaResultCode QueryOutput(nqs::NQSDataPtr* item, int32_t output) override;
    // Either input: both queues and the pending output are dropped.
    MediaResultCode StopInput(int32_t input) override;

    void Start();
    void Stop();
    int32_t OnEvent(const Core::EventArgs* args) override;

    // The gains of one mix, for a microphone volume of 0.0 to 1.0.
    struct Gains {
        float microphone;
        float desktop;
    };
    static Gains GainsFor(float volume, bool microphoneEnabled, bool gateClosed);

private:
    struct InputQueue {
        std::deque<nqs::NQSDataPtr> buffers;
        int32_t offset = 0; // next sample of the front buffer
        int64_t FirstPts() const { return buffers.front()->GetPts(); }
        int64_t LastEnd() const { return buffers.back()->GetPts() + buffers.back()->GetDuration(); }
    };

    void ReadSettings();
    // Mixes into input 0's front buffer; true with the finished buffer in `mixed`.
    bool MixFront(nqs::NQSDataPtr* mixed);
    MediaResultCode HandOverOutput(nqs::NQSDataPtr mixed);

    nqs::NQSDataPtr pending_;
    Core::RecursiveLock outputLock_;
    Core::RecursiveLock inputLock_;
    HANDLE outputReady_;
    HANDLE slotFree_;
    volatile bool stopped_ = false;
    InputQueue inputs_[2];
    bool microphoneEnabled_ = false;
    float volume_ = 0;
    float boost_ = 1.0f;
    bool pushToTalk_ = false;
    volatile bool pushToTalkMuted_ = true;
    bool subscribed_ = false;
};

} // namespace Pipelines
