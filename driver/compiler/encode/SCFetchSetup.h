#pragma once

namespace sc {

class SCInst;

// What the generation's transform adds to a vertex stage's call of its
// fetch shader: it is told when the call is set up, may name the instruction
// the call follows and a call it built itself, and receives the call. The
// generations without such a share give no anchor and no call.
class SCFetchSetup {
public:
    virtual ~SCFetchSetup() = default;
    virtual void NoteFetchSetup() = 0;
    virtual SCInst* GetFetchAnchor() = 0;
    virtual SCInst* GetFetchCall() = 0;
    virtual void SetFetchCall(SCInst* call) = 0;
};

} // namespace sc
