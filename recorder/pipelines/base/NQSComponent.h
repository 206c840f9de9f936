#pragma once
// A component of the media framework runtime (converter, encoder, muxer,
// ring buffer) as the pipeline elements call it.
#include "pipelines/base/NQSData.h"

namespace nqs {

class NQSComponent : public NQSInterface {
public:
    virtual MediaResultCode Drain() = 0;
    virtual MediaResultCode SubmitInput(NQSData* data) = 0;
    // Hands one reference over through data, or leaves it null.
    virtual MediaResultCode QueryOutput(NQSData** data) = 0;

protected:
    ~NQSComponent() = default;
};

} // namespace nqs
