/*
 * Shows toasts by painting a card once and then deciding for each frame whether it is blended in.
 * Show looks up the message, builds and renders a ToastCard, uploads its pixels and marks the
 * overlay active. SubmitInput hides or reveals the element by that mark and the frame's flags
 * before the base class handles the frame. StopInput and Configure clear the mark.
 */
#include "overlays/ToastOverlay.h"

#include "capture/KZRDSurface.h"
#include "core/Configurations.h"
#include "core/LocalizationServices.h"
#include "core/ServiceLocator.h"
#include "core/SystemServices.h"
#include "overlays/ToastCard.h"

namespace Pipelines {

ToastOverlay::ToastOverlay() {
    CreatePeerMapping();
    blurEnabled_ = true;
}

void ToastOverlay::Configure(const OverlayParameters& parameters) {
    Init(parameters, kStage);
    active_ = false;
    SetDesktop(parameters.desktop);
}

void ToastOverlay::Show(const Core::DesktopInfo& desktop, uint64_t identity, const std::u16string& extra, bool toPeer) {
    SetDesktop(desktop);
    std::u16string message;
    if (Core::LocalizationServices* strings = Core::ServiceLocator::GetLocalizationServices()) {
        char16_t buffer[Core::LocalizationServices::kStringBufferSize] = {};
        strings->GetStringBuffer(uint32_t(identity >> 32), buffer);
        // Ends the text within the buffer even if the lookup filled it completely.
        buffer[Core::LocalizationServices::kStringBufferSize - 1] = 0;
        message = buffer;
    }
    Core::SystemServices* system = Core::ServiceLocator::GetSystemServices();
    // Version 0, used without system services, selects the plain card without background pictures.
    const int32_t version = system ? system->GetOmnipakVersion() : 0;
    Core::Configurations* configurations = Core::ServiceLocator::GetConfigurations();
    ToastCard card;
    // Leaving here or at a failed lock changes neither the active mark nor the uploaded picture.
    if (!card.Build(desktop, identity, message, extra, version)) return;
    card.Render(version, configurations && configurations->GetOverrideSOption());
    Gdiplus::BitmapData bits{};
    if (card.GetBitmap()->LockBits(nullptr, Gdiplus::ImageLockModeRead, Gdiplus::PixelFormat32bppARGB, &bits) !=
        Gdiplus::Ok)
        return;
    active_ = true;
    // The upload and the peer both read the locked bits, so the bitmap is unlocked only after
    // them.
    UploadImage(bits.Scan0, bits.Width, bits.Height, uint32_t(bits.Stride));
    SetPlacement(card.Width(), card.Height(), card.X(), card.Y(), 1.0f);
    if (toPeer) {
        SendFrameToPeer(card.Width(), card.Height(), bits.Stride, bits.Scan0);
        ShowPeer(5);
    }
    card.GetBitmap()->UnlockBits(&bits);
}

MediaResultCode ToastOverlay::SubmitInput(const nqs::NQSDataPtr& item) {
    {
        Core::ScopedLock guard(&elementLock_);
        auto* surface = dynamic_cast<KZRDSurface*>(item.Get());
        if (active_ && surface && surface->GetFlags().toastShown) {
            // Tells a live toast held back because rendering is off from a frame with no toast to
            // show: both are hidden, but only the first sets composedHidden_.
            composedHidden_ = surface->GetFlags().kzrdRenderingOff;
            SetHidden(composedHidden_);
        } else {
            composedHidden_ = false;
            SetHidden(true);
        }
    }
    // The lock's scope has ended here. The frame is passed on whether or not the toast shows.
    return AlphaBlendElement::SubmitInput(item);
}

MediaResultCode ToastOverlay::StopInput(int32_t slot) {
    Core::ScopedLock guard(&elementLock_);
    active_ = false;
    return AlphaBlendElement::StopInput(slot);
}

int32_t ToastOverlay::OnEvent(const Core::EventArgs*) {
    Core::ScopedLock guard(&elementLock_);
    return 0;
}

} // namespace Pipelines
