#pragma once
// "AudioConverterFFMPEG": audio buffers of the "In_" format to the "Out_"
// format (rate, channels, sample format) through libswresample.
#include <deque>
#include <mutex>

#include "AudioFormat.h"
#include "objects/Counted.h"
#include "objects/PropertyStore.h"

struct SwrContext;

namespace mediart {

class AudioConverter final : public WithProperties<Counted<nqs::NQSComponent>> {
public:
    ~AudioConverter() override;
    MediaResultCode Init(int32_t format, int32_t width, int32_t height) override;
    MediaResultCode Terminate() override;
    MediaResultCode Drain() override;
    MediaResultCode SubmitInput(nqs::NQSData* data) override;
    MediaResultCode QueryOutput(nqs::NQSData** data) override;

private:
    // Converts count input samples (null: what is left inside) into one buffer.
    MediaResultCode Convert(const uint8_t** planes, int count);
    void Close();

    std::mutex mutex_;
    SwrContext* swr_ = nullptr;
    AudioFormat in_, out_;
    SampleClock clock_;
    std::deque<nqs::NQSAudioBuffer*> ready_;
    bool drained_ = false;
};

} // namespace mediart
