#pragma once
// The webcam: read through a Media Foundation source reader, its newest
// picture kept in a pair of shared ARGB surfaces of the desktop pipeline's
// Direct3D 9Ex device, from which the camera overlays draw. Samples come on
// the reader's thread, paced to at most 60 a second; each written picture
// is announced with DVR_EVENT_CAMERA_IMAGE_CHANGED, and a failure ends the
// run with DVR_EVENT_CAMERA_DEVICE_ERROR.
//
// A counted object: make it with Create, whose holder releases the owner's
// reference; the reader keeps its own while it runs.
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>

#include "core/Configurations.h"
#include "core/base/RecursiveLock.h"
#include "gfx/d3d9.h"
#include "mediafoundation/mfapi.h"
#include "pipelines/base/NQSPreciseWaiter.h"

class DeviceDX9;

class CameraCapture final : public IMFSourceReaderCallback {
public:
    struct Frame {
        IDirect3DSurface9* surface = nullptr;
        HANDLE shared = nullptr;
    };

    // The camera box of the settings: corner (0 top left, 1 top right, 2
    // bottom left, 3 bottom right, 4 free), its rectangle, and whether its
    // size stays as set whatever the scale.
    struct BoxSettings {
        int32_t anchor = 0;
        Core::RegionRect rect{0, 0, 0, 0};
        bool keepSize = false;
    };

    static std::shared_ptr<CameraCapture> Create();

    HRESULT WINAPI QueryInterface(REFIID iid, void** object) override;
    ULONG WINAPI AddRef() override;
    ULONG WINAPI Release() override;
    HRESULT WINAPI OnReadSample(HRESULT status, DWORD streamIndex, DWORD streamFlags, LONGLONG timestamp,
                                IMFSample* sample) override;
    HRESULT WINAPI OnFlush(DWORD) override { return S_OK; }
    HRESULT WINAPI OnEvent(DWORD, IMFMediaEvent*) override { return S_OK; }

    // Opens `camera` (a reference of the caller's stays the caller's) and
    // starts reading; the device, when given, receives the pictures.
    HRESULT Start(DeviceDX9* device, IMFActivate* camera);
    HRESULT Close();

    int32_t GetWidth() const { return width_.load(); }
    int32_t GetHeight() const { return height_.load(); }
    // The size of the newest frame, as the capture learns it.
    void SetFrameSize(int32_t width, int32_t height) {
        width_ = width;
        height_ = height;
    }
    uint32_t GetCameraFormat() const { return format_.load(); }

    // Where the camera's picture goes on a frame of the given size at the
    // overlays' scale, from the settings' camera box: fitted to the picture's
    // aspect and centred in the box, then measured from the anchor's corner.
    // Empty while the camera has no size.
    Core::RegionRect ComputeOverlayRect(int32_t frameWidth, int32_t frameHeight, double scale) const;
    static Core::RegionRect ComputeOverlayRect(const BoxSettings& box, int32_t cameraWidth, int32_t cameraHeight,
                                               int32_t frameWidth, int32_t frameHeight, double scale);

    // An overlay's read of the newest picture: under the frame lock, the
    // front surface with a reference added (none when the queue is short);
    // ReleaseOldestFrame ends it and lets the lock go.
    IDirect3DSurface9* AcquireFrontFrame();
    void ReleaseOldestFrame();

    // Copies `rows` rows between two images of signed pitches: one block
    // when the pitches match, else each row up to the destination's pitch.
    static void CopyRows(const BYTE* source, LONG sourcePitch, BYTE* destination, LONG destinationPitch, DWORD rows);
    // Sleeps out the rest of one frame interval since `lastTime` (-1: none
    // yet, becomes now); answers the rest in 100-ns units.
    static int64_t WaitForFrameInterval(nqs::NQSPreciseWaiter* waiter, int64_t* lastTime, int32_t framesPerSecond);

private:
    CameraCapture();
    ~CameraCapture();

    HRESULT SelectFormat(IMFMediaType* type);
    HRESULT ApplyFormat(IMFMediaType* type);
    HRESULT GetStride(IMFMediaType* type, LONG* stride);
    bool ConvertsToArgb(DWORD format);
    void ProcessFrame(IMFMediaBuffer* buffer);
    void CreateSurfaces();
    void Fail(HRESULT status);

    std::atomic<ULONG> refs_{1};
    Core::RecursiveLock readerLock_;
    DeviceDX9* device_ = nullptr;
    IMFSourceReader* reader_ = nullptr;
    LPWSTR symbolicLink_ = nullptr;
    UINT32 symbolicLinkLength_ = 0;
    std::atomic<uint32_t> format_{0};
    LONG stride_ = 0;
    std::atomic<int32_t> width_{0};
    std::atomic<int32_t> height_{0};
    Core::RecursiveLock frameLock_;
    Frame conversion_;
    std::deque<Frame> frames_;
    nqs::NQSPreciseWaiter waiter_;
    int64_t lastFrameTime_ = -1;
    bool started_ = false;
};
