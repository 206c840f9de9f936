#pragma once
// "AudioEncoderFFMPEG": planar float audio of the "In_" format into AAC
// (FFmpeg's encoder) or Opus (libopus) packets of "Out_FrameSize" samples
// (what the codec takes: 1024 for AAC, 960 for Opus). After Init the
// output properties ("CodecID", "Out_*", "Out_ExtraData") describe the
// stream for a muxer.
#include <deque>
#include <mutex>

#include "AudioFormat.h"
#include "objects/Counted.h"
#include "objects/PropertyStore.h"

struct AVAudioFifo;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace mediart {

class AudioEncoder final : public WithProperties<Counted<nqs::NQSComponent>> {
public:
    ~AudioEncoder() override;
    MediaResultCode Init(int32_t format, int32_t width, int32_t height) override;
    MediaResultCode Terminate() override;
    MediaResultCode Drain() override;
    MediaResultCode SubmitInput(nqs::NQSData* data) override;
    MediaResultCode QueryOutput(nqs::NQSData** data) override;

private:
    // Encodes whole frames from the queue (and the rest when flushing).
    MediaResultCode EncodeQueued(bool flush);
    MediaResultCode Collect();
    int64_t TimeOf(int64_t samplePts);
    void Close();

    std::mutex mutex_;
    AVCodecContext* context_ = nullptr;
    AVAudioFifo* fifo_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    AudioFormat in_;
    SampleClock clock_;
    int64_t framePts_ = 0; // next frame's first sample, in the codec's samples
    std::deque<std::pair<int64_t, int64_t>> frameTimes_; // first sample, its 100-ns time
    std::deque<nqs::NQSData*> ready_;
    bool drained_ = false;
    bool ended_ = false;
};

} // namespace mediart
