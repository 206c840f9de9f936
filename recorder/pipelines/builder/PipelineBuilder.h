#pragma once
// The pipeline builder's device sets and desktop pipeline: one device set per
// recording GPU (the desktop texture's OpenGL device, the Direct3D 9Ex device,
// the Direct3D 11 device where it is used, and the OpenCL device bound to
// them), and the draw pipeline started on the desktop being played on. The
// capture pipelines and the outputs join when they arrive.
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "core/DesktopInfo.h"
#include "core/EventManagerClient.h"
#include "core/base/RecursiveLock.h"
#include "devices/OverlayParameters.h"
#include "draw/DrawPipeline.h"

class DeviceDX9;
class DeviceDX11;
class DeviceOpenCL;
class DeviceOpenGL;

namespace Pipelines {

class PipelineBuilder : public Core::EventManagerClient {
public:
    PipelineBuilder();
    virtual ~PipelineBuilder();
    PipelineBuilder(const PipelineBuilder&) = delete;
    PipelineBuilder& operator=(const PipelineBuilder&) = delete;

    // Always 0: a desktop that failed is tried again when its pipeline starts.
    int32_t PreloadDesktops(std::vector<Core::DesktopInfo> desktops);
    // 0 started; -1 refused (the capture state goes to state) or failed; a
    // display-library error code.
    int32_t StartDesktopPipeline(Core::DesktopInfo desktop, int32_t* state = nullptr);
    int32_t StopDesktopPipeline();

    bool HasDeviceSet(int32_t gpu);
    // The device set of a GPU; false when it has none.
    bool GetDeviceSet(int32_t gpu, OverlayParameters* parameters);
    DrawPipeline* GetDrawPipeline() { return draw_.get(); }

    int32_t OnEvent(const Core::EventArgs* args) override;

private:
    int32_t InitDevices(Core::DesktopInfo desktop);
    // Workstation GPUs get the driver option of the desktop texture unless
    // their texture is already on.
    void KMD_EnableDesktopTexture(int32_t gpuId);

    struct DeviceSet {
        std::unique_ptr<DeviceDX9> dx9;
        std::unique_ptr<DeviceDX11> dx11;
        std::unique_ptr<DeviceOpenGL> openGL;
        std::unique_ptr<DeviceOpenCL> openCL;
    };

    Core::RecursiveLock lock_;
    // The devices live as long as the builder, after the draw pipeline that
    // uses them; a set replaced by a later preparation stays alive with them.
    std::vector<DeviceSet> devices_;
    std::map<int32_t, OverlayParameters> deviceSets_;
    OverlayParameters current_;
    Core::DesktopInfo currentDesktop_;
    std::unique_ptr<DrawPipeline> draw_;
    bool subscribed_ = false;
    uint32_t keepAliveTimer_ = 0;
};

} // namespace Pipelines
