#pragma once
// The stream's chat panel on the desktop frame: placed by the compositor in
// the chat's corner and blended into the frame before the capture is taken,
// so the stream and its archive show it; while desktop-texture rendering is
// off the picture goes to the overlay program's chat window instead. It
// draws again when the panel asks for it or the settings change, and shows
// nothing while no started panel is attached or the frame's state leaves
// the chat out.
#include <cstdint>
#include <memory>

#include "core/EventManagerClient.h"
#include "overlays/AlphaBlendElement.h"

namespace Core {
class DVRChatPanel;
}

namespace Pipelines {

class UICompositor;

class ChatOverlay : public AlphaBlendElement, public Core::EventManagerClient {
public:
    static constexpr const char16_t* kPeerName = u"23e7cd05-4fcc-4af0-a2bf-fd3a8358d080";
    static constexpr int32_t kStage = 3;

    explicit ChatOverlay(std::shared_ptr<UICompositor> compositor);
    ~ChatOverlay() override;

    virtual void Configure(const OverlayParameters& parameters);
    void SetDesktop(const Core::DesktopInfo& desktop) override;
    MediaResultCode SubmitInput(const nqs::NQSDataPtr& item) override;
    MediaResultCode StopInput(int32_t slot) override;
    const char16_t* GetPeerName() override { return kPeerName; }
    int32_t OnEvent(const Core::EventArgs* args) override;

    // The panel whose picture is shown; null detaches it.
    void SetChatPanel(Core::DVRChatPanel* panel);
    void Redraw();

    // Pictures uploaded so far.
    uint64_t RedrawCount() const { return redraws_; }
    // Whether the frames go without the panel, and whether it goes to the
    // peer instead.
    bool IsComposedHidden() const { return hidden_; }
    bool IsPeerMode() const { return peerMode_; }

private:
    void Subscribe(bool on);

    bool peerMode_ = false;
    std::shared_ptr<UICompositor> compositor_;
    bool frameSent_ = false;
    Core::DVRChatPanel* panel_ = nullptr;
    bool subscribed_ = false;
    std::atomic<uint64_t> redraws_{0};
};

} // namespace Pipelines
