/*
 * Passes desktop frames through unchanged and, when a screenshot is queued, saves one as an image
 * file. A queued job moves between the caller, a worker thread that allocates its OpenCL image,
 * and the frame input, which copies a frame into that image once the sizes match. A detached
 * thread then maps the image and encodes it with GDI+; the GDI route skips the queue and reads the
 * screen directly. Both routes end in the same encoder, which reports to the controller window.
 * The lock guards the job queue, the last seen desktop size and the kernels; the worker runs from
 * Init until StopInput.
 */
#include "capture/KZRDCaptureScreenshot.h"

#include <memory>
#include <utility>
#include <vector>

#include "capture/KZRDSurface.h"
#include "core/EventManager.h"
#include "core/ServiceLocator.h"
#include "core/base/EventIds.h"
#include "core/base/Logger.h"
#include "core/base/WideText.h"
#include "devices/DeviceOpenCL.h"
#include "gfx/gdiplus.h"

namespace Pipelines {
namespace {

constexpr int kPipelineComponent = 7;
constexpr cl_channel_type kPacked101010 = 0x10D6;

// The match is exact and case-sensitive; every other value, including an empty one, gets PNG.
std::u16string MimeTypeOf(const std::u16string& fileType) {
    if (fileType == u"bmp") return u"image/bmp";
    if (fileType == u"jpeg") return u"image/jpeg";
    return u"image/png";
}

// The first "<stem>_<n><extension>" (n 1 to 99) that names no file, or the
// path as it was.
std::u16string FreePath(const std::u16string& path) {
    if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) return path;
    const size_t dot = path.rfind(u'.');
    const std::u16string stem = dot == std::u16string::npos ? path : path.substr(0, dot);
    const std::u16string extension = dot == std::u16string::npos ? std::u16string() : path.substr(dot);
    // With "shot.png" and "shot_1.png" present, n = 1 is taken and n = 2 gives "shot_2.png".
    for (int n = 1; n <= 99; ++n) {
        std::u16string candidate = stem + u"_";
        for (char c : std::to_string(n)) candidate += char16_t(c);
        candidate += extension;
        // A lookup can also fail for other reasons, such as denied access, so only "file not
        // found" counts as a free name.
        if (GetFileAttributesW(candidate.c_str()) == INVALID_FILE_ATTRIBUTES &&
            GetLastError() == ERROR_FILE_NOT_FOUND) {
            Core::Logger::LogDebug(kPipelineComponent, "File already exists: %s -> Using: %s",
                                   Core::ToUtf8(path).c_str(), Core::ToUtf8(candidate).c_str());
            return candidate;
        }
    }
    return path;
}

// The message carries a pointer into path, which works because SendMessageW returns only after the
// window has handled it. The calling save thread blocks until then. An error of 0 means the file
// was saved.
void TellController(DWORD error, const std::u16string& path) {
    Core::EventManager* events = Core::ServiceLocator::GetEventManager();
    if (HWND window = events ? events->GetWindowHandle() : nullptr)
        SendMessageW(window, Core::DVR_EVENT_DESKTOP_PIPELINE_SCREENSHOT_DONE, error,
                     reinterpret_cast<LPARAM>(path.c_str()));
}

} // namespace

// The event resets itself when a wait takes it, and several signals before one wait merge into
// one. No job is stranded by that, since SubmitInput signals again whenever the front job has no
// image.
KZRDCaptureScreenshot::KZRDCaptureScreenshot() : prepareEvent_(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}

// StopInput joins the worker first, so the queue can be walked without the lock and the event
// closed with nobody waiting on it. Jobs still queued own their images, which are freed here.
KZRDCaptureScreenshot::~KZRDCaptureScreenshot() {
    StopInput(0);
    for (ScreenshotJob& job : jobs_)
        if (job.image) clReleaseMemObject(job.image);
    CloseHandle(prepareEvent_);
}

// May run again on a live element: old kernels are released and the worker is started only if none
// is joinable. Zeroing the desktop size keeps the worker from allocating until SubmitInput has
// measured a frame.
void KZRDCaptureScreenshot::Init(const OverlayParameters& parameters) {
    Core::ScopedLock guard(&lock_);
    stopped_ = false;
    desktopFormat_ = cl_image_format{};
    desktopWidth_ = desktopHeight_ = 0;
    openCL_ = parameters.deviceOpenCL;
    for (cl_kernel* kernel : {&copyKernel_, &swapKernel_})
        if (*kernel) clReleaseKernel(std::exchange(*kernel, nullptr));
    if (openCL_) {
        // Both programs offer a kernel of the same name; SubmitInput picks one by the frame's
        // channel data type.
        if (cl_program program = openCL_->GetProgram()) copyKernel_ = clCreateKernel(program, "copyImage", nullptr);
        if (cl_program program = openCL_->GetBgraProgram()) swapKernel_ = clCreateKernel(program, "copyImage", nullptr);
    }
    if (!prepareThread_.joinable()) prepareThread_ = std::thread([this] { PrepareThread(); });
}

