#include "capture/CapturePicturePool.h"

#include <utility>

#include "capture/KZRDSurface.h"

namespace Pipelines {

CapturePicturePool::~CapturePicturePool() { Clear(); }

void CapturePicturePool::Clear() {
    for (Slot& slot : slots_) {
        if (slot.frame) slot.frame->Release();
        if (slot.image) clReleaseMemObject(slot.image);
    }
    slots_.clear();
}

CapturePicturePool::Slot* CapturePicturePool::FreeSlot(cl_context context, const cl_image_format& format, size_t width,
                                                       size_t height) {
    if (width != width_ || height != height_ || format.image_channel_order != format_.image_channel_order ||
        format.image_channel_data_type != format_.image_channel_data_type) {
        Clear();
        format_ = format;
        width_ = width;
        height_ = height;
    }
    for (Slot& slot : slots_) {
        // Only the pool's own reference left: no one reads the image any
        // more, or its reader is on the same in-order queue ahead of the
        // copy about to be enqueued.
        if (!slot.frame || slot.frame->Holders() == 1) return &slot;
    }
    if (slots_.size() == kImages) return nullptr;
    cl_image_desc desc{};
    desc.image_type = CL_MEM_OBJECT_IMAGE2D;
    desc.image_width = width;
    desc.image_height = height;
    cl_mem image = clCreateImage(context, CL_MEM_READ_WRITE, &format, &desc, nullptr, nullptr);
    if (!image) return nullptr;
    slots_.push_back({image, nullptr});
    return &slots_.back();
}

KZRDSurface* CapturePicturePool::Copy(KZRDSurface& frame, cl_context context, cl_command_queue queue) {
    if (!context || !queue) return nullptr;
    cl_mem image = nullptr;
    cl_image_format format{};
    size_t width = 0, height = 0;
    if (!frame.DescribePicture(image, format, width, height)) return nullptr;
    Slot* slot = FreeSlot(context, format, width, height);
    if (!slot) return nullptr;
    const size_t origin[3] = {0, 0, 0};
    const size_t region[3] = {width, height, 1};
    if (clEnqueueCopyImage(queue, image, slot->image, origin, origin, region, 0, nullptr, nullptr) != CL_SUCCESS)
        return nullptr;
    if (slot->frame) std::exchange(slot->frame, nullptr)->Release();
    clRetainMemObject(slot->image);
    auto* copy = new KZRDSurface(frame, slot->image);
    copy->Acquire();
    copy->Acquire();
    slot->frame = copy;
    return copy;
}

} // namespace Pipelines
