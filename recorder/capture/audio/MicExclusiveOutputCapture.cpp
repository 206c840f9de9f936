#include "capture/audio/MicExclusiveOutputCapture.h"

#include "core/Configurations.h"
#include "core/EventManager.h"
#include "core/ServiceLocator.h"
#include "core/base/EventIds.h"
#include "core/base/Logger.h"
#include "core/base/RecorderComponentId.h"

namespace Pipelines {
namespace {

constexpr uint32_t kEvents[3] = {Core::DVR_CONFIGCHANGED, Core::DVR_EVENT_PUSHTOTALK_MUTE,
                                 Core::DVR_EVENT_PUSHTOTALK_UNMUTE};

int32_t Track(int32_t index) { return index == 0 ? 0 : 1; }

} // namespace

MicExclusiveOutputCapture::MicExclusiveOutputCapture() { Start(); }

MicExclusiveOutputCapture::~MicExclusiveOutputCapture() {
    Subscribe(false);
    StopInput(0);
}

float MicExclusiveOutputCapture::GainOf(int32_t input, float boost, bool microphoneEnabled, bool pushToTalk,
                                        bool pushToTalkMuted) {
    if (Track(input) == 0) return boost;
    return microphoneEnabled && !(pushToTalk && pushToTalkMuted) ? boost : 0.0f;
}

void MicExclusiveOutputCapture::ReadSettings() {
    Core::Configurations* settings = Core::ServiceLocator::GetConfigurations();
    microphoneEnabled_ = settings->GetAudioInputCaptureEnabled();
    pushToTalk_ = settings->GetMicPushToTalkEnabled();
    boost_ = static_cast<float>(settings->GetAudioBoostLevel()) / 100.0f;
}

void MicExclusiveOutputCapture::Subscribe(bool on) {
    if (on == subscribed_) return;
    Core::EventManager* events = Core::ServiceLocator::GetEventManager();
    for (uint32_t id : kEvents) {
        if (on) {
            events->RegisterForEvent(Core::kDvrManagerComponent, id, this);
        } else {
            events->UnregisterForEvent(Core::kDvrManagerComponent, id, this);
        }
    }
    subscribed_ = on;
}

void MicExclusiveOutputCapture::Start() {
    Subscribe(true);
    {
        Core::ScopedLock guard(&settingsLock_);
        ReadSettings();
    }
    // What a previous capture left must not open the next one's tracks.
    StopInput(0);
    stopped_ = false;
}

void MicExclusiveOutputCapture::Stop() {
    Subscribe(false);
    stopped_ = true;
}

int32_t MicExclusiveOutputCapture::OnEvent(const Core::EventArgs* args) {
    if (!args) return 0;
    if (args->id == Core::DVR_CONFIGCHANGED) {
        Core::ScopedLock guard(&settingsLock_);
        ReadSettings();
    } else if (args->id == Core::DVR_EVENT_PUSHTOTALK_MUTE) {
        Core::Logger::LogDebug(Core::kPipelineComponent, "Push to Talk Mute");
        pushToTalkMuted_ = true;
    } else if (args->id == Core::DVR_EVENT_PUSHTOTALK_UNMUTE) {
        Core::Logger::LogDebug(Core::kPipelineComponent, "Push to Talk Un-mute");
        pushToTalkMuted_ = false;
    }
    return 0;
}

void MicExclusiveOutputCapture::ScaleInput(const nqs::NQSDataPtr& item, int32_t input) {
    Core::ScopedLock guard(&settingsLock_);
    nqs::NQSAudioBuffer* audio = item->AsAudioBuffer();
    const float gain = GainOf(input, boost_, microphoneEnabled_, pushToTalk_, pushToTalkMuted_);
    if (gain == 1.0f) return;
    float* samples = static_cast<float*>(audio->GetNative());
    const int32_t n = audio->GetSampleCount();
    // Planar: the left channel at 0..n-1, the right one at n..2n-1.
    for (int32_t i = 0; i < n; ++i) {
        samples[i] *= gain;
        samples[n + i] *= gain;
    }
}

MediaResultCode MicExclusiveOutputCapture::QueueOutput(const nqs::NQSDataPtr& item, int32_t output) {
    if (!item) return MediaResult::Abort;
    Core::ScopedLock guard(&outputLocks_[output]);
    if (stopped_) return MediaResult::Ok;
    outputs_[output].push_back(item);
    return MediaResult::Ok;
}

MediaResultCode MicExclusiveOutputCapture::SubmitInput(const nqs::NQSDataPtr& item, int32_t input) {
    if (stopped_ || !item) return MediaResult::Ok;
    nqs::NQSAudioBuffer* audio = item->AsAudioBuffer();
    // Only planar stereo float is scaled here: the converters in front make
    // it, and anything else would be read past its end.
    if (!audio || audio->GetSampleFormat() != nqs::kAudioFloatPlanar || audio->GetChannelCount() != 2 ||
        !audio->GetNative() || audio->GetSampleCount() < 0) {
        return MediaResult::Ok;
    }
    const int32_t track = Track(input);
    ScaleInput(item, track);
    return QueueOutput(item, track);
}

MediaResultCode MicExclusiveOutputCapture::QueryOutput(nqs::NQSDataPtr* item, int32_t output) {
    if (stopped_) return MediaResult::EndOfStream;
    if (!item) return MediaResult::InvalidArgument;
    const int32_t track = Track(output);
    Core::ScopedLock guard(&outputLocks_[track]);
    if (stopped_) return MediaResult::EndOfStream;
    if (outputs_[track].empty()) return MediaResult::Abort;
    *item = std::move(outputs_[track].front());
    outputs_[track].pop_front();
    return MediaResult::Ok;
}

MediaResultCode MicExclusiveOutputCapture::StopInput(int32_t) {
    Core::ScopedLock settings(&settingsLock_);
    Core::ScopedLock first(&outputLocks_[0]);
    Core::ScopedLock second(&outputLocks_[1]);
    outputs_[0].clear();
    outputs_[1].clear();
    return MediaResult::Ok;
}

} // namespace Pipelines
