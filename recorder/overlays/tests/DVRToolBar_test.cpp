// The in-game toolbar and its buttons: where the row sits on each desktop,
// what a button shows at rest and under the pointer, which messages clicks
// and releases post to the host's event window, and the icon's one turn.
#include "overlays/DVRToolBar.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include <windows.h>

#include "HostEventLoop.h"
#include "GdiplusScope.h"
#include "control/base/PipelineStatistics.h"
#include "core/EventManager.h"
#include "core/FullScreenWindow.h"
#include "core/PeerFrameRecord.h"
#include "core/ServiceLocator.h"
#include "core/base/EventIds.h"
#include "overlays/RecordTimeText.h"

namespace {

using Core::DVRButton;
using Core::DVRToolBar;
using Core::ToolbarButtonDesc;

constexpr int32_t kTimerEvent = 0x8310;

Core::DesktopInfo Desktop(int32_t width, int32_t height, int32_t x = 0, int32_t y = 0) {
    Core::DesktopInfo desktop;
    desktop.width = width;
    desktop.height = height;
    desktop.x = x;
    desktop.y = y;
    return desktop;
}

// The buttons the controller shows in a game, in its order.
std::vector<ToolbarButtonDesc> Buttons(size_t n, uint8_t animated = 1) {
    const ToolbarButtonDesc all[] = {
        {2, 115, 101, 110, 1, animated}, {3, 116, 102, -1, 1, animated},  {4, 107, 104, -1, 1, animated},
        {5, 108, 105, -1, 1, animated},  {6, 117, 106, -1, 1, animated},  {7, 129, 107, -1, 1, animated},
        {8, 118, 108, -1, 1, animated},  {12, 103, 112, -1, 1, animated},
    };
    return std::vector<ToolbarButtonDesc>(all, all + std::min(n, std::size(all)));
}

RAWINPUT Raw(int32_t x, int32_t y, USHORT buttons = 0) {
    RAWINPUT record{};
    record.data.mouse.lLastX = x;
    record.data.mouse.lLastY = y;
    record.data.mouse.usButtonFlags = buttons;
    return record;
}

void Mouse(DVRToolBar& toolbar, int32_t x, int32_t y, USHORT buttons = 0) {
    RAWINPUT record = Raw(x, y, buttons);
    const Core::EventArgs args{Core::DVR_EVENT_RAW_MOUSE, 0, reinterpret_cast<intptr_t>(&record)};
    toolbar.OnEvent(&args);
}

class GdiplusSession : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(gdiplus_.status, Gdiplus::Ok); }
    void TearDown() override { Core::ServiceLocator::Teardown(); }
    overlaytest::GdiplusScope gdiplus_;
};

// What the toolbar posts to the host's event window.
class ToolbarMessages : public GdiplusSession {
protected:
    void SetUp() override {
        GdiplusSession::SetUp();
        ASSERT_TRUE(loop_.Start({Core::DVR_EVENT_TOOLBAR_BUTTON_PRESSED, Core::DVR_CMD_HIDE_TOOLBAR,
                                 Core::DVR_EVENT_TOOLBAR_IMAGE_CHANGED}));
    }
    void TearDown() override {
        loop_.Stop();
        GdiplusSession::TearDown();
    }
    std::vector<Core::EventArgs> Posted() { return loop_.Posted(); }
    static std::vector<std::pair<uint32_t, uintptr_t>> Ids(const std::vector<Core::EventArgs>& events,
                                                           bool withImageChanges = false) {
        std::vector<std::pair<uint32_t, uintptr_t>> out;
        for (const Core::EventArgs& e : events)
            if (withImageChanges || e.id != Core::DVR_EVENT_TOOLBAR_IMAGE_CHANGED) out.push_back({e.id, e.wParam});
        return out;
    }

    overlaytest::HostEventLoop loop_;
};

TEST(RecordTime, MinutesAndSecondsBelowAnHourThenHours) {
    const struct {
        int64_t seconds;
        const char16_t* text;
    } cases[] = {{0, u"00:00"}, {59, u"00:59"}, {3599, u"59:59"}, {3600, u"1:00:00"}, {90061, u"25:01:01"}};
    for (const auto& c : cases) EXPECT_EQ(Pipelines::RecordTimeText(c.seconds), c.text) << c.seconds;
}

