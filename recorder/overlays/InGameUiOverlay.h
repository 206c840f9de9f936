#pragma once
// The settings application's interface over a game: its pictures come from
// frame slot 1 of the block shared with it, are read on a thread of their
// own and blended into the desktop frames (the frame blurred under them) or
// handed to the overlay's peer window; the user's keys and mouse go back to
// the settings application while the game's own input is held back.
#include <windows.h>

#include <atomic>
#include <mutex>

#include "core/DVRSharedMemory.h"
#include "core/EventManagerClient.h"
#include "overlays/AlphaBlendElement.h"
#include "overlays/PictureThread.h"

struct RAWINPUT;

namespace Pipelines {

class InGameUiOverlay : public AlphaBlendElement, public Core::EventManagerClient {
public:
    static constexpr const char16_t* kPeerName = u"39f71aab-32c1-41d3-8960-ade145ca1acb";
    static constexpr int32_t kStage = 9;
    static constexpr int32_t kUnknown = -1000000;
    // The settings application's key message and the mouse message it takes.
    static constexpr WPARAM kKeyCopyData = 1031;
    static constexpr UINT kMouseMessage = 0x800F;

    // A forwarded key as the settings application reads it.
#pragma pack(push, 1)
    struct KeyInputRecord {
        uint16_t flags;
        uint16_t virtualKey;
        uint16_t scanCode;
        char16_t text[4];
    };
#pragma pack(pop)
    static_assert(sizeof(KeyInputRecord) == 14);

    struct UiRect {
        int32_t x = kUnknown;
        int32_t y = kUnknown;
        int32_t width = kUnknown;
        int32_t height = kUnknown;
    };

    InGameUiOverlay();
    ~InGameUiOverlay() override;

    // Subscribes to the settings application's picture event and starts the
    // frame thread; once, after construction.
    void StartThread();
    virtual void Configure(const OverlayParameters& parameters);
    MediaResultCode SubmitInput(const nqs::NQSDataPtr& item) override;
    MediaResultCode StopInput(int32_t slot) override;
    const char16_t* GetPeerName() override { return kPeerName; }
    int32_t OnEvent(const Core::EventArgs* args) override;

    // The draw pipeline shows the interface as a desktop window: through the
    // peer whatever the draw state, brought to the front with the next
    // picture (activate).
    void SetPeerRequested(bool requested, bool activate);
    UiRect GetUiRect();
    bool IsActive() const { return active_.load(); }

    void ForwardKey(const RAWINPUT* record);
    void ForwardMouse(const RAWINPUT* record);
    // The settings application's event window, cached while it lives.
    HWND FindSettingsWindow();

    // The picture's place: the slot's right edge and top, or the desktop's
    // top right corner when the slot asks for the default place.
    static UiRect Place(const Core::SharedSlotHeader& header, int32_t desktopWidth);
    // Whether a slot's picture lies within the slot: positive sizes, rows of
    // at least width x 4 bytes, all rows within the slot.
    static bool SlotPictureFits(const Core::SharedSlotHeader& header);

private:
    void TakePicture();
    void SubscribeMouse(bool on);

    std::mutex rectLock_;
    UiRect rect_;
    std::atomic<bool> active_{false};
    std::atomic<HWND> settingsWindow_{nullptr};
    std::atomic<bool> drag_{false};
    PictureThread pictures_;
    std::atomic<bool> peerMode_{false};
    std::atomic<bool> peerRequested_{false};
    std::atomic<bool> activatePeer_{false};
    bool hasFrame_ = false;
    bool mouseSubscribed_ = false;
    bool subscribed_ = false;
};

} // namespace Pipelines
