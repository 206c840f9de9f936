#pragma once
// The hardware video encoders NQSVideoEncoderHXE_AVC and
// NQSVideoEncoderHW_HEVC, standing in over libx264 and libx265: NV12
// surfaces in, Annex B packets out, with the encoder properties the host
// sets (preset, rate control, IDR period, level, profile; never B-frames).
// A surface's properties travel to the packet made from it; "OutputDataType"
// (HEVC: "HevcOutputDataType") says 0 for an IDR packet, 2 otherwise.
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "objects/Counted.h"
#include "objects/PropertyStore.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace mediart {

class VideoEncoder final : public WithProperties<Counted<nqs::NQSComponent>> {
public:
    enum class Codec { Avc, Hevc };
    explicit VideoEncoder(Codec codec);
    ~VideoEncoder() override;

    MediaResultCode Init(int32_t format, int32_t width, int32_t height) override;
    MediaResultCode Terminate() override;
    MediaResultCode Drain() override;
    MediaResultCode SubmitInput(nqs::NQSData* data) override;
    MediaResultCode QueryOutput(nqs::NQSData** data) override;

protected:
    bool AcceptsProperty(const char16_t* name) const override;
    void OnPropertyChanged(const char16_t* name) override;

private:
    struct Pending {
        int64_t pts;
        int64_t duration;
        std::unique_ptr<PropertyStore> properties;
    };
    MediaResultCode Open(int32_t width, int32_t height);
    void Close();
    void ApplyBitRates();
    void PublishCapabilities();
    MediaResultCode MakePacket(nqs::NQSData** data);

    const Codec codec_;
    const struct EncoderNames& names_;
    std::mutex mutex_;
    AVCodecContext* context_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    int64_t nextFrame_ = 0;
    int64_t headerSpacing_ = 0; // read with the other properties when the encoder opens
    bool draining_ = false;
    std::map<int64_t, Pending> pending_; // by the frame number given to the encoder
};

} // namespace mediart
