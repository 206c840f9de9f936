#pragma once
// A low-latency stream to an FTL ingest: the capture's splitters feed a
// queue that absorbs a slow connection, and the queue feeds the FTL element
// (video on its input 0, audio on 1) without a muxer. The connection lives
// from SetPath to StopOutput; each broadcast needs its own SetPath.
#include <functional>
#include <memory>

#include "capture/ftl/FtlElement.h"
#include "pipelines/output/OutputPipeline.h"
#include "pipelines/output/TrackedQueue.h"

class FtlOutputPipeline : public OutputPipeline {
public:
    // How a failed connect is told; by default
    // DVR_EVENT_CAPTURE_PIPELINE_OUTPUT_ERROR to the event window.
    using ErrorReport = std::function<void(int32_t)>;

    explicit FtlOutputPipeline(std::shared_ptr<Pipelines::FtlElement> element = nullptr);
    ~FtlOutputPipeline() override;

    MediaResultCode ConnectInputs(std::shared_ptr<PipelineElement> video, int32_t videoSlot,
                                  std::shared_ptr<PipelineElement> audio, int32_t audioSlot) override;
    // Always 0: a new queue, and the two stream headers to the element.
    MediaResultCode Configure(OutputParameters parameters, Core::OutputTarget target,
                              std::shared_ptr<Pipelines::EncoderElement> video,
                              nqs::NQSInterfacePtr_T<nqs::NQSComponent> audio) override;
    // "<ingest host> <stream key>": connects the ingest; 0 once connected.
    MediaResultCode SetPath(std::u16string ingest) override;
    MediaResultCode StartOutput() override;
    MediaResultCode StopOutput() override;
    bool IsOutputActive() override;

    void SetErrorReport(ErrorReport report) { report_ = std::move(report); }
    const std::shared_ptr<Pipelines::FtlElement>& GetElement() const { return element_; }

    // Seconds of frames a lane of the queue holds.
    static constexpr int32_t kQueueSeconds = 30;

private:
    std::shared_ptr<Pipelines::FtlElement> element_;
    std::shared_ptr<TrackedQueue> queue_;
    ErrorReport report_;
};
