#pragma once
// One NV12 capture buffer, shared between the conversion kernels and the
// encoder. Its native object stands for the Direct3D texture the encoder
// reads: the counted owner of the two plane images. A buffer is free while
// nobody but the pool holds a reference to its native object.
#include <CL/cl.h>

#include <cstdint>
#include <memory>
#include <vector>

// The NV12 pixels: a luma image (one channel, full size) and a chroma image
// (U and V, half width and half height), both normalised 8-bit. The chroma
// image keeps U and V in the first two of four channels, as the OpenCL
// implementation here has no two-channel images; Read packs them.
class Nv12Texture {
public:
    Nv12Texture(int32_t width, int32_t height, cl_mem y, cl_mem uv) : width_(width), height_(height), y_(y), uv_(uv) {}
    ~Nv12Texture();
    Nv12Texture(const Nv12Texture&) = delete;
    Nv12Texture& operator=(const Nv12Texture&) = delete;

    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    cl_mem Y() const { return y_; }
    cl_mem UV() const { return uv_; }
    // Reads both planes through the queue into packed NV12 bytes: width x
    // height luma bytes, then height / 2 rows of width interleaved U, V bytes.
    bool Read(cl_command_queue queue, std::vector<uint8_t>& nv12) const;

private:
    int32_t width_;
    int32_t height_;
    cl_mem y_;
    cl_mem uv_;
};

struct CaptureFrameBuffer {
    // The rectangle of the output frame that holds the picture.
    int32_t width = 0;
    int32_t height = 0;
    int32_t left = 0;
    int32_t top = 0;
    std::shared_ptr<Nv12Texture> native;
    cl_mem yImage = nullptr;
    cl_mem uvImage = nullptr;
    bool imported = false;
    int64_t timestamp = 0;
    long referenceBaseline = 0;
    uint64_t lastUse = 0;

    long NativeReferences() const { return native.use_count(); }
    bool IsFree() const { return NativeReferences() == referenceBaseline; }
};
