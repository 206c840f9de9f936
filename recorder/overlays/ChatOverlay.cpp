#include "overlays/ChatOverlay.h"

#include "capture/KZRDSurface.h"
#include "core/EventManager.h"
#include "core/ServiceLocator.h"
#include "core/base/EventIds.h"
#include "core/base/RecorderComponentId.h"
#include "overlays/DVRChatPanel.h"
#include "overlays/UICompositor.h"

namespace Pipelines {

using Core::kPipelineComponent;

ChatOverlay::ChatOverlay(std::shared_ptr<UICompositor> compositor) : compositor_(std::move(compositor)) {
    CreatePeerMapping();
}

ChatOverlay::~ChatOverlay() { Subscribe(false); }

void ChatOverlay::Subscribe(bool on) {
    if (subscribed_ == on) return;
    Core::EventManager* events = Core::ServiceLocator::GetEventManager();
    if (!events) return;
    for (uint32_t id : {Core::DVR_CONFIGCHANGED, Core::DVRChatPanel::kRedrawEvent}) {
        if (on)
            events->RegisterForEvent(kPipelineComponent, id, this);
        else
            events->UnregisterForEvent(kPipelineComponent, id, this);
    }
    subscribed_ = on;
}

void ChatOverlay::Configure(const OverlayParameters& parameters) {
    Core::ScopedLock guard(&elementLock_);
    Init(parameters, kStage);
    AlphaBlendElement::SetDesktop(parameters.desktop);
    peerMode_ = false;
    frameSent_ = false;
    if (panel_) panel_->SetLayout(compositor_, desktop_);
    Subscribe(true);
}

void ChatOverlay::SetDesktop(const Core::DesktopInfo& desktop) {
    Core::ScopedLock guard(&elementLock_);
    if (panel_) panel_->SetLayout(compositor_, desktop);
    AlphaBlendElement::SetDesktop(desktop);
}

void ChatOverlay::SetChatPanel(Core::DVRChatPanel* panel) {
    {
        Core::ScopedLock guard(&elementLock_);
        panel_ = panel;
        if (panel_) panel_->SetLayout(compositor_, desktop_);
    }
    Redraw();
}

int32_t ChatOverlay::OnEvent(const Core::EventArgs* args) {
    if (args && (args->id == Core::DVR_CONFIGCHANGED || args->id == Core::DVRChatPanel::kRedrawEvent)) Redraw();
    return 0;
}

void ChatOverlay::Redraw() {
    Core::ScopedLock guard(&elementLock_);
    if (!panel_) return;
    std::shared_ptr<Gdiplus::Bitmap> bitmap = panel_->GetBitmap();
    if (!bitmap) return;
    const int32_t w = int32_t(bitmap->GetWidth());
    const int32_t h = int32_t(bitmap->GetHeight());
    Core::RegionRect placed{0, 0, w, h};
    if (compositor_) placed = compositor_->GetChatRect(desktop_, float(ScaleFactor(desktop_.width, desktop_.height)));
    Gdiplus::BitmapData bits{};
    if (bitmap->LockBits(nullptr, Gdiplus::ImageLockModeRead, Gdiplus::PixelFormat32bppARGB, &bits) != Gdiplus::Ok)
        return;
    UploadImage(bits.Scan0, bits.Width, bits.Height, uint32_t(bits.Stride));
    SetPlacement(placed.right - placed.left, placed.bottom - placed.top, placed.left, placed.top, 1.0f);
    if (peerMode_) {
        SendFrameToPeer(w, h, bits.Stride, bits.Scan0);
        frameSent_ = true;
    }
    bitmap->UnlockBits(&bits);
    ++redraws_;
}

MediaResultCode ChatOverlay::SubmitInput(const nqs::NQSDataPtr& item) {
    bool redraw = false;
    {
        Core::ScopedLock guard(&elementLock_);
        auto* surface = dynamic_cast<KZRDSurface*>(item.Get());
        const bool wasPeer = peerMode_;
        if (surface && surface->GetFlags().chatShown && panel_ && panel_->IsStarted()) {
            peerMode_ = surface->GetFlags().kzrdRenderingOff;
            SetHidden(peerMode_);
            if (peerMode_ && frameSent_) {
                PresentPeerFrame();
                frameSent_ = false;
            }
        } else {
            peerMode_ = false;
            SetHidden(true);
        }
        if (peerMode_ != wasPeer) {
            ShowPeer(peerMode_ ? 5 : 0);
            redraw = peerMode_;
        }
    }
    if (redraw) Redraw();
    return AlphaBlendElement::SubmitInput(item);
}

MediaResultCode ChatOverlay::StopInput(int32_t slot) {
    Subscribe(false);
    Core::ScopedLock guard(&elementLock_);
    ShowPeer(0);
    peerMode_ = false;
    return AlphaBlendElement::StopInput(slot);
}

} // namespace Pipelines
