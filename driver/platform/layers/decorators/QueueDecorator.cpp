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
    // Command buffers and memories have no decorators of their own yet: they
    // reach the queue below as the caller gave them.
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
