#pragma once
// The driver's desktop texture of one desktop: a frame clock takes the
// virtual desktop's next picture once per frame period, keeps it as the
// texture's content and raises the display library's frame event (3), as the
// driver does when a desktop frame is ready to be post-processed.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "gfx/VirtualDesktop.h"

namespace gfx {

class DesktopTexture {
public:
    static constexpr int kFrameEvent = 3;
    // Raises one display-library event for the frame of that number; the
    // default goes through the loaded display library of this process.
    using RaiseEvent = std::function<void(int eventId, int64_t frameNumber)>;

    // None without a desktop or with a frame rate outside (0, 1000].
    static std::unique_ptr<DesktopTexture> Start(std::unique_ptr<VirtualDesktop> desktop, double frameRate,
                                                 RaiseEvent raise = {});
    ~DesktopTexture();
    DesktopTexture(const DesktopTexture&) = delete;
    DesktopTexture& operator=(const DesktopTexture&) = delete;

    int Width() const { return width_; }
    int Height() const { return height_; }
    // The last frame as packed BGRA rows; answers its number, or -1 before
    // the first frame.
    int64_t Read(std::vector<uint8_t>& bgra) const;
    // Frames the clock has made so far.
    int64_t Frames() const { return frames_.load(); }

private:
    DesktopTexture(std::unique_ptr<VirtualDesktop> desktop, double frameRate, RaiseEvent raise);
    void Run();

    std::unique_ptr<VirtualDesktop> desktop_;
    int width_;
    int height_;
    double frameRate_;
    RaiseEvent raise_;
    mutable std::mutex mutex_;
    std::condition_variable stopSignal_;
    bool stopping_ = false;
    std::vector<uint8_t> pixels_;
    int64_t number_ = -1;
    std::atomic<int64_t> frames_{0};
    std::thread clock_;
};

} // namespace gfx
