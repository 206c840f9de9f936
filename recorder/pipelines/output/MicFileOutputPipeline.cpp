/*
 * Puts the file muxer behind a gate that passes audio at once, with neither a video encoder nor a
 * key-frame wait.
 */
#include "pipelines/output/MicFileOutputPipeline.h"

MediaResultCode MicFileOutputPipeline::Configure(OutputParameters parameters, Core::OutputTarget target,
                                                 std::shared_ptr<Pipelines::EncoderElement>,
                                                 nqs::NQSInterfacePtr_T<nqs::NQSComponent> audio) {
    nqs::NQSScopeLock lock(&lock_);
    if (const MediaResultCode r = LoadMuxer(parameters); r != MediaResult::Ok) return r;
    OutputPipeline::Configure(parameters, std::move(target), nullptr, std::move(audio));
    // With true, SubmitInput would hold out for a key frame that audio never brings.
    gate_ = std::make_shared<NQSComponentExElement>(muxer_, kGateTag, false);
    return MediaResult::Ok;
}