TEST(Tween, EasesInAndOutAndStopsAtTheEnd) {
    Core::Tween cubic;
    cubic.duration = 1000;
    EXPECT_EQ(cubic.ValueAt(0), 0) << "not running: the end value";
    cubic.Start(10000, 0, 360);
    const struct {
        uint64_t at;
        double value;
    } cubicCases[] = {{10000, 0}, {10250, 22.5}, {10500, 180}, {10750, 337.5}, {10999, 360 - 180 * 8e-9}};
    for (const auto& c : cubicCases) EXPECT_NEAR(cubic.ValueAt(c.at), c.value, 1e-6) << c.at;
    EXPECT_TRUE(cubic.running);
    EXPECT_EQ(cubic.ValueAt(11000), 360);
    EXPECT_FALSE(cubic.running) << "the time is up";
    EXPECT_EQ(cubic.ValueAt(10500), 360) << "and it stays at the end";

    Core::Tween quadratic;
    quadratic.easing = Core::Tween::kQuadratic;
    quadratic.duration = 200;
    quadratic.Start(0, 100, 300);
    EXPECT_NEAR(quadratic.ValueAt(50), 125, 1e-9);
    EXPECT_NEAR(quadratic.ValueAt(100), 200, 1e-9);
    EXPECT_NEAR(quadratic.ValueAt(150), 275, 1e-9);
}

TEST(ToolbarCommands, HotkeyCommandsMapToTheirButtons) {
    const struct {
        uint32_t command;
        int32_t button;
    } cases[] = {
        {Core::DVR_CMD_TOGGLE_IR, 2},
        {Core::DVR_CMD_SAVE_IR, 3},
        {Core::DVR_CMD_TOGGLE_REC, 4},
        {Core::DVR_CMD_TOGGLE_STREAM, 5},
        {Core::DVR_CMD_STILL_CAP, 6},
        {Core::DVR_CMD_TOGGLE_MIC, 7},
        {Core::DVR_CMD_TOGGLE_CAMERA, 8},
        {Core::DVR_CMD_HIDE_TOOLBAR, 12},
        {Core::DVR_CMD_TOGGLE_TOOLBAR, -1},
        {Core::DVR_CMD_SHOW_TOOLBAR, -1},
        {0, -1},
    };
    for (const auto& c : cases) EXPECT_EQ(Core::ButtonForCommand(int32_t(c.command)), c.button) << c.command;
    // Button 12 shows the hotkey of the command that opens and closes the
    // toolbar, though a press of that command is not mapped to it.
    EXPECT_EQ(Core::ButtonHotkeyCommand(12), int32_t(Core::DVR_CMD_TOGGLE_TOOLBAR));
    EXPECT_EQ(Core::ButtonHotkeyCommand(2), -1);
    EXPECT_EQ(Core::ButtonHotkeyCommand(10), -1);
    EXPECT_EQ(Core::ButtonHotkeyCommand(9), -1);
}

TEST_F(GdiplusSession, TheRowIsCentredAtTheDesktopsScale) {
    const struct {
        const char* name;
        int32_t width, height;
        size_t buttons;
        int32_t position;
        int32_t side, x, y;
    } cases[] = {
        {"1920 x 1080, top", 1920, 1080, 7, 0, 128, 512, 40},
        {"1920 x 1080, middle: the top edge on the centre line", 1920, 1080, 7, 1, 128, 512, 540},
        {"1920 x 1080, bottom", 1920, 1080, 7, 2, 128, 512, 1080 - 40 - 128},
        {"1280 x 720 at the least scale", 1280, 720, 7, 0, 102, 283, 32},
        {"1280 x 720, bottom", 1280, 720, 7, 2, 102, 283, 720 - 32 - 102},
        {"portrait 1080 x 1920, by its width", 1080, 1920, 5, 0, 102, 285, 32},
        {"3840 x 2160", 3840, 2160, 8, 0, 256, 896, 80},
    };
    for (const auto& c : cases) {
        DVRToolBar toolbar(Desktop(c.width, c.height), DVRToolBar::kInGame, c.position, Buttons(c.buttons),
                           kTimerEvent);
        EXPECT_EQ(toolbar.ButtonWidth(), c.side) << c.name;
        EXPECT_EQ(toolbar.Width(), int32_t(c.buttons) * c.side) << c.name;
        EXPECT_EQ(toolbar.Height(), c.side) << c.name;
        EXPECT_EQ(toolbar.X(), c.x) << c.name;
        EXPECT_EQ(toolbar.Y(), c.y) << c.name;
    }
    // An unknown position keeps the row where it was.
    DVRToolBar toolbar(Desktop(1920, 1080), DVRToolBar::kInGame, 2, Buttons(7), kTimerEvent);
    toolbar.SetButtonStates(Buttons(3), 3);
    EXPECT_EQ(toolbar.Y(), 1080 - 40 - 128);
    EXPECT_EQ(toolbar.X(), (1920 - 3 * 128) / 2);
}

