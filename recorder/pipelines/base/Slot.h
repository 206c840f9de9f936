#pragma once
// One end of a link: the element's input or output slot number it serves,
// the link's mode and, for a queued link, a thread of its own. Pauses are
// one 1-ms wait of the precise waiter, so an idle slot never spins.
#include <cstdint>

#include "pipelines/base/NQSPreciseWaiter.h"
#include "pipelines/base/NQSThread.h"
#include "pipelines/base/PipelineElement.h"

class PipelineConnector;

class Slot : public nqs::NQSThread {
public:
    Slot(ConnectionMode mode, PipelineConnector* connector, int32_t index)
        : mode_(mode), connector_(connector), index_(index) {}

    // The own thread's stop request while it runs; otherwise (a direct slot
    // driven by another thread) whether the connector is stopping.
    bool StopRequested() override;
    ConnectionMode Mode() const { return mode_; }
    int32_t Index() const { return index_; }

protected:
    void Pause() { waiter_.Wait(1); }

    ConnectionMode mode_;
    PipelineConnector* connector_;
    int32_t index_;

private:
    nqs::NQSPreciseWaiter waiter_;
};
