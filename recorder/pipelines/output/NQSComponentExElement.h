#pragma once
// The gate in front of a multi-input component (the muxer of an output):
// while closed it drops everything, so the output pipeline stays connected
// while its output is off. Once opened it starts the output at a key frame
// (when asked to) and at time 0, and keeps each input's time stamps strictly
// rising, as the muxer needs. A muxer refusal is logged, reported to the
// controller and handed back to the input slot: busy (35) as "offer again"
// (25), failure (1) as end of stream (23).
#include <functional>
#include <vector>

#include "pipelines/base/NQSComponent.h"
#include "pipelines/base/NQSSynchronization.h"
#include "pipelines/base/PipelineElement.h"

class NQSComponentExElement : public PipelineElement {
public:
    // How a refusal reaches the controller: by default
    // DVR_EVENT_CAPTURE_PIPELINE_OUTPUT_ERROR posted to the event window.
    using ErrorReport = std::function<void(MediaResultCode)>;

    NQSComponentExElement(nqs::NQSComponentEx* component, uint32_t tag, bool keyFrameWait);
    ~NQSComponentExElement() override;

    int32_t GetInputSlotCount() override;
    int32_t GetOutputSlotCount() override;
    using PipelineElement::QueryOutput;
    using PipelineElement::SubmitInput;
    MediaResultCode SubmitInput(const nqs::NQSDataPtr& item, int32_t slot) override;
    MediaResultCode QueryOutput(nqs::NQSDataPtr* item, int32_t slot) override;
    MediaResultCode StopInput(int32_t slot) override;
    MediaResultCode InputsEnded() override;

    virtual void SetEnabled(bool on);
    // Items of every input stamped at or after `pts` (the sources' own time)
    // are dropped: a stopping capture ends all its streams at the same time,
    // however long each chain takes to drain. With an end time set, an input
    // that ends first leaves the gate open until every other input has ended
    // or reached that time: a slower chain (the sound behind a loaded
    // machine) still gets its last stretch in. Cleared by SetEnabled.
    void SetEndTime(int64_t pts);
    // An input no source is linked to counts as ended from the start, so
    // an output of one kind of stream ends with that stream.
    void MarkInputUnlinked(int32_t slot);
    virtual bool IsEnabled();
    virtual int32_t GetInputCount();
    virtual int32_t GetOutputCount();
    virtual MediaResultCode GetInput(int32_t index, nqs::NQSInput** input);
    virtual MediaResultCode GetOutput(int32_t index, nqs::NQSOutput** output);
    virtual void SetComponent(nqs::NQSComponentEx* component);

    uint32_t GetTag() const { return tag_; }
    void SetErrorReport(ErrorReport report) { report_ = std::move(report); }

    // A video item carries "OutputDataType" or "HevcOutputDataType"; it is a
    // key frame when that value is 0 (IDR) or 1 (intra).
    static bool IsVideoItem(nqs::NQSData* item);
    static bool IsKeyFrame(nqs::NQSData* item);

protected:
    void SizeState();
    // Closes the gate once every input has ended or passed the end time.
    void CloseWhenAllAtTheEnd();
    nqs::NQSComponentEx* component_ = nullptr;
    std::vector<bool> ended_;
    std::vector<int64_t> lastPts_;
    std::vector<bool> reachedEnd_;
    bool enabled_ = false;
    int64_t startPts_ = -1;
    int64_t endPts_ = -1;
    nqs::NQSCriticalSection lock_;

private:
    const uint32_t tag_;
    const bool keyFrameWait_;
    ErrorReport report_;
};