// A second button of an id already shown is dropped, and its cell stays
// empty: cells follow the list's positions.
TEST_F(GdiplusSession, ADuplicateIdLeavesAnEmptyCell) {
    std::vector<ToolbarButtonDesc> list = Buttons(3);
    list[1].id = list[0].id;
    DVRToolBar toolbar(Desktop(1920, 1080), DVRToolBar::kInGame, 0, list, kTimerEvent);
    ASSERT_EQ(toolbar.Buttons().size(), 2u);
    Gdiplus::Rect image, placement;
    Gdiplus::Bitmap* bitmap = toolbar.GetBitmap(&image, &placement);
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(image.Width, 384);
    Gdiplus::Color at;
    for (INT x : {2, 128 + 2, 256 + 2}) {
        ASSERT_EQ(bitmap->GetPixel(x, 2, &at), Gdiplus::Ok);
        EXPECT_EQ(at.GetA(), x / 128 == 1 ? 0 : 180) << "cell at " << x;
    }
}

// At rest only the icons and the running record time show; the pointer over
// a button adds its name above and its second line below.
TEST_F(GdiplusSession, ARestingToolbarShowsIconsAndTheRecordTime) {
    Core::ServiceLocator::GetPipelineStatistics()->SetValue(PipelineStatistics::kRecordSeconds, 3725);
    DVRToolBar toolbar(Desktop(1920, 1080), DVRToolBar::kInGame, 0, Buttons(4), kTimerEvent);
    const std::vector<std::unique_ptr<DVRButton>>& buttons = toolbar.Buttons();
    ASSERT_EQ(buttons.size(), 4u);
    EXPECT_EQ(std::u16string(buttons[2]->Timer()), u"1:02:05") << "the record button (label 104)";
    EXPECT_EQ(std::u16string(buttons[0]->Timer()), u"");
    for (const auto& button : buttons) EXPECT_TRUE(button->HasIcon()) << button->Id();

    Gdiplus::Rect image;
    Gdiplus::Bitmap* bitmap = toolbar.GetBitmap(&image, nullptr);
    ASSERT_TRUE(bitmap);
    // Bright text pixels in a cell's band: above the icon (0 to 40) or below
    // it (88 to 128).
    auto bright = [&](int32_t cell, int32_t top, int32_t bottom) {
        int n = 0;
        Gdiplus::Color at;
        for (INT y = top; y < bottom; ++y)
            for (INT x = cell * 128; x < cell * 128 + 128; ++x)
                if (bitmap->GetPixel(x, y, &at) == Gdiplus::Ok && at.GetR() > 150 && at.GetG() > 150) ++n;
        return n;
    };
    EXPECT_GT(bright(2, 88, 128), 20) << "the record time";
    EXPECT_EQ(bright(1, 88, 128), 0) << "no second line at rest";
    EXPECT_EQ(bright(1, 0, 40), 0) << "no label at rest";
    for (int32_t cell = 0; cell < 4; ++cell) {
        int drawn = 0;
        Gdiplus::Color at;
        for (INT y = 40; y < 88; ++y)
            for (INT x = cell * 128 + 40; x < cell * 128 + 88; ++x)
                if (bitmap->GetPixel(x, y, &at) == Gdiplus::Ok &&
                    at.GetValue() != Gdiplus::Color(180, 0, 0, 0).GetValue())
                    ++drawn;
        EXPECT_GT(drawn, 100) << "the icon in the middle of cell " << cell;
    }
}

