/*
 * Provides the data objects in host memory: byte buffers, NV12 surfaces and audio buffers, with a
 * context that allocates them. Each Create checks its arguments, allocates zeroed storage and
 * returns an object with one reference, or null. The context and Duplicate turn that null into a
 * result code and pass the reference on to the caller. Memory types other than host are refused.
 */
#include "HostData.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace mediart {

namespace {

// Sizes a data object may have: far above any frame or packet, far below
// what would exhaust the machine on a corrupted request.
constexpr int64_t kMaxBufferBytes = int64_t(1) << 30;
constexpr int32_t kMaxSurfaceSide = 16384;
constexpr int32_t kMaxAudioChannels = 64;
// Per channel. With 64 channels of 4-byte samples the largest buffer is 4194304 x 64 x 4 bytes, or
// 1 GiB.
constexpr int32_t kMaxAudioSamples = 1 << 22;

// Turns a failed allocation into false, so no exception leaves the Create methods.
bool Resize(std::vector<uint8_t>* bytes, size_t n) {
    try {
        bytes->assign(n, 0);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

} // namespace

HostBuffer* HostBuffer::Create(int64_t capacity) {
    if (capacity < 0 || capacity > kMaxBufferBytes) return nullptr;
    auto* b = new (std::nothrow) HostBuffer();
    if (!b) return nullptr;
    if (!Resize(&b->bytes_, static_cast<size_t>(capacity))) {
        // The object still has its single reference, so this deletes it.
        b->Release();
        return nullptr;
    }
    b->size_ = capacity;
    return b;
}

// A size of 0 gives a valid empty buffer and never touches `bytes`, which may then be null.
HostBuffer* HostBuffer::CopyOf(const void* bytes, int64_t size) {
    HostBuffer* b = Create(size);
    if (b && size > 0) std::memcpy(b->bytes_.data(), bytes, static_cast<size_t>(size));
    return b;
}

MediaResultCode HostBuffer::Duplicate(int32_t memoryType, nqs::NQSData** copy) {
    if (!copy) return MediaResult::NullPointer;
    if (memoryType != nqs::kMemoryHost) return MediaResult::NotSupported;
    // Only the used part is copied, and it sets the copy's capacity: 200 used bytes out of 1000
    // give a copy that SetSize cannot grow past 200.
    HostBuffer* b = CopyOf(bytes_.data(), size_);
    if (!b) return MediaResult::OutOfMemory;
    b->TakeTimesOf(*this);
    *copy = b;
    return MediaResult::Ok;
}

// Changes only the used size within the allocated bytes. Nothing is moved or cleared, so a shrunk
// buffer can grow back with its old contents.
MediaResultCode HostBuffer::SetSize(int64_t size) {
    if (size < 0 || size > static_cast<int64_t>(bytes_.size())) return MediaResult::InvalidArgument;
    size_ = size;
    return MediaResult::Ok;
}

HostSurface* HostSurface::Create(int32_t format, int32_t width, int32_t height) {
    // NV12 has one chroma pair for each 2 x 2 block of pixels, so both sides have to be even.
    if (format != nqs::kSurfaceNV12 || width <= 0 || height <= 0 || width > kMaxSurfaceSide ||
        height > kMaxSurfaceSide || width % 2 || height % 2) {
        return nullptr;
    }
    auto* s = new (std::nothrow) HostSurface();
    if (!s) return nullptr;
    s->width_ = width;
    s->height_ = height;
    // Full-size luma plus half as much chroma: 1920 x 1080 takes 3110400 bytes.
    if (!Resize(&s->bytes_, static_cast<size_t>(width) * height * 3 / 2)) {
        s->Release();
        return nullptr;
    }
    s->Layout();
    return s;
}

MediaResultCode HostSurface::Duplicate(int32_t memoryType, nqs::NQSData** copy) {
    if (!copy) return MediaResult::NullPointer;
    if (memoryType != nqs::kMemoryHost) return MediaResult::NotSupported;
    HostSurface* s = Create(nqs::kSurfaceNV12, width_, height_);
    if (!s) return MediaResult::OutOfMemory;
    s->bytes_ = bytes_;
    // The planes are set from raw pointers into bytes_, so Layout has to follow whatever may
    // replace that storage.
    s->Layout();
    s->TakeTimesOf(*this);
    *copy = s;
    return MediaResult::Ok;
}

// For 1920 x 1080 the chroma plane starts at byte 2073600 and has 960 x 540 elements. Its pitch is
// still 1920, as each element is a two-byte pair.
void HostSurface::Layout() {
    planes_[0].Set(bytes_.data(), width_, height_, width_);
    planes_[1].Set(bytes_.data() + static_cast<size_t>(width_) * height_, width_ / 2, height_ / 2, width_);
}

// The planes are members of the surface, and no reference is added here.
nqs::NQSPlane* HostSurface::GetPlaneAt(int32_t index) { return index == 0 || index == 1 ? &planes_[index] : nullptr; }

// Size of one sample of one channel. The 0 for an unknown format serves callers as their validity
// check.
int32_t HostAudioBuffer::BytesPerSample(int32_t format) {
    switch (format) {
    case nqs::kAudioU8: return 1;
    case nqs::kAudioS16: return 2;
    case nqs::kAudioS32:
    case nqs::kAudioFloat:
    case nqs::kAudioFloatPlanar: return 4;
    default: return 0;
    }
}

HostAudioBuffer* HostAudioBuffer::Create(int32_t format, int32_t channels, int32_t sampleRate, int32_t samples) {
    const int32_t bytes = BytesPerSample(format);
    if (bytes == 0 || channels <= 0 || channels > kMaxAudioChannels || sampleRate <= 0 || samples < 0 ||
        samples > kMaxAudioSamples) {
        return nullptr;
    }
    auto* a = new (std::nothrow) HostAudioBuffer();
    if (!a) return nullptr;
    a->format_ = format;
    a->channels_ = channels;
    a->sampleRate_ = sampleRate;
    // capacity_ keeps the allocated count, the upper limit for SetSampleCount.
    a->samples_ = a->capacity_ = samples;
    // Unsigned 8-bit silence is the mid value, the others are zeros.
    if (!Resize(&a->bytes_, static_cast<size_t>(samples) * channels * bytes)) {
        a->Release();
        return nullptr;
    }
    if (format == nqs::kAudioU8) std::memset(a->bytes_.data(), 0x80, a->bytes_.size());
    return a;
}

MediaResultCode HostAudioBuffer::Duplicate(int32_t memoryType, nqs::NQSData** copy) {
    if (!copy) return MediaResult::NullPointer;
    if (memoryType != nqs::kMemoryHost) return MediaResult::NotSupported;
    // Created at full capacity so that the copy can grow as far as the original. samples_ is then
    // set directly, because the copied bytes already lie at that stride.
    HostAudioBuffer* a = Create(format_, channels_, sampleRate_, capacity_);
    if (!a) return MediaResult::OutOfMemory;
    a->bytes_ = bytes_;
    a->samples_ = samples_;
    a->TakeTimesOf(*this);
    *copy = a;
    return MediaResult::Ok;
}

// Planar channels always lie at the stride of the present count (channel c
// from sample c x count), so a changed count moves them.
MediaResultCode HostAudioBuffer::SetSampleCount(int32_t count) {
    if (count < 0 || count > capacity_) return MediaResult::InvalidArgument;
    // Interleaved samples keep their place whatever the count, so only planar data has to move.
    if (IsPlanar(format_) && count != samples_) {
        const size_t bytes = static_cast<size_t>(BytesPerSample(format_));
        const size_t keep = static_cast<size_t>(std::min(count, samples_)) * bytes;
        uint8_t* base = bytes_.data();
        if (count < samples_) {
            // Shrinking moves channels towards the front, lowest first, so none is overwritten
            // before it has moved. From 1024 to 960 samples, channel 1 goes from sample 1024 to
            // 960.
            for (int32_t c = 1; c < channels_; ++c)
                std::memmove(base + c * count * bytes, base + c * samples_ * bytes, keep);
        } else {
            // Growing has to start at the last channel. With three channels going from 960 to
            // 1024, moving channel 1 first would fill samples 1024 to 1983 and destroy the start
            // of channel 2 at 1920.
            for (int32_t c = channels_ - 1; c >= 1; --c) {
                std::memmove(base + c * count * bytes, base + c * samples_ * bytes, keep);
                std::memset(base + c * count * bytes + keep, 0, (count - samples_) * bytes);
            }
            // Channel 0 stays in place and only needs its new tail silenced.
            std::memset(base + keep, 0, (count - samples_) * bytes);
        }
    }
    samples_ = count;
    return MediaResult::Ok;
}

// Bytes in use at the present count, not the capacity: 1024 stereo float samples give 8192.
int64_t HostAudioBuffer::GetSize() { return static_cast<int64_t>(samples_) * channels_ * BytesPerSample(format_); }

MediaResultCode HostContext::AllocBuffer(int32_t memoryType, int64_t size, nqs::NQSBuffer** buffer) {
    if (!buffer) return MediaResult::NullPointer;
    if (memoryType != nqs::kMemoryHost) return MediaResult::NotSupported;
    HostBuffer* b = HostBuffer::Create(size);
    // A negative size is the caller's error; a size above the limit is reported like a failed
    // allocation.
    if (!b) return size < 0 ? MediaResult::InvalidArgument : MediaResult::OutOfMemory;
    *buffer = b;
    return MediaResult::Ok;
}

MediaResultCode HostContext::AllocSurface(int32_t memoryType, int32_t format, int32_t width, int32_t height,
                                          nqs::NQSSurface** surface) {
    if (!surface) return MediaResult::NullPointer;
    if (memoryType != nqs::kMemoryHost) return MediaResult::NotSupported;
    HostSurface* s = HostSurface::Create(format, width, height);
    if (!s) return MediaResult::InvalidArgument;
    *surface = s;
    return MediaResult::Ok;
}

MediaResultCode HostContext::AllocAudioBuffer(int32_t memoryType, int32_t format, int32_t channels, int32_t sampleRate,
                                              int32_t samples, nqs::NQSAudioBuffer** buffer) {
    if (!buffer) return MediaResult::NullPointer;
    if (memoryType != nqs::kMemoryHost) return MediaResult::NotSupported;
    HostAudioBuffer* a = HostAudioBuffer::Create(format, channels, sampleRate, samples);
    if (!a) return MediaResult::InvalidArgument;
    *buffer = a;
    return MediaResult::Ok;
}

} // namespace mediart
