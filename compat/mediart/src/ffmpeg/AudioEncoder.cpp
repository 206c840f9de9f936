/*
 * Encodes planar float audio to AAC or Opus through libavcodec. SubmitInput puts samples of
 * arbitrary count into a FIFO, EncodeQueued cuts them into frames of the codec's size, and Collect
 * moves finished packets to ready_ for QueryOutput. Frames and packets are numbered in samples,
 * while frameTimes_ links those numbers to 100-ns times for TimeOf. Init must succeed first; after
 * Drain no more input is taken until Init runs again. The public methods lock the mutex, and the
 * private ones rely on that.
 */
#include "AudioEncoder.h"

#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
}

#include "CodecNumbers.h"
#include "objects/HostData.h"

namespace mediart {

AudioEncoder::~AudioEncoder() { Close(); }

// Init also calls this to undo a partly finished set-up, so it has to work with members that are
// still null. The context pointer ends up null, which the other methods read as not initialized.
void AudioEncoder::Close() {
    avcodec_free_context(&context_);
    if (fifo_) av_audio_fifo_free(fifo_);
    fifo_ = nullptr;
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    for (nqs::NQSData* d : ready_) d->Release();
    ready_.clear();
    clock_.Reset();
    frameTimes_.clear();
    framePts_ = 0;
    drained_ = ended_ = false;
}

MediaResultCode AudioEncoder::Init(int32_t, int32_t, int32_t) {
    std::lock_guard<std::mutex> lock(mutex_);
    Close();
    const int64_t number = Properties().GetInt64(u"CodecID", kHostAac);
    const AVCodecID id = CodecFromHost(number);
    if (id != AV_CODEC_ID_AAC && id != AV_CODEC_ID_OPUS) return MediaResult::InvalidArgument;
    // Only planar float passes: the FIFO, the plane offsets and the silence padding all count on
    // four-byte samples, one plane per channel.
    if (!AudioFormat::Read(Properties(), u"In_", &in_) || in_.sampleFormat != nqs::kAudioFloatPlanar) {
        return MediaResult::InvalidArgument;
    }
    const int64_t outRate = Properties().GetInt64(u"Out_SampleRate", in_.sampleRate);
    // Nothing here resamples, so input at 44100 Hz with "Out_SampleRate" 48000 is refused. Without
    // that property the input rate stands.
    if (outRate != in_.sampleRate) return MediaResult::InvalidArgument;
    // FFmpeg has an Opus encoder of its own too, so libopus is asked for by name; EncodeQueued
    // packs the samples for its interleaved float format.
    const AVCodec* codec =
        id == AV_CODEC_ID_AAC ? avcodec_find_encoder(AV_CODEC_ID_AAC) : avcodec_find_encoder_by_name("libopus");
    if (!codec) return MediaResult::NotSupported;
    context_ = avcodec_alloc_context3(codec);
    frame_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    if (!context_ || !frame_ || !packet_) {
        Close();
        return MediaResult::OutOfMemory;
    }
    context_->sample_rate = in_.sampleRate;
    av_channel_layout_default(&context_->ch_layout, in_.channels);
    context_->sample_fmt = id == AV_CODEC_ID_AAC ? AV_SAMPLE_FMT_FLTP : AV_SAMPLE_FMT_FLT;
    context_->bit_rate = Properties().GetInt64(u"Out_BitRate", 160000);
    // One tick is one sample, so framePts_ and the packet times that TimeOf receives are plain
    // sample counts.
    context_->time_base = {1, in_.sampleRate};
    // Makes the encoder put its stream header in extradata, which is published below as
    // "Out_ExtraData". It must be set before avcodec_open2.
    context_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(context_, codec, nullptr) < 0) {
        Close();
        return MediaResult::Failed;
    }
    // Only the starting size, 4096 samples per channel for frames of 1024; av_audio_fifo_write
    // enlarges the FIFO when more arrive.
    fifo_ = av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, in_.channels, context_->frame_size * 4);
    if (!fifo_) {
        Close();
        return MediaResult::OutOfMemory;
    }
    Properties().SetInt64(u"CodecID", number);
    // Read back from the opened context, so the property shows the rate the encoder holds, not
    // merely the one asked for.
    Properties().SetInt64(u"Out_BitRate", context_->bit_rate);
    Properties().SetInt64(u"Out_SampleRate", in_.sampleRate);
    Properties().SetInt64(u"Out_Channels", in_.channels);
    Properties().SetInt64(u"Out_ChannelLayout", in_.channels == 2 ? 3 : in_.channelLayout);
    Properties().SetInt64(u"Out_SampleFormat", nqs::kAudioFloatPlanar);
    Properties().SetInt64(u"Out_BlockAlign", 4LL * in_.channels);
    Properties().SetInt64(u"Out_FrameSize", context_->frame_size);
    if (HostBuffer* extra = HostBuffer::CopyOf(context_->extradata, context_->extradata_size)) {
        MediaVariant v;
        MediaVariant::AssignInterface(&v, extra);
        Properties().Set(u"Out_ExtraData", v);
        // Gives up the reference from CopyOf; the variant holds a counted one and clears it at the
        // end of this block.
        extra->Release();
    }
    return MediaResult::Ok;
}

