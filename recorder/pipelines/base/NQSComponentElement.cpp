#include "pipelines/base/NQSComponentElement.h"

NQSComponentElement::NQSComponentElement(nqs::NQSComponent* component) : component_(component) {
    if (component_) component_->Acquire();
}

NQSComponentElement::~NQSComponentElement() {
    if (component_) component_->Release();
}

void NQSComponentElement::SetComponent(nqs::NQSComponent* component) {
    if (component == component_) return;
    if (component) component->Acquire();
    if (component_) component_->Release();
    component_ = component;
}

MediaResultCode NQSComponentElement::SubmitInput(const nqs::NQSDataPtr& item) {
    if (!component_) return MediaResult::NotInitialized;
    if (!item) return component_->Drain();
    const MediaResultCode answer = component_->SubmitInput(item.Get());
    return answer == MediaResult::Busy ? MediaResult::InputFull : answer;
}

MediaResultCode NQSComponentElement::QueryOutput(nqs::NQSDataPtr* item) {
    if (!component_) return MediaResult::NotInitialized;
    nqs::NQSData* data = nullptr;
    const MediaResultCode answer = component_->QueryOutput(&data);
    if (data) *item = nqs::NQSDataPtr::Attach(data);
    return answer == MediaResult::Repeat ? MediaResult::Ok : answer;
}

MediaResultCode NQSComponentElement::StopInput(int32_t) {
    if (!component_) return MediaResult::NotInitialized;
    const MediaResultCode answer = component_->Drain();
    return answer == MediaResult::Busy ? MediaResult::InputFull : answer;
}
