/*
 * Pairs queued desktop and microphone buffers, mixes them sample by sample, and passes each
 * finished buffer to the reader through a single slot. SubmitInput queues and mixes under
 * inputLock_, then lets go of it before HandOverOutput waits for the slot. QueryOutput empties the
 * slot and signals it free. Two auto-reset events carry that exchange, while outputLock_ guards
 * the buffer in it. Where both locks are held, inputLock_ is taken first.
 */
#include "capture/audio/AudioMixer.h"

#include <algorithm>

#include "core/Configurations.h"
#include "core/EventManager.h"
#include "core/ServiceLocator.h"
#include "core/base/EventIds.h"
#include "core/base/Logger.h"
#include "core/base/RecorderComponentId.h"

namespace Pipelines {
namespace {

constexpr int kPipelineComponent = 7;
constexpr DWORD kHandOverMs = 100;
constexpr uint32_t kEvents[3] = {Core::DVR_CONFIGCHANGED, Core::DVR_EVENT_PUSHTOTALK_MUTE,
                                 Core::DVR_EVENT_PUSHTOTALK_UNMUTE};

nqs::NQSAudioBuffer* Audio(const nqs::NQSDataPtr& item) { return item ? item->AsAudioBuffer() : nullptr; }

} // namespace

// The slot starts empty, so slotFree_ begins signalled and outputReady_ does not. Each signal lets
// one wait through, which keeps a second mix from overwriting a waiting one.
AudioMixer::AudioMixer()
    : outputReady_(CreateEventW(nullptr, FALSE, FALSE, nullptr)),
      slotFree_(CreateEventW(nullptr, FALSE, TRUE, nullptr)) {
    Start();
}

AudioMixer::~AudioMixer() {
    // Stop may already have unsubscribed; the flag keeps the mixer from unregistering twice.
    if (subscribed_) {
        Core::EventManager* events = Core::ServiceLocator::GetEventManager();
        for (uint32_t id : kEvents) events->UnregisterForEvent(Core::kDvrManagerComponent, id, this);
    }
    CloseHandle(outputReady_);
    CloseHandle(slotFree_);
}

// The volume is squeezed into 0.2 to 0.8 and the desktop gets the rest: volume 0 gives 0.2 and
// 0.8, volume 0.5 gives 0.5 each, volume 1 gives 0.8 and 0.2. A closed gate silences the
// microphone but leaves the desktop gain alone, so the desktop level does not jump with each push
// of the talk key. A disabled microphone gives the desktop its full 1.0.
AudioMixer::Gains AudioMixer::GainsFor(float volume, bool microphoneEnabled, bool gateClosed) {
    const float e = static_cast<float>(static_cast<double>(volume) * 0.6000000000000001 + 0.2);
    return Gains{microphoneEnabled && !gateClosed ? e : 0.0f, microphoneEnabled ? 1.0f - e : 1.0f};
}

void AudioMixer::ReadSettings() {
    Core::Configurations* settings = Core::ServiceLocator::GetConfigurations();
    microphoneEnabled_ = settings->GetAudioInputCaptureEnabled();
    pushToTalk_ = settings->GetMicPushToTalkEnabled();
    // Both levels are percentages: 75 becomes 0.75, and a boost of 100 leaves the mix unchanged.
    volume_ = static_cast<float>(settings->GetMicVolumeLevel()) / 100.0f;
    boost_ = static_cast<float>(settings->GetAudioBoostLevel()) / 100.0f;
}

// Runs from the constructor and again after a Stop. It subscribes once, reads fresh settings and
// drops old sound before it lets input through.
void AudioMixer::Start() {
    if (!subscribed_) {
        Core::EventManager* events = Core::ServiceLocator::GetEventManager();
        for (uint32_t id : kEvents) events->RegisterForEvent(Core::kDvrManagerComponent, id, this);
        subscribed_ = true;
    }
    ReadSettings();
    StopInput(0);
    StopInput(1);
    stopped_ = false;
}

void AudioMixer::Stop() {
    if (subscribed_) {
        Core::EventManager* events = Core::ServiceLocator::GetEventManager();
        for (uint32_t id : kEvents) events->UnregisterForEvent(Core::kDvrManagerComponent, id, this);
        subscribed_ = false;
    }
    // The flag goes up before the events are signalled, so a thread woken from either wait sees it
    // and leaves without touching the slot.
    stopped_ = true;
    SetEvent(outputReady_);
    SetEvent(slotFree_);
}

int32_t AudioMixer::OnEvent(const Core::EventArgs* args) {
    if (!args) return 0;
    if (args->id == Core::DVR_CONFIGCHANGED) {
        // MixFront reads these settings under the same lock, so one mixing pass never sees half of
        // a change.
        Core::ScopedLock guard(&inputLock_);
        ReadSettings();
    } else if (args->id == Core::DVR_EVENT_PUSHTOTALK_MUTE) {
        Core::Logger::LogDebug(kPipelineComponent, "Push to Talk Mute");
        pushToTalkMuted_ = true;
    } else if (args->id == Core::DVR_EVENT_PUSHTOTALK_UNMUTE) {
        Core::Logger::LogDebug(kPipelineComponent, "Push to Talk Un-mute");
        pushToTalkMuted_ = false;
    }
    return 0;
}

MediaResultCode AudioMixer::StopInput(int32_t) {
    Core::ScopedLock guard(&inputLock_);
    inputs_[0] = InputQueue{};
    inputs_[1] = InputQueue{};
    Core::ScopedLock output(&outputLock_);
    // A mix still waiting for the output holds the slot: dropping it must
    // free the slot too, or every later mix waits for a taker that never
    // comes and the sound stops for good (an endpoint change while the
    // encoder was behind did that).
    if (pending_) {
        pending_.Reset();
        ResetEvent(outputReady_);
        SetEvent(slotFree_);
    }
    return MediaResult::Ok;
}

// Mixes sample by sample from where the last mix stopped; a microphone that
// runs out leaves the desktop buffer waiting at the same sample.
bool AudioMixer::MixFront(nqs::NQSDataPtr* mixed) {
    InputQueue& desktop = inputs_[0];
    InputQueue& microphone = inputs_[1];
    // The gains are worked out once per pass. A desktop buffer that waited for more microphone
    // sound continues with the gains in force when mixing resumes.
    const Gains gains = GainsFor(volume_, microphoneEnabled_, pushToTalk_ && pushToTalkMuted_);
    nqs::NQSAudioBuffer* d = Audio(desktop.buffers.front());
    const int32_t n = d ? d->GetSampleCount() : 0;
    float* dl = d ? static_cast<float*>(d->GetNative()) : nullptr;
    while (desktop.offset < n) {
        // Used-up microphone buffers are dropped here, and the next one starts at its first
        // sample.
        while (!microphone.buffers.empty() &&
               (!Audio(microphone.buffers.front()) ||
                microphone.offset >= Audio(microphone.buffers.front())->GetSampleCount())) {
            microphone.buffers.pop_front();
            microphone.offset = 0;
        }
        // The desktop offset survives this return. With 480 desktop samples and 441 from the
        // microphone, samples 0 to 440 are mixed and the next pass goes on at 441.
        if (microphone.buffers.empty()) return false;
        nqs::NQSAudioBuffer* m = Audio(microphone.buffers.front());
        const int32_t mn = m->GetSampleCount();
        const float* ml = static_cast<const float*>(m->GetNative());
        const int32_t i = desktop.offset, j = microphone.offset;
        // Planar stereo keeps the whole left channel first, so the right sample sits one channel
        // length further on: n for the desktop, mn for the microphone.
        const float left = (gains.desktop * dl[i] + gains.microphone * ml[j]) * boost_;
        const float right = (gains.microphone * ml[mn + j] + gains.desktop * dl[n + i]) * boost_;
        // The two gains add up to at most 1, but a boost above 1 can push the sum past full scale.
        dl[i] = std::clamp(left, -1.0f, 1.0f);
        dl[n + i] = std::clamp(right, -1.0f, 1.0f);
        ++desktop.offset;
        ++microphone.offset;
    }
    *mixed = desktop.buffers.front();
    desktop.buffers.pop_front();
    desktop.offset = 0;
    return true;
}

MediaResultCode AudioMixer::SubmitInput(const nqs::NQSDataPtr& item, int32_t input) {
    if (stopped_ || !item || input < 0 || input > 1) return MediaResult::Ok;
    nqs::NQSDataPtr mixed;
    {
        Core::ScopedLock guard(&inputLock_);
        nqs::NQSAudioBuffer* audio = item->AsAudioBuffer();
        // Only planar stereo float is mixed: the converters in front make it.
        if (!audio || audio->GetSampleFormat() != nqs::kAudioFloatPlanar || audio->GetChannelCount() != 2) {
            return MediaResult::Ok;
        }
        inputs_[input].buffers.push_back(item);
        InputQueue& desktop = inputs_[0];
        InputQueue& microphone = inputs_[1];
        // Nothing is mixed until both inputs have sound; a buffer from one side waits in its queue
        // for the other.
        if (desktop.buffers.empty() || microphone.buffers.empty()) return MediaResult::Ok;
        // The queued spans do not meet in time yet, so both stay queued until a later buffer
        // brings them together.
        if (desktop.LastEnd() < microphone.FirstPts() || microphone.LastEnd() < desktop.FirstPts()) {
            return MediaResult::Ok;
        }
        // Microphone buffers that end before the desktop sound starts have no partner. With the
        // desktop starting at 1000000, one ending at 900000 is dropped, while one from 950000 to
        // 1050000 stays whole.
        if (microphone.FirstPts() < desktop.FirstPts()) {
            while (!microphone.buffers.empty() &&
                   microphone.buffers.front()->GetPts() + microphone.buffers.front()->GetDuration() <
                       desktop.FirstPts()) {
                microphone.buffers.pop_front();
                microphone.offset = 0;
            }
        }
        if (desktop.buffers.empty() || microphone.buffers.empty()) return MediaResult::Ok;
        if (!MixFront(&mixed)) return MediaResult::Ok;
    }
    return HandOverOutput(std::move(mixed));
}

MediaResultCode AudioMixer::HandOverOutput(nqs::NQSDataPtr mixed) {
    // The wait happens without outputLock_, because QueryOutput needs that lock to empty the slot
    // and signal it free.
    const DWORD waited = WaitForSingleObject(slotFree_, kHandOverMs);
    if (waited == WAIT_TIMEOUT) return stopped_ ? MediaResult::Ok : MediaResult::Abort;
    if (waited != WAIT_OBJECT_0) return MediaResult::Ok;
    Core::ScopedLock guard(&outputLock_);
    if (stopped_) return MediaResult::Ok;
    pending_ = std::move(mixed);
    SetEvent(outputReady_);
    return MediaResult::Ok;
}

MediaResultCode AudioMixer::QueryOutput(nqs::NQSDataPtr* item, int32_t) {
    if (stopped_) return MediaResult::EndOfStream;
    const DWORD waited = WaitForSingleObject(outputReady_, kHandOverMs);
    if (waited == WAIT_TIMEOUT) return stopped_ ? MediaResult::Ok : MediaResult::Abort;
    if (waited != WAIT_OBJECT_0) return MediaResult::Ok;
    Core::ScopedLock guard(&outputLock_);
    if (stopped_) return MediaResult::Ok;
    // A signal can arrive without a buffer, such as one left over from Stop when no reader was
    // waiting.
    if (!pending_) return MediaResult::Abort;
    *item = std::move(pending_);
    pending_.Reset();
    SetEvent(slotFree_);
    return MediaResult::Ok;
}

} // namespace Pipelines
