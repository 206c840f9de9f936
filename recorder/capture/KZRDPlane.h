#pragma once
// A plane of a desktop surface: plane 0 holds the desktop's OpenCL image,
// plane 1 the placement of the picture inside it (source rectangle, and the
// size it stands for as pitches).
#include "pipelines/base/NQSSurface.h"

class KZRDPlane final : public nqs::NQSPlane {
public:
    KZRDPlane(void* native, int32_t offsetX, int32_t offsetY, int32_t width, int32_t height, int32_t widthPitch,
              int32_t heightPitch)
        : native_(native), offsetX_(offsetX), offsetY_(offsetY), width_(width), height_(height),
          widthPitch_(widthPitch), heightPitch_(heightPitch) {}

    int32_t Acquire() override { return 1; }
    int32_t Release() override { return 1; }
    void* GetNative() override { return native_; }
    int32_t GetOffsetX() override { return offsetX_; }
    int32_t GetOffsetY() override { return offsetY_; }
    int32_t GetWidth() override { return width_; }
    int32_t GetHeight() override { return height_; }
    int32_t GetWidthPitch() override { return widthPitch_; }
    int32_t GetHeightPitch() override { return heightPitch_; }

private:
    void* native_;
    int32_t offsetX_;
    int32_t offsetY_;
    int32_t width_;
    int32_t height_;
    int32_t widthPitch_;
    int32_t heightPitch_;
};
