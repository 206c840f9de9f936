/*
 * Computes desktop rectangles for the camera and the chat panel. The public getters take a fresh
 * settings record and the camera's frame size and pass them to the static functions, which work
 * from their arguments alone. ChatRect calls CameraRect when both share a corner, so the panel
 * follows the camera box as it is really fitted.
 */
#include "overlays/UICompositor.h"

#include "core/ServiceLocator.h"
#include "devices/CameraCapture.h"

namespace Pipelines {
namespace {

constexpr int32_t kFree = 4;
constexpr int32_t kNoCamera = 5;
constexpr double kAspectTolerance = 0.001;

// Truncates toward zero: 15 at scale 1.5 gives 22.
int32_t Scaled(int32_t value, float scale) { return int32_t(float(value) * scale); }

// Offsets from the anchored corner to a rectangle of the desktop.
void Anchor(int32_t anchor, const Core::DesktopInfo& desktop, int32_t width, int32_t height, int32_t* left,
            int32_t* top) {
    // With anchor 3, a desktop 1920 wide, a box 320 wide and an offset of 20, left becomes 1920 -
    // 320 - 20 = 1580. Anchors 0 and 4 pass through unchanged, as their offsets already count from
    // the top left.
    if (anchor == 1 || anchor == 3) *left = desktop.width - width - *left;
    if (anchor == 2 || anchor == 3) *top = desktop.height - height - *top;
}

} // namespace

UICompositor::Settings UICompositor::Settings::Read() {
    Core::Configurations* c = Core::ServiceLocator::GetConfigurations();
    Settings s;
    s.cameraAnchor = c->GetCameraAnchor();
    s.cameraRect = c->GetCameraRect();
    s.keepSize = c->GetCameraSize();
    s.chatAnchor = c->GetChatOverlayAnchor();
    s.chatRect = c->GetChatRect();
    s.indicatorPosition = c->GetIndicatorPosition();
    s.chatEnabled = c->GetChatOverlayEnabled();
    s.chatShowViewer = c->GetChatShowViewer();
    s.cameraEnabled = c->GetCameraEnabled();
    s.regionCapture = c->IsRegionCaptureMode();
    return s;
}

UICompositor::UICompositor(std::shared_ptr<CameraCapture> camera) : camera_(std::move(camera)) {}

Core::RegionRect UICompositor::GetCameraRect(const Core::DesktopInfo& desktop, float scale) {
    // No camera object counts as a 0 x 0 frame, which leaves the box's shape alone.
    return CameraRect(Settings::Read(), desktop, scale, camera_ ? camera_->GetWidth() : 0,
                      camera_ ? camera_->GetHeight() : 0);
}

Core::RegionRect UICompositor::GetChatRect(const Core::DesktopInfo& desktop, float scale) {
    return ChatRect(Settings::Read(), desktop, scale, camera_ ? camera_->GetWidth() : 0,
                    camera_ ? camera_->GetHeight() : 0);
}

Core::RegionRect UICompositor::CameraRect(const Settings& settings, const Core::DesktopInfo& desktop, float scale,
                                          int32_t cameraWidth, int32_t cameraHeight) {
    const Core::RegionRect& r = settings.cameraRect;
    int32_t left = r.left, top = r.top;
    int32_t width = r.right - r.left, height = r.bottom - r.top;
    if (scale != 1.0f) {
        // A free position is a desktop coordinate, not a distance from a corner, so the scale must
        // not move it.
        if (settings.cameraAnchor != kFree) {
            left = Scaled(left, scale);
            top = Scaled(top, scale);
        }
        if (!settings.keepSize) {
            width = Scaled(width, scale);
            height = Scaled(height, scale);
        }
    }
    // A camera without a frame yet (0 x 0) gives no aspect: the box stays.
    if (cameraWidth > 0 && cameraHeight > 0 && width > 0 && height > 0) {
        // The fit only shrinks one side, so the picture stays within the configured box. A 320 x
        // 240 box with a 1280 x 640 camera (aspect 2) becomes 320 x 160; a square camera makes it
        // 240 x 240.
        const double aspect = double(cameraWidth) / cameraHeight;
        const double box = double(width) / height;
        if (aspect - box > kAspectTolerance)
            height = int32_t(width / aspect);
        else if (box - aspect > kAspectTolerance)
            width = int32_t(height * aspect);
    }
    // Anchoring comes after the fit because right and bottom corners subtract the final width and
    // height.
    Anchor(settings.cameraAnchor, desktop, width, height, &left, &top);
    return {left, top, left + width, top + height};
}

Core::RegionRect UICompositor::ChatRect(const Settings& settings, const Core::DesktopInfo& desktop, float scale,
                                        int32_t cameraWidth, int32_t cameraHeight) {
    const int32_t chatAnchor = settings.chatAnchor;
    // kNoCamera equals no corner, so the stacking below is skipped when the chat or the camera is
    // off or a region is captured. The viewer badge therefore never stacks on the camera.
    const int32_t cameraAnchor =
        settings.regionCapture || !settings.chatEnabled || !settings.cameraEnabled ? kNoCamera : settings.cameraAnchor;
    const Core::RegionRect& r = settings.chatRect;
    int32_t left = r.left, top = r.top;
    int32_t width = r.right - r.left, height = r.bottom - r.top;
    if (chatAnchor != kFree) {
        left = Scaled(left, scale);
        top = Scaled(top, scale);
    }
    if (!settings.keepSize) {
        width = Scaled(width, scale);
        height = Scaled(height, scale);
    }
    if (!settings.chatEnabled && settings.chatShowViewer) {
        // The viewer-count badge, below the indicator when they share a corner.
        left = 0;
        top = 0;
        width = int32_t(72 * scale);
        height = int32_t(30 * scale);
        // At scale 1.5 the badge is 108 x 45 and moves 42 away from the corner's edge; for corners
        // 2 and 3 Anchor turns that into a distance from the bottom.
        if (settings.indicatorPosition == chatAnchor && chatAnchor >= 0 && chatAnchor <= 3) top = int32_t(28 * scale);
    } else if (!settings.chatEnabled) {
        // Nothing is drawn: the far edges stay as configured.
        width = r.right - left;
        height = r.bottom - top;
    }
    // The chat's own offsets are dropped here, and the panel touches the camera box. In corner 0,
    // a camera at (20, 20, 340, 180) and a 300 x 400 panel give (20, 180, 320, 580). These are
    // final coordinates, so they bypass Anchor.
    if (cameraAnchor == chatAnchor && chatAnchor >= 0 && chatAnchor <= 3) {
        const Core::RegionRect cam = CameraRect(settings, desktop, scale, cameraWidth, cameraHeight);
        switch (chatAnchor) {
        case 0: return {cam.left, cam.bottom, cam.left + width, cam.bottom + height};
        case 1: return {cam.right - width, cam.bottom, cam.right, cam.bottom + height};
        case 2: return {cam.left, cam.top - height, cam.left + width, cam.top};
        default: return {cam.right - width, cam.top - height, cam.right, cam.top};
        }
    }
    Anchor(chatAnchor, desktop, width, height, &left, &top);
    return {left, top, left + width, top + height};
}

} // namespace Pipelines
