#pragma once
// The settings application's performance panel on the display's
// picture-in-picture plane: over an exclusive full-screen game it shows
// without passing through the capture path. Each new panel picture of frame
// slot 2 is presented through the plane's Direct3D 11 device while the panel
// is shown there; when presenting fails the display is marked unable and the
// controller is asked to reopen the panel, which then composes it instead.
#include <windows.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "core/EventManagerClient.h"
#include "overlays/PerfMonUiPlacement.h"
#include "overlays/PictureThread.h"

class DeviceDX11Ext;

namespace Pipelines {

class InGameUiOverlay;

class PerfMonUiPip : public Core::EventManagerClient {
public:
    PerfMonUiPip();
    ~PerfMonUiPip();
    PerfMonUiPip(const PerfMonUiPip&) = delete;
    PerfMonUiPip& operator=(const PerfMonUiPip&) = delete;

    // Subscribes to the panel's pictures and starts the frame thread; once.
    void StartThread();
    // Prepares the plane of the display and presents from the next picture on.
    void Show(const std::u16string& displayName, int32_t desktopWidth, int32_t desktopHeight);
    void Hide();
    bool IsShown() const { return shown_.load(); }
    // The draw pipeline's in-game settings overlay: the panel keeps to its left.
    void SetNeighbour(std::shared_ptr<InGameUiOverlay> neighbour);
    PerfMonUiPlacement GetPlacement();
    int32_t OnEvent(const Core::EventArgs* args) override;

private:
    void TakePicture();

    std::mutex lock_;
    PerfMonUiPlacement placement_;
    std::unique_ptr<DeviceDX11Ext> device_;
    std::u16string displayName_;
    int32_t desktopWidth_ = 0;
    int32_t desktopHeight_ = 0;
    std::shared_ptr<InGameUiOverlay> neighbour_;
    std::atomic<bool> shown_{false};
    PictureThread pictures_;
    bool subscribed_ = false;
};

} // namespace Pipelines
