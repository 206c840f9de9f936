#pragma once
// One output of the mixing element encoded (AAC, or Opus for an FTL stream)
// into an audio splitter; the output pipelines read the encoder's output
// properties to describe the stream.
#include <memory>

#include "core/EventManagerClient.h"
#include "pipelines/base/Pipeline.h"
#include "pipelines/output/OutputParameters.h"

class AudioEncodePipeline : public Pipeline, public Core::EventManagerClient {
public:
    ~AudioEncodePipeline() override;

    MediaResultCode Stop() override { return Pipeline::Stop(); }
    virtual MediaResultCode Connect(OutputParameters parameters, std::shared_ptr<PipelineElement> source,
                                    int32_t sourceOutput, std::shared_ptr<PipelineElement> downstream,
                                    int32_t downstreamInput);
    virtual MediaResultCode Configure(OutputParameters parameters);
    // A reference of the caller's own, or none.
    nqs::NQSInterfacePtr_T<nqs::NQSComponent> GetEncoder();

    int32_t OnEvent(const Core::EventArgs*) override { return 0; }

private:
    nqs::NQSInterfacePtr_T<nqs::NQSComponent> encoder_;
};
