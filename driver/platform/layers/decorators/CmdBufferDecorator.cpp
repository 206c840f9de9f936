#include "layers/decorators/CmdBufferDecorator.h"

#include "core/StackBuffer.h"
#include "layers/decorators/DeviceDecorator.h"
#include "layers/decorators/PlatformDecorator.h"

namespace Layers {

using namespace Platform;

namespace {

// Scratch arrays of translated barrier entries come from this kind of block.
constexpr uint32_t AllocScratch = 0x80000002;

bool NamesALayerObject(const BarrierInfo& barrier) {
    if (barrier.splitEvent != nullptr || (barrier.gpuEvents != nullptr && barrier.gpuEventWaitCount != 0) ||
        (barrier.targets != nullptr && barrier.targetWaitCount != 0)) {
        return true;
    }
    for (uint32_t i = 0; barrier.transitions != nullptr && i < barrier.transitionCount; ++i) {
        if (barrier.transitions[i].image != nullptr) {
            return true;
        }
    }
    return false;
}

} // namespace

void CmdBufferDecorator::CmdBarrier(const BarrierInfo& barrier) {
    // Pipe points and memory transitions name nothing of a layer: such a
    // barrier goes down as it came.
    if (!NamesALayerObject(barrier)) {
        next_->CmdBarrier(barrier);
        return;
    }
    const AllocCallbacks& callbacks = device_->GetPlatform()->GetAllocCallbacks();
    const uint32_t transitionCount = barrier.transitions != nullptr ? barrier.transitionCount : 0;
    const uint32_t targetCount = barrier.targets != nullptr ? barrier.targetWaitCount : 0;
    const uint32_t eventCount = barrier.gpuEvents != nullptr ? barrier.gpuEventWaitCount : 0;
    StackBuffer<BarrierTransition, InlineBarrierTransitions, false> transitions(callbacks, transitionCount,
                                                                                AllocScratch);
    StackBuffer<const IImage*, InlineBarrierEntries, false> targets(callbacks, targetCount, AllocScratch);
    StackBuffer<const IGpuEvent*, InlineBarrierEntries, false> events(callbacks, eventCount, AllocScratch);
    if (!transitions.Holds(transitionCount) || !targets.Holds(targetCount) || !events.Holds(eventCount)) {
        // Nothing goes down (the layer below would record a barrier that
        // waits for less than was asked), and the recording fails.
        if (next_->State() == CmdBufferBuilding) {
            next_->ReportRecordingError(ErrorOutOfMemory);
        }
        return;
    }
    BarrierInfo below = barrier;
    if (transitionCount != 0) {
        for (uint32_t i = 0; i < transitionCount; ++i) {
            transitions[i] = barrier.transitions[i];
            transitions[i].image = ImageDecorator::NextOf(barrier.transitions[i].image);
        }
        below.transitions = transitions.Data();
    }
    // A null target stands for all memory and stays null.
    if (targetCount != 0) {
        for (uint32_t i = 0; i < targetCount; ++i) {
            targets[i] = ImageDecorator::NextOf(barrier.targets[i]);
        }
        below.targets = targets.Data();
    }
    // A null event in the wait list is skipped below and stays null.
    if (eventCount != 0) {
        for (uint32_t i = 0; i < eventCount; ++i) {
            events[i] = EventBelow(barrier.gpuEvents[i]);
        }
        below.gpuEvents = events.Data();
    }
    below.splitEvent = EventBelow(barrier.splitEvent);
    next_->CmdBarrier(below);
}

} // namespace Layers
