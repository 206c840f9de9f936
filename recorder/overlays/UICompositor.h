#pragma once
// Where the camera picture and the chat panel go on a desktop: each in its
// configured corner (or free position), sized by the overlay scale factor;
// the camera box fitted to the camera's aspect; and when both share a
// corner, the chat panel right above or below the camera picture instead of
// over it. Reads settings and the camera's frame size only; keeps no state.
#include <cstdint>
#include <memory>

#include "core/Configurations.h"
#include "core/DesktopInfo.h"

class CameraCapture;

namespace Pipelines {

class UICompositor {
public:
    // The settings the placement reads, as one record.
    struct Settings {
        int32_t cameraAnchor = 0; // 0 top left, 1 top right, 2 bottom left, 3 bottom right, 4 free
        Core::RegionRect cameraRect{};
        bool keepSize = false; // the boxes keep their configured size at any scale
        int32_t chatAnchor = 0;
        Core::RegionRect chatRect{};
        int32_t indicatorPosition = 0;
        bool chatEnabled = false;
        bool chatShowViewer = false;
        bool cameraEnabled = false;
        bool regionCapture = false;
        static Settings Read();
    };

    explicit UICompositor(std::shared_ptr<CameraCapture> camera);

    Core::RegionRect GetCameraRect(const Core::DesktopInfo& desktop, float scale);
    Core::RegionRect GetChatRect(const Core::DesktopInfo& desktop, float scale);

    // The same from given settings and camera frame size.
    static Core::RegionRect CameraRect(const Settings& settings, const Core::DesktopInfo& desktop, float scale,
                                       int32_t cameraWidth, int32_t cameraHeight);
    static Core::RegionRect ChatRect(const Settings& settings, const Core::DesktopInfo& desktop, float scale,
                                     int32_t cameraWidth, int32_t cameraHeight);

private:
    std::shared_ptr<CameraCapture> camera_;
};

} // namespace Pipelines
