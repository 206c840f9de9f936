/*
 * Polls an audio endpoint and turns each packet, or a long enough quiet stretch, into a
 * time-stamped buffer. Init resets the timeline, and the first QueryOutput after it arms the
 * timer. Each poll then hands out a kept gap, silence, or a packet through TakePacket. All of them
 * move lastEnd_ forward, and the next silence starts there. stateLock_ is held for the whole poll,
 * including its wait, so Stop signals an event before asking for the lock.
 */
#include "capture/audio/AudioSource.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/Configurations.h"
#include "core/EventManager.h"
#include "core/ServiceLocator.h"
#include "core/base/EventIds.h"
#include "core/base/Logger.h"
#include "core/base/PreciseTime.h"
#include "core/base/RecorderComponentId.h"
#include "core/base/WideText.h"

namespace Pipelines {
namespace {

constexpr int kPipelineComponent = 7;
constexpr int64_t kSilentInterval = 100000; // 10 ms
constexpr int32_t kSilentRate = 44100;
// Caps the wait of a poll, so it goes on even if no timer tick arrives.
constexpr DWORD kTimerWaitMs = 200;

// The time `samples` take at `rate`, from 64-bit counts so long captures do
// not drift.
int64_t Duration(int64_t samples, int32_t rate) { return samples * 10000000 / rate; }

} // namespace

// The timer resets itself with each wait it ends. The stop event stays signalled until Init clears
// it, so a stop that comes before the wait is not lost.
AudioSource::AudioSource()
    : timer_(CreateWaitableTimerW(nullptr, FALSE, nullptr)), stopEvent_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

AudioSource::~AudioSource() {
    if (timer_) {
        CancelWaitableTimer(timer_);
        CloseHandle(timer_);
    }
    if (stopEvent_) CloseHandle(stopEvent_);
    if (subscribed_) {
        Core::ServiceLocator::GetEventManager()->UnregisterForEvent(Core::kDvrManagerComponent, Core::DVR_CONFIGCHANGED,
                                                                    this);
    }
}

bool AudioSource::Init(nqs::NQSContext* context, std::shared_ptr<Devices::AudioDevice> endpoint) {
    Core::ScopedLock guard(&stateLock_);
    context_ = nqs::NQSInterfacePtr_T<nqs::NQSContext>(context);
    endpoint_ = std::move(endpoint);
    stopped_ = false;
    ResetEvent(stopEvent_);
    errorSeen_ = false;
    // Must read lastEnd_ before it is cleared below. The request to continue is used up here and
    // does not carry over to a later Init.
    gapFrom_ = continueTimeline_ ? lastEnd_ : 0;
    continueTimeline_ = false;
    lastEnd_ = 0;
    // Zero means "not known yet" for the origin, the first position and the start time; the first
    // poll or packet fills them in.
    timeOrigin_ = 0;
    firstDevicePosition_ = 0;
    startTime_ = 0;
    pendingFrames_ = 0;
    // Running without an endpoint counts as success: QueryOutput then produces the silent stream.
    if (!endpoint_) return true;
    const bool started = endpoint_->Open();
    // Only a recording endpoint follows the microphone setting; for a playback endpoint this block
    // is skipped.
    if (started && endpoint_->GetDataFlow() == eCapture) {
        isMicrophone_ = true;
        if (!subscribed_) {
            Core::ServiceLocator::GetEventManager()->RegisterForEvent(Core::kDvrManagerComponent,
                                                                      Core::DVR_CONFIGCHANGED, this);
            subscribed_ = true;
        }
        captureEnabled_ = Core::ServiceLocator::GetConfigurations()->GetAudioInputCaptureEnabled();
    }
    return started;
}

int32_t AudioSource::OnEvent(const Core::EventArgs* args) {
    if (args && args->id == Core::DVR_CONFIGCHANGED && isMicrophone_) {
        Core::ScopedLock guard(&stateLock_);
        captureEnabled_ = Core::ServiceLocator::GetConfigurations()->GetAudioInputCaptureEnabled();
    }
    return 0;
}

void AudioSource::ContinueTimeline() {
    Core::ScopedLock guard(&stateLock_);
    continueTimeline_ = true;
}

void AudioSource::Stop() {
    stopped_ = true;
    SetEvent(stopEvent_);
    // Once this lock is held no poll is running. Clearing timerRunning_ makes the first poll after
    // the next Init arm the timer with that endpoint's own period.
    Core::ScopedLock guard(&stateLock_);
    Core::Logger::LogDebug(kPipelineComponent, "AudioSource Stop %s",
                           endpoint_ ? Core::ToUtf8(endpoint_->GetName()).c_str() : "Dummy");
    timerRunning_ = false;
    CancelWaitableTimer(timer_);
}

void AudioSource::Mute() {
    // Muting has its own lock, so the caller does not wait behind a poll that holds stateLock_
    // while it sleeps.
    Core::ScopedLock guard(&muteLock_);
    muted_ = true;
}

void AudioSource::Unmute() {
    Core::ScopedLock guard(&muteLock_);
    muted_ = false;
}

bool AudioSource::IsMuted() {
    Core::ScopedLock guard(&muteLock_);
    return muted_;
}

MediaResultCode AudioSource::Fail(const char* format, ...) {
    char line[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    Core::Logger::LogError(kPipelineComponent, "%s", line);
    // Every failure is logged, but only the first since Init clears timerRunning_ and so makes the
    // next poll arm the timer again. An endpoint that keeps failing does not restart it each time.
    if (!errorSeen_) {
        errorSeen_ = true;
        timerRunning_ = false;
    }
    return MediaResult::Abort;
}

int64_t AudioSource::GetCaptureInterval() {
    const int64_t interval = endpoint_ ? endpoint_->GetDefaultDevicePeriod() : kSilentInterval;
    Core::Logger::LogDebug(kPipelineComponent, "AudioSource %s Default Interval %llu",
                           endpoint_ ? Core::ToUtf8(endpoint_->GetName()).c_str() : "Dummy",
                           static_cast<unsigned long long>(interval));
    // The period is in 100 ns units; zero or less falls back to 10 ms.
    return interval > 0 ? interval : kSilentInterval;
}

bool AudioSource::StartCaptureTimer() {
    const int64_t interval = GetCaptureInterval();
    LARGE_INTEGER due;
    // A negative due time is relative to now, so the first tick comes one interval from here.
    due.QuadPart = -interval;
    // The repeat period is in whole milliseconds: 100000 gives 10, and 101587 is cut to 10 as
    // well. Anything under a millisecond is raised to 1, since a period of 0 would make the timer
    // fire only once.
    const LONG period = static_cast<LONG>(static_cast<uint32_t>(interval) / 10000);
    if (!SetWaitableTimer(timer_, &due, period > 0 ? period : 1, nullptr, nullptr, FALSE)) {
        CancelWaitableTimer(timer_);
        return false;
    }
    timerRunning_ = true;
    return true;
}

// Silence from the end of the last buffer to now, in whole samples. A quiet
// endpoint still gives a continuous stream; the time already covered is
// never given twice.
MediaResultCode AudioSource::MakeFill(nqs::NQSDataPtr* item, int32_t format, int32_t channels, int32_t rate,
                                      int64_t now) {
    // With no earlier buffer to continue from, the silence covers the last 10 ms.
    const int64_t from = lastEnd_ ? lastEnd_ : now - kSilentInterval;
    // Rounds down to whole samples: 100050 units at 44100 Hz give 441. Those last 100000 units,
    // and because lastEnd_ moves by that duration and not to now, the other 50 count towards the
    // next fill. Less than one sample leaves the item unset and still returns Ok.
    const int64_t samples = (now - from) * rate / 10000000;
    if (samples <= 0) return MediaResult::Ok;
    nqs::NQSAudioBuffer* buffer = nullptr;
    if (context_->AllocAudioBuffer(nqs::kMemoryHost, format, channels, rate, static_cast<int32_t>(samples), &buffer) !=
            MediaResult::Ok ||
        !buffer) {
        return Fail("Failed to allocate audio buffer");
    }
    // Unsigned 8-bit sound rests at 0x80, the middle of its range; the other formats are silent at
    // zero.
    std::memset(buffer->GetNative(), format == nqs::kAudioU8 ? 0x80 : 0, static_cast<size_t>(buffer->GetSize()));
    const int64_t duration = Duration(samples, rate);
    buffer->SetPts(from);
    buffer->SetDuration(duration);
    lastEnd_ = from + duration;
    *item = nqs::NQSDataPtr::Attach(buffer);
    return MediaResult::Ok;
}

MediaResultCode AudioSource::QueryOutput(nqs::NQSDataPtr* item) {
    Core::ScopedLock guard(&stateLock_);
    if (stopped_) {
        CancelWaitableTimer(timer_);
        return MediaResult::EndOfStream;
    }
    if (!timerRunning_ && !StartCaptureTimer()) return Fail("Failed to start audio capturing timer");
    if (!startTime_) startTime_ = Core::GetPreciseTime100ns(false);
    // A packet already known to be waiting is taken at once, so a backlog drains without a timer
    // tick per packet. The result of the wait is not needed: a tick, a stop and a timeout all go
    // on to look for sound.
    if (pendingFrames_ == 0) {
        const HANDLE wakes[2] = {timer_, stopEvent_};
        WaitForMultipleObjects(2, wakes, FALSE, kTimerWaitMs);
    }
    const int64_t now = Core::GetPreciseTime100ns(false);
    // Putting the old end back into lastEnd_ makes MakeFill cover the whole change. An end at
    // 5000000 and a poll at 5800000 give 80 ms, or 3528 samples at 44100 Hz. It is done once,
    // before any packet of the new endpoint.
    if (gapFrom_) {
        lastEnd_ = gapFrom_;
        gapFrom_ = 0;
        // In the format the converter in front was set up for: the dummy
        // stream's when the endpoint did not open.
        if (endpoint_ && endpoint_->GetFormatCode() >= 0) {
            return MakeFill(item, endpoint_->GetFormatCode(), endpoint_->GetChannelCount(), endpoint_->GetSampleRate(),
                            now);
        }
        return MakeFill(item, nqs::kAudioFloatPlanar, 2, kSilentRate, now);
    }
    if (!endpoint_) {
        pendingFrames_ = 0;
        return MakeFill(item, nqs::kAudioFloatPlanar, 2, kSilentRate, now);
    }
    IAudioCaptureClient* capture = endpoint_->GetCaptureClient();
    if (!capture) return Fail("Failed to get audio data size hresult %d", static_cast<int>(E_POINTER));
    if (pendingFrames_ == 0) {
        UINT32 size = 0;
        const HRESULT hr = capture->GetNextPacketSize(&size);
        if (FAILED(hr)) return Fail("Failed to get audio data size hresult %d", static_cast<int>(hr));
        if (size == 0) {
            // A packet late by a timer tick is not a quiet endpoint: fill only
            // once more than two periods went by without one.
            if (now - (lastEnd_ ? lastEnd_ : startTime_) <= 2 * endpoint_->GetDefaultDevicePeriod()) {
                return MediaResult::Ok;
            }
            // An endpoint that has not delivered anything yet is filled from the first poll, so
            // its opening silence is not cut to 10 ms.
            if (!lastEnd_) lastEnd_ = startTime_;
            return MakeFill(item, endpoint_->GetFormatCode(), endpoint_->GetChannelCount(), endpoint_->GetSampleRate(),
                            now);
        }
        pendingFrames_ = size;
    }
    return TakePacket(item, now);
}

// Called with stateLock_ held and an endpoint present, after a packet has been announced.
MediaResultCode AudioSource::TakePacket(nqs::NQSDataPtr* item, int64_t now) {
    IAudioCaptureClient* capture = endpoint_->GetCaptureClient();
    // Cleared first, so after any failure below the next poll waits and asks for the size again.
    pendingFrames_ = 0;
    BYTE* data = nullptr;
    UINT32 frames = 0;
    DWORD flags = 0;
    uint64_t position = 0;
    // The last argument receives the packet's performance-counter time, already in 100 ns units,
    // not a frame position. That is why it can be added to a pts directly.
    HRESULT hr = capture->GetBuffer(&data, &frames, &flags, nullptr, &position);
    // An empty buffer is reported with a success code, which FAILED does not catch.
    if (FAILED(hr) || hr == AUDCLNT_S_BUFFER_EMPTY) return Fail("Failed to get audio data");
    // A break is only logged, as the packet's own time already places it after the gap. The flag
    // is ignored on the first packet, where there is no earlier sound to break from.
    if ((flags & AUDCLNT_BUFFERFLAGS_DATA_DISCONTINUITY) && timeOrigin_ != 0) {
        Core::Logger::LogDebug(kPipelineComponent,
                               "AudioSource: AUDCLNT_BUFFERFLAGS_DATA_DISCONTINUITY flag set from GetBuffer.");
    }
    // The pts would rest on a time the endpoint itself calls wrong. The packet is released first,
    // because the client hands out no other until then.
    if (flags & AUDCLNT_BUFFERFLAGS_TIMESTAMP_ERROR) {
        capture->ReleaseBuffer(frames);
        return Fail("TIMESTAMP error in audio data");
    }
    if (frames == 0) return Fail("0 frames in audio data");
    const int32_t rate = endpoint_->GetSampleRate();
    nqs::NQSAudioBuffer* buffer = nullptr;
    if (context_->AllocAudioBuffer(nqs::kMemoryHost, endpoint_->GetFormatCode(), endpoint_->GetChannelCount(), rate,
                                   static_cast<int32_t>(frames), &buffer) != MediaResult::Ok ||
        !buffer) {
        if (FAILED(capture->ReleaseBuffer(frames))) Fail("Failed to release the audio buffer");
        return Fail("Failed to allocate audio buffer");
    }
    const int64_t expected = static_cast<int64_t>(frames) * endpoint_->GetBlockAlign();
    // The copy below writes frames times the block size, 3840 bytes for 480 frames of 8 bytes, so
    // the allocation must match exactly. No smart pointer holds the buffer yet, hence the release
    // by hand.
    if (buffer->GetSize() != expected) {
        const int64_t allocated = buffer->GetSize();
        buffer->Release();
        if (FAILED(capture->ReleaseBuffer(frames))) Fail("Failed to release the audio buffer");
        return Fail("Failed to allocate audio buffer of sufficient size. Expected %d, allocated %d",
                    static_cast<int>(expected), static_cast<int>(allocated));
    }
    if (firstDevicePosition_ == 0) firstDevicePosition_ = position;
    if (timeOrigin_ == 0) timeOrigin_ = now;
    // Packet times are moved onto the recorder's clock, anchored at the first packet. If that one
    // had time 7000000 and was read at 9000000, a packet at 7100000 gets pts 9100000.
    const int64_t pts = timeOrigin_ + static_cast<int64_t>(position - firstDevicePosition_);
    const int64_t duration = Duration(frames, rate);
    buffer->SetPts(pts);
    buffer->SetDuration(duration);
    lastEnd_ = pts + duration;
    // Muted or disabled sound still yields a full-length buffer with its time, so the stream has
    // no hole.
    if (!captureEnabled_ || IsMuted() || (flags & AUDCLNT_BUFFERFLAGS_SILENT)) {
        std::memset(buffer->GetNative(), endpoint_->GetFormatCode() == nqs::kAudioU8 ? 0x80 : 0,
                    static_cast<size_t>(expected));
    } else {
        std::memcpy(buffer->GetNative(), data, static_cast<size_t>(expected));
    }
    *item = nqs::NQSDataPtr::Attach(buffer);
    // The data belongs to the capture client and may be read only until this call, so it comes
    // after the copy.
    capture->ReleaseBuffer(frames);
    UINT32 next = 0;
    hr = capture->GetNextPacketSize(&next);
    if (FAILED(hr)) {
        Fail("Failed to get next buffer size");
        return MediaResult::Abort;
    }
    // A size other than zero lets the next poll skip its wait and come straight back here.
    pendingFrames_ = next;
    return MediaResult::Ok;
}

} // namespace Pipelines
