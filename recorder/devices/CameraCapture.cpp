/*
 * Runs a Media Foundation source reader asynchronously and keeps the latest camera image in a pair
 * of ARGB Direct3D 9 surfaces. Start picks a format, creates the surfaces and requests one sample;
 * each OnReadSample then paces itself, writes the back surface, swaps it to the front and requests
 * the next, until Close takes the reader away. Consumers bracket their use of the image with
 * AcquireFrontFrame and ReleaseOldestFrame. Where both locks are held, readerLock_ is taken before
 * frameLock_. ComputeOverlayRect separately places the camera box inside a video frame.
 */
#include "devices/CameraCapture.h"

#include <cstdlib>
#include <cstring>

#include "core/EventManager.h"
#include "core/ServiceLocator.h"
#include "core/base/EventIds.h"
#include "core/base/Logger.h"
#include "core/base/PreciseTime.h"
#include "core/base/RecorderComponentId.h"
#include "devices/DeviceDX9.h"
#include "devices/MediaFoundationLibrary.h"

namespace {

using Core::kPipelineComponent;

// The first three are D3DFORMAT numbers, the rest FourCC codes with the first letter in the low
// byte: 0x3231564E reads 4E 56 31 32, "NV12". Media Foundation subtypes carry the same value in
// Data1, so one number serves both libraries.
constexpr DWORD kRgb24 = 20, kArgb = 21, kXrgb = 22, kNv12 = 0x3231564E, kYuy2 = 0x32595559, kUyvy = 0x59565955;
constexpr DWORD kLockDiscard = 0x2000;
// Bounds the format search in Start, which otherwise ends only when the reader reports an error.
constexpr DWORD kMaxNativeTypes = 128;

bool IsRgb(DWORD format) { return format == kRgb24 || format == kArgb || format == kXrgb; }

// Without an event window the event is dropped.
void PostEvent(uint32_t event) {
    if (HWND window = Core::ServiceLocator::GetEventManager()->GetWindowHandle()) PostMessageW(window, event, 0, 0);
}

// For the log only; a subtype outside the list shows as "RGBA".
const char* FormatName(const GUID& subtype) {
    if (subtype == MFVideoFormat_RGB24) return "RGB";
    if (subtype == MFVideoFormat_AYUV) return "AYUV";
    if (subtype == MFVideoFormat_YUY2) return "YUY2";
    if (subtype == MFVideoFormat_UYVY) return "UYVY";
    if (subtype == MFVideoFormat_NV12) return "NV12";
    return "RGBA";
}

template <typename T> void SafeRelease(T** object) {
    if (*object) (*object)->Release();
    *object = nullptr;
}

} // namespace

std::shared_ptr<CameraCapture> CameraCapture::Create() {
    // The deleter gives up a COM reference instead of deleting, so the object goes away in Release
    // once the reader has dropped its reference too.
    return std::shared_ptr<CameraCapture>(new CameraCapture(), [](CameraCapture* camera) {
        // The owner's run ends with the owner; the reader's own reference
        // may outlive it for the length of a callback.
        camera->Close();
        camera->Release();
    });
}

CameraCapture::CameraCapture() {
    CoInitializeEx(nullptr, COINIT_DISABLE_OLE1DDE);
    if (const Devices::MediaFoundationApi* mf = Devices::LoadMediaFoundation()) {
        // Remembered so that the destructor balances only a startup that succeeded.
        started_ = SUCCEEDED(mf->startup(MF_VERSION, MFSTARTUP_FULL));
    }
}

CameraCapture::~CameraCapture() {
    if (const Devices::MediaFoundationApi* mf = Devices::LoadMediaFoundation()) {
        // The reader has to be gone before Media Foundation is shut down.
        Close();
        if (started_) mf->shutdown();
    }
    CoUninitialize();
}

HRESULT WINAPI CameraCapture::QueryInterface(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (!(iid == IID_IUnknown) && !(iid == IID_IMFSourceReaderCallback)) return E_NOINTERFACE;
    AddRef();
    *object = static_cast<IMFSourceReaderCallback*>(this);
    return S_OK;
}

