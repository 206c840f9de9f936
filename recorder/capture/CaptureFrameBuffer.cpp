#include "capture/CaptureFrameBuffer.h"

Nv12Texture::~Nv12Texture() {
    if (y_) clReleaseMemObject(y_);
    if (uv_) clReleaseMemObject(uv_);
}

bool Nv12Texture::Read(cl_command_queue queue, std::vector<uint8_t>& nv12) const {
    if (!queue || width_ <= 0 || height_ <= 0) return false;
    const size_t w = size_t(width_);
    const size_t h = size_t(height_);
    nv12.assign(w * h + w * (h / 2), 0);
    const size_t origin[3] = {0, 0, 0};
    const size_t lumaRegion[3] = {w, h, 1};
    const size_t chromaRegion[3] = {w / 2, h / 2, 1};
    std::vector<uint8_t> chroma(w / 2 * (h / 2) * 4);
    if (clEnqueueReadImage(queue, y_, CL_TRUE, origin, lumaRegion, w, 0, nv12.data(), 0, nullptr, nullptr) !=
            CL_SUCCESS ||
        clEnqueueReadImage(queue, uv_, CL_TRUE, origin, chromaRegion, 0, 0, chroma.data(), 0, nullptr, nullptr) !=
            CL_SUCCESS)
        return false;
    uint8_t* uv = nv12.data() + w * h;
    for (size_t i = 0; i < chroma.size() / 4; ++i) {
        uv[i * 2] = chroma[i * 4];
        uv[i * 2 + 1] = chroma[i * 4 + 1];
    }
    return true;
}
