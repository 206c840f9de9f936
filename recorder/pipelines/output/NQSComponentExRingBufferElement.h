#pragma once
// A gate that keeps the last seconds of each input instead of passing them
// on, and hands them to its component on Flush (the microphone track of an
// instant-replay clip). Everything offered is kept, open gate or not.
#include <deque>

#include "pipelines/output/NQSComponentExElement.h"

class NQSComponentExRingBufferElement : public NQSComponentExElement {
public:
    NQSComponentExRingBufferElement(nqs::NQSComponentEx* component, int64_t seconds);
    ~NQSComponentExRingBufferElement() override;

    using NQSComponentExElement::SubmitInput;
    MediaResultCode SubmitInput(const nqs::NQSDataPtr& item, int32_t slot) override;
    MediaResultCode StopInput(int32_t slot) override;

    void SetDuration(int64_t seconds);
    // Hands every kept item to its input. All inputs share one time base, the
    // earliest kept time stamp, so audio and video stay in step.
    void Flush();
    // Items kept for an input (for tests and statistics).
    size_t KeptCount(int32_t slot);

private:
    void Trim();
    bool BadSlot(int32_t slot);

    int64_t seconds_;
    std::vector<std::deque<nqs::NQSDataPtr>> kept_;
};
