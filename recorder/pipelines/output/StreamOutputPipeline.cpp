/*
 * Puts a bounded queue between the sources and the gate of the file output, and directs the muxer
 * to a stream address. Configure builds muxer, gate and queue in that order, and must run before
 * inputs are linked.
 */
#include "pipelines/output/StreamOutputPipeline.h"

StreamOutputPipeline::~StreamOutputPipeline() {
    // Stopped here and not left to the base destructor, which runs only after this class's queue
    // is gone.
    Pipeline::Stop();
    queue_.reset();
}

MediaResultCode StreamOutputPipeline::Configure(OutputParameters parameters, Core::OutputTarget target,
                                                std::shared_ptr<Pipelines::EncoderElement> video,
                                                nqs::NQSInterfacePtr_T<nqs::NQSComponent> audio) {
    nqs::NQSScopeLock lock(&lock_);
    if (const MediaResultCode r = LoadMuxer(parameters); r != MediaResult::Ok) return r;
    const int32_t frameRate = parameters.encoderConfig.frameRate;
    OutputPipeline::Configure(parameters, std::move(target), std::move(video), std::move(audio));
    gate_ = std::make_shared<NQSComponentExElement>(muxer_, kGateTag, true);
    // At 60 frames a second this gives 60 * 30 = 1800; a rate of zero or less gives 0.
    queue_ = std::make_shared<TrackedQueue>(static_cast<uint64_t>(frameRate > 0 ? frameRate : 0) * kQueueSeconds);
    return MediaResult::Ok;
}

void StreamOutputPipeline::LinkInput(int32_t input, std::shared_ptr<PipelineElement> source, int32_t slot) {
    ConnectSlots(queue_, input, std::move(source), slot, 60, ConnectionMode::Queued);
    // The lane number equals the gate input, so input 1 travels through lane 1 and streams never
    // mix.
    ConnectSlots(gate_, input, queue_, input, 60, ConnectionMode::Queued);
}

MediaResultCode StreamOutputPipeline::SetPath(std::u16string address) {
    nqs::NQSScopeLock lock(&lock_);
    if (!muxer_) return MediaResult::NotInitialized;
    MediaVariant v;
    MediaVariant::AssignWideString(&v, address.c_str());
    return muxer_->SetProperty(u"Url", v);
}
