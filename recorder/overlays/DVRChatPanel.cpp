#include "overlays/DVRChatPanel.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "control/base/ImageResources.h"
#include "core/Configurations.h"
#include "core/EventManager.h"
#include "core/ServiceLocator.h"
#include "core/base/EventIds.h"
#include "core/base/ExecutableDirectory.h"
#include "core/base/Logger.h"
#include "core/base/RecorderComponentId.h"
#include "overlays/AlphaBlendElement.h"
#include "overlays/EventWindowPost.h"
#include "overlays/UICompositor.h"

namespace Core {
namespace {

constexpr uint16_t kChatSymbol = 148;
constexpr uint16_t kViewerSymbol = 149;

int64_t SystemSeconds() { return int64_t(std::time(nullptr)); }
uint64_t SystemTicks() { return GetTickCount64(); }

void Subscribe(EventManagerClient* client, uint32_t id, bool on) {
    EventManager* events = ServiceLocator::GetEventManager();
    if (!events) return;
    if (on)
        events->RegisterForEvent(kDvrManagerComponent, id, client);
    else
        events->UnregisterForEvent(kDvrManagerComponent, id, client);
}

} // namespace

DVRChatPanel::DVRChatPanel(Clock clock, TickClock ticks)
    : scroll_(std::make_unique<Tween>()), device_(std::make_unique<DeviceDirectWrite>()),
      clock_(clock ? clock : SystemSeconds), ticks_(ticks ? ticks : SystemTicks) {
    scroll_->easing = Tween::kQuadratic;
    scroll_->duration = kScrollMs;
    device_->Init();
    Subscribe(this, DVR_COPYDATA_CHAT, true);
    Subscribe(this, DVR_CONFIGCHANGED, true);
}

DVRChatPanel::~DVRChatPanel() {
    Subscribe(this, DVR_COPYDATA_CHAT, false);
    Subscribe(this, DVR_CONFIGCHANGED, false);
    if (started_) Subscribe(this, tickEventId_, false);
    // The blocks' bitmaps and layouts go before the device they were made on.
    blocks_.clear();
    incoming_.reset();
    device_->Release();
}

bool DVRChatPanel::ChatClientOf(int32_t serviceType, const char16_t** program, const char16_t** parameters) {
    *program = u"";
    *parameters = u"";
    switch (serviceType) {
    case 0: *program = u"youtube\\YoutubeBridge.exe"; break;
    case 1: *program = u"twitch\\TwitchChatBridge.exe"; break;
    case 3: *program = u"facebook\\FacebookBridge.exe"; break;
    case 5: *program = u"mixer\\MixerBridge.exe"; break;
    case 6:
        *program = u"sinaWeibo\\SinaWeiboBridge.exe";
        *parameters = u"-type get_chat";
        return true;
    case 2:
    case 4: return false;
    default: return true;
    }
    *parameters = u"get_chat";
    return true;
}

int32_t DVRChatPanel::FontPixels(int32_t fontSetting) {
    switch (fontSetting) {
    case 0: return 14;
    case 2: return 20;
    default: return 16;
    }
}

void DVRChatPanel::DropBitmaps() {
    stackBitmap_.reset();
    panelBitmap_.reset();
}

void DVRChatPanel::StartChatClient(int32_t serviceType, uint32_t tickEventId) {
    ScopedLock guard(&lock_);
    if (started_) return;
    const char16_t* program = nullptr;
    const char16_t* parameters = nullptr;
    if (!ChatClientOf(serviceType, &program, &parameters)) return;
    started_ = true;
    tickEventId_ = tickEventId;
    Subscribe(this, tickEventId_, true);
    if (*program) {
        const std::u16string path = GetExecutableDirectory() + u"\\" + program;
        if (PathFileExistsW(path.c_str())) {
            SHELLEXECUTEINFOW info{};
            info.cbSize = sizeof info;
            info.fMask = SEE_MASK_NOASYNC;
            info.lpFile = path.c_str();
            info.lpParameters = parameters;
            info.nShow = SW_SHOWNORMAL;
            ShellExecuteExW(&info);
        }
    }
    DropBitmaps();
    viewerCount_ = 0;
}

void DVRChatPanel::StopChat() {
    ScopedLock guard(&lock_);
    if (!started_) return;
    started_ = false;
    Subscribe(this, tickEventId_, false);
    blocks_.clear();
    DropBitmaps();
}

void DVRChatPanel::SetLayout(std::shared_ptr<Pipelines::UICompositor> compositor, const DesktopInfo& desktop) {
    ScopedLock guard(&lock_);
    compositor_ = std::move(compositor);
    desktop_ = desktop;
    scale_ = Pipelines::AlphaBlendElement::ScaleFactor(desktop.width, desktop.height);
    UpdateLayout();
}

void DVRChatPanel::UpdateLayout() {
    ScopedLock guard(&lock_);
    if (!compositor_) {
        Logger::LogWarning(kPipelineComponent, "DVRChatPanel - UICompositor_ is null");
        return;
    }
    const RegionRect r = compositor_->GetChatRect(desktop_, float(scale_));
    const int32_t width = r.right - r.left;
    const int32_t height = r.bottom - r.top;
    Configurations* settings = ServiceLocator::GetConfigurations();
    const int32_t font = settings ? settings->GetChatFontSize() : 1;
    if (width == panelWidth_ && height == panelHeight_ && font == fontSizeSetting_) return;
    panelWidth_ = width;
    panelHeight_ = height;
    fontSizeSetting_ = font;
    DropBitmaps();
    for (auto& block : blocks_) block->ReleaseBitmap();
    if (incoming_) incoming_->ReleaseBitmap();
    Pipelines::PostToEventWindow(kRedrawEvent, 0, 0);
}

void DVRChatPanel::TakeChatData(const ChatDataHeader& header, const ChatMessage* messages, int32_t count) {
    if (header.viewerCount != viewerCount_) {
        viewerCount_ = header.viewerCount;
        panelBitmap_.reset();
    }
    Configurations* settings = ServiceLocator::GetConfigurations();
    if (count > 0 && settings && settings->GetChatOverlayEnabled()) {
        for (int32_t i = 0; i < count; ++i) pending_.push_back(messages[i]);
        if (!scroll_->running && !incoming_) {
            incoming_ = std::make_unique<ChatBlock>(device_.get(), pending_, clock_());
            pending_.clear();
            DropBitmaps();
        }
    }
    if (!panelBitmap_) Pipelines::PostToEventWindow(kRedrawEvent, 0, 0);
}

int32_t DVRChatPanel::OnEvent(const EventArgs* args) {
    if (!args) return 0;
    ScopedLock guard(&lock_);
    if (started_ && args->id == tickEventId_) {
        const int64_t now = clock_();
        while (!blocks_.empty() && now - blocks_.front()->Created() > kBlockLifetimeSeconds) {
            blocks_.pop_front();
            DropBitmaps();
        }
        if (scroll_->running) Pipelines::PostToEventWindow(kRedrawEvent, 0, 0);
        return 0;
    }
    if (args->id == DVR_CONFIGCHANGED) {
        UpdateLayout();
        return 0;
    }
    if (args->id != DVR_COPYDATA_CHAT || !started_) return 0;
    const auto* sent = reinterpret_cast<const COPYDATASTRUCT*>(args->lParam);
    if (!sent || !sent->lpData || sent->cbData < sizeof(ChatDataHeader)) return 1;
    ChatDataHeader header;
    std::memcpy(&header, sent->lpData, sizeof header);
    // Only the records the data really holds are read.
    const size_t room = (sent->cbData - sizeof header) / sizeof(ChatMessage);
    const int32_t count =
        header.messageCount <= 0 ? header.messageCount : int32_t(std::min<size_t>(size_t(header.messageCount), room));
    const auto* bytes = static_cast<const uint8_t*>(sent->lpData) + sizeof header;
    std::vector<ChatMessage> records(count > 0 ? size_t(count) : 0);
    if (!records.empty()) std::memcpy(records.data(), bytes, records.size() * sizeof(ChatMessage));
    TakeChatData(header, records.data(), count);
    return 1;
}

void DVRChatPanel::DrawViewerHeader(Gdiplus::Graphics& graphics, bool chatEnabled, int32_t* header) {
    *header = int32_t(32 * scale_);
    const int32_t icon = int32_t(24 * scale_);
    int32_t x = int32_t(4 * scale_);
    const float y = float(*header - icon) * 0.5f;
    char number[100];
    std::snprintf(number, sizeof number, "%d", viewerCount_);
    const std::u16string count(number, number + std::strlen(number));
    Gdiplus::Font font(u"Segoe UI", Gdiplus::REAL(11 * scale_), Gdiplus::FontStyleBold, Gdiplus::UnitPixel);
    Gdiplus::RectF measured;
    graphics.MeasureString(count.c_str(), -1, &font, Gdiplus::RectF(0, 0, 0, 0), nullptr, &measured);
    const float textWidth = measured.Width;
    if (!chatEnabled) {
        Gdiplus::SolidBrush dark(Gdiplus::Color(204, 0, 0, 0));
        graphics.FillRectangle(&dark, 0, 0, panelWidth_, panelHeight_);
    }
    if (chatEnabled) {
        PngResource chat = LoadPngResource(kChatSymbol);
        if (chat.bitmap) graphics.DrawImage(chat.bitmap, Gdiplus::REAL(x), y, Gdiplus::REAL(icon), Gdiplus::REAL(icon));
        FreePngResource(chat);
        x = int32_t(float(panelWidth_ - icon) - textWidth - float(x));
    }
    PngResource viewers = LoadPngResource(kViewerSymbol);
    if (viewers.bitmap)
        graphics.DrawImage(viewers.bitmap, Gdiplus::REAL(x), y, Gdiplus::REAL(icon), Gdiplus::REAL(icon));
    FreePngResource(viewers);
    Gdiplus::StringFormat centred;
    centred.SetAlignment(Gdiplus::StringAlignmentCenter);
    centred.SetLineAlignment(Gdiplus::StringAlignmentCenter);
    Gdiplus::SolidBrush black(Gdiplus::Color(255, 0, 0, 0));
    Gdiplus::SolidBrush white(Gdiplus::Color(255, 255, 255, 255));
    graphics.DrawString(count.c_str(), -1, &font,
                        Gdiplus::RectF(Gdiplus::REAL(x + icon + 1), 1, textWidth, Gdiplus::REAL(*header)), &centred,
                        &black);
    graphics.DrawString(count.c_str(), -1, &font,
                        Gdiplus::RectF(Gdiplus::REAL(x + icon), 0, textWidth, Gdiplus::REAL(*header)), &centred,
                        &white);
}

std::shared_ptr<Gdiplus::Bitmap> DVRChatPanel::GetBitmap() {
    ScopedLock guard(&lock_);
    if (panelWidth_ == -1) UpdateLayout();
    if (panelWidth_ <= 0 || panelHeight_ <= 0) return nullptr;
    const float fontSize = float(FontPixels(fontSizeSetting_) * scale_);
    const float width = float(panelWidth_);
    if (incoming_) {
        std::shared_ptr<Gdiplus::Bitmap> rendered = incoming_->Render(width, fontSize);
        const double d = rendered ? double(rendered->GetHeight()) : 0;
        if (!scroll_->running) scroll_->Start(ticks_(), 0, d);
        blocks_.push_back(std::move(incoming_));
        while (blocks_.size() > kMaxBlocks) blocks_.pop_front();
    }
    Configurations* settings = ServiceLocator::GetConfigurations();
    const bool chatEnabled = settings && settings->GetChatOverlayEnabled();
    if (chatEnabled && !stackBitmap_ && !blocks_.empty()) {
        std::deque<std::shared_ptr<Gdiplus::Bitmap>> pictures;
        int32_t total = 0;
        for (auto& block : blocks_) {
            pictures.push_back(block->Render(width, fontSize));
            if (pictures.back()) total += int32_t(pictures.back()->GetHeight());
        }
        if (total > 0) {
            stackBitmap_ = std::make_shared<Gdiplus::Bitmap>(panelWidth_, total, Gdiplus::PixelFormat32bppARGB);
            Gdiplus::Graphics stack(stackBitmap_.get());
            stack.Clear(Gdiplus::Color(0, 255, 255, 255));
            int32_t y = 0;
            for (auto& picture : pictures) {
                if (!picture) continue;
                stack.DrawImage(picture.get(), 0, y, INT(picture->GetWidth()), INT(picture->GetHeight()));
                y += int32_t(picture->GetHeight());
            }
        }
    }
    if (!panelBitmap_) {
        panelBitmap_ = std::make_shared<Gdiplus::Bitmap>(panelWidth_, panelHeight_, Gdiplus::PixelFormat32bppARGB);
    } else if (!scroll_->running) {
        return panelBitmap_;
    }
    const double offset = scroll_->ValueAt(ticks_());
    int32_t header = int32_t(8 * scale_);
    Gdiplus::Graphics graphics(panelBitmap_.get());
    graphics.SetCompositingMode(Gdiplus::CompositingModeSourceOver);
    graphics.SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAliasGridFit);
    graphics.Clear(Gdiplus::Color(0, 255, 255, 255));
    if (chatEnabled) {
        Gdiplus::SolidBrush shade(Gdiplus::Color(40, 0, 0, 0));
        graphics.FillRectangle(&shade, 0, 0, panelWidth_, panelHeight_);
    }
    if (settings && settings->GetChatShowViewer()) DrawViewerHeader(graphics, chatEnabled, &header);
    if (chatEnabled && stackBitmap_) {
        const int32_t available = panelHeight_ - header - 8;
        const int32_t stackHeight = int32_t(stackBitmap_->GetHeight());
        if (stackHeight < available) {
            graphics.DrawImage(stackBitmap_.get(), 0, header, panelWidth_, stackHeight);
        } else if (available > 0) {
            // The newest block starts below the window and slides up.
            const int32_t top = int32_t(stackHeight - (scroll_->to - offset) - available);
            graphics.DrawImage(stackBitmap_.get(), Gdiplus::Rect(0, header, panelWidth_, available), 0, top,
                               panelWidth_, available, Gdiplus::UnitPixel);
        }
    }
    return panelBitmap_;
}

bool DVRChatPanel::IsStarted() {
    ScopedLock guard(&lock_);
    return started_;
}

int32_t DVRChatPanel::GetViewerCount() {
    ScopedLock guard(&lock_);
    return viewerCount_;
}

size_t DVRChatPanel::BlockCount() {
    ScopedLock guard(&lock_);
    return blocks_.size();
}

size_t DVRChatPanel::PendingCount() {
    ScopedLock guard(&lock_);
    return pending_.size();
}

int32_t DVRChatPanel::PanelWidth() {
    ScopedLock guard(&lock_);
    return panelWidth_;
}

int32_t DVRChatPanel::PanelHeight() {
    ScopedLock guard(&lock_);
    return panelHeight_;
}

} // namespace Core