void KZRDCaptureScreenshot::SaveImage(const std::u16string& fileType, const std::u16string& path, int32_t left,
                                      int32_t top, int32_t width, int32_t height, bool useGdi) {
    Core::ScopedLock guard(&lock_);
    ScreenshotJob job;
    job.path = path;
    job.fileType = fileType;
    job.left = left;
    job.top = top;
    job.width = width;
    job.height = height;
    if (useGdi) {
        // The thread gets its own copy of the job and touches no member, so it may outlive the
        // element.
        std::thread([job] { CaptureWithGdi(job); }).detach();
        return;
    }
    jobs_.push_back(std::move(job));
    SetEvent(prepareEvent_);
}

// With prepared set, counts only jobs that already have an image. A job the worker is holding at
// that moment is in neither count.
size_t KZRDCaptureScreenshot::QueuedJobs(bool prepared) {
    Core::ScopedLock guard(&lock_);
    size_t count = 0;
    for (const ScreenshotJob& job : jobs_) count += !prepared || job.image;
    return count;
}

// Each wake-up takes the front job, gives it an image if it lacks one, and puts it at the back.
// With A and B both unprepared, the first pass leaves B, A and the second A, B, both ready, so A
// is served first.
void KZRDCaptureScreenshot::PrepareThread() {
    for (;;) {
        WaitForSingleObject(prepareEvent_, INFINITE);
        ScreenshotJob job;
        size_t width = 0, height = 0;
        cl_context context = nullptr;
        {
            Core::ScopedLock guard(&lock_);
            // Checked before the queue, so a stop ends the thread even with jobs waiting; they
            // stay queued.
            if (stopped_) return;
            if (jobs_.empty()) continue;
            job = std::move(jobs_.front());
            jobs_.pop_front();
            width = desktopWidth_;
            height = desktopHeight_;
            context = openCL_ ? openCL_->GetContext() : nullptr;
        }
        // The allocation runs outside the lock so that frames keep flowing. Before any frame has
        // been measured the size is 0 and the job goes back without an image; the next frame
        // records the size and wakes the worker again. A first screenshot therefore needs at least
        // two frames: one to measure, a later one to copy.
        if (!job.image && width && height && context) {
            const cl_image_format format{CL_RGBA, CL_UNORM_INT8};
            cl_image_desc desc{};
            desc.image_type = CL_MEM_OBJECT_IMAGE2D;
            desc.image_width = width;
            desc.image_height = height;
            desc.image_depth = 1;
            desc.image_array_size = 1;
            cl_int error = CL_SUCCESS;
            job.image = clCreateImage(context, CL_MEM_READ_WRITE, &format, &desc, nullptr, &error);
            if (error != CL_SUCCESS) job.image = nullptr;
        }
        Core::ScopedLock guard(&lock_);
        jobs_.push_back(std::move(job));
    }
}