MediaResultCode AudioEncoder::Terminate() {
    std::lock_guard<std::mutex> lock(mutex_);
    Close();
    return MediaResult::Ok;
}

MediaResultCode AudioEncoder::SubmitInput(nqs::NQSData* data) {
    if (!data) return Drain();
    nqs::NQSAudioBuffer* in = data->AsAudioBuffer();
    if (!in) return MediaResult::InvalidArgument;
    std::lock_guard<std::mutex> lock(mutex_);
    if (!context_) return MediaResult::NotInitialized;
    // Once flushed, the encoder accepts no further frames; Init clears the flag along with the old
    // context.
    if (drained_) return MediaResult::WrongState;
    if (in->GetSampleFormat() != nqs::kAudioFloatPlanar || in->GetChannelCount() != in_.channels ||
        in->GetSampleRate() != in_.sampleRate) {
        return MediaResult::InvalidArgument;
    }
    const int count = in->GetSampleCount();
    if (count <= 0) return MediaResult::Ok;
    // The FIFO size is taken before the write, so it counts just the older samples still ahead of
    // this buffer.
    clock_.Input(data->GetPts(), av_audio_fifo_size(fifo_), in_.sampleRate);
    void* planes[8] = {};
    auto* base = static_cast<uint8_t*>(in->GetNative());
    for (int c = 0; c < in_.channels; ++c) planes[c] = base + static_cast<size_t>(c) * count * sizeof(float);
    if (av_audio_fifo_write(fifo_, planes, count) < count) return MediaResult::OutOfMemory;
    return EncodeQueued(false);
}

MediaResultCode AudioEncoder::EncodeQueued(bool flush) {
    // A frame size of 0 means the encoder takes any number of samples; 1024 is used then.
    const int frameSize = context_->frame_size > 0 ? context_->frame_size : 1024;
    while (av_audio_fifo_size(fifo_) >= frameSize || (flush && av_audio_fifo_size(fifo_) > 0)) {
        // With 2500 samples queued and frames of 1024, two frames go out and 452 samples wait. A
        // flush sends those as a third frame, with 572 zeros behind them.
        const int n = std::min(frameSize, av_audio_fifo_size(fifo_));
        // The encoder may still hold a reference to the last frame's samples, so each round lets
        // go of them and gets a new buffer. This also resets the fields, hence they are all set
        // again.
        av_frame_unref(frame_);
        frame_->nb_samples = frameSize;
        frame_->format = AV_SAMPLE_FMT_FLTP;
        av_channel_layout_copy(&frame_->ch_layout, &context_->ch_layout);
        frame_->sample_rate = in_.sampleRate;
        if (av_frame_get_buffer(frame_, 0) < 0) return MediaResult::OutOfMemory;
        // A short last frame is padded with silence.
        for (int c = 0; c < in_.channels; ++c) std::memset(frame_->data[c], 0, sizeof(float) * frameSize);
        if (av_audio_fifo_read(fifo_, reinterpret_cast<void**>(frame_->data), n) < n) return MediaResult::Failed;
        if (context_->sample_fmt == AV_SAMPLE_FMT_FLT) {
            // libopus takes interleaved samples.
            AVFrame* packed = av_frame_alloc();
            if (!packed) return MediaResult::OutOfMemory;
            packed->nb_samples = frameSize;
            packed->format = AV_SAMPLE_FMT_FLT;
            av_channel_layout_copy(&packed->ch_layout, &context_->ch_layout);
            packed->sample_rate = in_.sampleRate;
            if (av_frame_get_buffer(packed, 0) < 0) {
                av_frame_free(&packed);
                return MediaResult::OutOfMemory;
            }
            auto* out = reinterpret_cast<float*>(packed->data[0]);
            for (int i = 0; i < frameSize; ++i) {
                for (int c = 0; c < in_.channels; ++c)
                    out[i * in_.channels + c] = reinterpret_cast<float*>(frame_->data[c])[i];
            }
            // av_frame_move_ref expects an empty destination; without the unref the planar buffer
            // would leak. From here on both codecs take the same path.
            av_frame_unref(frame_);
            av_frame_move_ref(frame_, packed);
            av_frame_free(&packed);
        }
        frame_->pts = framePts_;
        // The clock is asked for the n real samples only, whereas framePts_ advances by the whole
        // frame, padding included.
        frameTimes_.emplace_back(framePts_, clock_.Take(n, in_.sampleRate));
        framePts_ += frameSize;
        if (avcodec_send_frame(context_, frame_) < 0) return MediaResult::Failed;
        // Fetching packets after each frame keeps the encoder from refusing the next one because
        // its output is full.
        const MediaResultCode r = Collect();
        if (r != MediaResult::Ok) return r;
    }
    return MediaResult::Ok;
}

