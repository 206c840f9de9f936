/*
 * Draws a mouse pointer into frames that show the toolbar or the in-game interface. Configure
 * uploads the pointer picture once; after that each frame only moves the element to the current
 * mouse position or hides it. Both work on the element's placement under its lock.
 */
#include "overlays/ToolbarCursorOverlay.h"

#include "capture/KZRDSurface.h"
#include "control/base/ImageResources.h"
#include "core/MousePosManager.h"
#include "core/ServiceLocator.h"

namespace Pipelines {

void ToolbarCursorOverlay::Configure(const OverlayParameters& parameters) {
    Core::ScopedLock guard(&elementLock_);
    Init(parameters, kStage);
    PngResource pointer = LoadPngResource(kPointerPicture);
    if (pointer.bitmap && pointer.bitmap->GetLastStatus() == Gdiplus::Ok) {
        Gdiplus::BitmapData bits{};
        if (pointer.bitmap->LockBits(nullptr, Gdiplus::ImageLockModeRead, Gdiplus::PixelFormat32bppARGB, &bits) ==
            Gdiplus::Ok) {
            UploadImage(bits.Scan0, bits.Width, bits.Height, uint32_t(bits.Stride));
            pictureWidth_ = int32_t(bits.Width);
            pictureHeight_ = int32_t(bits.Height);
            // Sets the picture's own size, which SubmitInput passes back unchanged with each new
            // position.
            SetPlacement(pictureWidth_, pictureHeight_, 0, 0, 1.0f);
            pointer.bitmap->UnlockBits(&bits);
        }
    }
    FreePngResource(pointer);
    // Runs even when the picture could not be loaded, since SubmitInput needs the desktop's
    // origin.
    SetDesktop(parameters.desktop);
}

MediaResultCode ToolbarCursorOverlay::SubmitInput(const nqs::NQSDataPtr& item) {
    {
        Core::ScopedLock guard(&elementLock_);
        auto* surface = dynamic_cast<KZRDSurface*>(item.Get());
        MousePosManager* mouse = Core::ServiceLocator::GetMousePosManager();
        if (surface && mouse && (surface->GetFlags().toolbarShown || surface->GetFlags().inGameUiShown)) {
            const CursorPosition at = mouse->GetPosition();
            // The mouse position is turned into one within the captured desktop: with the
            // desktop's origin at 1920, 0, a mouse at 2000, 300 is drawn at 80, 300.
            SetPlacement(placementWidth_, placementHeight_, at.x - desktop_.x, at.y - desktop_.y, opacity_);
            SetHidden(false);
        } else {
            // Also taken for items that are not surfaces and when there is no mouse manager; the
            // item still goes on to the base class.
            SetHidden(true);
        }
    }
    return AlphaBlendElement::SubmitInput(item);
}

MediaResultCode ToolbarCursorOverlay::StopInput(int32_t slot) {
    Core::ScopedLock guard(&elementLock_);
    return AlphaBlendElement::StopInput(slot);
}

} // namespace Pipelines