ULONG WINAPI CameraCapture::AddRef() { return ++refs_; }

ULONG WINAPI CameraCapture::Release() {
    // Kept in a local because the member is gone after the delete.
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
}

// The steps are chained through hr: the first failure skips the rest and reaches the single error
// path at the end. Without a device, only RGB formats are accepted and no surfaces are made.
HRESULT CameraCapture::Start(DeviceDX9* device, IMFActivate* camera) {
    const Devices::MediaFoundationApi* mf = Devices::LoadMediaFoundation();
    if (!mf) return E_FAIL;
    // An earlier run ends before the lock is taken: its reader's release
    // waits for a callback that may need the lock.
    Close();
    IMFMediaSource* source = nullptr;
    IMFAttributes* attributes = nullptr;
    readerLock_.Lock();
    device_ = device;
    // A missing camera becomes an ordinary failure, so it is logged and posted like the others.
    HRESULT hr = camera ? camera->ActivateObject(IID_IMFMediaSource, reinterpret_cast<void**>(&source)) : E_POINTER;
    if (SUCCEEDED(hr)) {
        hr = camera->GetAllocatedString(MF_DEVSOURCE_ATTRIBUTE_SOURCE_TYPE_VIDCAP_SYMBOLIC_LINK, &symbolicLink_,
                                        &symbolicLinkLength_);
    }
    if (SUCCEEDED(hr)) hr = mf->createAttributes(&attributes, 2);
    // With a callback set, ReadSample returns at once and the sample arrives in OnReadSample. The
    // reader keeps a reference to this object meanwhile.
    if (SUCCEEDED(hr)) hr = attributes->SetUnknown(MF_SOURCE_READER_ASYNC_CALLBACK, this);
    // With the reader's converters off, samples come as the camera makes them; turning them into
    // ARGB is left to ProcessFrame.
    if (SUCCEEDED(hr)) hr = attributes->SetUINT32(MF_READWRITE_DISABLE_CONVERTERS, 1);
    if (SUCCEEDED(hr)) hr = mf->createSourceReader(source, attributes, &reader_);
    SafeRelease(&attributes);
    if (SUCCEEDED(hr)) {
        // Types are tried in the order the reader lists them and the first that SelectFormat
        // accepts wins. If none does, hr leaves the loop holding the error that ended the list.
        for (DWORD index = 0;; ++index) {
            IMFMediaType* type = nullptr;
            hr = index < kMaxNativeTypes
                     ? reader_->GetNativeMediaType(MF_SOURCE_READER_FIRST_VIDEO_STREAM, index, &type)
                     : MF_E_NO_MORE_TYPES;
            if (FAILED(hr)) break;
            hr = SelectFormat(type);
            type->Release();
            if (SUCCEEDED(hr)) break;
        }
    }
    if (SUCCEEDED(hr)) {
        // Needs the size and format that SelectFormat stored, and must come before the first
        // sample is requested.
        if (device_) CreateSurfaces();
        // -1 marks that there is no earlier frame to measure the interval from.
        lastFrameTime_ = -1;
        // An asynchronous read requires the out pointers to be null. This request starts the chain
        // that OnReadSample keeps going.
        hr = reader_->ReadSample(MF_SOURCE_READER_FIRST_VIDEO_STREAM, 0, nullptr, nullptr, nullptr, nullptr);
    }
    readerLock_.Unlock();
    if (FAILED(hr)) {
        Core::Logger::LogError(kPipelineComponent, "CameraCapture ReadSample err %x", static_cast<unsigned>(hr));
        // An activated source has to be shut down explicitly; releasing it is not enough.
        if (source) source->Shutdown();
        Close();
        PostEvent(Core::DVR_EVENT_CAMERA_DEVICE_ERROR);
    }
    SafeRelease(&source);
    return hr;
}

