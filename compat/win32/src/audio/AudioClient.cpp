// A shared-mode stream on one endpoint and its capture client: a sine tone
// in packets of one device period, paced by the performance counter.
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "audio/AudioEndpoints.h"
#include "audio/ComObject.h"
#include "win32/thread.h"

extern "C" {
const IID IID_IAudioClient = {0x5a1e0004, 0x7a1d, 0x4c0e, {0x9a, 0x11, 0x56, 0x41, 0x4c, 0x54, 0x4f, 0x52}};
const IID IID_IAudioCaptureClient = {0x5a1e0005, 0x7a1d, 0x4c0e, {0x9a, 0x11, 0x56, 0x41, 0x4c, 0x54, 0x4f, 0x52}};
}

namespace win32::audio {
namespace {

constexpr REFERENCE_TIME kDefaultPeriod = 100000; // 10 ms
constexpr REFERENCE_TIME kMinimumPeriod = 30000;
constexpr double kAmplitude = 0.25;

// Converts whole seconds first and the remainder second, because multiplying the raw count by
// 10000000 at once could overflow 64 bits. With a frequency of 3000000, a count of 7500000 gives 2
// * 10000000 + 1500000 * 10000000 / 3000000 = 25000000, which is 2.5 s.
int64_t Now100ns() {
    LARGE_INTEGER counter{}, frequency{};
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    if (frequency.QuadPart <= 0) return 0;
    const int64_t f = frequency.QuadPart;
    return counter.QuadPart / f * 10000000 + counter.QuadPart % f * 10000000 / f;
}

// What the client and its capture service share.
struct Stream {
    // Guards the fields that change after construction. Produced, Waiting and Fill take no lock
    // themselves, so their callers must hold it. The model is set once, in AudioClient's
    // constructor, and is read without the lock.
    std::mutex lock;
    EndpointModel model;
    bool initialised = false;
    bool loopback = false;
    bool started = false;
    REFERENCE_TIME bufferDuration = 0;
    int64_t startTime = 0; // 100 ns, when the stream was started
    uint64_t delivered = 0; // frames released by the reader
    uint64_t pausedFrames = 0; // frames owed to the time before a Stop
    UINT32 handedOut = 0; // frames of the packet given and not released
    std::vector<uint8_t> packet;