MediaResultCode KZRDCaptureScreenshot::SubmitInput(const nqs::NQSDataPtr& item) {
    Core::ScopedLock guard(&lock_);
    // The frame is stored before any screenshot work, so every return below still leaves it for
    // QueryOutput. A frame not yet fetched is replaced.
    held_ = item;
    auto* surface = dynamic_cast<KZRDSurface*>(item.Get());
    if (!surface || jobs_.empty()) return MediaResult::Ok;
    nqs::NQSPlane* plane = surface->GetPlaneAt(0);
    auto desktopImage = static_cast<cl_mem>(plane ? plane->GetNative() : nullptr);
    if (!desktopImage) return MediaResult::Ok;
    // Measured only while a job is queued; the worker allocates from these values.
    clGetImageInfo(desktopImage, CL_IMAGE_FORMAT, sizeof desktopFormat_, &desktopFormat_, nullptr);
    clGetImageInfo(desktopImage, CL_IMAGE_WIDTH, sizeof desktopWidth_, &desktopWidth_, nullptr);
    clGetImageInfo(desktopImage, CL_IMAGE_HEIGHT, sizeof desktopHeight_, &desktopHeight_, nullptr);
    if (!jobs_.front().image) {
        SetEvent(prepareEvent_);
        return MediaResult::Ok;
    }
    ScreenshotJob job = std::move(jobs_.front());
    jobs_.pop_front();
    size_t width = 0, height = 0;
    clGetImageInfo(job.image, CL_IMAGE_WIDTH, sizeof width, &width, nullptr);
    clGetImageInfo(job.image, CL_IMAGE_HEIGHT, sizeof height, &height, nullptr);
    cl_kernel kernel = desktopFormat_.image_channel_data_type == kPacked101010 ? copyKernel_ : swapKernel_;
    cl_command_queue queue = openCL_ ? openCL_->GetQueue2() : nullptr;
    // The desktop may have changed size since the image was allocated, say from 1920x1080 to
    // 2560x1440. The image is dropped and the job requeued, so the worker allocates again at the
    // size just measured.
    if (width != desktopWidth_ || height != desktopHeight_ || !kernel || !queue) {
        if (kernel && queue) Core::Logger::LogError(kPipelineComponent, "Screenshot allocation size mismatch!");
        clReleaseMemObject(std::exchange(job.image, nullptr));
        jobs_.push_back(std::move(job));
        SetEvent(prepareEvent_);
        return MediaResult::Ok;
    }
    const cl_int zero = 0;
    clSetKernelArg(kernel, 0, sizeof(cl_mem), &desktopImage);
    clSetKernelArg(kernel, 1, sizeof(cl_mem), &job.image);
    for (cl_uint arg = 2; arg <= 5; ++arg) clSetKernelArg(kernel, arg, sizeof zero, &zero);
    const size_t global[2] = {desktopWidth_, desktopHeight_};
    clEnqueueNDRangeKernel(queue, kernel, 2, nullptr, global, nullptr, 0, nullptr, nullptr);
    // The save thread maps the image on a different queue with no event linking the two, so the
    // copy must be complete before that thread starts. It also ends the reading of the desktop
    // image before the frame moves on.
    clFinish(queue);
    // The save thread may outlive the element (and its pipeline's stop): it
    // holds its own reference to the queue it maps on.
    cl_command_queue mapQueue = openCL_->GetQueue();
    if (mapQueue) clRetainCommandQueue(mapQueue);
    // Ownership of the image passes to the thread along with the job copy; SaveFromImage releases
    // it.
    std::thread([job, mapQueue] { SaveFromImage(job, mapQueue); }).detach();
    return MediaResult::Ok;
}

MediaResultCode KZRDCaptureScreenshot::QueryOutput(nqs::NQSDataPtr* item) {
    Core::ScopedLock guard(&lock_);
    if (stopped_) {
        held_ = nqs::NQSDataPtr();
        return MediaResult::EndOfStream;
    }
    *item = std::exchange(held_, nqs::NQSDataPtr());
    // Each frame is handed out once; Abort means none has arrived since the last call.
    return *item ? MediaResult::Ok : MediaResult::Abort;
}

MediaResultCode KZRDCaptureScreenshot::StopInput(int32_t) {
    {
        Core::ScopedLock guard(&lock_);
        for (cl_kernel* kernel : {&copyKernel_, &swapKernel_})
            if (*kernel) clReleaseKernel(std::exchange(*kernel, nullptr));
        stopped_ = true;
    }
    // Joined outside the lock, because the worker needs the lock to see stopped_ and would
    // otherwise never finish. The flag is set before the signal, so the woken worker finds it.
    if (prepareThread_.joinable()) {
        SetEvent(prepareEvent_);
        prepareThread_.join();
    }
    return MediaResult::Ok;
}

void KZRDCaptureScreenshot::SaveFromImage(ScreenshotJob job, cl_command_queue queue) {
    size_t width = 0, height = 0;
    // The size comes from the image itself, as this thread has no access to the element's fields.
    clGetImageInfo(job.image, CL_IMAGE_WIDTH, sizeof width, &width, nullptr);
    clGetImageInfo(job.image, CL_IMAGE_HEIGHT, sizeof height, &height, nullptr);
    if (queue) {
        const size_t origin[3] = {0, 0, 0};
        const size_t region[3] = {width, height, 1};
        size_t pitch = 0;
        cl_int error = CL_SUCCESS;
        // The blocking map returns once the pixels are readable. The row pitch is the driver's
        // choice and may exceed width * 4, so it is passed on to the encoder.
        void* pixels = clEnqueueMapImage(queue, job.image, CL_TRUE, CL_MAP_READ, origin, region, &pitch, nullptr, 0,
                                         nullptr, nullptr, &error);
        if (error == CL_SUCCESS && pixels) {
            // Encoding has to end before the unmap, since the bitmap reads the mapped memory in
            // place.
            EncodeAndSave(job, int32_t(width), int32_t(height), int32_t(pitch), static_cast<const uint8_t*>(pixels));
            clEnqueueUnmapMemObject(queue, job.image, pixels, 0, nullptr, nullptr);
            clFinish(queue);
        }
        clReleaseCommandQueue(queue);
    }
    clReleaseMemObject(job.image);
}

