#pragma once
// One element's place in a pipeline, with the slots of its links. An element
// linked on two inputs has two connectors, each holding one input slot.
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "pipelines/base/InputSlot.h"
#include "pipelines/base/OutputSlot.h"

class Pipeline;

class PipelineConnector {
public:
    PipelineConnector(Pipeline* pipeline, std::shared_ptr<PipelineElement> element)
        : pipeline_(pipeline), element_(std::move(element)) {}
    virtual ~PipelineConnector();
    PipelineConnector(const PipelineConnector&) = delete;
    PipelineConnector& operator=(const PipelineConnector&) = delete;

    void Start();
    void Stop();
    // Pumps the direct outputs; 23 once the end has passed them.
    MediaResultCode PumpOutputs(bool ended);
    // A last connector whose element has finished ends the pipeline.
    void CheckEnded();

    PipelineElement* Element() const { return element_.get(); }
    const std::shared_ptr<PipelineElement>& SharedElement() const { return element_; }

    // Written by slot threads without the pipeline lock.
    std::atomic<bool> last{true};
    std::atomic<bool> first{false};
    std::atomic<bool> stopping{false};
    std::atomic<uint64_t> framesIn{0};
    std::atomic<uint64_t> framesOut{0};
    std::vector<std::shared_ptr<InputSlot>> inputs;
    std::vector<std::shared_ptr<OutputSlot>> outputs;

private:
    Pipeline* pipeline_;
    std::shared_ptr<PipelineElement> element_;
};
