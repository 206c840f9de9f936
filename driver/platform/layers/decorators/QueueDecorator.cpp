#include "layers/decorators/QueueDecorator.h"

#include "layers/decorators/ObjectDecorators.h"

namespace Layers {

using namespace Platform;

void QueueDecorator::Destroy() {
    IQueue* next = next_;
    this->~QueueDecorator();
    next->Destroy();
}

Result QueueDecorator::Submit(const SubmitInfo& submitInfo) {
    // A submission names the command buffers and memories below every layer
    // (BaseCmdBuffer, BaseGpuMemory): they reach the queue below as given.
    SubmitInfo below = submitInfo;
    below.fence = FenceDecorator::NextOf(submitInfo.fence);
    return next_->Submit(below);
}

Result QueueDecorator::SignalQueueSemaphore(IQueueSemaphore* semaphore) {
    return next_->SignalQueueSemaphore(QueueSemaphoreDecorator::NextOf(semaphore));
}

Result QueueDecorator::WaitQueueSemaphore(IQueueSemaphore* semaphore) {
    return next_->WaitQueueSemaphore(QueueSemaphoreDecorator::NextOf(semaphore));
}

Result QueueDecorator::AssociateFenceWithLastSubmit(IFence* fence) {
    return next_->AssociateFenceWithLastSubmit(FenceDecorator::NextOf(fence));
}

} // namespace Layers