int32_t KZRDCaptureScreenshot::FindImageEncoder(const std::u16string& mimeType, CLSID* clsid) {
    UINT count = 0, size = 0;
    Gdiplus::GetImageEncodersSize(&count, &size);
    if (size == 0) return -1;
    // The size is in bytes and covers the strings the entries point to, so it is more than count
    // entries. Those pointers die with the table, hence the CLSID is copied out.
    std::vector<uint8_t> table(size);
    auto* encoders = reinterpret_cast<Gdiplus::ImageCodecInfo*>(table.data());
    if (Gdiplus::GetImageEncoders(count, size, encoders) != Gdiplus::Ok) return -1;
    for (UINT i = 0; i < count; ++i) {
        if (encoders[i].MimeType && mimeType == encoders[i].MimeType) {
            *clsid = encoders[i].Clsid;
            return int32_t(i);
        }
    }
    return -1;
}

// Wraps the caller's pixels without copying them, so they must stay valid until this returns.
void KZRDCaptureScreenshot::EncodeAndSave(const ScreenshotJob& job, int32_t width, int32_t height, int32_t pitch,
                                          const uint8_t* pixels) {
    // The picture is opaque whatever its alpha holds.
    auto bitmap = std::make_unique<Gdiplus::Bitmap>(width, height, pitch, Gdiplus::PixelFormat32bppRGB,
                                                    const_cast<BYTE*>(pixels));
    CLSID clsid{};
    FindImageEncoder(MimeTypeOf(job.fileType), &clsid);
    const std::u16string path = FreePath(job.path);
    Core::Logger::LogDebug(kPipelineComponent, "Saving screenshot %s", Core::ToUtf8(path).c_str());
    const Gdiplus::Status status = bitmap->Save(path.c_str(), &clsid, nullptr);
    DWORD error = 0;
    if (status != Gdiplus::Ok) {
        error = GetLastError();
        Core::Logger::LogDebug(kPipelineComponent, "Screenshot status: %d error: %d", int(status), int(error));
        // A full disk can leave a partial file behind, so it is removed; after other errors
        // nothing is deleted.
        if (error == ERROR_DISK_FULL) {
            if (DeleteFileW(path.c_str())) {
                Core::Logger::LogDebug(kPipelineComponent, "Disk full. Deleted empty screenshot %s",
                                       Core::ToUtf8(path).c_str());
            } else {
                Core::Logger::LogError(kPipelineComponent, "Disk full. Error deleting screenshot %s",
                                       Core::ToUtf8(path).c_str());
            }
        }
    }
    // Reports the name actually used, which may carry a number the caller did not ask for.
    TellController(error, path);
}

// Needs neither OpenCL nor a frame from the pipeline. The job's rectangle, in screen coordinates,
// is used on this route only.
void KZRDCaptureScreenshot::CaptureWithGdi(const ScreenshotJob& job) {
    HDC screen = GetDC(nullptr);
    if (!screen) {
        Core::Logger::LogError(kPipelineComponent, "GDI Screenshot error: failed to get desktop DC.");
        return;
    }
    HDC memory = CreateCompatibleDC(screen);
    if (!memory) {
        Core::Logger::LogError(kPipelineComponent, "GDI Screenshot error: failed to get desktop DC.");
        ReleaseDC(nullptr, screen);
        return;
    }
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = job.width;
    // A negative height makes the rows run top-down, as the encoder expects with a positive pitch;
    // a positive one would save the picture upside down.
    info.bmiHeader.biHeight = -job.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!dib) {
        Core::Logger::LogError(kPipelineComponent, "GDI Screenshot error: failed to create compatible bitmap.");
        DeleteDC(memory);
        ReleaseDC(nullptr, screen);
        return;
    }
    HGDIOBJ previous = SelectObject(memory, dib);
    if (BitBlt(memory, 0, 0, job.width, job.height, screen, job.left, job.top, SRCCOPY)) {
        BITMAP header{};
        // At 32 bits a row has no padding: a width of 1920 gives a pitch of 7680 bytes.
        if (GetObjectW(dib, sizeof header, &header) == int(sizeof header) && header.bmBits)
            EncodeAndSave(job, job.width, job.height, header.bmWidthBytes, static_cast<const uint8_t*>(header.bmBits));
    } else {
        Core::Logger::LogError(kPipelineComponent, "GDI Screenshot error: BitBlt failed.");
    }
    // A bitmap cannot be deleted while selected into a device context, so the previous object goes
    // back first.
    SelectObject(memory, previous);
    DeleteObject(dib);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
}

} // namespace Pipelines
