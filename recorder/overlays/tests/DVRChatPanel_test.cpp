// The chat panel: which services start a chat, the chat data it takes (and
// what it refuses), pending messages while a block scrolls in, the blocks'
// lifetime and limit, and the pictures it hands out: unchanged while
// nothing changed, the badge alone without the chat.
#include "overlays/DVRChatPanel.h"

#include <gtest/gtest.h>
#include <windows.h>

#include "ChatTestSupport.h"
#include "GdiplusScope.h"
#include "core/base/EventIds.h"
#include "overlays/UICompositor.h"

namespace {

using Core::DVRChatPanel;
using overlaytest::ChatData;
using overlaytest::Message;

int64_t g_seconds = 1000;
uint64_t g_ticks = 5000;
int64_t Seconds() { return g_seconds; }
uint64_t Ticks() { return g_ticks; }

class ChatPanel : public testing::Test {
protected:
    static constexpr uint32_t kTick = 0x8300;

    void SetUp() override {
        ASSERT_EQ(gdiplus_.status, Gdiplus::Ok);
        g_seconds = 1000;
        g_ticks = 5000;
        overlaytest::ChatSettings(true, false);
        panel_ = std::make_unique<DVRChatPanel>(Seconds, Ticks);
        Core::DesktopInfo desktop;
        desktop.width = 1920;
        desktop.height = 1080;
        panel_->SetLayout(std::make_shared<Pipelines::UICompositor>(nullptr), desktop);
    }
    void TearDown() override {
        panel_.reset();
        Core::ServiceLocator::Teardown();
    }
    int32_t Send(const std::vector<uint8_t>& data, DWORD size = DWORD(-1)) {
        COPYDATASTRUCT copy{Core::DVR_COPYDATA_CHAT, size == DWORD(-1) ? DWORD(data.size()) : size,
                            const_cast<uint8_t*>(data.data())};
        const Core::EventArgs args{Core::DVR_COPYDATA_CHAT, 0, reinterpret_cast<intptr_t>(&copy)};
        return panel_->OnEvent(&args);
    }
    void Tick() {
        const Core::EventArgs args{kTick, 0, 0};
        panel_->OnEvent(&args);
    }
    // Lets a running scroll end.
    void FinishScroll() {
        g_ticks += 1000;
        panel_->GetBitmap();
    }
    overlaytest::GdiplusScope gdiplus_;
    std::unique_ptr<DVRChatPanel> panel_;
};

TEST_F(ChatPanel, ServicesWithoutChatStartNothing) {
    const struct {
        int32_t service;
        bool started;
    } cases[] = {{2, false}, {4, false}, {7, true}, {-1, true}, {1, true}};
    for (const auto& c : cases) {
        DVRChatPanel panel(Seconds, Ticks);
        panel.StartChatClient(c.service, kTick);
        EXPECT_EQ(panel.IsStarted(), c.started) << c.service;
        panel.StopChat();
        EXPECT_FALSE(panel.IsStarted());
    }
    const char16_t* program = nullptr;
    const char16_t* parameters = nullptr;
    ASSERT_TRUE(DVRChatPanel::ChatClientOf(6, &program, &parameters));
    EXPECT_EQ(std::u16string(program), u"sinaWeibo\\SinaWeiboBridge.exe");
    EXPECT_EQ(std::u16string(parameters), u"-type get_chat");
    ASSERT_TRUE(DVRChatPanel::ChatClientOf(1, &program, &parameters));
    EXPECT_EQ(std::u16string(program), u"twitch\\TwitchChatBridge.exe");
    EXPECT_EQ(std::u16string(parameters), u"get_chat");
}

TEST_F(ChatPanel, ChatDataIsTakenOnlyWhileStartedAndOnlyAsFarAsItReaches) {
    const auto data = ChatData(2, 17, {Message(u"Bob", u"hi"), Message(u"Ann", u"yo")});
    EXPECT_EQ(Send(data), 0) << "not started: not handled";
    EXPECT_EQ(panel_->GetViewerCount(), 0);
    panel_->StartChatClient(1, kTick);
    EXPECT_EQ(Send(data), 1);
    EXPECT_EQ(panel_->GetViewerCount(), 17);
    ASSERT_TRUE(panel_->GetBitmap());
    EXPECT_EQ(panel_->BlockCount(), 1u);
    FinishScroll();

    // A count beyond the records sent reads only those; a header alone
    // carries the viewer count; less than a header is nothing.
    EXPECT_EQ(Send(ChatData(5, 20, {Message(u"Cy", u"one")})), 1);
    EXPECT_EQ(panel_->GetViewerCount(), 20);
    EXPECT_EQ(Send(ChatData(3, 21, {})), 1);
    EXPECT_EQ(panel_->GetViewerCount(), 21);
    EXPECT_EQ(Send(ChatData(1, 99, {}), 7), 1);
    EXPECT_EQ(panel_->GetViewerCount(), 21);
    panel_->GetBitmap();
    EXPECT_EQ(panel_->BlockCount(), 2u);
    EXPECT_EQ(panel_->PendingCount(), 0u);

    // With the chat overlay off the messages are not kept.
    overlaytest::ChatSettings(false, true);
    FinishScroll();
    EXPECT_EQ(Send(ChatData(1, 22, {Message(u"Dee", u"x")})), 1);
    EXPECT_EQ(panel_->PendingCount(), 0u);
    EXPECT_EQ(panel_->GetViewerCount(), 22);
}

TEST_F(ChatPanel, MessagesArrivingWhileABlockScrollsInWaitAndJoinTheNextBatch) {
    panel_->StartChatClient(1, kTick);
    Send(ChatData(1, 0, {Message(u"A", u"first")}));
    panel_->GetBitmap(); // the scroll starts
    g_ticks += 100;
    Send(ChatData(2, 0, {Message(u"B", u"second"), Message(u"C", u"third")}));
    EXPECT_EQ(panel_->PendingCount(), 2u);
    panel_->GetBitmap();
    EXPECT_EQ(panel_->BlockCount(), 1u);
    FinishScroll();
    Send(ChatData(1, 0, {Message(u"D", u"fourth")}));
    EXPECT_EQ(panel_->PendingCount(), 0u) << "one block of all three";
    panel_->GetBitmap();
    EXPECT_EQ(panel_->BlockCount(), 2u);
}

TEST_F(ChatPanel, BlocksLeaveAfterAMinuteAndBeyondFifty) {
    panel_->StartChatClient(1, kTick);
    Send(ChatData(1, 0, {Message(u"A", u"old")}));
    panel_->GetBitmap();
    FinishScroll();
    g_seconds += 60;
    Tick();
    EXPECT_EQ(panel_->BlockCount(), 1u) << "60 seconds old stays";
    g_seconds += 1;
    Tick();
    EXPECT_EQ(panel_->BlockCount(), 0u) << "61 goes";

    for (int i = 0; i < 51; ++i) {
        Send(ChatData(1, 0, {Message(u"A", u"line")}));
        panel_->GetBitmap();
        FinishScroll();
    }
    EXPECT_EQ(panel_->BlockCount(), 50u);
    panel_->StopChat();
    EXPECT_EQ(panel_->BlockCount(), 0u);
}

TEST_F(ChatPanel, ThePictureIsDrawnAgainOnlyWhenSomethingChanged) {
    panel_->StartChatClient(1, kTick);
    EXPECT_EQ(panel_->PanelWidth(), 240);
    EXPECT_EQ(panel_->PanelHeight(), 180);
    Send(ChatData(1, 3, {Message(u"Bob", u"hi there", u"#ff0000")}));
    auto first = panel_->GetBitmap();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->GetWidth(), 240u);
    EXPECT_EQ(first->GetHeight(), 180u);
    FinishScroll();
    auto settled = panel_->GetBitmap();
    EXPECT_EQ(panel_->GetBitmap(), settled) << "nothing changed";
    // The panel is shaded and the newest block stands at the bottom of the
    // stack, here the top of the panel (the stack is short).
    int red = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 120; ++x) {
            Gdiplus::Color p;
            settled->GetPixel(x, y, &p);
            if (p.GetA() > 200 && p.GetR() > 200 && p.GetG() < 60) ++red;
        }
    EXPECT_GT(red, 10);
    Gdiplus::Color corner;
    settled->GetPixel(239, 179, &corner);
    EXPECT_EQ(corner.GetA(), 40);
    Send(ChatData(0, 4, {}));
    EXPECT_NE(panel_->GetBitmap(), settled) << "a new viewer count draws again";
}