// Only appends to frames_, relying on the Close at the top of Start to have emptied it.
void CameraCapture::CreateSurfaces() {
    Core::ScopedLock frameGuard(&frameLock_);
    SafeRelease(&conversion_.surface);
    conversion_.shared = nullptr;
    IDirect3DDevice9* device = device_->GetDevice();
    if (!device) return;
    const UINT width = static_cast<UINT>(width_.load()), height = static_cast<UINT>(height_.load());
    const DWORD format = format_.load();
    if (!IsRgb(format)) {
        // Packed YUV rows hold whole pixel pairs: an odd width's surface is
        // one pixel wider (the pair's second half repeats the last pixel),
        // and only the camera's own width is stretched into the frames.
        const bool packed = format == kYuy2 || format == kUyvy;
        // Rounds up to an even width: 641 becomes 642, 640 stays 640.
        device->CreateOffscreenPlainSurface(packed ? (width + 1) & ~1u : width, height, static_cast<D3DFORMAT>(format),
                                            D3DPOOL_DEFAULT, &conversion_.surface, nullptr);
    }
    // If either surface fails, frames_ holds fewer than two, and both ProcessFrame and
    // AcquireFrontFrame treat that as having no image.
    for (int i = 0; i < 2; ++i) {
        Frame frame;
        if (SUCCEEDED(device->CreateOffscreenPlainSurface(width, height, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                                          &frame.surface, &frame.shared)))
            frames_.push_back(frame);
    }
    // Gives back the reference that GetDevice handed out.
    device->Release();
}

bool CameraCapture::ConvertsToArgb(DWORD format) {
    // Other formats are read into a surface of their own and stretched into
    // the ARGB frames by the GPU, when the device's adapter can.
    IDirect3DDevice9* device = device_ ? device_->GetDevice() : nullptr;
    if (!device) return false;
    D3DDEVICE_CREATION_PARAMETERS parameters{};
    IDirect3D9* direct3D = nullptr;
    // The chain stops at the first failure, so direct3D may still be null below.
    const bool converts =
        SUCCEEDED(device->GetCreationParameters(&parameters)) && SUCCEEDED(device->GetDirect3D(&direct3D)) &&
        SUCCEEDED(direct3D->CheckDeviceFormatConversion(parameters.AdapterOrdinal, parameters.DeviceType,
                                                        static_cast<D3DFORMAT>(format), D3DFMT_A8R8G8B8));
    if (direct3D) direct3D->Release();
    device->Release();
    return converts;
}

// First accepts the native type if it is RGB or the GPU can convert it. Otherwise it offers the
// reader other subtypes on the same media type, until one is taken.
HRESULT CameraCapture::SelectFormat(IMFMediaType* type) {
    GUID subtype{};
    HRESULT hr = type->GetGUID(MF_MT_SUBTYPE, &subtype);
    if (FAILED(hr)) return hr;
    if (IsRgb(subtype.Data1) || (device_ && ConvertsToArgb(subtype.Data1))) return ApplyFormat(type);
    const GUID* const candidates[] = {&MFVideoFormat_RGB32, &MFVideoFormat_RGB24, &MFVideoFormat_AYUV,
                                      &MFVideoFormat_YUY2,  &MFVideoFormat_UYVY,  &MFVideoFormat_NV12};
    // The result when no candidate is usable on this device.
    hr = MF_E_INVALIDMEDIATYPE;
    for (const GUID* candidate : candidates) {
        // RGB is written by the CPU, so it needs no GPU conversion; each other candidate does.
        if (!IsRgb(candidate->Data1) && (!device_ || !ConvertsToArgb(candidate->Data1))) continue;
        // The type is changed in place, so ApplyFormat reads back the subtype the reader accepted.
        type->SetGUID(MF_MT_SUBTYPE, *candidate);
        hr = reader_->SetCurrentMediaType(MF_SOURCE_READER_FIRST_VIDEO_STREAM, nullptr, type);
        if (SUCCEEDED(hr)) return ApplyFormat(type);
    }
    return hr;
}

