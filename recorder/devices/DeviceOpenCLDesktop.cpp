// The desktop image: the OpenCL image of the desktop texture that every
// desktop surface of the draw pipeline refers to.
#include <utility>

#include "core/base/DisplayLibrary.h"
#include "core/base/Logger.h"
#include "devices/DeviceOpenCL.h"
#include "devices/DeviceOpenGL.h"

namespace {

constexpr int kPipelineComponent = 7;

} // namespace

void DeviceOpenCL::SetOpenGL(DeviceOpenGL* openGL) {
    Core::ScopedLock guard(&lock_);
    ReleaseDesktopImage();
    openGL_ = openGL;
    desktopImageStale_ = true;
}

void DeviceOpenCL::SetPipelineErrorNotice(std::function<void()> notice) {
    Core::ScopedLock guard(&lock_);
    pipelineErrorNotice_ = std::move(notice);
}

void DeviceOpenCL::MarkDesktopImageStale() {
    Core::ScopedLock guard(&lock_);
    desktopImageStale_ = true;
}

cl_mem DeviceOpenCL::GetDesktopImage() {
    Core::ScopedLock guard(&lock_);
    if (desktopImageStale_) {
        ReleaseDesktopImage();
        if (!openGL_) return nullptr;
    }
    auto fail = [this](cl_mem image) -> cl_mem {
        if (image) clReleaseMemObject(image);
        if (pipelineErrorNotice_) pipelineErrorNotice_();
        return nullptr;
    };
    // The texture's picture is copied in at every acquire, as a GL texture
    // shared by copy would be: each frame's surfaces see that frame.
    const int64_t number = openGL_ ? openGL_->ReadDesktopTexture(desktopPixels_) : -1;
    const int32_t width = openGL_ ? openGL_->GetTextureWidth() : 0;
    const int32_t height = openGL_ ? openGL_->GetTextureHeight() : 0;
    if (number < 0 || width <= 0 || height <= 0 || desktopPixels_.size() != size_t(width) * size_t(height) * 4) {
        Core::Logger::LogError(kPipelineComponent, "OpenGL fails to get desktop texture");
        return fail(nullptr);
    }
    cl_command_queue queue1 = GetQueue();
    cl_command_queue queue2 = GetQueue2();
    if (!queue1 || !queue2) return fail(nullptr);
    if (desktopImageStale_) {
        const cl_image_format format{CL_BGRA, CL_UNORM_INT8};
        cl_image_desc desc{};
        desc.image_type = CL_MEM_OBJECT_IMAGE2D;
        desc.image_width = size_t(width);
        desc.image_height = size_t(height);
        cl_int error = CL_SUCCESS;
        cl_mem image = clCreateImage(context_, CL_MEM_READ_WRITE, &format, &desc, nullptr, &error);
        if (!image) {
            Core::Logger::LogError(kPipelineComponent,
                                   "OpenCL failed to interop desktop texture (clCreateFromGLTexture) (%d)", int(error));
            return fail(nullptr);
        }
        desktopImage_ = image;
        desktopImageStale_ = false;
    }
    // Work of the previous frame on either queue may still read the image.
    clFinish(queue1);
    clFinish(queue2);
    const size_t origin[3] = {0, 0, 0};
    const size_t region[3] = {size_t(width), size_t(height), 1};
    const cl_int error = clEnqueueWriteImage(queue2, desktopImage_, CL_TRUE, origin, region, 0, 0,
                                             desktopPixels_.data(), 0, nullptr, nullptr);
    if (error != CL_SUCCESS) {
        Core::Logger::LogError(kPipelineComponent,
                               "OpenCL failed to interop desktop texture (clEnqueueAcquireGLObjects) (%d)", int(error));
        desktopImageStale_ = true;
        return fail(std::exchange(desktopImage_, nullptr));
    }
    clRetainMemObject(desktopImage_);
    return desktopImage_;
}

void DeviceOpenCL::ReleaseDesktopImage() {
    Core::ScopedLock guard(&lock_);
    if (!desktopImage_) return;
    for (cl_command_queue queue : {queue1_, queue2_})
        if (queue) clFinish(queue);
    cl_uint references = 0;
    clGetMemObjectInfo(desktopImage_, CL_MEM_REFERENCE_COUNT, sizeof(references), &references, nullptr);
    Core::Logger::LogDebug(kPipelineComponent, "KZRDSurface desktop ref %d", int(references));
    clReleaseMemObject(std::exchange(desktopImage_, nullptr));
    desktopImageStale_ = true;
}

void DeviceOpenCL::SignalFrameConsumed() {
    Core::ScopedLock guard(&lock_);
    if (!openGL_) return;
    using CompleteFn = int (*)(void*, int, int);
    auto complete =
        reinterpret_cast<CompleteFn>(Core::DisplayLibrary::GetEntryPoint(Core::DisplayLibrary::kWtvmCompleteSet));
    if (complete) complete(Core::DisplayLibrary::GetContext(), openGL_->GetAdapterIndex(), openGL_->GetDesktopId());
}
