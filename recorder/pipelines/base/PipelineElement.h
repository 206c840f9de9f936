#pragma once
// What every capture source, overlay, mixer, encoder, muxer and output of a
// pipeline is. The framework calls the slot forms of SubmitInput and
// QueryOutput; an element with one input and one output may override the
// plain forms only. Elements guard their own state: SubmitInput and
// QueryOutput may come from two threads at once.
#include <cstdint>
#include <string>

#include "pipelines/base/MediaResult.h"
#include "pipelines/base/NQSData.h"

class PipelineElement {
public:
    virtual int32_t GetInputSlotCount() = 0;
    virtual int32_t GetOutputSlotCount() = 0;
    virtual MediaResultCode SubmitInput(const nqs::NQSDataPtr&) { return MediaResult::NotSupported; }
    virtual MediaResultCode SubmitInput(const nqs::NQSDataPtr& item, int32_t) { return SubmitInput(item); }
    // Hands one reference over through item, or leaves it empty.
    virtual MediaResultCode QueryOutput(nqs::NQSDataPtr*) { return MediaResult::NotSupported; }
    virtual MediaResultCode QueryOutput(nqs::NQSDataPtr* item, int32_t) { return QueryOutput(item); }
    // No more data comes on that input; 25 asks to be told again later.
    virtual MediaResultCode StopInput(int32_t) { return MediaResult::NotSupported; }
    // 23 once the element has finished with every input.
    virtual MediaResultCode InputsEnded() { return MediaResult::EndOfStream; }
    virtual std::u16string GetDisplayResult() { return {}; }
    virtual ~PipelineElement() = default;
};

// How one link between an output slot and an input slot runs.
enum class ConnectionMode : int32_t {
    // A thread on each end with a queue between them.
    Queued = 0,
    // Each item is submitted downstream on the thread that queried it.
    Direct = 2,
};
