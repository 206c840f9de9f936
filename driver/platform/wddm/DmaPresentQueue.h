#pragma once
// A DMA queue of the device's own on its last DMA engine, for the copies of
// presents: the GDI present worker copies its frames there, and the linear
// copies of tiled images are untiled there by the copy engine.
#include "core/Result.h"

namespace Platform {
class IQueue;
} // namespace Platform

namespace Wddm {

class Device;
class Queue;

class DmaPresentQueue {
public:
    explicit DmaPresentQueue(Device* device) : device_(device) {}
    DmaPresentQueue(const DmaPresentQueue&) = delete;
    DmaPresentQueue& operator=(const DmaPresentQueue&) = delete;
    ~DmaPresentQueue();

    // -2 when the device has no DMA engine or cannot make the queue (a
    // device without its DMA level's command buffers makes none); -4 when
    // its memory cannot be had.
    ::Platform::Result Init();
    Queue* Get() const;

private:
    Device* device_;
    ::Platform::IQueue* queue_ = nullptr;
    void* placement_ = nullptr;
};

} // namespace Wddm
