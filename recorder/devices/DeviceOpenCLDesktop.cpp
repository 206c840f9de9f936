// The desktop image: the OpenCL image of the desktop texture that every
// desktop surface of the draw pipeline refers to.
#include <utility>

#include "core/base/DisplayLibrary.h"
#include "core/base/Logger.h"
#include "devices/DeviceOpenCL.h"
#include "devices/DeviceOpenGL.h"

namespace {

constexpr int kPipelineComponent = 7;
constexpr cl_uint kGlTexture2D = 0x0DE1;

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
    if (!openGL_) return nullptr;
    auto fail = [this](bool current) -> cl_mem {
        if (current) openGL_->DoneCurrent();
        if (desktopImage_) clReleaseMemObject(std::exchange(desktopImage_, nullptr));
        desktopImageStale_ = true;
        if (pipelineErrorNotice_) pipelineErrorNotice_();
        return nullptr;
    };
    if (!openGL_->MakeCurrent()) return fail(false);
    cl_command_queue queue1 = GetQueue();
    cl_command_queue queue2 = GetQueue2();
    if (!queue1 || !queue2 || !createFromGLTexture_ || !acquireGLObjects_) return fail(true);
    if (desktopImageStale_) {
        const GLuint texture = openGL_->GetDesktopTexture();
        if (!texture) {
            Core::Logger::LogError(kPipelineComponent, "OpenGL fails to get desktop texture");
            return fail(true);
        }
        cl_int error = CL_SUCCESS;
        desktopImage_ = createFromGLTexture_(context_, CL_MEM_READ_WRITE, kGlTexture2D, 0, texture, &error);
        if (!desktopImage_) {
            Core::Logger::LogError(kPipelineComponent,
                                   "OpenCL failed to interop desktop texture (clCreateFromGLTexture) (%d)", int(error));
            return fail(true);
        }
    }
    // Work of the previous frame on either queue may still read the image.
    clFinish(queue1);
    clFinish(queue2);
    // The platform shares by copy: each acquire takes the texture's newest
    // picture, so it runs at every call and not only for a new image.
    const cl_int error = acquireGLObjects_(queue2, 1, &desktopImage_, 0, nullptr, nullptr);
    if (error != CL_SUCCESS) {
        Core::Logger::LogError(kPipelineComponent,
                               "OpenCL failed to interop desktop texture (clEnqueueAcquireGLObjects) (%d)", int(error));
        return fail(true);
    }
    clFinish(queue2);
    desktopImageStale_ = false;
    openGL_->DoneCurrent();
    clRetainMemObject(desktopImage_);
    return desktopImage_;
}

void DeviceOpenCL::ReleaseDesktopImage() {
    Core::ScopedLock guard(&lock_);
    if (!desktopImage_) return;
    cl_command_queue queue1 = queue1_;
    if (queue1 && openGL_ && releaseGLObjects_ && openGL_->MakeCurrent()) {
        for (cl_command_queue queue : {queue1_, queue2_})
            if (queue) clFinish(queue);
        releaseGLObjects_(queue1, 1, &desktopImage_, 0, nullptr, nullptr);
        clFinish(queue1);
        openGL_->DoneCurrent();
    }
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