HRESULT CameraCapture::ApplyFormat(IMFMediaType* type) {
    // Start already holds this lock when it gets here, so the lock must allow re-entry by its own
    // thread.
    Core::ScopedLock readerGuard(&readerLock_);
    Core::ScopedLock frameGuard(&frameLock_);
    GUID subtype{};
    UINT64 size = 0;
    LONG stride = 0;
    HRESULT hr = type->GetGUID(MF_MT_SUBTYPE, &subtype);
    if (SUCCEEDED(hr)) hr = type->GetUINT64(MF_MT_FRAME_SIZE, &size);
    if (SUCCEEDED(hr)) hr = GetStride(type, &stride);
    if (FAILED(hr)) {
        format_ = 0;
        return hr;
    }
    format_ = subtype.Data1;
    stride_ = stride;
    // The size attribute packs the width into the high half: 0x00000280000001E0 is 640 by 480.
    SetFrameSize(static_cast<int32_t>(size >> 32), static_cast<int32_t>(size & 0xffffffffu));
    Core::Logger::LogDebug(kPipelineComponent, "Camera format is %s", FormatName(subtype));
    return S_OK;
}

HRESULT CameraCapture::GetStride(IMFMediaType* type, LONG* stride) {
    UINT32 carried = 0;
    // The attribute is unsigned but carries a signed value: 0xFFFFF600 is -2560, a bottom-up image
    // with 2560-byte rows.
    if (SUCCEEDED(type->GetUINT32(MF_MT_DEFAULT_STRIDE, &carried))) {
        *stride = static_cast<LONG>(carried);
        Core::Logger::LogDebug(kPipelineComponent, "Camera MF_MT_DEFAULT_STRIDE is %d", static_cast<int>(*stride));
    }
    GUID subtype{};
    UINT64 size = 0;
    HRESULT hr = type->GetGUID(MF_MT_SUBTYPE, &subtype);
    if (FAILED(hr)) return S_OK;
    type->GetUINT64(MF_MT_FRAME_SIZE, &size);
    LONG computed = 0;
    hr = Devices::LoadMediaFoundation()->strideForBitmap(subtype.Data1, static_cast<DWORD>(size >> 32), &computed);
    Core::Logger::LogDebug(kPipelineComponent, "Camera MFGetStrideForBitmapInfoHeader is %d",
                           static_cast<int>(computed));
    if (SUCCEEDED(hr)) {
        *stride = computed;
        type->SetUINT32(MF_MT_DEFAULT_STRIDE, static_cast<UINT32>(computed));
    }
    return S_OK;
}

// The capture is closed before the event is posted, so whoever handles it finds no run in
// progress.
void CameraCapture::Fail(HRESULT status) {
    Close();
    Core::Logger::LogError(kPipelineComponent, "CameraCapture ReadSample err %x", static_cast<unsigned>(status));
    PostEvent(Core::DVR_EVENT_CAMERA_DEVICE_ERROR);
}

HRESULT WINAPI CameraCapture::OnReadSample(HRESULT status, DWORD /*streamIndex*/, DWORD /*streamFlags*/,
                                           LONGLONG /*timestamp*/, IMFSample* sample) {
    if (!Devices::LoadMediaFoundation()) return E_FAIL;
    // This runs on a Media Foundation worker thread, so COM is set up for the call and balanced at
    // the end.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_DISABLE_OLE1DDE);
    // Holds the callback back to at most about 60 frames per second. As the next sample is
    // requested only below, the wait slows the whole chain.
    WaitForFrameInterval(&waiter_, &lastFrameTime_, 60);
    // Taken after the wait, so the next interval counts from the start of this frame's work.
    lastFrameTime_ = Core::GetPreciseTime100ns(false);
    IMFMediaBuffer* buffer = nullptr;
    if (FAILED(status) || FAILED(com)) {
        Fail(FAILED(status) ? status : com);
    } else {
        // A callback may come without a sample, for instance at a gap in the stream; it changes no
        // image but still requests the next one.
        if (sample && SUCCEEDED(sample->GetBufferByIndex(0, &buffer))) ProcessFrame(buffer);
        Core::ScopedLock readerGuard(&readerLock_);
        // Close may have run during the wait or the copy; a null reader ends the chain here.
        if (reader_) {
            const HRESULT hr =
                reader_->ReadSample(MF_SOURCE_READER_FIRST_VIDEO_STREAM, 0, nullptr, nullptr, nullptr, nullptr);
            if (FAILED(hr)) {
                status = hr;
                Fail(hr);
            }
        }
    }
    SafeRelease(&buffer);
    if (SUCCEEDED(com)) CoUninitialize();
    return status;
}

