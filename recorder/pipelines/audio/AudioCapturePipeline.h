#pragma once
// One audio endpoint (or silence) through the converter to planar stereo
// float at the capture's rate, linked to an input of the mixing element.
#include <memory>

#include "capture/audio/AudioSource.h"
#include "core/EventManagerClient.h"
#include "pipelines/base/Pipeline.h"
#include "pipelines/output/OutputParameters.h"

class AudioCapturePipeline : public Pipeline, public Core::EventManagerClient {
public:
    AudioCapturePipeline();
    ~AudioCapturePipeline() override;

    MediaResultCode Stop() override;
    virtual MediaResultCode Connect(OutputParameters parameters, std::shared_ptr<PipelineElement> downstream,
                                    int32_t input);
    virtual MediaResultCode Configure(OutputParameters parameters, std::shared_ptr<Devices::AudioDevice> endpoint);
    // The next Configure goes on where this capture's sound stopped (an
    // endpoint change in the middle of a recording).
    void ContinueTimeline() { source_->ContinueTimeline(); }
    virtual void Mute();
    virtual void Unmute();

    int32_t OnEvent(const Core::EventArgs*) override { return 0; }
    nqs::NQSComponent* GetConverter() const { return converter_.Get(); }

private:
    std::shared_ptr<Pipelines::AudioSource> source_;
    std::shared_ptr<Devices::AudioDevice> endpoint_;
    nqs::NQSInterfacePtr_T<nqs::NQSComponent> converter_;
};
