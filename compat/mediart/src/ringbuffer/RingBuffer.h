#pragma once
// "RingBuffer": the muxer's inputs and stream properties, but what it is
// offered is kept instead of written: the last "Duration" seconds, from a
// video key frame on, spooled to files under "TempPath". Terminate writes
// what is kept to "Path" as an MP4 through the muxer, times starting at 0,
// and forgets it; Init starts buffering afresh.
#include <array>
#include <deque>
#include <memory>
#include <mutex>

#include "PacketSpool.h"
#include "ffmpeg/StreamInput.h"
#include "objects/Counted.h"
#include "objects/PropertyStore.h"

namespace mediart {

class RingBuffer;
using RingBufferInput = StreamInput<RingBuffer>;

class RingBuffer final : public WithProperties<Counted<nqs::NQSComponentEx>> {
public:
    RingBuffer();
    ~RingBuffer() override;

    MediaResultCode Init(int32_t format, int32_t width, int32_t height) override;
    MediaResultCode Terminate() override;
    MediaResultCode Drain() override { return MediaResult::Ok; }
    MediaResultCode SubmitInput(nqs::NQSData*) override { return MediaResult::InvalidArgument; }
    MediaResultCode QueryOutput(nqs::NQSData** data) override;
    int32_t GetInputCount() override { return 2; }
    int32_t GetOutputCount() override { return 0; }
    MediaResultCode GetInput(int32_t index, nqs::NQSInput** input) override;
    MediaResultCode GetOutput(int32_t index, nqs::NQSOutput** output) override;

    MediaResultCode Write(int32_t index, nqs::NQSData* data);

    // What is kept now: packets and the span from the oldest kept time to
    // the end of the newest item.
    size_t KeptCount();
    int64_t KeptSpan();

    static constexpr int64_t kSecond = 10000000;

protected:
    bool AcceptsProperty(const char16_t* name) const override;
    void OnPropertyChanged(const char16_t* name) override;

private:
    struct Packet {
        int32_t input;
        int64_t pts;
        int64_t duration;
        bool key;
        PacketSpool::Place place;
    };
    bool VideoEnabled() const;
    // Drops the oldest packets while what stays still covers the duration.
    void Trim();
    void Forget();
    MediaResultCode WriteClip(std::deque<Packet> packets, PacketSpool& spool);

    std::mutex mutex_;
    std::array<RingBufferInput*, 2> inputs_{};
    std::unique_ptr<PacketSpool> spool_;
    std::deque<Packet> packets_;
    int64_t newestEnd_ = -1;
    int64_t duration_ = 15 * kSecond;
    bool failed_ = false;
};

} // namespace mediart