void CameraCapture::ProcessFrame(IMFMediaBuffer* buffer) {
    Core::ScopedLock readerGuard(&readerLock_);
    const DWORD height = static_cast<DWORD>(height_.load()), width = static_cast<DWORD>(width_.load());
    DWORD length = 0;
    buffer->GetCurrentLength(&length);
    DWORD rows = height;
    // A zero stride cannot be divided by, so the row count then stays at the frame height.
    // Otherwise it comes from the bytes present: 614400 bytes at stride 1280 give 480 rows, and a
    // short buffer gives fewer.
    if (stride_ == 0)
        Core::Logger::LogError(kPipelineComponent, "Camera default stride is 0");
    else
        rows = length / static_cast<DWORD>(std::labs(stride_));
    // NV12's chroma rows follow its luma rows in the same buffer.
    const DWORD format = format_.load();
    // For NV12 at height 480 the limit is 480 + 240 = 720 rows.
    rows = std::min(rows, format == kNv12 ? height + height / 2 : height);

    BYTE* data = nullptr;
    LONG pitch = 0;
    IMF2DBuffer* buffer2d = nullptr;
    // The 2D interface gives the address of the top row and the real pitch, whatever the
    // orientation.
    if (SUCCEEDED(buffer->QueryInterface(IID_IMF2DBuffer, reinterpret_cast<void**>(&buffer2d)))) {
        // After this, a non-null buffer2d means the buffer is locked through it, which also
        // decides how it is unlocked at the end.
        if (FAILED(buffer2d->Lock2D(&data, &pitch))) SafeRelease(&buffer2d);
    }
    if (!buffer2d) {
        if (FAILED(buffer->Lock(&data, nullptr, nullptr))) return;
        pitch = stride_;
        // A plain lock gives the lowest address, which in a bottom-up image is the bottom row.
        // With stride -2560 and height 480 the top row starts 2560 * 479 = 1226240 bytes in, and
        // adding the negative pitch walks down the picture.
        if (stride_ < 0 && height > 0) data += static_cast<size_t>(-stride_) * (height - 1);
    }

    if (device_) {
        Core::ScopedLock frameGuard(&frameLock_);
        if (frames_.size() == 2) {
            // Consumers are given only the front surface, so the back one can be overwritten.
            IDirect3DSurface9* back = frames_.back().surface;
            D3DLOCKED_RECT locked{};
            bool written = IsRgb(format);
            if ((format == kArgb || format == kXrgb) && SUCCEEDED(back->LockRect(&locked, nullptr, kLockDiscard))) {
                CopyRows(data, pitch, static_cast<BYTE*>(locked.pBits), locked.Pitch, rows);
                back->UnlockRect();
            } else if (format == kRgb24 && SUCCEEDED(back->LockRect(&locked, nullptr, 0))) {
                // Widens three bytes per pixel to four, keeping their order and setting alpha to
                // opaque. Pixel 1 moves from bytes 3 to 5 into bytes 4 to 6, with 255 in byte 7.
                for (DWORD y = 0; y < rows; ++y) {
                    const BYTE* in = data + static_cast<ptrdiff_t>(pitch) * y;
                    BYTE* out = static_cast<BYTE*>(locked.pBits) + static_cast<ptrdiff_t>(locked.Pitch) * y;
                    for (DWORD x = 0; x < width; ++x) {
                        out[4 * x] = in[3 * x];
                        out[4 * x + 1] = in[3 * x + 1];
                        out[4 * x + 2] = in[3 * x + 2];
                        out[4 * x + 3] = 255;
                    }
                }
                back->UnlockRect();
            } else if (!IsRgb(format) && conversion_.surface &&
                       SUCCEEDED(conversion_.surface->LockRect(&locked, nullptr, 0))) {
                CopyRows(data, pitch, static_cast<BYTE*>(locked.pBits), locked.Pitch, rows);
                conversion_.surface->UnlockRect();
                if (IDirect3DDevice9* device = device_->GetDevice()) {
                    const RECT camera{0, 0, static_cast<LONG>(width), static_cast<LONG>(height)};
                    // The stretch is also the colour conversion, from the camera's format into the
                    // ARGB back surface.
                    written =
                        SUCCEEDED(device->StretchRect(conversion_.surface, &camera, back, nullptr, D3DTEXF_LINEAR));
                    device->Release();
                }
            }
            // A frame that could not be converted is dropped.
            if (written) {
                // Swaps the pair by copying the entries: [A, B] becomes [B, A, B], then [B, A].
                // Reference counts stay as they are, since each surface is listed once again at
                // the end.
                frames_.push_front(frames_.back());
                frames_.pop_back();
                PostEvent(Core::DVR_EVENT_CAMERA_IMAGE_CHANGED);
            }
        }
    }
    if (buffer2d) {
        buffer2d->Unlock2D();
        buffer2d->Release();
    } else {
        buffer->Unlock();
    }
}

