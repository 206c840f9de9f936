#pragma once
// The recording indicator's badge: what the host is doing (a recording, a
// stream to a service, instant replay), the elapsed time, and whether the
// microphone and the camera are in the video, on a dark card or, from
// package 201750 on, on the card picture with an accent bar. Drawn into one
// 32-bit bitmap at the desktop's scale and placed in the configured corner.
#include <cstdint>
#include <memory>
#include <string>

#include "gfx/gdiplus.h"

namespace Pipelines {

class IndicatorBadge {
public:
    static constexpr int32_t kNewerStyleVersion = 201750;

    struct Inputs {
        int32_t desktopWidth = 0;
        int32_t desktopHeight = 0;
        int32_t packageVersion = 0;
        // The recorder state of the block shared with the settings
        // application; none when it is not mapped.
        bool haveState = false;
        bool recording = false;
        bool streaming = false;
        bool instantReplay = false;
        int32_t service = 0;
        std::u16string recordTime; // used while recording or streaming
        bool microphone = false;
        bool camera = false;
        int32_t cameraAnchor = 0;
        bool overrideS = false;
        // 1 top right, 2 bottom left, 3 bottom right, else top left.
        int32_t position = 0;
    };

    // The picture of a stream's service, or of the state; 0 for none.
    static int32_t StateIcon(const Inputs& in);
    static int32_t CameraIcon(int32_t anchor);

    // False when the canvas cannot be made.
    bool Draw(const Inputs& in);

    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    int32_t X() const { return x_; }
    int32_t Y() const { return y_; }
    int32_t IconSize() const { return icon_; }
    // What was drawn: the state icon's picture id (0 for none), the timer
    // text, and whether the microphone and camera icons were.
    int32_t DrawnStateIcon() const { return drawnStateIcon_; }
    const std::u16string& TimerText() const { return timer_; }
    bool DrewMicrophone() const { return drewMicrophone_; }
    bool DrewCamera() const { return drewCamera_; }
    Gdiplus::Bitmap* GetBitmap() { return canvas_.get(); }

private:
    std::unique_ptr<Gdiplus::Bitmap> canvas_;
    int32_t width_ = 0;
    int32_t height_ = 0;
    int32_t x_ = 0;
    int32_t y_ = 0;
    int32_t icon_ = 0;
    int32_t drawnStateIcon_ = 0;
    std::u16string timer_;
    bool drewMicrophone_ = false;
    bool drewCamera_ = false;
};

} // namespace Pipelines
