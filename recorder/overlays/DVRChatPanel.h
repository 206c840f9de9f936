#pragma once
// The live chat of the stream over the game: the newest messages at the
// bottom of a translucent panel in a corner, each new batch sliding in from
// below, messages leaving after a minute, and a badge with the viewer count
// if asked for. The panel starts the streaming service's chat client
// program, takes the chat data it sends to the event window, makes a chat
// block of each batch and draws the panel as a GDI+ bitmap that the chat
// overlay places and blends.
#include <cstdint>
#include <deque>
#include <memory>

#include "core/DesktopInfo.h"
#include "core/EventManagerClient.h"
#include "core/base/RecursiveLock.h"
#include "devices/DeviceDirectWrite.h"
#include "gfx/gdiplus.h"
#include "overlays/ChatBlock.h"
#include "overlays/ChatMessage.h"
#include "overlays/Tween.h"

namespace Pipelines {
class UICompositor;
}

namespace Core {

class DVRChatPanel : public EventManagerClient {
public:
    // Asks the chat overlay to draw the panel again.
    static constexpr uint32_t kRedrawEvent = 0x80EE;
    static constexpr int64_t kBlockLifetimeSeconds = 60;
    static constexpr size_t kMaxBlocks = 50;
    static constexpr uint64_t kScrollMs = 200;

    using Clock = int64_t (*)();
    using TickClock = uint64_t (*)();

    // clock: whole seconds (the chat blocks' ages), ticks: milliseconds (the
    // scroll); the system's when not given.
    explicit DVRChatPanel(Clock clock = nullptr, TickClock ticks = nullptr);
    virtual ~DVRChatPanel();
    DVRChatPanel(const DVRChatPanel&) = delete;
    DVRChatPanel& operator=(const DVRChatPanel&) = delete;

    // The chat client of the streaming service, ticking on the event id;
    // nothing while started, nothing at all for services without chat.
    void StartChatClient(int32_t serviceType, uint32_t tickEventId);
    void StopChat();
    void SetLayout(std::shared_ptr<Pipelines::UICompositor> compositor, const DesktopInfo& desktop);
    void UpdateLayout();
    // The panel's picture; the same bitmap while nothing changed.
    std::shared_ptr<Gdiplus::Bitmap> GetBitmap();
    int32_t OnEvent(const EventArgs* args) override;

    bool IsStarted();
    int32_t GetViewerCount();
    size_t BlockCount();
    size_t PendingCount();
    int32_t PanelWidth();
    int32_t PanelHeight();
    // The program and parameters of a service's chat client (empty: none).
    static bool ChatClientOf(int32_t serviceType, const char16_t** program, const char16_t** parameters);
    // The panel's font size in pixels for the font setting, before scaling.
    static int32_t FontPixels(int32_t fontSetting);

private:
    void DropBitmaps();
    void TakeChatData(const ChatDataHeader& header, const ChatMessage* messages, int32_t count);
    void DrawViewerHeader(Gdiplus::Graphics& graphics, bool chatEnabled, int32_t* header);

    RecursiveLock lock_;
    bool started_ = false;
    std::shared_ptr<Gdiplus::Bitmap> stackBitmap_;
    std::shared_ptr<Gdiplus::Bitmap> panelBitmap_;
    std::unique_ptr<Tween> scroll_;
    uint32_t tickEventId_ = 0;
    std::unique_ptr<DeviceDirectWrite> device_;
    std::deque<std::unique_ptr<ChatBlock>> blocks_;
    std::unique_ptr<ChatBlock> incoming_;
    std::deque<ChatMessage> pending_;
    int32_t viewerCount_ = 0;
    int32_t panelWidth_ = -1;
    int32_t panelHeight_ = -1;
    double scale_ = 1.0;
    DesktopInfo desktop_;
    int32_t fontSizeSetting_ = 1;
    std::shared_ptr<Pipelines::UICompositor> compositor_;
    Clock clock_;
    TickClock ticks_;
};

} // namespace Core
