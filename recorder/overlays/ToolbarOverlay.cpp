/*
 * Feeds the in-game toolbar's bitmap into the blending element. SetToolbar and the image-changed
 * event both end in Redraw, which uploads the pixels and sets the placement, while SubmitInput
 * decides frame by frame whether the result is visible. Configure subscribes to the event;
 * StopInput and the destructor unsubscribe.
 */
#include "overlays/ToolbarOverlay.h"

#include "capture/KZRDSurface.h"
#include "core/EventManager.h"
#include "core/ServiceLocator.h"
#include "core/base/EventIds.h"
#include "overlays/DVRToolBar.h"

namespace Pipelines {
namespace {

constexpr int32_t kPipelineComponent = 7;

} // namespace

ToolbarOverlay::~ToolbarOverlay() { Subscribe(false); }

void ToolbarOverlay::Subscribe(bool on) {
    // The flag makes repeated calls harmless: StopInput followed by the destructor unregisters
    // once. Without an event manager it stays unchanged, so a later call tries again.
    if (subscribed_ == on) return;
    Core::EventManager* events = Core::ServiceLocator::GetEventManager();
    if (!events) return;
    if (on)
        events->RegisterForEvent(kPipelineComponent, Core::DVR_EVENT_TOOLBAR_IMAGE_CHANGED, this);
    else
        events->UnregisterForEvent(kPipelineComponent, Core::DVR_EVENT_TOOLBAR_IMAGE_CHANGED, this);
    subscribed_ = on;
}

void ToolbarOverlay::Configure(const OverlayParameters& parameters) {
    Core::ScopedLock guard(&elementLock_);
    Init(parameters, kStage);
    toolbar_ = nullptr;
    Subscribe(true);
}

void ToolbarOverlay::SetToolbar(Core::DVRToolBar* toolbar) {
    Core::ScopedLock guard(&elementLock_);
    toolbar_ = toolbar;
    Redraw();
}

void ToolbarOverlay::Redraw() {
    Core::DVRToolBar* toolbar = toolbar_;
    // A null toolbar, as after SetToolbar(nullptr), leaves the last uploaded picture in place;
    // hiding is left to SubmitInput.
    if (!toolbar || !toolbar->HasBitmap()) return;
    Gdiplus::Rect image, placement;
    Gdiplus::Bitmap* bitmap = toolbar->GetBitmap(&image, &placement);
    if (!bitmap || image.Width <= 0 || image.Height <= 0) return;
    Gdiplus::BitmapData bits{};
    if (bitmap->LockBits(&image, Gdiplus::ImageLockModeRead, Gdiplus::PixelFormat32bppARGB, &bits) != Gdiplus::Ok)
        return;
    // Scan0 is valid only until UnlockBits, so the upload has to come first.
    UploadImage(bits.Scan0, bits.Width, bits.Height, uint32_t(bits.Stride));
    SetPlacement(placement.Width, placement.Height, placement.X, placement.Y, kOpacity);
    bitmap->UnlockBits(&bits);
}

MediaResultCode ToolbarOverlay::SubmitInput(const nqs::NQSDataPtr& item) {
    {
        Core::ScopedLock guard(&elementLock_);
        auto* surface = dynamic_cast<KZRDSurface*>(item.Get());
        // An item that is not a KZRDSurface carries no flags and hides the toolbar too.
        SetHidden(!(surface && surface->GetFlags().toolbarShown));
    }
    return AlphaBlendElement::SubmitInput(item);
}

MediaResultCode ToolbarOverlay::StopInput(int32_t slot) {
    Core::ScopedLock guard(&elementLock_);
    toolbar_ = nullptr;
    Subscribe(false);
    return AlphaBlendElement::StopInput(slot);
}

int32_t ToolbarOverlay::OnEvent(const Core::EventArgs* args) {
    if (args && args->id == Core::DVR_EVENT_TOOLBAR_IMAGE_CHANGED) Redraw();
    return 0;
}

} // namespace Pipelines
