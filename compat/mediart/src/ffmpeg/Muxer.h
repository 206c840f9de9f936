#pragma once
// "MuxerFFMPEG": one video and one audio input (input properties
// "StreamType" 0 and 1) written by libavformat to the muxer's "Path" (MP4,
// M4A; MKV by its extension) or "Url" (FLV over RTMP). MP4 is written as
// fragments, an empty movie header first and a fragment per video key frame,
// so a file cut off by a killed process still plays. Init opens the target
// (an unwritable path fails it), Terminate writes the last fragment and
// closes; Init may then start the next file.
#include <array>
#include <mutex>
#include <string>

#include "objects/Counted.h"
#include "objects/PropertyStore.h"
#include "StreamInput.h"

struct AVFormatContext;
struct AVStream;

namespace mediart {

class Muxer;
using MuxerInput = StreamInput<Muxer>;

class Muxer final : public WithProperties<Counted<nqs::NQSComponentEx>> {
public:
    Muxer();
    ~Muxer() override;

    MediaResultCode Init(int32_t format, int32_t width, int32_t height) override;
    MediaResultCode Terminate() override;
    MediaResultCode Drain() override;
    MediaResultCode SubmitInput(nqs::NQSData* data) override;
    MediaResultCode QueryOutput(nqs::NQSData** data) override;
    int32_t GetInputCount() override { return 2; }
    int32_t GetOutputCount() override { return 0; }
    MediaResultCode GetInput(int32_t index, nqs::NQSInput** input) override;
    MediaResultCode GetOutput(int32_t index, nqs::NQSOutput** output) override;

    MediaResultCode Write(int32_t index, nqs::NQSData* data);

protected:
    bool AcceptsProperty(const char16_t* name) const override;

private:
    MediaResultCode AddStream(int32_t index);
    MediaResultCode Close(bool finish);

    std::mutex mutex_;
    std::array<MuxerInput*, 2> inputs_{};
    AVFormatContext* format_ = nullptr;
    std::array<AVStream*, 2> streams_{};
    bool failed_ = false;
};

} // namespace mediart
