/*
 * Resamples and remixes audio buffers through libswresample, from the format in the "In_"
 * properties to that in the "Out_" ones. Init reads both formats and builds the resampler; until
 * it succeeds, SubmitInput and Drain answer NotInitialized. SubmitInput checks a buffer, tells the
 * clock its time and lets Convert queue the result in ready_, from which QueryOutput hands out one
 * buffer per call. Drain, or a null input, flushes what the resampler still holds, once. One mutex
 * guards this state in the public methods.
 */
#include "AudioConverter.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include "objects/HostData.h"

namespace mediart {

namespace {

// The layout of a format: its mask when that fits the channel count.
AVChannelLayout LayoutOf(const AudioFormat& f) {
    AVChannelLayout layout{};
    // Mask 3 (left and right) serves a two-channel format; with six channels it is dropped for
    // FFmpeg's default six-channel layout.
    if (f.channelLayout > 0 && av_channel_layout_from_mask(&layout, static_cast<uint64_t>(f.channelLayout)) == 0 &&
        layout.nb_channels == f.channels) {
        return layout;
    }
    av_channel_layout_uninit(&layout);
    av_channel_layout_default(&layout, f.channels);
    return layout;
}

// Plane pointers of a buffer: one per channel when planar, else one.
void PlanesOf(HostAudioBuffer* buffer, uint8_t* planes[8]) {
    auto* base = static_cast<uint8_t*>(buffer->GetNative());
    const int32_t bytes = HostAudioBuffer::BytesPerSample(buffer->GetSampleFormat());
    for (int c = 0; c < 8; ++c) planes[c] = nullptr;
    if (HostAudioBuffer::IsPlanar(buffer->GetSampleFormat())) {
        for (int c = 0; c < buffer->GetChannelCount(); ++c) {
            // Offsets follow the sample count at the time of the call, so Convert gets the planes
            // before SetSampleCount changes it.
            planes[c] = base + static_cast<size_t>(c) * buffer->GetSampleCount() * bytes;
        }
    } else {
        planes[0] = base;
    }
}

} // namespace

AudioConverter::~AudioConverter() { Close(); }

void AudioConverter::Close() {
    // swr_free also nulls the pointer, which SubmitInput and Drain test to see whether Init has
    // succeeded.
    swr_free(&swr_);
    for (nqs::NQSAudioBuffer* b : ready_) b->Release();
    ready_.clear();
    clock_.Reset();
    drained_ = false;
}

MediaResultCode AudioConverter::Init(int32_t, int32_t, int32_t) {
    std::lock_guard<std::mutex> lock(mutex_);
    Close();
    if (!AudioFormat::Read(Properties(), u"In_", &in_) || !AudioFormat::Read(Properties(), u"Out_", &out_)) {
        return MediaResult::InvalidArgument;
    }
    AVChannelLayout inLayout = LayoutOf(in_), outLayout = LayoutOf(out_);
    const int r =
        swr_alloc_set_opts2(&swr_, &outLayout, static_cast<AVSampleFormat>(out_.sampleFormat), out_.sampleRate,
                            &inLayout, static_cast<AVSampleFormat>(in_.sampleFormat), in_.sampleRate, 0, nullptr);
    av_channel_layout_uninit(&inLayout);
    av_channel_layout_uninit(&outLayout);
    if (r < 0 || swr_init(swr_) < 0) {
        swr_free(&swr_);
        return MediaResult::Failed;
    }
    return MediaResult::Ok;
}

MediaResultCode AudioConverter::Terminate() {
    std::lock_guard<std::mutex> lock(mutex_);
    Close();
    return MediaResult::Ok;
}

// Callers hold the mutex. The capacity is an upper bound that includes samples held back from
// earlier calls, so the buffer is made that large and cut to the real count afterwards.
MediaResultCode AudioConverter::Convert(const uint8_t** planes, int count) {
    const int capacity = swr_get_out_samples(swr_, count);
    if (capacity <= 0) return MediaResult::Ok;
    HostAudioBuffer* out = HostAudioBuffer::Create(out_.sampleFormat, out_.channels, out_.sampleRate, capacity);
    if (!out) return MediaResult::OutOfMemory;
    uint8_t* outPlanes[8];
    PlanesOf(out, outPlanes);
    const int made = swr_convert(swr_, outPlanes, capacity, planes, count);
    // Zero is no error: the resampler has kept the input for a later call, and no empty buffer is
    // queued.
    if (made <= 0) {
        out->Release();
        return made < 0 ? MediaResult::Failed : MediaResult::Ok;
    }
    out->SetSampleCount(made);
    out->SetPts(clock_.Take(made, out_.sampleRate));
    // 480 samples at 48000 Hz give 480 * 10000000 / 48000 = 100000 units of 100 ns, or 10 ms.
    out->SetDuration(static_cast<int64_t>(made) * 10000000 / out_.sampleRate);
    ready_.push_back(out);
    return MediaResult::Ok;
}

MediaResultCode AudioConverter::SubmitInput(nqs::NQSData* data) {
    // Drain takes the mutex itself, and it is not recursive, so this call must come before the
    // lock.
    if (!data) return Drain();
    nqs::NQSAudioBuffer* in = data->AsAudioBuffer();
    if (!in) return MediaResult::InvalidArgument;
    std::lock_guard<std::mutex> lock(mutex_);
    if (!swr_) return MediaResult::NotInitialized;
    if (in->GetSampleFormat() != in_.sampleFormat || in->GetChannelCount() != in_.channels ||
        in->GetSampleRate() != in_.sampleRate) {
        return MediaResult::InvalidArgument;
    }
    const int count = in->GetSampleCount();
    if (count <= 0) return MediaResult::Ok;
    // Counted in output samples, and read before Convert passes the new input on, so that it
    // covers only audio left from earlier buffers.
    const int64_t delay = swr_get_delay(swr_, out_.sampleRate);
    clock_.Input(data->GetPts(), delay, out_.sampleRate);
    const uint8_t* planes[8] = {};
    auto* base = static_cast<const uint8_t*>(in->GetNative());
    const size_t bytes = static_cast<size_t>(HostAudioBuffer::BytesPerSample(in_.sampleFormat));
    if (HostAudioBuffer::IsPlanar(in_.sampleFormat)) {
        for (int c = 0; c < in_.channels; ++c) planes[c] = base + c * static_cast<size_t>(count) * bytes;
    } else {
        planes[0] = base;
    }
    return Convert(planes, count);
}

MediaResultCode AudioConverter::Drain() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!swr_) return MediaResult::NotInitialized;
    if (!drained_) {
        drained_ = true;
        return Convert(nullptr, 0);
    }
    return MediaResult::Ok;
}

MediaResultCode AudioConverter::QueryOutput(nqs::NQSData** data) {
    if (!data) return MediaResult::NullPointer;
    *data = nullptr;
    std::lock_guard<std::mutex> lock(mutex_);
    // The queue's reference passes to the caller, so nothing is acquired or released here.
    if (ready_.empty()) return drained_ ? MediaResult::EndOfStream : MediaResult::Repeat;
    *data = ready_.front();
    ready_.pop_front();
    return MediaResult::Ok;
}

} // namespace mediart
