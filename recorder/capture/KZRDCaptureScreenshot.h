#pragma once
// Still images of a desktop, saved as BMP, JPEG or PNG files. Linked into
// the draw chain right where the recording takes its frames, it sees each
// desktop frame with what a recording shows and hands it on unchanged. A
// request is served from the desktop image (one GPU copy into an image the
// preparation thread made beforehand at the desktop's size, so the draw loop
// never waits for an allocation, the encoder or the disk) or, when asked,
// copied from the screen with GDI on a thread of its own. Every save that
// reaches the encoder is answered to the event window with
// DVR_EVENT_DESKTOP_PIPELINE_SCREENSHOT_DONE.
#include <windows.h>

#include <CL/cl.h>

#include <cstdint>
#include <deque>
#include <string>
#include <thread>

#include "core/base/RecursiveLock.h"
#include "devices/OverlayParameters.h"
#include "pipelines/base/PipelineElement.h"

class DeviceOpenCL;

namespace Pipelines {

struct ScreenshotJob {
    std::u16string path;
    std::u16string fileType;
    cl_mem image = nullptr;
    int32_t top = 0;
    int32_t left = 0;
    int32_t width = 0;
    int32_t height = 0;
};

class KZRDCaptureScreenshot final : public PipelineElement {
public:
    KZRDCaptureScreenshot();
    ~KZRDCaptureScreenshot() override;
    KZRDCaptureScreenshot(const KZRDCaptureScreenshot&) = delete;
    KZRDCaptureScreenshot& operator=(const KZRDCaptureScreenshot&) = delete;

    // At every start of the draw pipeline; queued jobs stay.
    void Init(const OverlayParameters& parameters);
    // Whether or not the draw pipeline runs: a desktop-image job waits for
    // frames, a GDI job is served at once.
    void SaveImage(const std::u16string& fileType, const std::u16string& path, int32_t left, int32_t top, int32_t width,
                   int32_t height, bool useGdi);

    int32_t GetInputSlotCount() override { return 1; }
    int32_t GetOutputSlotCount() override { return 1; }
    MediaResultCode SubmitInput(const nqs::NQSDataPtr& item) override;
    MediaResultCode QueryOutput(nqs::NQSDataPtr* item) override;
    MediaResultCode StopInput(int32_t slot) override;

    // The MIME type's encoder: its index in the encoder list, or -1 with
    // clsid untouched.
    static int32_t FindImageEncoder(const std::u16string& mimeType, CLSID* clsid);
    // Encodes width x height 32-bit pixels (blue first; alpha ignored) to
    // the job's path, a free "_n" name when the file exists, and answers
    // the event window.
    static void EncodeAndSave(const ScreenshotJob& job, int32_t width, int32_t height, int32_t pitch,
                              const uint8_t* pixels);
    static void CaptureWithGdi(const ScreenshotJob& job);

    // Jobs waiting for a frame (only those already holding their image).
    size_t QueuedJobs(bool prepared = false);

private:
    void PrepareThread();
    // On a detached thread; releases the job's image and the queue.
    static void SaveFromImage(ScreenshotJob job, cl_command_queue queue);

    Core::RecursiveLock lock_;
    bool stopped_ = false;
    nqs::NQSDataPtr held_;
    cl_image_format desktopFormat_{};
    size_t desktopWidth_ = 0;
    size_t desktopHeight_ = 0;
    std::thread prepareThread_;
    HANDLE prepareEvent_;
    DeviceOpenCL* openCL_ = nullptr;
    cl_kernel copyKernel_ = nullptr;
    cl_kernel swapKernel_ = nullptr;
    std::deque<ScreenshotJob> jobs_;
};

} // namespace Pipelines