Core::RegionRect CameraCapture::ComputeOverlayRect(int32_t frameWidth, int32_t frameHeight, double scale) const {
    BoxSettings box;
    // Without settings the box keeps its default values.
    if (Core::Configurations* settings = Core::ServiceLocator::GetConfigurations()) {
        box.anchor = settings->GetCameraAnchor();
        box.rect = settings->GetCameraRect();
        box.keepSize = settings->GetCameraSize();
    }
    return ComputeOverlayRect(box, GetWidth(), GetHeight(), frameWidth, frameHeight, scale);
}

// Scales the box, shrinks it to the camera's aspect around its centre, then converts corner
// distances into frame coordinates. The order matters: the centring margin becomes part of the
// distance from the anchored corner.
Core::RegionRect CameraCapture::ComputeOverlayRect(const BoxSettings& box, int32_t cameraWidth, int32_t cameraHeight,
                                                   int32_t frameWidth, int32_t frameHeight, double scale) {
    constexpr int32_t kFree = 4;
    constexpr double kAspectTolerance = 0.001;
    const Core::RegionRect& r = box.rect;
    int32_t left = r.left, top = r.top, width = r.right - r.left, height = r.bottom - r.top;
    if (scale != 1.0) {
        // A free box stays where it was put; a cornered one keeps its
        // distance from the corner in proportion.
        if (box.anchor != kFree) {
            left = static_cast<int32_t>(r.left * scale);
            top = static_cast<int32_t>(r.top * scale);
        }
        if (!box.keepSize) {
            width = static_cast<int32_t>(width * scale);
            height = static_cast<int32_t>(height * scale);
        }
    }
    if (cameraWidth <= 0 || cameraHeight <= 0) return {0, 0, 0, 0};
    // An empty box has no aspect to fit into (and would divide by zero).
    if (width > 0 && height > 0) {
        const double aspect = static_cast<double>(cameraWidth) / cameraHeight;
        const double boxAspect = static_cast<double>(width) / height;
        // The camera is wider than the box, so the height shrinks: 640x480 in a 200x200 box gives
        // height 150 and moves top by 25.
        if (aspect - boxAspect > kAspectTolerance) {
            const int32_t fitted = static_cast<int32_t>(width / aspect);
            top += (height - fitted) / 2;
            height = fitted;
        } else if (boxAspect - aspect > kAspectTolerance) {
            // The camera is narrower than the box, so the width shrinks: 640x480 in a 400x200 box
            // gives width 266 and moves left by (400 - 266) / 2 = 67.
            const int32_t fitted = static_cast<int32_t>(height * aspect);
            left += (width - fitted) / 2;
            width = fitted;
        }
    }
    // Anchors 1 and 3 measure left from the right edge, 2 and 3 measure top from the bottom edge.
    // In a 1920 wide frame, width 266 at distance 67 gives left = 1920 - 266 - 67 = 1587.
    if (box.anchor == 1 || box.anchor == 3) left = frameWidth - width - left;
    if (box.anchor == 2 || box.anchor == 3) top = frameHeight - height - top;
    return {left, top, left + width, top + height};
}

