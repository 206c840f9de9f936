#pragma once
// The compositing element every overlay of the recorded picture is built on:
// it blends the overlay's newest uploaded picture into each desktop frame's
// OpenCL image, at its placement and opacity (fading in over 100 ms when
// shown), and hands the frame on. The picture is uploaded by the overlay's
// own thread into one of two images; the frame path takes the newest whose
// upload has completed and never waits for one. The element whose stage is
// the frame's last finishes the frame for the driver.
#include <CL/cl.h>
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

#include "core/DesktopInfo.h"
#include "core/base/RecursiveLock.h"
#include "devices/OverlayParameters.h"
#include "pipelines/base/PipelineElement.h"

class DeviceOpenCL;
class DeviceOpenGL;
class KZRDSurface;

namespace Pipelines {

struct OverlayImageEntry {
    cl_mem image = nullptr;
    // The last command that wrote the image; none when nothing did.
    cl_event event = nullptr;
    // The image's own size: across a change of size the frames go on
    // blending the picture they have until one of the new size is written.
    uint32_t width = 0;
    uint32_t height = 0;
};

class AlphaBlendElement : public PipelineElement {
public:
    static constexpr uint64_t kFadeInMs = 100;

    AlphaBlendElement() = default;
    ~AlphaBlendElement() override;

    int32_t GetInputSlotCount() override { return 1; }
    int32_t GetOutputSlotCount() override { return 1; }
    MediaResultCode SubmitInput(const nqs::NQSDataPtr& item) override;
    MediaResultCode QueryOutput(nqs::NQSDataPtr* item) override;
    MediaResultCode StopInput(int32_t slot) override;

    virtual void Init(const OverlayParameters& parameters, int32_t stage);
    virtual void SetDesktop(const Core::DesktopInfo& desktop);
    // Answers whether the state changed; showing fades in, hiding is at
    // once. Callers hold the element lock.
    virtual bool SetHidden(bool hidden);
    // A top-down 32-bit picture, rows of stride bytes.
    virtual void UploadImage(const void* pixels, uint32_t width, uint32_t height, uint32_t stride);
    // In the frame's reference space (its plane 1 pitches).
    virtual void SetPlacement(int32_t width, int32_t height, int32_t x, int32_t y, float opacity);
    // The peer operations: an overlay with a peer name can show its picture
    // through the overlay program's window of that name instead of the
    // frame. The name is empty for overlays without a peer.
    virtual const char16_t* GetPeerName();
    // 5 show, 0 hide.
    virtual void ShowPeer(WPARAM show);
    virtual void SendImageToPeer(cl_mem image);
    // A top-down 32-bit picture, rows of stride bytes, placed and faded as
    // the element's own.
    virtual void SendFrameToPeer(int32_t width, int32_t height, int32_t stride, const void* pixels);
    virtual void PresentPeerFrame();
    virtual OverlayImageEntry GetReadyImage();

    // The factor overlays scale their drawing by: by the desktop's shorter
    // side against 1920 x 1080, at least 0.8.
    static double ScaleFactor(int32_t desktopWidth, int32_t desktopHeight);

protected:
    // The named mapping the peer reads pictures from; an overlay with a peer
    // name makes it in its constructor.
    void CreatePeerMapping();
    // The camera's chroma key from the settings (enabled, colour, strength).
    void ReadCameraChromaKey();
    void ReleaseImages();
    void ReleaseKernels();

    Core::RecursiveLock elementLock_;
    Core::RecursiveLock imageLock_;
    // One upload at a time; taken before the element lock. The copy into
    // the image runs under it alone, so frames never wait for an upload.
    std::mutex uploadLock_;
    bool stopped_ = false;
    KZRDSurface* surface_ = nullptr;
    Core::DesktopInfo desktop_;
    DeviceOpenCL* openCL_ = nullptr;
    DeviceOpenGL* openGL_ = nullptr;
    bool hidden_ = true;
    int32_t stage_ = 0;
    std::atomic<HWND> peerWindow_{nullptr};
    HANDLE peerMapping_ = nullptr;
    std::deque<OverlayImageEntry> images_;
    cl_kernel blend_ = nullptr;
    cl_kernel blendSwapped_ = nullptr;
    cl_kernel copyImage_ = nullptr;
    cl_kernel chromaKey_ = nullptr;
    cl_kernel alphaMask_ = nullptr;
    cl_kernel blurH_ = nullptr;
    cl_kernel blurV_ = nullptr;
    // The frame region behind the overlay, blurred when blur is enabled.
    cl_mem blurWork_ = nullptr;
    // Single-channel images of the overlay's size for the chroma key.
    cl_mem keyMask_ = nullptr;
    cl_mem keyWork_ = nullptr;
    int32_t placementWidth_ = 0;
    int32_t placementHeight_ = 0;
    int32_t placementX_ = 0;
    int32_t placementY_ = 0;
    bool swapRedBlue_ = false;
    uint32_t uploadedWidth_ = 0;
    uint32_t uploadedHeight_ = 0;
    float opacity_ = 1.0f;
    bool fadingIn_ = false;
    float currentOpacity_ = 0;
    uint64_t fadeDuration_ = 0;
    uint64_t fadeStart_ = 0;
    // The chroma key an overlay switches on: its strength (0 to 2) and its
    // colour as six hexadecimal digits, red, green, blue.
    bool blurEnabled_ = false;
    bool chromaKeyEnabled_ = false;
    int32_t chromaKeyStrength_ = 0;
    std::u16string chromaKeyColour_;

private:
    // The peer window, looked up when none is known.
    HWND PeerWindow();
    // Posts to the peer; a window that is gone is forgotten, so the next
    // call looks again (the overlay program may have been restarted).
    void PostToPeer(UINT message, WPARAM wParam);
    void BlurBackground(cl_mem frame, cl_int x, cl_int y, cl_int w, cl_int h);
    void Blend(KZRDSurface* surface);
    // Keys the colour out of a freshly uploaded image; answers the event of
    // its last command, none when it did not run.
    cl_event ApplyChromaKey(cl_mem image, uint32_t width, uint32_t height, bool sizeChanged);
    void FinishFrame(KZRDSurface* surface, cl_mem frame);
    // Under both locks: the image the next upload writes, taken out of the
    // pair (made anew, cleared, when its size is not the upload's); false
    // when none.
    bool TakeImageToWrite(uint32_t width, uint32_t height, OverlayImageEntry* entry);
    // A cleared image of the size; its image is null when it could not be made.
    OverlayImageEntry MakeImage(uint32_t width, uint32_t height);
};

} // namespace Pipelines
