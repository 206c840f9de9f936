/*
 * Blends the overlay picture into the luma and chroma images of a frame's capture buffer with a
 * kernel of its own. Configure has to run first: it calls the base Init and then makes the kernel
 * and the colour matrix. Uploads, the image pair and QueryOutput are the base class's, while
 * SubmitInput replaces the base blend entirely, so nothing here flushes the queue or marks the
 * frame's end.
 */
#include "overlays/AlphaBlendElementNV12.h"

#include <utility>

#include "capture/CaptureFrameBuffer.h"
#include "capture/KZRDSurface.h"
#include "devices/DeviceOpenCL.h"

namespace Pipelines {
namespace {

// Limited-range BT.709 rows (offset, then the weights of the first, second
// and third channel) for overlay images whose first channel is blue.
constexpr float kColourMatrix[12] = {
    0.062f, 0.062f,  0.614f,  0.183f, //
    0.5f,   0.439f,  -0.338f, -0.101f, //
    0.5f,   -0.040f, -0.399f, 0.439f,
};

template <typename T> void Arg(cl_kernel kernel, cl_uint index, const T& value) {
    clSetKernelArg(kernel, index, sizeof value, &value);
}

} // namespace

AlphaBlendElementNV12::~AlphaBlendElementNV12() {
    Core::ScopedLock guard(&elementLock_);
    ReleaseNv12();
}

// The base ReleaseKernels does not know these two objects, so Configure, StopInput and the
// destructor each call this as well.
void AlphaBlendElementNV12::ReleaseNv12() {
    if (colourMatrix_) clReleaseMemObject(std::exchange(colourMatrix_, nullptr));
    if (blendNv12_) clReleaseKernel(std::exchange(blendNv12_, nullptr));
}

void AlphaBlendElementNV12::Configure(const OverlayParameters& parameters) {
    Core::ScopedLock guard(&elementLock_);
    // The lock is already held and Init takes it again, which the recursive lock allows.
    Init(parameters, 0);
    ReleaseNv12();
    if (!openCL_) return;
    blendNv12_ = clCreateKernel(openCL_->GetProgram(), "alphablend_nv12", nullptr);
    // The matrix is copied into the buffer during the call; the cast is there only because the
    // parameter is not const.
    colourMatrix_ = clCreateBuffer(openCL_->GetContext(), CL_MEM_READ_ONLY | CL_MEM_COPY_HOST_PTR, sizeof kColourMatrix,
                                   const_cast<float*>(kColourMatrix), nullptr);
}

// Keeps a flag of its own and leaves the base's hidden_ and fade alone. Init does not reset this
// flag, so a shown overlay stays shown when Configure runs again.
bool AlphaBlendElementNV12::SetHidden(bool hidden) {
    const bool changed = hidden != nv12Hidden_;
    nv12Hidden_ = hidden;
    return changed;
}

MediaResultCode AlphaBlendElementNV12::SubmitInput(const nqs::NQSDataPtr& item) {
    Core::ScopedLock element(&elementLock_);
    Core::ScopedLock guard(&imageLock_);
    if (!openCL_) return MediaResult::Ok;
    auto* surface = dynamic_cast<KZRDSurface*>(item.Get());
    if (!surface) return MediaResult::Ok;
    // The frame is taken before the checks below, so one that gets no overlay is still passed on
    // by QueryOutput.
    if (surface_ != surface) {
        surface->Acquire();
        if (surface_) surface_->Release();
        surface_ = surface;
    }
    const CaptureFrameBuffer* target = surface->GetCaptureBuffer();
    nqs::NQSPlane* placement = surface->GetPlaneAt(1);
    if (nv12Hidden_ || !target || !target->yImage || !target->uvImage || !placement ||
        placement->GetWidthPitch() <= 0 || placement->GetHeightPitch() <= 0) {
        return MediaResult::Ok;
    }
    // Scales from plane 1's pitch space to the capture buffer: with a target width of 960 and a
    // pitch of 1920, x = 200 becomes 100, plus the target's left edge.
    const double sx = double(target->width) / placement->GetWidthPitch();
    const double sy = double(target->height) / placement->GetHeightPitch();
    cl_int x = cl_int(placementX_ * sx) + target->left;
    cl_int y = cl_int(placementY_ * sy) + target->top;
    cl_int w = cl_int(placementWidth_ * sx);
    cl_int h = cl_int(placementHeight_ * sy);
    if (absolutePlacement_) {
        x = placementX_;
        y = placementY_;
        w = placementWidth_;
        h = placementHeight_;
    }
    const cl_int angle = surface->GetRotation();
    // A finished upload comes forward here even if the checks below then skip this frame.
    const OverlayImageEntry entry = GetReadyImage();
    cl_command_queue queue = openCL_->GetQueue();
    if (surface->GetMemoryType() != nqs::MemoryType::OpenCL || !entry.image || !blendNv12_ || !colourMatrix_ ||
        !queue || w <= 0 || h <= 0) {
        return MediaResult::Ok;
    }
    const cl_int scaled = (uint32_t(w) != entry.width || uint32_t(h) != entry.height) ? 1 : 0;
    cl_uint at = 0;
    Arg(blendNv12_, at++, target->yImage);
    Arg(blendNv12_, at++, target->uvImage);
    // Before OpenCL 2.0 both planes are passed a second time, so the matrix is argument 4 instead
    // of 2.
    if (openCL_->GetVersionMajor() < 2) {
        Arg(blendNv12_, at++, target->yImage);
        Arg(blendNv12_, at++, target->uvImage);
    }
    Arg(blendNv12_, at++, colourMatrix_);
    for (cl_int value : {angle, cl_int(target->width), cl_int(target->height), x, y}) Arg(blendNv12_, at++, value);
    Arg(blendNv12_, at++, entry.image);
    Arg(blendNv12_, at++, scaled);
    // The full opacity is used from the first frame shown, since the base's fade value is not kept
    // up here.
    Arg(blendNv12_, at++, opacity_);
    const size_t range[2] = {size_t(w), size_t(h)};
    clEnqueueNDRangeKernel(queue, blendNv12_, 2, nullptr, range, nullptr, 0, nullptr, nullptr);
    return MediaResult::Ok;
}

MediaResultCode AlphaBlendElementNV12::StopInput(int32_t slot) {
    // Held across both steps, so no frame can be submitted between the base's stop and the release
    // of this class's own objects.
    Core::ScopedLock guard(&elementLock_);
    AlphaBlendElement::StopInput(slot);
    ReleaseNv12();
    return MediaResult::Ok;
}

} // namespace Pipelines