// A packet's 100-ns time: that of the frame it starts in, plus its offset
// from the frame (AAC's priming puts the first packet before the first frame).
int64_t AudioEncoder::TimeOf(int64_t samplePts) {
    while (frameTimes_.size() > 1 && frameTimes_[1].first <= samplePts) frameTimes_.pop_front();
    if (frameTimes_.empty()) return av_rescale(samplePts, 10000000, in_.sampleRate);
    // The loop above drops older entries for good, so packets must come in rising order of time.
    const auto& [first, time] = frameTimes_.front();
    // For a packet at -1024 with the first frame at 0 and 48000 Hz, the offset is -213333, so it
    // lies about 21.3 ms before that frame.
    return time + av_rescale(samplePts - first, 10000000, in_.sampleRate);
}

// Runs until the encoder wants more input or reports its end, which it does only after the null
// frame from Drain.
MediaResultCode AudioEncoder::Collect() {
    for (;;) {
        const int r = avcodec_receive_packet(context_, packet_);
        if (r == AVERROR(EAGAIN)) return MediaResult::Ok;
        if (r == AVERROR_EOF) {
            ended_ = true;
            return MediaResult::Ok;
        }
        if (r < 0) return MediaResult::Failed;
        HostBuffer* out = HostBuffer::CopyOf(packet_->data, packet_->size);
        if (!out) {
            av_packet_unref(packet_);
            return MediaResult::OutOfMemory;
        }
        // Both times are read before the unref, which resets the packet's fields.
        out->SetPts(TimeOf(packet_->pts));
        out->SetDuration(av_rescale(packet_->duration, 10000000, in_.sampleRate));
        av_packet_unref(packet_);
        ready_.push_back(out);
    }
}

MediaResultCode AudioEncoder::Drain() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!context_) return MediaResult::NotInitialized;
    if (drained_) return MediaResult::Ok;
    // Set before the work starts, so a second Drain does nothing, whatever the first one returned.
    drained_ = true;
    MediaResultCode r = EncodeQueued(true);
    if (r != MediaResult::Ok) return r;
    // A null frame tells the encoder that the input is over. It has to follow the FIFO's last
    // samples, and Collect then picks up the delayed packets.
    if (avcodec_send_frame(context_, nullptr) < 0) return MediaResult::Failed;
    return Collect();
}

MediaResultCode AudioEncoder::QueryOutput(nqs::NQSData** data) {
    if (!data) return MediaResult::NullPointer;
    *data = nullptr;
    std::lock_guard<std::mutex> lock(mutex_);
    // Queued packets go out first. The end is reported once Collect has seen the encoder finish,
    // not as soon as Drain is called.
    if (ready_.empty()) return ended_ ? MediaResult::EndOfStream : MediaResult::Repeat;
    *data = ready_.front();
    ready_.pop_front();
    return MediaResult::Ok;
}

} // namespace mediart
