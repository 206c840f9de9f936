#pragma once
// The mouse cursor in the encoded video: the captured desktop does not carry
// it, so the overlay reads the system's cursor picture whenever the host
// reports a cursor change (an animated cursor shows its next frame on each)
// and moves it to the pointer on every frame.
#include <windows.h>

#include <cstdint>
#include <vector>

#include "core/EventManagerClient.h"
#include "overlays/AlphaBlendElementNV12.h"

namespace Pipelines {

class GameCursorOverlay : public AlphaBlendElementNV12, public Core::EventManagerClient {
public:
    // One of the cursor's bitmaps as read from the system.
    struct CursorBitmap {
        std::vector<uint8_t> pixels;
        BITMAP header{};
    };

    GameCursorOverlay();
    ~GameCursorOverlay() override;

    MediaResultCode SubmitInput(const nqs::NQSDataPtr& item) override;
    MediaResultCode StopInput(int32_t slot) override;
    void Configure(const OverlayParameters& parameters) override;
    int32_t OnEvent(const Core::EventArgs* args) override;

    // Reads a bitmap whole; false (and out untouched) for a bitmap of a
    // size or depth a cursor does not have.
    static bool ReadCursorBitmap(HBITMAP bitmap, CursorBitmap* out);
    // A colour picture without alpha takes it from the mask: opaque where
    // the mask bit is 0. False when the two do not match.
    static bool ApplyCursorMask(const CursorBitmap& mask, CursorBitmap* colour);
    // A monochrome cursor as black, opaque where it inverts the screen.
    static bool ConvertMonochromeCursor(const CursorBitmap& mask, CursorBitmap* colour);

protected:
    void UpdateCursor();

    bool active_ = false;
    uint32_t frameIndex_ = 0;
    uint32_t displayRate_ = 0;
    uint32_t frameCount_ = 0;
    HCURSOR frameCursor_ = nullptr;
    CursorBitmap colour_;
    CursorBitmap mask_;
    int32_t hotspotX_ = 0;
    int32_t hotspotY_ = 0;

private:
    bool subscribed_ = false;
};

} // namespace Pipelines
