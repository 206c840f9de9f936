#pragma once
// The microphone track of a recording as an audio-only file beside it: the
// file output without video and without the wait for a key frame, fed by
// the microphone's own encoder.
#include "pipelines/output/OutputPipeline.h"

class MicFileOutputPipeline : public FileOutputPipeline {
public:
    // The video encoder is not used.
    MediaResultCode Configure(OutputParameters parameters, Core::OutputTarget target,
                              std::shared_ptr<Pipelines::EncoderElement> video,
                              nqs::NQSInterfacePtr_T<nqs::NQSComponent> audio) override;

    static constexpr uint32_t kGateTag = 240;
};