// On the plain desktop the full-screen window hands the toolbar's picture to
// the overlay program's window at its place on the screen.
TEST_F(GdiplusSession, OnTheDesktopThePictureGoesToTheFullScreenPeer) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"ToolbarPeer";
    RegisterClassExW(&wc);
    HWND peer = CreateWindowExW(0, u"ToolbarPeer", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    SetPropW(peer, Core::FullScreenWindow::kSectionName, reinterpret_cast<HANDLE>(1));
    DVRToolBar toolbar(Desktop(1920, 1080, 1920, 0), DVRToolBar::kDesktop, 2, Buttons(3), kTimerEvent);
    Core::FullScreenWindow link;
    link.Show(&toolbar);
    const uint64_t size = Core::PeerRecordSize(384 * 4, 128);
    MSG m;
    std::vector<std::pair<UINT, WPARAM>> posted;
    while (PeekMessageW(&m, peer, 0, 0, PM_REMOVE)) posted.push_back({m.message, m.wParam});
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0], (std::pair<UINT, WPARAM>{Core::kPeerMsgFrame, WPARAM(size)}));
    EXPECT_EQ(posted[1], (std::pair<UINT, WPARAM>{Core::kPeerMsgShow, 5}));
    HANDLE section = OpenFileMappingW(FILE_MAP_READ, FALSE, Core::FullScreenWindow::kSectionName);
    ASSERT_NE(section, nullptr);
    auto* view = static_cast<const uint8_t*>(MapViewOfFile(section, FILE_MAP_READ, 0, 0, SIZE_T(size)));
    ASSERT_NE(view, nullptr);
    Core::PeerFrameHeader header;
    std::memcpy(&header, view, sizeof header);
    EXPECT_EQ(header.x, 1920 + 768) << "the screen position: the desktop's left added";
    EXPECT_EQ(header.y, 1080 - 40 - 128);
    EXPECT_EQ(header.width, 384);
    EXPECT_EQ(header.height, 128);
    EXPECT_EQ(header.stride, 384 * 4);
    Gdiplus::Color at;
    ASSERT_EQ(toolbar.Bitmap()->GetPixel(5, 5, &at), Gdiplus::Ok);
    uint32_t pixel = 0;
    std::memcpy(&pixel, view + sizeof header + (5 * 384 + 5) * 4, 4);
    EXPECT_EQ(pixel, at.GetValue()) << "the toolbar's own pixels";
    UnmapViewOfFile(view);
    CloseHandle(section);
    link.Hide();
    DestroyWindow(peer);
}

TEST_F(ToolbarMessages, PressesReleasesAndTheirMessages) {
    // Seven buttons on 1920 x 1080 at the top: x 512 to 1408, y 40 to 168;
    // the desktop starts at (100, 50) of the screen.
    DVRToolBar toolbar(Desktop(1920, 1080, 100, 50), DVRToolBar::kInGame, 0, Buttons(7), kTimerEvent);
    const int32_t left = 612, top = 90;
    Posted();
    const auto& buttons = toolbar.Buttons();

    Mouse(toolbar, left, top + 64);
    EXPECT_EQ(buttons[0]->MouseState(), DVRButton::kNormal) << "the cell's left edge is outside the cell";
    Mouse(toolbar, left + 1, top + 64);
    EXPECT_EQ(buttons[0]->MouseState(), DVRButton::kHover);
    Mouse(toolbar, left + 1, top + 64, RI_MOUSE_LEFT_BUTTON_DOWN);
    EXPECT_EQ(buttons[0]->MouseState(), DVRButton::kPressed);
    Mouse(toolbar, left + 5, top + 64);
    EXPECT_EQ(buttons[0]->MouseState(), DVRButton::kPressed) << "stays pressed while moving inside";
    Mouse(toolbar, left + 128 + 5, top + 64);
    EXPECT_EQ(buttons[0]->MouseState(), DVRButton::kNormal);
    EXPECT_EQ(buttons[1]->MouseState(), DVRButton::kHover);
    // Released over the second button: its id is posted.
    Mouse(toolbar, left + 128 + 5, top + 64, RI_MOUSE_LEFT_BUTTON_UP);
    EXPECT_EQ(buttons[1]->MouseState(), DVRButton::kNormal);
    using P = std::pair<uint32_t, uintptr_t>;
    EXPECT_EQ(Ids(Posted()), (std::vector<P>{{Core::DVR_EVENT_TOOLBAR_BUTTON_PRESSED, 3}}));

    // Released outside the toolbar, on its right edge: closes it, once.
    Mouse(toolbar, left + 896, top + 64, RI_MOUSE_LEFT_BUTTON_UP);
    EXPECT_EQ(Ids(Posted()), (std::vector<P>{{Core::DVR_CMD_HIDE_TOOLBAR, 0}}));
    // On the toolbar's left edge the point is on the toolbar but in no
    // cell: nothing at all.
    Mouse(toolbar, left, top + 64, RI_MOUSE_LEFT_BUTTON_UP);
    EXPECT_EQ(Ids(Posted()), (std::vector<P>{}));
    // The rows on the screen in desktop mode come as window messages, x in
    // lParam and y in wParam.
    DVRToolBar desktop(Desktop(1920, 1080, 100, 50), DVRToolBar::kDesktop, 0, Buttons(7), kTimerEvent);
    const Core::EventArgs up{WM_LBUTTONUP, uintptr_t(top + 64), intptr_t(left + 6 * 128 + 1)};
    desktop.OnEvent(&up);
    EXPECT_EQ(Ids(Posted()), (std::vector<P>{{Core::DVR_EVENT_TOOLBAR_BUTTON_PRESSED, 8}}));
    Gdiplus::Rect placement;
    ASSERT_TRUE(desktop.GetBitmap(nullptr, &placement));
    EXPECT_EQ(placement.X, left) << "desktop mode places the picture on the screen";
    ASSERT_TRUE(toolbar.GetBitmap(nullptr, &placement));
    EXPECT_EQ(placement.X, 512) << "in a game, on the desktop's image";
}