// Returns with frameLock_ still held, also when the result is null, so each call must be followed
// by ReleaseOldestFrame on the same thread. Until then ProcessFrame cannot swap and the front
// surface stays the same one.
IDirect3DSurface9* CameraCapture::AcquireFrontFrame() {
    frameLock_.Lock();
    IDirect3DSurface9* front = frames_.size() == 2 ? frames_.front().surface : nullptr;
    if (front) front->AddRef();
    return front;
}

void CameraCapture::ReleaseOldestFrame() {
    frameLock_.Lock();
    // Drops the reference AcquireFrontFrame added; the front entry is still that surface because
    // the lock was held in between.
    if (frames_.size() == 2) frames_.front().surface->Release();
    // Two unlocks: one for the lock taken above, one for the lock AcquireFrontFrame left held.
    frameLock_.Unlock();
    frameLock_.Unlock();
}

void CameraCapture::CopyRows(const BYTE* source, LONG sourcePitch, BYTE* destination, LONG destinationPitch,
                             DWORD rows) {
    // With equal pitches the rows and their padding line up, so one copy covers them all.
    if (sourcePitch == destinationPitch) {
        std::memcpy(destination, source, static_cast<size_t>(std::labs(sourcePitch)) * rows);
        return;
    }
    // The shorter pitch limits each copy so that neither row is overrun: from 1280 to 1536, 1280
    // bytes are copied and the rest of the target row is left alone. The signed pitches do the
    // stepping, so a bottom-up source is followed too.
    const size_t rowBytes = std::min<size_t>(std::labs(sourcePitch), std::labs(destinationPitch));
    for (DWORD y = 0; y < rows; ++y) {
        std::memcpy(destination, source, rowBytes);
        source += sourcePitch;
        destination += destinationPitch;
    }
}

// Works in 100 ns units and returns what was left of the interval, negative when the frame is
// late. The frame rate must not be zero.
int64_t CameraCapture::WaitForFrameInterval(nqs::NQSPreciseWaiter* waiter, int64_t* lastTime, int32_t framesPerSecond) {
    // At 60 frames per second this is 166666, about 16.7 ms.
    const int64_t interval = 10000000 / framesPerSecond;
    const int64_t now = Core::GetPreciseTime100ns(false);
    int64_t elapsed = 0;
    // The first call has nothing to measure from, so it records the time and waits a whole
    // interval.
    if (*lastTime == -1)
        *lastTime = now;
    else
        elapsed = now - *lastTime;
    const int64_t remaining = interval - elapsed;
    // A rest of 1 ms or less is not waited for: after 160000 units 6666 remain and it returns at
    // once, after 100000 it waits for 66666.
    if (remaining > 10000) waiter->Wait(remaining);
    return remaining;
}

// Can be called repeatedly and with nothing open; Start, Fail, the deleter and the destructor all
// go through it.
HRESULT CameraCapture::Close() {
    if (!Devices::LoadMediaFoundation()) return E_FAIL;
    IMFSourceReader* reader = nullptr;
    {
        Core::ScopedLock readerGuard(&readerLock_);
        Core::ScopedLock frameGuard(&frameLock_);
        // The pointer is moved out under the lock, so a callback that checks reader_ afterwards
        // finds null and requests no more samples.
        reader = reader_;
        reader_ = nullptr;
        if (symbolicLink_) CoTaskMemFree(symbolicLink_);
        symbolicLink_ = nullptr;
        symbolicLinkLength_ = 0;
        // Drops only the list's own references; a surface handed out by AcquireFrontFrame carries
        // one more.
        for (Frame& frame : frames_) frame.surface->Release();
        frames_.clear();
        SafeRelease(&conversion_.surface);
        conversion_.shared = nullptr;
        device_ = nullptr;
    }
    // Let go of the reader outside the locks: its release waits for a
    // callback in flight, which takes them.
    if (reader) reader->Release();
    return S_OK;
}
