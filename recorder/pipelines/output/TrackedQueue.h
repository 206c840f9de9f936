#pragma once
// A two-slot queue (0 video, 1 audio) of fixed capacity per slot that never
// blocks its producer: what does not fit is dropped and counted. Fill level,
// drops and bytes handed out go to the statistics store once a second.
#include <deque>

#include "pipelines/base/NQSSynchronization.h"
#include "pipelines/base/PipelineElement.h"

class TrackedQueue : public PipelineElement {
public:
    explicit TrackedQueue(uint64_t capacity);

    int32_t GetInputSlotCount() override { return 2; }
    int32_t GetOutputSlotCount() override { return 2; }
    using PipelineElement::QueryOutput;
    using PipelineElement::SubmitInput;
    MediaResultCode SubmitInput(const nqs::NQSDataPtr& item, int32_t slot) override;
    MediaResultCode QueryOutput(nqs::NQSDataPtr* item, int32_t slot) override;
    MediaResultCode StopInput(int32_t slot) override;

private:
    bool BadSlot(int32_t slot);
    void PublishStatistics();

    const uint64_t capacity_;
    std::deque<nqs::NQSDataPtr> items_[2];
    nqs::NQSCriticalSection lock_;
    bool ended_ = false;
    uint64_t lastPublication_ = 0;
    int32_t dropped_ = 0;
    int32_t bytes_ = 0;
};
