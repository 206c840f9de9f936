#pragma once
// The driver's desktop texture for one desktop, and the switch that turns
// desktop capture on and off in the display library. On this platform the
// texture is the graphics layer's CPU desktop texture: its frame clock raises
// the library's frame event, and the OpenCL device copies the newest picture
// into its desktop image (no GL context is made; drawing with GL arrives with
// the OpenGL context of the graphics layer).
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "gfx/DesktopTexture.h"

class DeviceOpenGL {
public:
    DeviceOpenGL() = default;
    virtual ~DeviceOpenGL();
    DeviceOpenGL(const DeviceOpenGL&) = delete;
    DeviceOpenGL& operator=(const DeviceOpenGL&) = delete;

    // Set by the pipeline builder before Init.
    void SetAdapterIndex(int32_t index) { adapterIndex_ = index; }
    int32_t GetAdapterIndex() const { return adapterIndex_; }

    // The desktop's size and refresh rate stand for what the driver knows of
    // its own desktop. 0 on success, 1 on failure.
    int32_t Init(int32_t left, int32_t top, int32_t desktopId, int32_t width, int32_t height, double refreshRate = 60);
    // Gives the desktop texture of the named display ("\\.\DISPLAYn"); false
    // when no texture comes.
    bool InitDesktopTexture(int32_t desktopId, const std::u16string& displayName, int32_t source,
                            bool desktopRecordingDisabled);
    void EnableKzrd(bool desktopRecordingDisabled);
    void DisableKzrd();

    bool HasDesktopTexture() const;
    int32_t GetTextureWidth() const { return textureWidth_; }
    int32_t GetTextureHeight() const { return textureHeight_; }
    int32_t GetDesktopId() const { return desktopId_; }
    // The texture's newest picture as packed BGRA rows; its frame number, or
    // -1 without a texture or before its first frame.
    int64_t ReadDesktopTexture(std::vector<uint8_t>& bgra) const;

    // The number of a "\\.\DISPLAYn" name (from its twelfth character), -1
    // when there is none.
    static int32_t DisplayNumber(const std::u16string& displayName);

private:
    mutable std::recursive_mutex lock_;
    int32_t adapterIndex_ = -1;
    int32_t desktopId_ = -1;
    int32_t source_ = -1;
    int32_t width_ = 0;
    int32_t height_ = 0;
    double refreshRate_ = 60;
    bool initialized_ = false;
    std::u16string displayName_;
    int32_t textureWidth_ = 0;
    int32_t textureHeight_ = 0;
    std::unique_ptr<gfx::DesktopTexture> texture_;
};