TEST_F(ChatPanel, WithoutTheChatOnlyTheViewerBadgeIsDrawn) {
    overlaytest::ChatSettings(false, true);
    Core::DesktopInfo desktop;
    desktop.width = 1920;
    desktop.height = 1080;
    panel_->SetLayout(std::make_shared<Pipelines::UICompositor>(nullptr), desktop);
    panel_->StartChatClient(1, kTick);
    Send(ChatData(0, 1234, {}));
    auto badge = panel_->GetBitmap();
    ASSERT_TRUE(badge);
    EXPECT_EQ(badge->GetWidth(), 72u);
    EXPECT_EQ(badge->GetHeight(), 30u);
    Gdiplus::Color corner;
    badge->GetPixel(71, 0, &corner);
    EXPECT_EQ(corner.GetA(), 204);
    int white = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 72; ++x) {
            Gdiplus::Color p;
            badge->GetPixel(x, y, &p);
            if (p.GetA() > 200 && p.GetR() > 220 && p.GetG() > 220 && p.GetB() > 220) ++white;
        }
    EXPECT_GT(white, 10) << "the count";
}

TEST(ChatPanelFonts, FontSettingsGiveTheirPixelSizes) {
    EXPECT_EQ(DVRChatPanel::FontPixels(0), 14);
    EXPECT_EQ(DVRChatPanel::FontPixels(1), 16);
    EXPECT_EQ(DVRChatPanel::FontPixels(2), 20);
    EXPECT_EQ(DVRChatPanel::FontPixels(3), 16);
    EXPECT_EQ(DVRChatPanel::FontPixels(-1), 16);
}

} // namespace
