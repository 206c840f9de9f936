/*
 * Blends an overlay picture into desktop frames with OpenCL kernels while another thread may be
 * uploading the next picture. Init comes first: it supplies the device and kernels that drawing
 * needs. UploadImage takes the back image of a pair, fills it and returns it with an event, and
 * GetReadyImage moves it to the front once that event is complete. SubmitInput keeps one reference
 * to the frame and blends, and QueryOutput gives that reference away. Locks go in the order
 * upload, element, image; the last two are recursive, as their holders call methods that take them
 * again.
 */
#include "overlays/AlphaBlendElement.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "capture/FormatGeneration.h"
#include "capture/KZRDSurface.h"
#include "control/base/PipelineStatistics.h"
#include "core/Configurations.h"
#include "core/ServiceLocator.h"
#include "core/base/Logger.h"
#include "core/base/PreciseTime.h"
#include "devices/DeviceOpenCL.h"

namespace Pipelines {
namespace {

constexpr int kPipelineComponent = 7;
// Set to 1 on the command that ends a frame, which is the last stage's blend or, without one, the
// touch in FinishFrame.
constexpr cl_uint kKernelFrameEnd = 0x4120;
constexpr cl_uint kKernelFrameAsync = 0x4121;
constexpr cl_channel_type kPacked101010 = 0x10D6;
constexpr size_t kTouchSize = 16;
// The surface's memory type of OpenCL images.
constexpr int32_t kOpenCLMemory = nqs::MemoryType::OpenCL;

// On a driver without the vendor items the call is refused; the kernel runs
// the same.
void ExecInfo(cl_kernel kernel, cl_uint item, cl_int value) { clSetKernelExecInfo(kernel, item, sizeof value, &value); }

// The size passed is that of T and has to match the kernel's own parameter, so integers go in as
// cl_int and images as cl_mem handles.
template <typename T> void Arg(cl_kernel kernel, cl_uint index, const T& value) {
    clSetKernelArg(kernel, index, sizeof value, &value);
}

// Null when the program is missing or has no kernel of that name; users of the kernels test for
// null and leave out the step.
cl_kernel Kernel(cl_program program, const char* name) {
    return program ? clCreateKernel(program, name, nullptr) : nullptr;
}

} // namespace

AlphaBlendElement::~AlphaBlendElement() {
    Core::ScopedLock element(&elementLock_);
    Core::ScopedLock images(&imageLock_);
    ReleaseImages();
    ReleaseKernels();
    if (peerMapping_) CloseHandle(std::exchange(peerMapping_, nullptr));
}

// The smaller side picks the divisor: 2560 x 1440 gives 1440 / 1080 = 1.33, a portrait 2160 x 3840
// gives 2160 / 1920 = 1.125, and 1280 x 720 gives 0.67, which is raised to 0.8.
double AlphaBlendElement::ScaleFactor(int32_t desktopWidth, int32_t desktopHeight) {
    const double s = desktopWidth < desktopHeight ? desktopWidth / 1920.0 : desktopHeight / 1080.0;
    return std::max(s, 0.8);
}

void AlphaBlendElement::ReleaseImages() {
    for (OverlayImageEntry& entry : images_) {
        if (entry.event) clReleaseEvent(entry.event);
        if (entry.image) clReleaseMemObject(entry.image);
    }
    images_.clear();
}

// Every handle is set to null as it is released, so a second call, as from StopInput and then the
// destructor, does nothing. OpenCL itself keeps an object alive until commands already queued with
// it have finished.
void AlphaBlendElement::ReleaseKernels() {
    for (cl_kernel* kernel : {&blend_, &blendSwapped_, &copyImage_, &chromaKey_, &alphaMask_, &blurH_, &blurV_})
        if (*kernel) clReleaseKernel(std::exchange(*kernel, nullptr));
    for (cl_mem* image : {&keyMask_, &keyWork_, &blurWork_})
        if (*image) clReleaseMemObject(std::exchange(*image, nullptr));
}

void AlphaBlendElement::Init(const OverlayParameters& parameters, int32_t stage) {
    Core::ScopedLock guard(&elementLock_);
    PeerWindow();
    openGL_ = parameters.deviceOpenGL;
    openCL_ = parameters.deviceOpenCL;
    SetDesktop(parameters.desktop);
    surface_ = nullptr;
    hidden_ = true;
    stage_ = stage;
    // Lets an element that was stopped run again: QueryOutput reports the end of the stream for as
    // long as this is set.
    stopped_ = false;
    currentOpacity_ = 0;
    fadeDuration_ = 0;
    fadeStart_ = 0;
    if (openCL_) {
        // Kernels of an earlier start go first rather than leak.
        ReleaseKernels();
        blend_ = Kernel(openCL_->GetProgram(), "alphablend");
        // The same kernel name built from the other program; Blend picks one of the two for each
        // frame by the frame's pixel format.
        blendSwapped_ = Kernel(openCL_->GetBgraProgram(), "alphablend");
        copyImage_ = Kernel(openCL_->GetProgram(), "copyImage");
        chromaKey_ = Kernel(openCL_->GetProgram(), "chromakey");
        alphaMask_ = Kernel(openCL_->GetProgram(), "alphaMask");
        blurH_ = Kernel(openCL_->GetProgram(), "blur_h");
        blurV_ = Kernel(openCL_->GetProgram(), "blur_v");
    }
}

void AlphaBlendElement::SetDesktop(const Core::DesktopInfo& desktop) {
    Core::ScopedLock guard(&elementLock_);
    desktop_ = desktop;
}

bool AlphaBlendElement::SetHidden(bool hidden) {
    // A repeated call with the same state must not restart a fade that is under way.
    if (hidden == hidden_) return false;
    if (hidden_) {
        fadingIn_ = true;
        fadeDuration_ = kFadeInMs;
        fadeStart_ = GetTickCount64();
    } else {
        fadingIn_ = false;
        // With no fade left and hidden_ set, Blend skips the overlay from the next frame on.
        fadeDuration_ = 0;
        currentOpacity_ = 0;
    }
    hidden_ = hidden;
    return true;
}

void AlphaBlendElement::SetPlacement(int32_t width, int32_t height, int32_t x, int32_t y, float opacity) {
    Core::ScopedLock guard(&elementLock_);
    placementWidth_ = width;
    placementHeight_ = height;
    placementX_ = x;
    placementY_ = y;
    opacity_ = opacity;
}

// With A in front and B behind, B's finished upload turns the pair into B, A and B is returned;
// until then A is returned again. While an upload holds B outside the pair, A is alone and stays
// the picture. The entry's event still belongs to the pair, so callers don't release it.
OverlayImageEntry AlphaBlendElement::GetReadyImage() {
    Core::ScopedLock guard(&imageLock_);
    if (images_.empty()) return {};
    OverlayImageEntry& back = images_.back();
    cl_int status = CL_QUEUED;
    // A failed command reports a negative status, which is not CL_COMPLETE, so its image is not
    // brought forward.
    if (images_.size() > 1 && back.event &&
        clGetEventInfo(back.event, CL_EVENT_COMMAND_EXECUTION_STATUS, sizeof status, &status, nullptr) == CL_SUCCESS &&
        status == CL_COMPLETE) {
        OverlayImageEntry front = images_.front();
        images_.pop_front();
        // Without its event the old front image cannot count as newly finished at the back, so the
        // two don't swap again until another upload.
        if (front.event) clReleaseEvent(std::exchange(front.event, nullptr));
        images_.push_back(front);
        return images_[images_.size() - 2];
    }
    return images_.front();
}

// Works in three steps: take the back image under the locks, copy and queue the commands without
// them, then put the image back under the image lock. A second upload before any frame has taken
// the first one overwrites that same back image, so the older picture is simply dropped.
void AlphaBlendElement::UploadImage(const void* pixels, uint32_t width, uint32_t height, uint32_t stride) {
    std::lock_guard<std::mutex> upload(uploadLock_);
    OverlayImageEntry entry;
    bool sizeChanged = false;
    bool keyed = false;
    cl_command_queue queue = nullptr;
    {
        Core::ScopedLock element(&elementLock_);
        Core::ScopedLock guard(&imageLock_);
        // Rows shorter than four bytes a pixel are refused, since the copy below reads width * 4
        // bytes from each.
        if (!openCL_ || !pixels || width == 0 || height == 0 || stride < width * 4) return;
        sizeChanged = width != uploadedWidth_ || height != uploadedHeight_;
        uploadedWidth_ = width;
        uploadedHeight_ = height;
        if (!TakeImageToWrite(width, height, &entry)) return;
        // Key setting and queue are read while the locks are held, as the copy below runs without
        // them.
        keyed = chromaKeyEnabled_;
        queue = openCL_->GetQueue();
    }
    // The frame path goes on meanwhile with the other image: the copy runs
    // outside the element's locks.
    const size_t origin[3] = {0, 0, 0};
    const size_t region[3] = {width, height, 1};
    size_t rowPitch = 0;
    cl_int error = CL_SUCCESS;
    // The map is blocking, so the pointer can be written as soon as the call returns. The driver
    // chooses the row pitch, which need not be the caller's stride.
    void* mapped = queue ? clEnqueueMapImage(queue, entry.image, CL_TRUE, CL_MAP_WRITE, origin, region, &rowPitch,
                                             nullptr, 0, nullptr, nullptr, &error)
                         : nullptr;
    // The event of the image's previous upload goes, so that it cannot pass for the completion of
    // this one.
    if (entry.event) clReleaseEvent(std::exchange(entry.event, nullptr));
    if (mapped) {
        if (rowPitch == stride) {
            std::memcpy(mapped, pixels, size_t(stride) * height);
        } else {
            // Only the pixels of a row are copied, not its padding: with width 100, stride 400 and
            // a row pitch of 512, row 2 is read at byte 800 and written at byte 1024.
            for (uint32_t row = 0; row < height; ++row)
                std::memcpy(static_cast<uint8_t*>(mapped) + size_t(row) * rowPitch,
                            static_cast<const uint8_t*>(pixels) + size_t(row) * stride, size_t(width) * 4);
        }
        // The written pixels reach the image with the unmap, so its event, not the end of the
        // copy, marks the picture as ready.
        clEnqueueUnmapMemObject(queue, entry.image, mapped, 0, nullptr, &entry.event);
        if (keyed) {
            if (cl_event done = ApplyChromaKey(entry.image, width, height, sizeChanged)) {
                // The key's last command comes after the unmap, and waiting for it keeps a picture
                // whose background is not yet keyed out of the frames. When the key did not run,
                // the unmap's event stays.
                if (entry.event) clReleaseEvent(entry.event);
                entry.event = done;
            }
        }
    } else {
        Core::Logger::LogError(kPipelineComponent, "clEnqueueMapImage failed! %d", int(error));
    }
    // Frames only poll the event and never wait on it, so without a flush the commands could stay
    // unsubmitted and the picture would not come forward.
    if (queue) clFlush(queue);
    Core::ScopedLock guard(&imageLock_);
    // The image goes back even when mapping failed. It then has no event, so GetReadyImage keeps
    // the front picture and the next upload tries this image again.
    images_.push_back(entry);
}

bool AlphaBlendElement::TakeImageToWrite(uint32_t width, uint32_t height, OverlayImageEntry* entry) {
    if (images_.empty()) {
        // The first upload makes both images; the one in front is transparent, so frames show
        // nothing of the overlay until the other is written.
        for (int i = 0; i < 2; ++i) images_.push_back(MakeImage(width, height));
    }
    *entry = images_.back();
    images_.pop_back();
    // Only the image to write is replaced when the size changed: the one in
    // front stays the frames' picture until the new one is complete, so no
    // frame in between goes without the overlay.
    if (entry->image && (entry->width != width || entry->height != height)) {
        if (entry->event) clReleaseEvent(entry->event);
        clReleaseMemObject(entry->image);
        *entry = MakeImage(width, height);
    }
    return entry->image != nullptr;
}

OverlayImageEntry AlphaBlendElement::MakeImage(uint32_t width, uint32_t height) {
    Core::Logger::LogDebug(kPipelineComponent, "AlphaBlendElement (%d) allocation for overlay. Size: %dx%d", stage_,
                           int(width), int(height));
    const cl_image_format format{cl_channel_order(swapRedBlue_ ? CL_BGRA : CL_RGBA), CL_UNORM_INT8};
    cl_image_desc desc{};
    desc.image_type = CL_MEM_OBJECT_IMAGE2D;
    desc.image_width = width;
    desc.image_height = height;
    // Cleared at creation: no picture of uninitialised memory ever reaches
    // the video.
    std::vector<uint8_t> transparent(size_t(width) * height * 4, 0);
    // CL_MEM_COPY_HOST_PTR copies the zeros during the call, so the vector may go when the
    // function returns.
    return {clCreateImage(openCL_->GetContext(), CL_MEM_READ_WRITE | CL_MEM_ALLOC_HOST_PTR | CL_MEM_COPY_HOST_PTR,
                          &format, &desc, transparent.data(), nullptr),
            nullptr, width, height};
}

// Builds a one-channel mask from the picture, softens it by blurring and applies it to the picture
// in place. The commands carry no wait lists, so their order comes from the queue alone.
cl_event AlphaBlendElement::ApplyChromaKey(cl_mem image, uint32_t width, uint32_t height, bool sizeChanged) {
    cl_command_queue queue = openCL_->GetQueue();
    if (!queue || !chromaKey_ || !alphaMask_ || !blurH_ || !blurV_) return nullptr;
    // The mask images are kept between uploads of one size; the blur goes back and forth between
    // the two.
    if (sizeChanged || !keyMask_) {
        for (cl_mem* old : {&keyMask_, &keyWork_})
            if (*old) clReleaseMemObject(std::exchange(*old, nullptr));
        Core::Logger::LogDebug(kPipelineComponent, "AlphaBlendElement (%d) allocation for chroma key. Size: %dx%d",
                               stage_, int(width), int(height));
        const cl_image_format format{CL_R, CL_UNORM_INT8};
        cl_image_desc desc{};
        desc.image_type = CL_MEM_OBJECT_IMAGE2D;
        desc.image_width = width;
        desc.image_height = height;
        keyMask_ = clCreateImage(openCL_->GetContext(), CL_MEM_READ_WRITE, &format, &desc, nullptr, nullptr);
        keyWork_ = clCreateImage(openCL_->GetContext(), CL_MEM_READ_WRITE, &format, &desc, nullptr, nullptr);
    }
    if (!keyMask_ || !keyWork_) return nullptr;
    struct Strength {
        float inner, outer;
        int passes;
    };
    // Each row is the inner and outer threshold and the number of blur passes. Strength 0 has the
    // widest gap and four passes, strength 2 has one pass; a setting outside 0 to 2 takes the
    // nearest row.
    static constexpr Strength kStrengths[] = {{0.47f, 0.52f, 4}, {0.45f, 0.47f, 2}, {0.43f, 0.45f, 1}};
    const Strength& strength = kStrengths[std::clamp(chromaKeyStrength_, 0, 2)];
    float u = 0, v = 0;
    unsigned rgb[3] = {};
    bool parsed = chromaKeyColour_.size() == 6;
    // Two digits make one channel: "1A" becomes 1 * 16 + 10 = 26. A wrong length or a character
    // that is no hexadecimal digit ends the parse, and u and v stay 0.
    for (size_t i = 0; parsed && i < 6; ++i) {
        const char16_t c = chromaKeyColour_[i];
        const int digit = c >= u'0' && c <= u'9'   ? c - u'0'
                          : c >= u'a' && c <= u'f' ? c - u'a' + 10
                          : c >= u'A' && c <= u'F' ? c - u'A' + 10
                                                   : -1;
        parsed = digit >= 0;
        rgb[i / 2] = rgb[i / 2] * 16 + unsigned(std::max(digit, 0));
    }
    if (parsed) {
        const float r = float(rgb[0]), g = float(rgb[1]), b = float(rgb[2]);
        // The colour becomes two chroma values around 0.5: 00FF00 gives u = 0.5 - 0.338 = 0.162
        // and v = 0.5 - 0.399 = 0.101.
        u = 0.5f + (0.439f * r - 0.338f * g - 0.101f * b) / 255.0f;
        v = 0.5f + (0.439f * b - 0.399f * g - 0.040f * r) / 255.0f;
    }
    const size_t range[2] = {width, height};
    Arg(chromaKey_, 0, image);
    Arg(chromaKey_, 1, keyMask_);
    Arg(chromaKey_, 2, strength.inner);
    Arg(chromaKey_, 3, strength.outer);
    Arg(chromaKey_, 4, u);
    Arg(chromaKey_, 5, v);
    clEnqueueNDRangeKernel(queue, chromaKey_, 2, nullptr, range, nullptr, 0, nullptr, nullptr);
    // BlurBackground uses these two kernels with the flag at 1 and with region offsets. A kernel
    // keeps its settings between runs, so the flag and all arguments are set again here.
    ExecInfo(blurH_, kKernelFrameAsync, 0);
    ExecInfo(blurV_, kKernelFrameAsync, 0);
    for (int pass = 0; pass < strength.passes; ++pass) {
        Arg(blurH_, 0, keyMask_);
        Arg(blurH_, 1, keyWork_);
        Arg(blurV_, 0, keyWork_);
        Arg(blurV_, 1, keyMask_);
        for (cl_uint i = 2; i < 6; ++i) {
            Arg(blurH_, i, cl_int(0));
            Arg(blurV_, i, cl_int(0));
        }
        clEnqueueNDRangeKernel(queue, blurH_, 2, nullptr, range, nullptr, 0, nullptr, nullptr);
        clEnqueueNDRangeKernel(queue, blurV_, 2, nullptr, range, nullptr, 0, nullptr, nullptr);
    }
    Arg(alphaMask_, 0, image);
    Arg(alphaMask_, 1, image);
    Arg(alphaMask_, 2, keyMask_);
    // Stays null if the command cannot be queued, and the caller then keeps the unmap's event.
    cl_event done = nullptr;
    clEnqueueNDRangeKernel(queue, alphaMask_, 2, nullptr, range, nullptr, 0, nullptr, &done);
    return done;
}

// An item that is no KZRDSurface is accepted and ignored. A surface is held even when nothing gets
// drawn, so that QueryOutput can still pass it on.
MediaResultCode AlphaBlendElement::SubmitInput(const nqs::NQSDataPtr& item) {
    Core::ScopedLock element(&elementLock_);
    Core::ScopedLock guard(&imageLock_);
    auto* surface = dynamic_cast<KZRDSurface*>(item.Get());
    if (!surface) return MediaResult::Ok;
    // One reference is held for one surface. The same surface submitted again takes no second one,
    // and a surface that was not fetched in time is released here.
    if (surface_ != surface) {
        surface->Acquire();
        if (surface_) surface_->Release();
        surface_ = surface;
    }
    Blend(surface);
    return MediaResult::Ok;
}

// Draws at most once and then finishes the frame. A hidden overlay, a missing image or kernel, or
// an empty size leads to the last line, so the frame is finished even when nothing was blended.
void AlphaBlendElement::Blend(KZRDSurface* surface) {
    nqs::NQSPlane* picture = surface->GetPlaneAt(0);
    nqs::NQSPlane* placement = surface->GetPlaneAt(1);
    cl_mem frame = picture ? static_cast<cl_mem>(picture->GetNative()) : nullptr;
    const bool openCLSurface = surface->GetMemoryType() == kOpenCLMemory && frame && openCL_;
    if ((!hidden_ || fadeDuration_ != 0) && openCLSurface && placement && placement->GetWidthPitch() > 0 &&
        placement->GetHeightPitch() > 0) {
        // Placements are given in plane 1's pitch space and scaled to its real size. With width
        // 960, pitch 1920 and offset 40, a placement of x = 100 and width 301 becomes x = 40 + 50
        // = 90 and width 150, the fraction cut off.
        const double sx = double(placement->GetWidth()) / placement->GetWidthPitch();
        const double sy = double(placement->GetHeight()) / placement->GetHeightPitch();
        const cl_int w = cl_int(placementWidth_ * sx);
        const cl_int h = cl_int(placementHeight_ * sy);
        const cl_int x = placement->GetOffsetX() + cl_int(placementX_ * sx);
        const cl_int y = placement->GetOffsetY() + cl_int(placementY_ * sy);
        const cl_int angle = surface->GetRotation();
        const cl_int frameWidth = picture->GetWidth();
        const cl_int frameHeight = picture->GetHeight();
        const uint64_t elapsed = GetTickCount64() - fadeStart_;
        if (elapsed > fadeDuration_) {
            fadeDuration_ = 0;
            currentOpacity_ = fadingIn_ ? opacity_ : 0;
        } else {
            // Linear over the fade: 25 ms into 100 ms at an opacity of 0.8 gives 0.2. Once the
            // fade is over, opacity_ is read afresh for each frame, so a new placement opacity
            // shows at once.
            currentOpacity_ = float(elapsed) * opacity_ / float(fadeDuration_);
        }
        // The inner max keeps the upper bound from falling below the lower one, which std::clamp
        // requires.
        currentOpacity_ = std::clamp(currentOpacity_, 0.0f, std::max(opacity_, 0.0f));
        const OverlayImageEntry entry = GetReadyImage();
        const cl_int scaled = (uint32_t(w) != entry.width || uint32_t(h) != entry.height) ? 1 : 0;
        cl_command_queue queue = openCL_->GetQueue2();
        // The size becomes the kernel's range below, where a negative number converted to size_t
        // would turn huge.
        if (entry.image && queue && w > 0 && h > 0) {
            // A frame captured before the latest change of pixel format is left undrawn, but is
            // still finished below.
            if (surface->GetFormatGeneration() < FormatGeneration::Current()) {
                Core::Logger::LogDebug(kPipelineComponent, "Pixel format change. Skip rendering.");
            } else {
                cl_image_format format{};
                clGetImageInfo(frame, CL_IMAGE_FORMAT, sizeof format, &format, nullptr);
                // The blur has to be queued before the blend, or it would smear the overlay too.
                // It gets no rotation, so it is left out for rotated frames.
                if (blurEnabled_ && angle == 0) BlurBackground(frame, x, y, w, h);
                cl_kernel kernel = format.image_channel_data_type == kPacked101010 ? blend_ : blendSwapped_;
                if (kernel) {
                    const bool last = surface->GetRenderMode() == stage_;
                    // Both items are set for each frame because the kernel keeps the values of its
                    // previous run.
                    ExecInfo(kernel, kKernelFrameAsync, 1);
                    ExecInfo(kernel, kKernelFrameEnd, last ? 1 : 0);
                    cl_uint at = 0;
                    Arg(kernel, at++, frame);
                    // Kernels before OpenCL 2.0 cannot read and write one image argument, so the
                    // frame goes in twice. That moves the later arguments up by one, which is why
                    // they are counted: angle is argument 1 or 2.
                    if (openCL_->GetVersionMajor() < 2) Arg(kernel, at++, frame);
                    for (cl_int value : {angle, frameWidth, frameHeight, x, y}) Arg(kernel, at++, value);
                    Arg(kernel, at++, entry.image);
                    Arg(kernel, at++, scaled);
                    Arg(kernel, at++, currentOpacity_);
                    // One work item for each overlay pixel, not for each frame pixel; the kernel
                    // adds x and y itself.
                    const size_t range[2] = {size_t(w), size_t(h)};
                    clEnqueueNDRangeKernel(queue, kernel, 2, nullptr, range, nullptr, 0, nullptr, nullptr);
                    // No touch is needed, as the blend has already carried the end mark if this is
                    // the last stage.
                    FinishFrame(surface, nullptr);
                    return;
                }
            }
        }
    }
    FinishFrame(surface, openCLSurface ? frame : nullptr);
}

// Twice across and down over the region the overlay covers, through a work
// image of the region's size, so a see-through card reads over a busy
// picture.
void AlphaBlendElement::BlurBackground(cl_mem frame, cl_int x, cl_int y, cl_int w, cl_int h) {
    cl_command_queue queue = openCL_->GetQueue2();
    if (!queue || !blurH_ || !blurV_) return;
    if (blurWork_) {
        size_t width = 0, height = 0;
        clGetImageInfo(blurWork_, CL_IMAGE_WIDTH, sizeof width, &width, nullptr);
        clGetImageInfo(blurWork_, CL_IMAGE_HEIGHT, sizeof height, &height, nullptr);
        // The work image is kept from frame to frame and replaced only when the overlay's size in
        // the frame changes.
        if (width != size_t(w) || height != size_t(h)) clReleaseMemObject(std::exchange(blurWork_, nullptr));
    }
    if (!blurWork_) {
        Core::Logger::LogDebug(kPipelineComponent, "AlphaBlendElement (%d) allocation for blur. Size: %dx%d", stage_,
                               int(w), int(h));
        const cl_image_format format{CL_RGBA, CL_UNORM_INT8};
        cl_image_desc desc{};
        desc.image_type = CL_MEM_OBJECT_IMAGE2D;
        desc.image_width = size_t(w);
        desc.image_height = size_t(h);
        blurWork_ = clCreateImage(openCL_->GetContext(), CL_MEM_READ_WRITE, &format, &desc, nullptr, nullptr);
        if (!blurWork_) return;
    }
    Arg(blurH_, 0, frame);
    Arg(blurH_, 1, blurWork_);
    Arg(blurV_, 0, blurWork_);
    Arg(blurV_, 1, frame);
    // The offsets of the image read come first, then those of the image written: across reads the
    // frame at x, y and writes the work image at 0, 0, and down goes the other way.
    const cl_int hArgs[4] = {x, y, 0, 0};
    const cl_int vArgs[4] = {0, 0, x, y};
    for (cl_uint i = 0; i < 4; ++i) {
        Arg(blurH_, 2 + i, hArgs[i]);
        Arg(blurV_, 2 + i, vArgs[i]);
    }
    ExecInfo(blurH_, kKernelFrameAsync, 1);
    ExecInfo(blurV_, kKernelFrameAsync, 1);
    const size_t range[2] = {size_t(w), size_t(h)};
    for (int pass = 0; pass < 2; ++pass) {
        clEnqueueNDRangeKernel(queue, blurH_, 2, nullptr, range, nullptr, 0, nullptr, nullptr);
        clEnqueueNDRangeKernel(queue, blurV_, 2, nullptr, range, nullptr, 0, nullptr, nullptr);
    }
}

// The last stage ends the frame for the driver: a touch of the frame (or,
// with desktop-texture rendering off, the frame reported consumed) unless
// a blend already did, then the flush and the overlay time.
void AlphaBlendElement::FinishFrame(KZRDSurface* surface, cl_mem touch) {
    // Earlier stages return here, so a frame is flushed and timed once, by the element whose stage
    // equals its render mode.
    if (surface->GetRenderMode() != stage_ || surface->GetMemoryType() != kOpenCLMemory || !openCL_) return;
    cl_command_queue queue = openCL_->GetQueue2();
    if (touch) {
        if (surface->GetFlags().kzrdRenderingOff) {
            openCL_->SignalFrameConsumed();
        } else if (copyImage_ && queue) {
            // The frame is passed as both images over a range of only 16 x 16, so the work is
            // small; what counts is the end mark the command carries.
            ExecInfo(copyImage_, kKernelFrameEnd, 1);
            Arg(copyImage_, 0, touch);
            Arg(copyImage_, 1, touch);
            for (cl_uint i = 2; i < 6; ++i) Arg(copyImage_, i, cl_int(0));
            const size_t range[2] = {kTouchSize, kTouchSize};
            clEnqueueNDRangeKernel(queue, copyImage_, 2, nullptr, range, nullptr, 0, nullptr, nullptr);
        }
    }
    if (queue) clFlush(queue);
    // The frame's time stamp has to come from the same 100 ns clock for this difference to be the
    // frame's age.
    Core::ServiceLocator::GetPipelineStatistics()->AddSample(PipelineStatistics::kOverlayTime,
                                                             Core::GetPreciseTime100ns(false) - surface->GetPts());
}

// Each submitted frame can be fetched once; a second call before the next SubmitInput gives Abort.
// A null item also gives Abort, and the surface stays held.
MediaResultCode AlphaBlendElement::QueryOutput(nqs::NQSDataPtr* item) {
    Core::ScopedLock guard(&elementLock_);
    if (stopped_) return MediaResult::EndOfStream;
    if (!surface_ || !item) return MediaResult::Abort;
    // The element's own reference goes to the caller.
    *item = nqs::NQSDataPtr::Attach(std::exchange(surface_, nullptr));
    return MediaResult::Ok;
}

MediaResultCode AlphaBlendElement::StopInput(int32_t) {
    Core::ScopedLock element(&elementLock_);
    Core::ScopedLock guard(&imageLock_);
    stopped_ = true;
    ReleaseImages();
    ReleaseKernels();
    if (surface_) std::exchange(surface_, nullptr)->Release();
    // With no device, later uploads return early and later frames are not drawn, until Init sets
    // it again.
    openCL_ = nullptr;
    return MediaResult::Ok;
}

// Without settings the earlier values stay. Strength and colour are taken as they are, because
// ApplyChromaKey limits the one and checks the other; a change shows with the next upload.
void AlphaBlendElement::ReadCameraChromaKey() {
    Core::Configurations* settings = Core::ServiceLocator::GetConfigurations();
    if (!settings) return;
    chromaKeyEnabled_ = settings->GetChromaKeyEnabled();
    chromaKeyColour_ = settings->GetChromaKeyCustom();
    chromaKeyStrength_ = settings->GetChromaKeyStrength();
}

} // namespace Pipelines