    // Has to stay in step with kDefaultPeriod, the period clients are told: 10 ms at 44100 Hz is
    // 441 frames.
    uint32_t PeriodFrames() const { return static_cast<uint32_t>(model.sampleRate / 100); }
    // Frames the endpoint has produced since the start.
    uint64_t Produced() const {
        if (!started) return pausedFrames;
        const int64_t elapsed = Now100ns() - startTime;
        return pausedFrames + static_cast<uint64_t>(elapsed > 0 ? elapsed : 0) * model.sampleRate / 10000000;
    }
    // Offers one full period or nothing, however far the reader is behind. At 48000 Hz with 1000
    // frames produced and 480 delivered, 1000 >= 960 gives 480; once those are released, 1000 <
    // 1440 gives 0 until more time has passed.
    uint32_t Waiting() const {
        const uint64_t produced = Produced();
        return produced >= delivered + PeriodFrames() ? PeriodFrames() : 0;
    }
    void Fill(uint32_t frames) {
        const uint32_t block = static_cast<uint32_t>(model.channels * model.bits / 8);
        packet.assign(static_cast<size_t>(frames) * block, 0);
        for (uint32_t f = 0; f < frames; ++f) {
            // Time is counted from delivered and not from the start of the packet, so the sine
            // runs on without a jump between packets, and a packet released with 0 frames is
            // generated the same way again.
            const double t = static_cast<double>(delivered + f) / model.sampleRate;
            const double v = kAmplitude * std::sin(2 * M_PI * model.toneHz * t);
            for (uint32_t c = 0; c < model.channels; ++c) {
                uint8_t* at = packet.data() + static_cast<size_t>(f) * block + c * model.bits / 8;
                if (model.isFloat) {
                    const float s = static_cast<float>(v);
                    std::memcpy(at, &s, sizeof s);
                } else if (model.bits == 8) {
                    *at = static_cast<uint8_t>(128 + std::lround(v * 127));
                } else {
                    // Integer samples are signed, scaled to the largest positive value and stored
                    // low byte first. With 16 bits the peak is 0.25 * 32767 = 8191.75, rounded to
                    // 8192.
                    const int64_t full = std::llround(v * static_cast<double>((int64_t{1} << (model.bits - 1)) - 1));
                    for (uint32_t b = 0; b < model.bits / 8u; ++b) at[b] = static_cast<uint8_t>(full >> (8 * b));
                }
            }
        }
    }
};

// Shares ownership of the stream, so reading can go on after the AudioClient is released. Since
// handedOut and delivered live in the stream, several capture clients of one stream share a single
// read position and a single outstanding packet.
class CaptureClient final : public ComObject<IAudioCaptureClient> {
public:
    explicit CaptureClient(std::shared_ptr<Stream> stream)
        : ComObject(IID_IAudioCaptureClient), stream_(std::move(stream)) {}
    HRESULT WINAPI GetBuffer(BYTE** data, UINT32* frames, DWORD* flags, uint64_t* devicePosition,
                             uint64_t* qpcPosition) override {
        if (!data || !frames || !flags) return E_POINTER;
        std::lock_guard<std::mutex> lock(stream_->lock);
        *data = nullptr;
        *frames = 0;
        *flags = 0;
        // The pointer handed out leads into the stream's packet vector, which the next Fill
        // overwrites. Refusing a second packet until the first is released keeps the reader's
        // bytes in place.
        if (stream_->handedOut) return AUDCLNT_E_OUT_OF_ORDER;
        const uint32_t waiting = stream_->Waiting();
        // This is a success code, so a caller has to look at the code itself or at the zero frame
        // count, not just test for failure.
        if (waiting == 0) return AUDCLNT_S_BUFFER_EMPTY;
        stream_->Fill(waiting);
        stream_->handedOut = waiting;
        *data = stream_->packet.data();
        *frames = waiting;
        if (devicePosition) *devicePosition = stream_->delivered;
        // The start time is already set back by the frames from before a Stop, so counting from
        // frame 0 also holds after a restart. At 48000 Hz, 480 delivered frames give startTime +
        // 100000, 10 ms in.
        if (qpcPosition) {
            *qpcPosition =
                static_cast<uint64_t>(stream_->startTime) + stream_->delivered * 10000000 / stream_->model.sampleRate;
        }
        return S_OK;
    }
    // A packet is taken whole or not at all. The full count moves the read position on, 0 gives
    // the packet back so that the same frames come again, and another count fails and leaves the
    // packet outstanding.
    HRESULT WINAPI ReleaseBuffer(UINT32 frames) override {
        std::lock_guard<std::mutex> lock(stream_->lock);
        if (frames != 0 && frames != stream_->handedOut) return AUDCLNT_E_INVALID_SIZE;
        stream_->delivered += frames;
        stream_->handedOut = 0;
        return S_OK;
    }
    HRESULT WINAPI GetNextPacketSize(UINT32* frames) override {
        if (!frames) return E_POINTER;
        std::lock_guard<std::mutex> lock(stream_->lock);
        *frames = stream_->Waiting();
        return S_OK;
    }

private:
    std::shared_ptr<Stream> stream_;
};

bool SameFormat(const WAVEFORMATEX* a, const WAVEFORMATEX* b) {
    return a->wFormatTag == b->wFormatTag && a->nChannels == b->nChannels && a->nSamplesPerSec == b->nSamplesPerSec &&
           a->wBitsPerSample == b->wBitsPerSample && a->nBlockAlign == b->nBlockAlign;
}

class AudioClient final : public ComObject<IAudioClient> {
public:
    explicit AudioClient(const EndpointModel& model) : ComObject(IID_IAudioClient), stream_(new Stream) {
        stream_->model = model;
    }
    // The checks come before the first write to the stream, so a refused call leaves it
    // uninitialised and can be tried again with other arguments. After a success the settings are
    // fixed.
    HRESULT WINAPI Initialize(int mode, DWORD flags, REFERENCE_TIME duration, REFERENCE_TIME periodicity,
                              const WAVEFORMATEX* format, const GUID*) override {
        if (!format) return E_POINTER;
        std::lock_guard<std::mutex> lock(stream_->lock);
        if (stream_->initialised) return AUDCLNT_E_ALREADY_INITIALIZED;
        if (mode != AUDCLNT_SHAREMODE_SHARED || periodicity != 0 || duration < 0) return E_INVALIDARG;
        const bool loopback = (flags & AUDCLNT_STREAMFLAGS_LOOPBACK) != 0;
        if (loopback && stream_->model.flow != eRender) return AUDCLNT_E_WRONG_ENDPOINT_TYPE;
        WAVEFORMATEX* mix = MakeMixFormat(stream_->model);
        const bool same = mix && SameFormat(mix, format);
        // The mix format is a task-memory block made just for the comparison, so it is freed
        // before either outcome returns. If it could not be allocated, the format counts as
        // unsupported.
        CoTaskMemFree(mix);
        if (!same) return AUDCLNT_E_UNSUPPORTED_FORMAT;
        stream_->loopback = loopback;
        // A shorter request, 0 included, is raised to one period, so GetBufferSize reports at
        // least 480 frames at 48000 Hz.
        stream_->bufferDuration = duration < kDefaultPeriod ? kDefaultPeriod : duration;
        stream_->initialised = true;
        return S_OK;
    }
    HRESULT WINAPI GetBufferSize(UINT32* frames) override {
        if (!frames) return E_POINTER;
        std::lock_guard<std::mutex> lock(stream_->lock);
        if (!stream_->initialised) return AUDCLNT_E_NOT_INITIALIZED;
        *frames = static_cast<UINT32>(stream_->bufferDuration * stream_->model.sampleRate / 10000000);
        return S_OK;
    }
    HRESULT WINAPI GetStreamLatency(REFERENCE_TIME* latency) override {
        if (!latency) return E_POINTER;
        *latency = kDefaultPeriod;
        return S_OK;
    }
    HRESULT WINAPI GetCurrentPadding(UINT32* frames) override {
        if (!frames) return E_POINTER;
        std::lock_guard<std::mutex> lock(stream_->lock);
        if (!stream_->initialised) return AUDCLNT_E_NOT_INITIALIZED;
        *frames = stream_->Waiting();
        return S_OK;
    }
    HRESULT WINAPI IsFormatSupported(int mode, const WAVEFORMATEX* format, WAVEFORMATEX** closest) override {
        if (!format) return E_POINTER;
        // No alternative format is offered; the pointer is cleared so that the caller does not
        // free a stray value.
        if (closest) *closest = nullptr;
        if (mode != AUDCLNT_SHAREMODE_SHARED) return AUDCLNT_E_UNSUPPORTED_FORMAT;
        WAVEFORMATEX* mix = MakeMixFormat(stream_->model);
        const bool same = mix && SameFormat(mix, format);
        CoTaskMemFree(mix);
        return same ? S_OK : AUDCLNT_E_UNSUPPORTED_FORMAT;
    }
    HRESULT WINAPI GetMixFormat(WAVEFORMATEX** format) override {
        if (!format) return E_POINTER;
        *format = MakeMixFormat(stream_->model);
        return *format ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT WINAPI GetDevicePeriod(REFERENCE_TIME* defaultPeriod, REFERENCE_TIME* minimumPeriod) override {
        if (!defaultPeriod && !minimumPeriod) return E_POINTER;
        if (defaultPeriod) *defaultPeriod = kDefaultPeriod;
        if (minimumPeriod) *minimumPeriod = kMinimumPeriod;
        return S_OK;
    }
    HRESULT WINAPI Start() override {
        std::lock_guard<std::mutex> lock(stream_->lock);
        if (!stream_->initialised) return AUDCLNT_E_NOT_INITIALIZED;
        if (stream_->started) return AUDCLNT_E_NOT_STOPPED;
        // A restart goes on from the frames already produced.
        stream_->startTime =
            Now100ns() - static_cast<int64_t>(stream_->pausedFrames * 10000000 / stream_->model.sampleRate);
        // These frames are now contained in the earlier start time, and keeping them here as well
        // would make Produced count them twice. At 48000 Hz, 720 paused frames set the start back
        // by 150000, or 15 ms.
        stream_->pausedFrames = 0;
        stream_->started = true;
        return S_OK;
    }
    HRESULT WINAPI Stop() override {
        std::lock_guard<std::mutex> lock(stream_->lock);
        if (!stream_->initialised) return AUDCLNT_E_NOT_INITIALIZED;
        if (!stream_->started) return S_FALSE;
        // Must run while started is still true: afterwards Produced returns the old pausedFrames
        // and the frames of this run would be lost.
        stream_->pausedFrames = stream_->Produced();
        stream_->started = false;
        return S_OK;
    }
    HRESULT WINAPI Reset() override {
        std::lock_guard<std::mutex> lock(stream_->lock);
        if (!stream_->initialised) return AUDCLNT_E_NOT_INITIALIZED;
        if (stream_->started) return AUDCLNT_E_NOT_STOPPED;
        // Drops the frames produced but not read by pulling the produced count back to the read
        // position. The position itself is kept, so device positions go on rising after a Reset.
        stream_->pausedFrames = stream_->delivered;
        return S_OK;
    }
    HRESULT WINAPI SetEventHandle(HANDLE) override { return E_NOTIMPL; }
    HRESULT WINAPI GetService(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        std::lock_guard<std::mutex> lock(stream_->lock);
        if (!stream_->initialised) return AUDCLNT_E_NOT_INITIALIZED;
        if (!(iid == IID_IAudioCaptureClient)) return E_NOINTERFACE;
        // A render stream is read only through its loopback.
        if (stream_->model.flow == eRender && !stream_->loopback) return AUDCLNT_E_WRONG_ENDPOINT_TYPE;
        *object = static_cast<IAudioCaptureClient*>(new CaptureClient(stream_));
        return S_OK;
    }

private:
    std::shared_ptr<Stream> stream_;
};

} // namespace

// Expects object to be non-null and already cleared, as Device::Activate leaves it, since a
// refused interface does not touch it. The new client starts with one reference, which belongs to
// the caller.
HRESULT CreateAudioClient(const EndpointModel& model, REFIID iid, void** object) {
    if (!(iid == IID_IAudioClient)) return E_NOINTERFACE;
    *object = static_cast<IAudioClient*>(new AudioClient(model));
    return S_OK;
}

} // namespace win32::audio
