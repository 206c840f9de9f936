#pragma once
// A readback image, or readback memory alone, that a presenter keeps
// mapped and resident for its queue while the images it presents keep
// their size and format; an image of another size or format makes it anew.
#include "core/Formats.h"
#include "core/Result.h"
#include "wddm/ReadbackImages.h"

#include <cstdint>

namespace Platform {
class Image;
} // namespace Platform

namespace Wddm {

class Device;
class Queue;

class HeldReadback {
public:
    HeldReadback(Device* device, Queue* queue) : device_(device), queue_(queue) {}
    HeldReadback(const HeldReadback&) = delete;
    HeldReadback& operator=(const HeldReadback&) = delete;
    ~HeldReadback() { Release(); }

    // Whether it was made for images of the source's size and format.
    bool Fits(const ::Platform::Image& source) const;
    // Makes the CPU-visible readback image of the source (or, without
    // withImage, memory alone, as much as the source needs), maps it and
    // adds it to the queue's references. A failure releases what was made.
    ::Platform::Result Make(const ::Platform::Image& source, bool withImage);
    void Release();

    const ::Platform::Image* LinearImage() const { return readback_.image; }
    ::Platform::GpuMemory* Memory() const { return readback_.memory; }
    uint8_t* Cpu() const { return static_cast<uint8_t*>(cpu_); }

private:
    struct Description {
        uint32_t width;
        uint32_t height;
        ::Platform::SwizzledFormat format;
    };
    static Description Describe(const ::Platform::Image& source);

    Device* device_;
    Queue* queue_;
    Description made_ = {};
    ReadbackImage readback_ = {};
    void* cpu_ = nullptr;
    bool referenced_ = false;
};

} // namespace Wddm
