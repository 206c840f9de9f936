#pragma once
// Presenting an image into a window on the desktop. A queue that presents
// to windows owns one presenter; the windowed kind picks one of four paths:
// a copy into the window's redirected surface, a kernel redirected present,
// the graphics loader's present procedure, or a plain kernel present when
// desktop composition is off. Every present reports developer-callback
// event 2, failed or not.
#include "core/Result.h"

#include <cstdint>

namespace Platform {

class CmdBuffer;
class Device;
class GpuMemory;
class Image;
class Queue;

struct PresentRect {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

struct WindowPresentInfo {
    uint64_t window;
    uint32_t presentFlag;
    const Image* source;
    PresentRect sourceRect;
    PresentRect destRect;
    uint32_t extra;
};

// What the presenter hands the display driver so it knows the presenter
// behind a window.
struct PresenterRegistration {
    const void* presenter;
    uint32_t value; // 2
};

// The record the loader's present procedure reads.
struct LoaderPresentRecord {
    uint32_t kind; // 3
    uint32_t kernelDevice;
    const void* presenter;
    uint32_t presentFlag;
    PresentRect client;
};

// The kernel present of paths B and D.
struct KernelPresentArgs {
    uint64_t window;
    const Image* source;
    uint32_t destAllocation; // 0 for path D
    uint32_t flags;
    PresentRect sourceSubRect;
    uint64_t windowSurface;
    uint32_t field3; // 3 on path B
    uint8_t byte1; // 1 on path B
};

using LoaderPresentProc = int (*)(uint64_t deviceContext, const LoaderPresentRecord* record);

// What the windowed presenter needs of the operating-system layer: the
// window system, the kernel's redirection and present calls, the loader,
// and the device's objects opened over a kernel allocation.
class WindowPresentHost {
public:
    virtual ~WindowPresentHost() = default;
    virtual bool CompositionEnabled() = 0;
    // Kernel status (0 or 0x263005 succeed), the allocation and the window
    // surface.
    virtual uint32_t GetRedirectionSurface(uint64_t window, uint32_t mode, uint32_t* allocation, uint64_t* surface) = 0;
    // The client area relative to the window's rectangle; false when the
    // window system cannot say.
    virtual bool GetClientRect(uint64_t window, PresentRect* client) = 0;
    virtual uint32_t PresentWindowSurface(uint64_t surface, const PresentRect& client) = 0;
    virtual uint32_t KernelPresent(const KernelPresentArgs& args) = 0;
    virtual bool IsWindow(uint64_t window) = 0;
    // False when the display driver exports no such callback.
    virtual bool NotifyDisplayDriver(const PresenterRegistration& registration, uint64_t window) = 0;
    // Null when the loader gave none.
    virtual LoaderPresentProc GetLoaderPresent() = 0;
    virtual uint64_t GetDC(uint64_t window) = 0;
    virtual void ReleaseDC(uint64_t window, uint64_t deviceContext) = 0;
    // An image and its memory over a kernel allocation; the host closes them.
    virtual Result OpenRedirectedImage(uint32_t allocation, Image** image, GpuMemory** memory) = 0;
    virtual void CloseRedirectedImage(Image* image, GpuMemory* memory) = 0;
    // Records the present copy of the whole source at (x, y) of destination.
    virtual Result RecordPresentCopy(CmdBuffer* cmdBuffer, const Image& source, const Image& destination, int32_t x,
                                     int32_t y) = 0;
    // Hands the queue the window surface and submits the copy, bypassing
    // batching.
    virtual Result SubmitPresentCopy(CmdBuffer* cmdBuffer, uint64_t windowSurface) = 0;
    // Maps a kernel status to a result.
    virtual Result MapStatus(uint32_t status) = 0;
};

class WindowPresenter {
public:
    virtual ~WindowPresenter() = default;
    virtual Result Present(const WindowPresentInfo& info) = 0;
};

class WindowedPresenter final : public WindowPresenter {
public:
    static constexpr uint32_t RedirectedCopyOk = 0x263005;
    static constexpr uint32_t PresentEvent = 2;

    // redirection: the device can present redirected; loaderPresent: core
    // setting 64.
    WindowedPresenter(Device* device, Queue* queue, WindowPresentHost* host, CmdBuffer* copyCmdBuffer, bool redirection,
                      bool loaderPresent);
    ~WindowedPresenter() override;

    Result Present(const WindowPresentInfo& info) override;

    // Paths: 'A' surface copy, 'B' redirected present, 'C' loader, 'D' no
    // composition.
    char ChoosePath() const;
    uint32_t BoundAllocation() const { return boundAllocation_; }
    const Image* BoundImage() const { return image_; }

private:
    Result BindRedirection(uint32_t allocation);
    Result RedirectionSurface(const WindowPresentInfo& info, uint32_t mode, uint64_t* surface);
    Result PathA(const WindowPresentInfo& info);
    Result PathB(const WindowPresentInfo& info);
    Result PathC(const WindowPresentInfo& info);
    Result PathD(const WindowPresentInfo& info);
    PresentRect SourceRect(const WindowPresentInfo& info) const;

    Device* device_;
    Queue* queue_;
    WindowPresentHost* host_;
    CmdBuffer* copyCmdBuffer_;
    bool redirection_;
    bool loaderPresent_;
    Image* image_ = nullptr;
    GpuMemory* memory_ = nullptr;
    uint32_t boundAllocation_ = 0;
    PresenterRegistration registration_;
    uint64_t lastWindow_ = 0;
    WindowPresentInfo lastInfo_ = {};
};

} // namespace Platform
