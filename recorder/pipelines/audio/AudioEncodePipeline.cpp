#include "pipelines/audio/AudioEncodePipeline.h"

#include "pipelines/audio/AudioPipelineSupport.h"
#include "pipelines/base/NQSComponentElement.h"

AudioEncodePipeline::~AudioEncodePipeline() { Pipeline::Stop(); }

MediaResultCode AudioEncodePipeline::Configure(OutputParameters parameters) {
    if (const MediaResultCode r = audiopipeline::LoadComponent(parameters.context, u"AudioEncoderFFMPEG", &encoder_);
        r != MediaResult::Ok) {
        return r;
    }
    const EncoderConfig& c = parameters.encoderConfig;
    audiopipeline::SetAll(encoder_.Get(), {{u"CodecID", c.audioCodecId},
                                           {u"In_SampleRate", c.audioSampleRate},
                                           {u"In_Channels", 2},
                                           {u"In_ChannelLayout", 3},
                                           {u"In_BlockAlign", 8},
                                           {u"In_SampleFormat", 8},
                                           {u"Out_BitRate", c.audioBitRate},
                                           {u"Out_SampleRate", c.audioSampleRate},
                                           {u"Out_Channels", 2},
                                           {u"Out_ChannelLayout", 3},
                                           {u"Out_BlockAlign", 8},
                                           {u"Out_FrameSize", 1024},
                                           {u"Out_SampleFormat", 8}});
    if (const MediaResultCode r = encoder_->Init(0, 0, 0); r != MediaResult::Ok) {
        audiopipeline::LogFailure(u"AudioEncoder_->Init() failed", r);
        return r;
    }
    return MediaResult::Ok;
}

MediaResultCode AudioEncodePipeline::Connect(OutputParameters, std::shared_ptr<PipelineElement> source,
                                             int32_t sourceOutput, std::shared_ptr<PipelineElement> downstream,
                                             int32_t downstreamInput) {
    nqs::NQSScopeLock guard(&lock_);
    auto encoder = std::make_shared<NQSComponentElement>(encoder_.Get());
    Pipeline::Connect(source, 1, ConnectionMode::Queued);
    ConnectSlots(encoder, 0, source, sourceOutput, 60, ConnectionMode::Queued);
    ConnectSlots(downstream, downstreamInput, encoder, 0, 60, ConnectionMode::Queued);
    return Start();
}

nqs::NQSInterfacePtr_T<nqs::NQSComponent> AudioEncodePipeline::GetEncoder() {
    nqs::NQSScopeLock guard(&lock_);
    return encoder_;
}