// The icon turns once per entry, paced by the animation timer, which also
// asks for every new picture.
TEST_F(ToolbarMessages, TheIconTurnsOncePerEntry) {
    std::vector<ToolbarButtonDesc> list = Buttons(2);
    list[1].animated = 0;
    DVRToolBar toolbar(Desktop(1920, 1080), DVRToolBar::kInGame, 0, list, kTimerEvent);
    Gdiplus::Rect image;
    toolbar.GetBitmap(&image, nullptr);
    Posted();
    const Core::EventArgs tick{uint32_t(kTimerEvent), 0, 0};
    toolbar.OnEvent(&tick);
    EXPECT_TRUE(Ids(Posted(), true).empty()) << "nothing changed, nothing asked";

    const auto& buttons = toolbar.Buttons();
    Core::Tween* tween = buttons[0]->GetTween();
    ASSERT_TRUE(tween);
    EXPECT_FALSE(buttons[1]->GetTween()) << "a button that is not animated never turns";
    Mouse(toolbar, 832 + 10, 100);
    ASSERT_TRUE(tween->running);
    const uint64_t started = tween->startTick;
    Mouse(toolbar, 832 + 128 + 10, 100);
    Mouse(toolbar, 832 + 10, 100);
    EXPECT_EQ(tween->startTick, started) << "entering again while it turns does not restart it";
    tween->startTick = GetTickCount64() - 500; // half way through the turn
    toolbar.OnEvent(&tick);
    EXPECT_GT(buttons[0]->Angle(), 0);
    EXPECT_LT(buttons[0]->Angle(), 360);
    using P = std::pair<uint32_t, uintptr_t>;
    EXPECT_EQ(Ids(Posted(), true), (std::vector<P>{{Core::DVR_EVENT_TOOLBAR_IMAGE_CHANGED, 0}}));
    EXPECT_TRUE(toolbar.GetBitmap(&image, nullptr)) << "a turned icon draws";
    tween->startTick = GetTickCount64() - Core::DVRButton::kTurnMs;
    toolbar.OnEvent(&tick);
    EXPECT_EQ(buttons[0]->Angle(), 360) << "upright again after the turn";
    EXPECT_FALSE(tween->running);

    toolbar.SetButtonStates(Buttons(3), 0);
    EXPECT_EQ(Ids(Posted(), true),
              (std::vector<P>{{Core::DVR_EVENT_TOOLBAR_IMAGE_CHANGED, 0}, {Core::DVR_EVENT_TOOLBAR_IMAGE_CHANGED, 1}}));
}

} // namespace
