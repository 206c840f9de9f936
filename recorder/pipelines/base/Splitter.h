#pragma once
// Fans one stream out: every item goes once to each of N outputs. It holds
// one item at a time, so the slowest output sets the pace for all.
#include <cstdint>
#include <list>
#include <vector>

#include "pipelines/base/NQSSynchronization.h"
#include "pipelines/base/PipelineElement.h"

class Splitter final : public PipelineElement {
public:
    // Every pipeline passes copyOutputs false, so each output gets a
    // reference to the same item; a copying splitter is not built and true
    // is taken as false.
    Splitter(bool copyOutputs, int32_t outputCount);
    ~Splitter() override;

    int32_t GetInputSlotCount() override { return 1; }
    int32_t GetOutputSlotCount() override { return outputCount_; }
    using PipelineElement::QueryOutput;
    using PipelineElement::SubmitInput;
    MediaResultCode SubmitInput(const nqs::NQSDataPtr& item) override;
    MediaResultCode QueryOutput(nqs::NQSDataPtr* item, int32_t outputSlot) override;
    MediaResultCode StopInput(int32_t input) override;

private:
    struct Pending {
        nqs::NQSDataPtr item;
        std::vector<bool> taken;
    };
    static constexpr size_t kPendingLimit = 1;

    int32_t outputCount_;
    std::list<Pending> pending_;
    bool ended_ = false;
    nqs::NQSCriticalSection lock_;
};
