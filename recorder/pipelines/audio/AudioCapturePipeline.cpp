#include "pipelines/audio/AudioCapturePipeline.h"

#include "pipelines/audio/AudioPipelineSupport.h"
#include "pipelines/base/NQSComponentElement.h"

AudioCapturePipeline::AudioCapturePipeline() : source_(std::make_shared<Pipelines::AudioSource>()) {}

AudioCapturePipeline::~AudioCapturePipeline() { Pipeline::Stop(); }

MediaResultCode AudioCapturePipeline::Configure(OutputParameters parameters,
                                                std::shared_ptr<Devices::AudioDevice> endpoint) {
    nqs::NQSScopeLock guard(&lock_);
    if (const MediaResultCode r =
            audiopipeline::LoadComponent(parameters.context, u"AudioConverterFFMPEG", &converter_);
        r != MediaResult::Ok) {
        return r;
    }
    endpoint_ = std::move(endpoint);
    if (!source_->Init(parameters.context, endpoint_)) source_->Init(parameters.context, endpoint_);
    const bool opened = endpoint_ && endpoint_->GetFormatCode() >= 0;
    const int64_t blockAlign = opened ? endpoint_->GetBlockAlign() : 8;
    const int64_t rate = opened ? endpoint_->GetSampleRate() : 44100;
    audiopipeline::SetAll(converter_.Get(), {{u"In_BitRate", opened ? rate * blockAlign * 8 : 128000},
                                             {u"In_SampleRate", rate},
                                             {u"In_Channels", opened ? endpoint_->GetChannelCount() : 2},
                                             {u"In_SampleFormat", opened ? endpoint_->GetFormatCode() : 8},
                                             {u"In_ChannelLayout", opened ? endpoint_->GetChannelLayout() : 3},
                                             {u"In_BlockAlign", blockAlign},
                                             {u"Out_BitRate", parameters.encoderConfig.audioBitRate},
                                             {u"Out_SampleRate", parameters.encoderConfig.audioSampleRate},
                                             {u"Out_Channels", 2},
                                             {u"Out_SampleFormat", 8},
                                             {u"Out_ChannelLayout", 3},
                                             {u"Out_BlockAlign", 8}});
    if (const MediaResultCode r = converter_->Init(0, 0, 0); r != MediaResult::Ok) {
        audiopipeline::LogFailure(u"AudioConverter_->Init() failed", r);
        return r;
    }
    return MediaResult::Ok;
}

MediaResultCode AudioCapturePipeline::Connect(OutputParameters, std::shared_ptr<PipelineElement> downstream,
                                              int32_t input) {
    nqs::NQSScopeLock guard(&lock_);
    auto converter = std::make_shared<NQSComponentElement>(converter_.Get());
    Pipeline::Connect(source_, 30, ConnectionMode::Queued);
    Pipeline::Connect(converter, 30, ConnectionMode::Queued);
    if (const MediaResultCode r = ConnectSlots(downstream, input, converter, 0, 30, ConnectionMode::Queued);
        r != MediaResult::Ok) {
        audiopipeline::LogFailure(u"Audio pipeline connect failed", r);
        return r;
    }
    return Start();
}

MediaResultCode AudioCapturePipeline::Stop() {
    source_->Stop();
    return Pipeline::Stop();
}

void AudioCapturePipeline::Mute() {
    nqs::NQSScopeLock guard(&lock_);
    source_->Mute();
}

void AudioCapturePipeline::Unmute() {
    nqs::NQSScopeLock guard(&lock_);
    source_->Unmute();
}
