#pragma once
// The queue's full-screen presenter: a flip through the kernel present of
// an image made for a screen the queue's device drives (or may present to),
// which the screen's source then scans out.
#include "core/Result.h"

#include <cstdint>

namespace Platform {
class Image;
} // namespace Platform

namespace Wddm {

class Device;
class Queue;

struct FlipRequest {
    // Bit 0: the flip must not wait for its blanks.
    uint32_t flags;
    void* window;
    // Vertical blanks the flip waits for; more than 4 wait 4.
    uint32_t syncInterval;
    const ::Platform::Image* image;
};

class KernelFlipPresenter {
public:
    static constexpr uint32_t MaxSyncInterval = 4;

    KernelFlipPresenter(Device* device, Queue* queue) : device_(device), queue_(queue) {}

    // -33 for an image without a screen, or of a screen the device does not
    // present to; -30 for an image without memory. The present event is
    // reported in every case.
    ::Platform::Result Present(const FlipRequest& request) const;
    // The presenter waits for the vertical blank itself.
    bool WaitsForBlank() const { return true; }

private:
    ::Platform::Result Flip(const FlipRequest& request) const;

    Device* device_;
    Queue* queue_;
};

} // namespace Wddm
