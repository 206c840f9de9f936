#pragma once
// A chain (in places a small graph) of elements whose links move media items
// on slot threads from sources to sinks; it ends when the end of the stream
// reaches a last element that has finished. Derived pipelines build their
// chains with Connect and ConnectSlots.
#include <cstdint>
#include <memory>
#include <vector>

#include "pipelines/base/NQSSynchronization.h"
#include "pipelines/base/PipelineConnector.h"

enum class PipelineState : int32_t { Empty = 0, Connected = 1, Running = 2, Ended = 3 };

class Pipeline {
public:
    Pipeline() = default;
    virtual ~Pipeline();
    Pipeline(const Pipeline&) = delete;
    Pipeline& operator=(const Pipeline&) = delete;

    // 0, or 15 unless Connected.
    virtual MediaResultCode Start();
    // Always 0; the pipeline is Empty afterwards and must be connected again.
    virtual MediaResultCode Stop();
    virtual void LogStatistics();
    virtual void MarkEnded();

    // Appends the element behind the last one placed (output 0 to input 0);
    // on an empty pipeline it only places it, a source.
    MediaResultCode Connect(const std::shared_ptr<PipelineElement>& element, int32_t queueSize, ConnectionMode mode);
    MediaResultCode ConnectSlots(const std::shared_ptr<PipelineElement>& element, int32_t inputSlot,
                                 const std::shared_ptr<PipelineElement>& upstream, int32_t outputSlot,
                                 int32_t queueSize, ConnectionMode mode);
    PipelineState GetState();
    int64_t StartTime();
    int64_t EndTime();

protected:
    nqs::NQSCriticalSection lock_;

private:
    int64_t startTime_ = 0;
    int64_t endTime_ = 0;
    std::vector<std::shared_ptr<PipelineConnector>> connectors_;
    PipelineState state_ = PipelineState::Empty;
};
