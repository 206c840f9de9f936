#pragma once
// In a game the toolbar cannot be a window: its picture is blended into the
// captured desktop image like every other overlay, at 80 % opacity, on the
// frames that say the toolbar is shown. A new picture is taken whenever the
// toolbar asks for one.
#include "core/EventManagerClient.h"
#include "overlays/AlphaBlendElement.h"

namespace Core {
class DVRToolBar;
}

namespace Pipelines {

class ToolbarOverlay : public AlphaBlendElement, public Core::EventManagerClient {
public:
    static constexpr int32_t kStage = 8;
    static constexpr float kOpacity = 0.8f;

    ~ToolbarOverlay() override;

    virtual void Configure(const OverlayParameters& parameters);
    // The draw pipeline hands the toolbar over when it opens in a game and
    // null when it closes. Event window's thread.
    void SetToolbar(Core::DVRToolBar* toolbar);
    void Redraw();
    MediaResultCode SubmitInput(const nqs::NQSDataPtr& item) override;
    MediaResultCode StopInput(int32_t slot) override;
    int32_t OnEvent(const Core::EventArgs* args) override;

    bool IsHidden() {
        Core::ScopedLock guard(&elementLock_);
        return hidden_;
    }

private:
    void Subscribe(bool on);

    Core::DVRToolBar* toolbar_ = nullptr;
    bool subscribed_ = false;
};

} // namespace Pipelines
