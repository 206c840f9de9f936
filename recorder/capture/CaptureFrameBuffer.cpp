#include "capture/CaptureFrameBuffer.h"

#include <initializer_list>

CaptureFrameBuffer::~CaptureFrameBuffer() {
    for (cl_mem plane : {image, yImage, uvImage})
        if (plane) clReleaseMemObject(plane);
    if (texture) texture->Release();
    if (surface) surface->Release();
}

IUnknown* CaptureFrameBuffer::Native() const {
    if (texture) return texture;
    return surface;
}

long CaptureFrameBuffer::NativeReferences() const {
    IUnknown* native = Native();
    if (!native) return 0;
    native->AddRef();
    return long(native->Release());
}
