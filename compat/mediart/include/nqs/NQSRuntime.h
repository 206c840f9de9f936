#pragma once
// The programming interface of the media framework runtime (nqsrt64.dll) and
// its component libraries: counted interfaces with virtual operations, the
// same for the runtime, the components and the host that calls them. A
// component or data object that lacks an operation answers 9 (not
// implemented) through the defaults below, never success.
#include <cstdint>

#include "nqs/MediaResult.h"
#include "nqs/MediaVariant.h"

namespace nqs {

// The version the host is built for: four 16-bit fields 1, 3, 0, 2.
constexpr uint64_t kRuntimeVersion = 0x1000300000002ULL;

// Where a data object's memory lives: the runtime's own data objects are in
// host memory; the host's desktop surfaces live in OpenCL images and its
// capture buffers in Direct3D textures or surfaces.
namespace MemoryType {
constexpr int32_t Unknown = 0;
constexpr int32_t Host = 1;
constexpr int32_t DirectX9 = 2;
constexpr int32_t DirectX11 = 3;
constexpr int32_t OpenCL = 4;
} // namespace MemoryType
namespace DataType {
constexpr int32_t Unknown = 0;
constexpr int32_t Surface = 1;
constexpr int32_t Buffer = 2;
constexpr int32_t AudioBuffer = 3;
} // namespace DataType
namespace PixelFormat {
constexpr int32_t Unknown = 0;
constexpr int32_t NV12 = 1;
constexpr int32_t BGRA = 3;
} // namespace PixelFormat
constexpr int32_t kMemoryUnknown = MemoryType::Unknown;
constexpr int32_t kMemoryHost = MemoryType::Host;
constexpr int32_t kSurfaceNV12 = PixelFormat::NV12;

// Audio sample formats: interleaved 0 to 3, planar float 8 (FFmpeg's own
// numbers for the same layouts).
enum NQSAudioFormat : int32_t {
    kAudioU8 = 0,
    kAudioS16 = 1,
    kAudioS32 = 2,
    kAudioFloat = 3,
    kAudioFloatPlanar = 8,
};

// Named values: case-sensitive names, MediaVariant values.
class NQSPropertyStorage : public NQSInterface {
public:
    virtual MediaResultCode SetProperty(const char16_t*, const MediaVariant&) { return MediaResult::NotImplemented; }
    // Fails (4) when the property is not there.
    virtual MediaResultCode GetProperty(const char16_t*, MediaVariant*) const { return MediaResult::NotImplemented; }
    virtual bool HasProperty(const char16_t*) const { return false; }
    virtual int32_t GetPropertyCount() const { return 0; }
    // The name is a COM task buffer the caller frees.
    virtual MediaResultCode GetPropertyAt(int32_t, char16_t**, MediaVariant*) const {
        return MediaResult::NotImplemented;
    }

protected:
    ~NQSPropertyStorage() = default;
};

class NQSBuffer;
class NQSSurface;
class NQSAudioBuffer;

// The unit pipelines pass on: a compressed packet, a surface or audio samples.
class NQSData : public NQSPropertyStorage {
public:
    virtual int32_t GetMemoryType() { return MemoryType::Unknown; }
    // Moves the data into memory of the given type.
    virtual MediaResultCode Convert(int32_t) { return MediaResult::NotImplemented; }
    virtual int32_t GetDataType() { return DataType::Unknown; }
    virtual void SetPts(int64_t) {}
    virtual int64_t GetPts() { return -1; }
    virtual void SetDuration(int64_t) {}
    virtual int64_t GetDuration() { return 0; }
    // A copy of the data in memory of the given type, with its time stamp and
    // duration; properties are copied by the caller.
    virtual MediaResultCode Duplicate(int32_t, NQSData**) { return MediaResult::NotImplemented; }
    // The typed views of this object, or null; no reference is added: the
    // view lives as long as the caller's reference to the data.
    virtual NQSBuffer* AsBuffer() { return nullptr; }
    virtual NQSSurface* AsSurface() { return nullptr; }
    virtual NQSAudioBuffer* AsAudioBuffer() { return nullptr; }

protected:
    ~NQSData() = default;
};

// Bytes: compressed packets, parameter sets.
class NQSBuffer : public NQSData {
public:
    virtual int64_t GetSize() = 0;
    // Shrinks or grows within the capacity the buffer was made with.
    virtual MediaResultCode SetSize(int64_t size) = 0;
    virtual void* GetNative() = 0;
    NQSBuffer* AsBuffer() override { return this; }

protected:
    ~NQSBuffer() = default;
};

// One plane of a surface. Planes belong to their surface: acquire and
// release count nothing. Widths and heights are in elements (NV12: Y
// samples, UV pairs); the width pitch is the bytes from one row to the next.
class NQSPlane {
public:
    virtual int32_t Acquire() = 0;
    virtual int32_t Release() = 0;
    virtual void* GetNative() = 0;
    virtual int32_t GetOffsetX() = 0;
    virtual int32_t GetOffsetY() = 0;
    virtual int32_t GetWidth() = 0;
    virtual int32_t GetHeight() = 0;
    virtual int32_t GetWidthPitch() = 0;
    virtual int32_t GetHeightPitch() = 0;

protected:
    ~NQSPlane() = default;
};

// Told once when the runtime lets go of the data of a surface it made.
class NQSSurfaceObserver {
public:
    virtual void OnSurfaceDataRelease(NQSSurface* surface) = 0;

protected:
    ~NQSSurfaceObserver() = default;
};

// A picture: counted, with planes that describe where its pixels lie, and a
// presentation time in 100-ns units.
class NQSSurface : public NQSData {
public:
    virtual int32_t GetMemoryType() = 0;
    virtual MediaResultCode Convert(int32_t memoryType) = 0;
    virtual int32_t GetDataType() = 0;
    virtual void SetPts(int64_t pts) = 0;
    virtual int64_t GetPts() = 0;
    virtual void SetDuration(int64_t duration) = 0;
    virtual int64_t GetDuration() = 0;
    virtual int32_t GetFormat() = 0;
    virtual int32_t GetPlanesCount() = 0;
    virtual NQSPlane* GetPlaneAt(int32_t index) = 0;
    virtual int32_t GetFrameType() = 0;
    virtual MediaResultCode SetCrop(int32_t x, int32_t y, int32_t width, int32_t height) = 0;
    NQSSurface* AsSurface() override { return this; }

protected:
    ~NQSSurface() = default;
};

class NQSAudioBuffer : public NQSData {
public:
    virtual int32_t GetSampleFormat() = 0;
    virtual int32_t GetChannelCount() = 0;
    virtual int32_t GetSampleRate() = 0;
    virtual int32_t GetSampleCount() = 0;
    // Samples kept valid at the front; at most the count the buffer was made with.
    virtual MediaResultCode SetSampleCount(int32_t count) = 0;
    virtual int64_t GetSize() = 0;
    virtual void* GetNative() = 0;
    NQSAudioBuffer* AsAudioBuffer() override { return this; }

protected:
    ~NQSAudioBuffer() = default;
};

// Makes the data objects of one pipeline set-up.
class NQSContext : public NQSPropertyStorage {
public:
    virtual MediaResultCode AllocBuffer(int32_t memoryType, int64_t size, NQSBuffer** buffer) = 0;
    virtual MediaResultCode AllocSurface(int32_t memoryType, int32_t format, int32_t width, int32_t height,
                                         NQSSurface** surface) = 0;
    virtual MediaResultCode AllocAudioBuffer(int32_t memoryType, int32_t format, int32_t channels, int32_t sampleRate,
                                             int32_t samples, NQSAudioBuffer** buffer) = 0;

protected:
    ~NQSContext() = default;
};

class NQSComponentEx;

// A converter, encoder, muxer or ring buffer.
class NQSComponent : public NQSPropertyStorage {
public:
    virtual MediaResultCode Init(int32_t, int32_t, int32_t) { return MediaResult::NotImplemented; }
    // Ends the component's work and gives back what Init took (a muxer's file
    // is complete then); Init may start it again.
    virtual MediaResultCode Terminate() { return MediaResult::NotImplemented; }
    virtual MediaResultCode Drain() = 0;
    virtual MediaResultCode SubmitInput(NQSData* data) = 0;
    // Hands one reference over through data, or leaves it null.
    virtual MediaResultCode QueryOutput(NQSData** data) = 0;
    // The multi-input view, or null; no reference is added.
    virtual NQSComponentEx* AsComponentEx() { return nullptr; }

protected:
    ~NQSComponent() = default;
};

// One input of a multi-input component, with properties of its own.
class NQSInput : public NQSPropertyStorage {
public:
    virtual MediaResultCode SubmitInput(NQSData* data) = 0;

protected:
    ~NQSInput() = default;
};

class NQSOutput : public NQSPropertyStorage {
public:
    virtual MediaResultCode QueryOutput(NQSData** data) = 0;

protected:
    ~NQSOutput() = default;
};

// The muxer and the ring buffer.
class NQSComponentEx : public NQSComponent {
public:
    virtual int32_t GetInputCount() = 0;
    virtual int32_t GetOutputCount() = 0;
    // Each hands one reference over.
    virtual MediaResultCode GetInput(int32_t index, NQSInput** input) = 0;
    virtual MediaResultCode GetOutput(int32_t index, NQSOutput** output) = 0;
    NQSComponentEx* AsComponentEx() override { return this; }

protected:
    ~NQSComponentEx() = default;
};

// Texts of result codes; not counted, valid while the runtime is loaded.
class NQSTrace {
public:
    virtual const char16_t* GetResultText(MediaResultCode result) = 0;

protected:
    ~NQSTrace() = default;
};

class NQSDebug {
public:
    virtual void AssertsEnable(bool on) = 0;
    virtual bool AssertsEnabled() = 0;

protected:
    ~NQSDebug() = default;
};

// Not counted, valid while the runtime is loaded.
class NQSFactory {
public:
    virtual MediaResultCode CreateContext(NQSContext** context) = 0;
    virtual MediaResultCode CreateComponent(NQSContext* context, const char16_t* id, NQSComponent** component) = 0;
    virtual MediaResultCode GetDebug(NQSDebug** debug) = 0;
    virtual MediaResultCode GetTrace(NQSTrace** trace) = 0;

protected:
    ~NQSFactory() = default;
};

} // namespace nqs

// The exports, found by name.
using NQSInit_Fn = MediaResultCode (*)(uint64_t version, nqs::NQSFactory** factory);
using NQSQueryVersion_Fn = MediaResultCode (*)(uint64_t* version);
using NQSCreateComponentInt_Fn = MediaResultCode (*)(nqs::NQSContext* context, const char16_t* id,
                                                     nqs::NQSComponent** component);
