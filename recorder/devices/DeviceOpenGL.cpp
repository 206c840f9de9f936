#include "devices/DeviceOpenGL.h"

#include <windows.h>

#include "core/base/DisplayLibrary.h"
#include "core/base/Logger.h"

namespace {

constexpr int kPipelineComponent = 7;
constexpr int kTextureTries = 10;

} // namespace

DeviceOpenGL::~DeviceOpenGL() { DisableKzrd(); }

int32_t DeviceOpenGL::DisplayNumber(const std::u16string& displayName) {
    constexpr size_t kDigitsAt = 11; // after "\\.\DISPLAY"
    if (displayName.size() <= kDigitsAt) return -1;
    int32_t number = 0;
    size_t i = kDigitsAt;
    for (; i < displayName.size() && displayName[i] >= u'0' && displayName[i] <= u'9' && number < 100000; ++i)
        number = number * 10 + (displayName[i] - u'0');
    return i == kDigitsAt ? -1 : number;
}

int32_t DeviceOpenGL::Init(int32_t, int32_t, int32_t desktopId, int32_t width, int32_t height, double refreshRate) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    desktopId_ = desktopId;
    source_ = -1;
    if (width <= 0 || height <= 0 || !(refreshRate > 0)) return 1;
    width_ = width;
    height_ = height;
    refreshRate_ = refreshRate;
    initialized_ = true;
    return 0;
}

bool DeviceOpenGL::InitDesktopTexture(int32_t desktopId, const std::u16string& displayName, int32_t source, bool) {
    Core::Logger::LogDebug(kPipelineComponent, "InitDesktopTexture");
    std::lock_guard<std::recursive_mutex> guard(lock_);
    // Without a device there is no texture: false, so the caller tries again
    // instead of running on a texture that never came.
    if (!initialized_) {
        Core::Logger::LogError(kPipelineComponent, "OpenGL context is not valid");
        return false;
    }
    texture_.reset();
    displayName_ = displayName.substr(0, 31);
    source_ = source;
    desktopId_ = desktopId;
    const int32_t display = DisplayNumber(displayName_);
    for (int attempt = 0; attempt < kTextureTries && !texture_; ++attempt) {
        texture_ = gfx::DesktopTexture::Start(gfx::VirtualDesktop::Open(width_, height_), refreshRate_);
        if (texture_) break;
        Core::Logger::LogDebug(kPipelineComponent, "Failed to get gl desktop texture %d (retry %d)", display, attempt);
        Sleep(100);
    }
    if (!texture_) return false;
    textureWidth_ = texture_->Width();
    textureHeight_ = texture_->Height();
    Core::Logger::LogDebug(kPipelineComponent, "Desktop texture format: %dx%d, %08x", textureWidth_, textureHeight_,
                           0x8058u /* RGBA8 */);
    return true;
}

void DeviceOpenGL::EnableKzrd(bool desktopRecordingDisabled) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    using EnableFn = int (*)(void*, int, int, int);
    auto enable = reinterpret_cast<EnableFn>(Core::DisplayLibrary::GetEntryPoint(Core::DisplayLibrary::kKzrdEnableX2));
    const int answer =
        enable ? enable(Core::DisplayLibrary::GetContext(), adapterIndex_, desktopId_, desktopRecordingDisabled ? 1 : 0)
               : -1;
    Core::Logger::LogDebug(kPipelineComponent, "KZRD_ENABLE source %d adapter %d device 0x%08x ret %d pid %llu",
                           source_, desktopId_, uint32_t(adapterIndex_), answer,
                           static_cast<unsigned long long>(GetCurrentProcessId()));
}

void DeviceOpenGL::DisableKzrd() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    texture_.reset();
}

bool DeviceOpenGL::HasDesktopTexture() const {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return texture_ != nullptr;
}

int64_t DeviceOpenGL::ReadDesktopTexture(std::vector<uint8_t>& bgra) const {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (!texture_) return -1;
    return texture_->Read(bgra);
}
