#pragma once
// Pictures the capture owns: the desktop image every frame shares is filled
// anew by the next frame and drawn into by the screen-only overlays, so each
// frame given to the capture carries a copy of its picture, made on the draw
// pipeline's queue ahead of everything the chain enqueues after it. The
// images are reused once no one holds the frame over them; with all of them
// held (a capture thread that fell behind) there is no copy and that frame
// goes unrecorded, the recording repeating its last picture.
#include <CL/cl.h>

#include <cstddef>
#include <vector>

class KZRDSurface;

namespace Pipelines {

class CapturePicturePool {
public:
    CapturePicturePool() = default;
    ~CapturePicturePool();
    CapturePicturePool(const CapturePicturePool&) = delete;
    CapturePicturePool& operator=(const CapturePicturePool&) = delete;

    // Enough for the frame the capture converts, the one it keeps back, one
    // on its way to it and one offered.
    static constexpr size_t kImages = 4;

    // The frame over a copy of its picture, with one reference for the
    // caller; nullptr when every image is held or the copy cannot be made.
    KZRDSurface* Copy(KZRDSurface& frame, cl_context context, cl_command_queue queue);
    // Gives up the images; frames still held keep theirs.
    void Clear();

private:
    struct Slot {
        cl_mem image = nullptr;
        // The latest frame over the image, with a reference of the pool's.
        KZRDSurface* frame = nullptr;
    };
    Slot* FreeSlot(cl_context context, const cl_image_format& format, size_t width, size_t height);

    std::vector<Slot> slots_;
    cl_image_format format_{};
    size_t width_ = 0;
    size_t height_ = 0;
};

} // namespace Pipelines
