#pragma once
// Places one runtime component in a pipeline: submit, query and drain of the
// component behind the element's operations. The pipeline that builds the
// chain creates, configures and initialises the component; the element adds
// no lock of its own.
#include "pipelines/base/NQSComponent.h"
#include "pipelines/base/PipelineElement.h"

class NQSComponentElement : public PipelineElement {
public:
    explicit NQSComponentElement(nqs::NQSComponent* component);
    ~NQSComponentElement() override;

    int32_t GetInputSlotCount() override { return 1; }
    int32_t GetOutputSlotCount() override { return 1; }
    using PipelineElement::QueryOutput;
    using PipelineElement::SubmitInput;
    // An empty item drains the component; busy (35) reads as input full (25).
    MediaResultCode SubmitInput(const nqs::NQSDataPtr& item) override;
    // "No output yet" (24) reads as 0 with no item.
    MediaResultCode QueryOutput(nqs::NQSDataPtr* item) override;
    MediaResultCode StopInput(int32_t input) override;

protected:
    nqs::NQSComponent* Component() const { return component_; }
    // Takes a reference to the new component and gives back the old one's.
    void SetComponent(nqs::NQSComponent* component);

private:
    nqs::NQSComponent* component_;
};
