#pragma once
// The downstream end of a link: hands items, and the end marker, to its
// connector's element and acts on the answers.
#include "pipelines/base/Slot.h"

class OutputSlot;

class InputSlot final : public Slot {
public:
    using Slot::Slot;
    ~InputSlot() override;

    void SetUpstream(OutputSlot* upstream) { upstream_ = upstream; }
    // Also wakes this slot's thread from its wait on the link's queue.
    bool RequestStop() override;
    // direct: called by an upstream Pump of a direct link rather than by
    // this slot's own thread. An empty item is the end of this input.
    MediaResultCode Submit(const nqs::NQSDataPtr& item, bool direct);
    void Run() override;

private:
    OutputSlot* upstream_ = nullptr;
};
