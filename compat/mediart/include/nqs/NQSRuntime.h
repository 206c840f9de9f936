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

// Where a data object's memory lives; the runtime here has host memory only.
enum NQSMemoryType : int32_t { kMemoryUnknown = 0, kMemoryHost = 1 };

// Surface formats.
enum NQSSurfaceFormat : int32_t { kSurfaceUnknown = 0, kSurfaceNV12 = 1 };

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
    virtual int32_t GetMemoryType() const { return kMemoryUnknown; }
    // A copy of the data in memory of the given type, with its time stamp and
    // duration; properties are copied by the caller.
    virtual MediaResultCode Duplicate(int32_t, NQSData**) { return MediaResult::NotImplemented; }
    virtual void SetPts(int64_t) {}
    virtual int64_t GetPts() const { return -1; }
    virtual void SetDuration(int64_t) {}
    virtual int64_t GetDuration() const { return 0; }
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
    virtual int64_t GetSize() const = 0;
    // Shrinks or grows within the capacity the buffer was made with.
    virtual MediaResultCode SetSize(int64_t size) = 0;
    virtual void* GetNative() = 0;

protected:
    ~NQSBuffer() = default;
};

// One plane of a surface in host memory.
struct NQSPlaneInfo {
    uint8_t* data;
    int32_t width; // in elements: Y samples, UV pairs
    int32_t height;
    int32_t pitch; // bytes from one row to the next
    int32_t pixelSize; // bytes per element
};

class NQSSurface : public NQSData {
public:
    virtual int32_t GetFormat() const = 0;
    virtual int32_t GetWidth() const = 0;
    virtual int32_t GetHeight() const = 0;
    virtual int32_t GetPlaneCount() const = 0;
    virtual MediaResultCode GetPlane(int32_t index, NQSPlaneInfo* plane) = 0;

protected:
    ~NQSSurface() = default;
};

class NQSAudioBuffer : public NQSData {
public:
    virtual int32_t GetSampleFormat() const = 0;
    virtual int32_t GetChannelCount() const = 0;
    virtual int32_t GetSampleRate() const = 0;
    virtual int32_t GetSampleCount() const = 0;
    // Samples kept valid at the front; at most the count the buffer was made with.
    virtual MediaResultCode SetSampleCount(int32_t count) = 0;
    virtual int64_t GetSize() const = 0;
    virtual void* GetNative() = 0;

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
