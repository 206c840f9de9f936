#pragma once
// The upstream end of a link: queries its connector's element and forwards
// what it gives, through the link's queue or straight into the downstream
// input slot.
#include "pipelines/base/NQSQueue.h"
#include "pipelines/base/Slot.h"

class InputSlot;

class OutputSlot final : public Slot {
public:
    using Slot::Slot;
    ~OutputSlot() override;

    void SetDownstream(InputSlot* downstream) { downstream_ = downstream; }
    nqs::NQSQueue& Queue() { return queue_; }
    // For the downstream input slot's thread: 0 with an item, 23 with the
    // end marker, 24 when nothing came.
    MediaResultCode Poll(nqs::NQSDataPtr* item);
    MediaResultCode Pump(bool keepGoing);
    void Run() override;

private:
    // The downstream Submit answer on a direct link, 0 on a queued one.
    MediaResultCode Forward(const nqs::NQSDataPtr& item);

    nqs::NQSQueue queue_;
    InputSlot* downstream_ = nullptr;
};
