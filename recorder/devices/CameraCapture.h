#pragma once
// The webcam the camera overlays and the placement of camera and chat read:
// here only the size of its frames, 0 x 0 until a frame has come (the
// capture itself is not part of this host yet, so no camera is ever open).
#include <atomic>
#include <cstdint>

class CameraCapture {
public:
    int32_t GetWidth() const { return width_.load(); }
    int32_t GetHeight() const { return height_.load(); }
    // The size of the newest frame, as the capture learns it.
    void SetFrameSize(int32_t width, int32_t height) {
        width_ = width;
        height_ = height;
    }

private:
    std::atomic<int32_t> width_{0};
    std::atomic<int32_t> height_{0};
};
