#pragma once
// While the toolbar or the settings application's interface takes the
// mouse in a game, the game's own cursor is of no use: this overlay draws
// the pointer picture at the toolbar's virtual cursor instead. Its hot spot
// is the picture's top-left pixel.
#include "overlays/AlphaBlendElement.h"

namespace Pipelines {

class ToolbarCursorOverlay : public AlphaBlendElement {
public:
    static constexpr int32_t kStage = 10;
    static constexpr uint16_t kPointerPicture = 103;

    virtual void Configure(const OverlayParameters& parameters);
    MediaResultCode SubmitInput(const nqs::NQSDataPtr& item) override;
    MediaResultCode StopInput(int32_t slot) override;

    bool HasPicture() const { return pictureWidth_ > 0; }
    bool IsHidden() {
        Core::ScopedLock guard(&elementLock_);
        return hidden_;
    }
    POINT Position() {
        Core::ScopedLock guard(&elementLock_);
        return POINT{placementX_, placementY_};
    }

private:
    int32_t pictureWidth_ = 0;
    int32_t pictureHeight_ = 0;
};

} // namespace Pipelines
