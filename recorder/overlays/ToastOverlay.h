#pragma once
// Toasts: the controller asks the draw pipeline to show a card (a recording
// started, the bandwidth is low); the overlay draws it and blends it into
// the frames that carry the toast flag, or, while desktop-texture rendering
// is off, hands it to its peer window instead.
#include <atomic>
#include <cstdint>
#include <string>

#include "core/EventManagerClient.h"
#include "overlays/AlphaBlendElement.h"

namespace Pipelines {

class ToastOverlay : public AlphaBlendElement, public Core::EventManagerClient {
public:
    static constexpr const char16_t* kPeerName = u"ae766ea3-4e08-4dab-aa27-b177fe2f96c9";
    static constexpr int32_t kStage = 7;

    ToastOverlay();

    virtual void Configure(const OverlayParameters& parameters);
    // identity: kind (the icon's picture id) low, message string id high.
    // toPeer while desktop-texture rendering is off.
    void Show(const Core::DesktopInfo& desktop, uint64_t identity, const std::u16string& extra, bool toPeer);
    MediaResultCode SubmitInput(const nqs::NQSDataPtr& item) override;
    MediaResultCode StopInput(int32_t slot) override;
    const char16_t* GetPeerName() override { return kPeerName; }
    int32_t OnEvent(const Core::EventArgs* args) override;

    bool IsActive() const { return active_.load(); }
    bool IsComposedHidden() const { return composedHidden_.load(); }

private:
    // Show sets it on the main thread; frames read it on the pipeline's.
    std::atomic<bool> active_{false};
    std::atomic<bool> composedHidden_{false};
};

} // namespace Pipelines
