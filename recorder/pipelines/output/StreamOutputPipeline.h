#pragma once
// A live stream to an RTMP service through the muxer's "Url": the file
// output's gate and muxer with a queue in front that absorbs a slow
// connection, dropping (and counting) what does not fit rather than holding
// up the capture.
#include <memory>

#include "pipelines/output/OutputPipeline.h"
#include "pipelines/output/TrackedQueue.h"

class StreamOutputPipeline : public FileOutputPipeline {
public:
    ~StreamOutputPipeline() override;

    MediaResultCode Configure(OutputParameters parameters, Core::OutputTarget target,
                              std::shared_ptr<Pipelines::EncoderElement> video,
                              nqs::NQSInterfacePtr_T<nqs::NQSComponent> audio) override;
    // The stream address the muxer opens at the next StartOutput.
    MediaResultCode SetPath(std::u16string address) override;

    static constexpr uint32_t kGateTag = 2;
    // Seconds of frames a lane of the queue holds.
    static constexpr int32_t kQueueSeconds = 30;

protected:
    // Source -> queue lane `input` -> gate input `input`.
    void LinkInput(int32_t input, std::shared_ptr<PipelineElement> source, int32_t slot) override;

private:
    std::shared_ptr<TrackedQueue> queue_;
};
