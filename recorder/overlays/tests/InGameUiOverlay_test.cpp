// The settings application's interface over a game: its picture read from
// the shared block (sizes checked first), placed and handed to the peer,
// and the user's keys and mouse sent back to the settings application.
#include "overlays/InGameUiOverlay.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <utility>
#include <vector>

#include "HostEventLoop.h"
#include "capture/KZRDSurface.h"
#include "core/Configurations.h"
#include "core/DVRSharedMemory.h"
#include "core/PeerFrameRecord.h"
#include "core/ServiceLocator.h"
#include "core/base/EventIds.h"

namespace {

using Pipelines::InGameUiOverlay;

// A window on this thread that records the messages it gets: the settings
// application's event window (by its class) or the overlay's peer (by its
// property).
class Recorder {
public:
    Recorder(const char16_t* className, const char16_t* property) {
        WNDCLASSW wc{};
        wc.lpfnWndProc = &Proc;
        wc.lpszClassName = className;
        RegisterClassW(&wc);
        window_ = CreateWindowExW(0, className, u"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
        if (property) SetPropW(window_, property, reinterpret_cast<HANDLE>(1));
    }
    ~Recorder() { DestroyWindow(window_); }
    struct Message {
        HWND window;
        UINT id;
        WPARAM wParam;
        LPARAM lParam;
        std::vector<uint8_t> data; // a copy-data payload
    };
    static std::vector<Message> Drain(int ms = 0) {
        for (int waited = 0;; waited += 10) {
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
            if (waited >= ms) break;
            Sleep(10);
        }
        return std::exchange(got, {});
    }
    HWND Window() const { return window_; }
    static inline std::vector<Message> got;

private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_COPYDATA) {
            const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
            const auto* bytes = static_cast<const uint8_t*>(data->lpData);
            got.push_back({hwnd, message, wParam, 0, std::vector<uint8_t>(bytes, bytes + data->cbData)});
            return 1;
        }
        if (message >= 0x8000) got.push_back({hwnd, message, wParam, lParam, {}});
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
    HWND window_;
};

class InGameUi : public testing::Test {
protected:
    void SetUp() override {
        shared_ = Core::ServiceLocator::GetConfigurations()->GetSharedMemory();
        ASSERT_TRUE(shared_ && shared_->Block());
    }
    void TearDown() override {
        shared_.reset();
        Core::ServiceLocator::Teardown();
    }
    Core::SharedSlot& Slot() { return shared_->Block()->inGameUi; }
    // A picture of w x h in the slot, every pixel red, green, blue, alpha.
    void Picture(int32_t x, int32_t y, uint32_t w, uint32_t h, uint32_t pitch) {
        Core::SharedSlot& slot = Slot();
        slot.header.x = x;
        slot.header.y = y;
        slot.header.width = w;
        slot.header.height = h;
        slot.header.pitch = pitch;
        slot.header.opacity = 1.0f;
        for (uint32_t i = 0; i + 4 <= pitch * h && i + 4 <= sizeof slot.pixels; i += 4) {
            const uint8_t rgba[4] = {200, 100, 50, 255};
            std::memcpy(&slot.pixels[i], rgba, 4);
        }
    }
    static void Changed(InGameUiOverlay& overlay) {
        Core::EventArgs args{Core::DVR_EVENT_VY_UI_CHANGED, 0, 0};
        overlay.OnEvent(&args);
    }
    static void Frame(InGameUiOverlay& overlay, bool shown) {
        OverlayStateFlags flags;
        flags.inGameUiShown = shown;
        auto* surface = new KZRDSurface(nullptr, 1920, 1080, 0, 1920, 1080, 0, 9, flags, false);
        surface->Acquire();
        nqs::NQSDataPtr item = nqs::NQSDataPtr::Attach(surface);
        overlay.SubmitInput(item);
        nqs::NQSDataPtr out;
        overlay.QueryOutput(&out);
    }
    static OverlayParameters Parameters() {
        OverlayParameters parameters;
        parameters.desktop.width = 1920;
        parameters.desktop.height = 1080;
        return parameters;
    }
    // The view stays mapped while the test writes pictures through it.
    std::shared_ptr<Core::DVRSharedMemory> shared_;
};

TEST(InGameUiPlacement, ThePictureSitsAtItsRightEdgeOrTheTopRightCorner) {
    Core::SharedSlotHeader h{};
    h.width = 600;
    h.height = 400;
    h.x = -1;
    h.y = -1;
    InGameUiOverlay::UiRect r = InGameUiOverlay::Place(h, 1920);
    EXPECT_EQ(r.x, 1320);
    EXPECT_EQ(r.y, 0);
    h.x = 1900;
    h.y = 50;
    r = InGameUiOverlay::Place(h, 1920);
    EXPECT_EQ(r.x, 1300);
    EXPECT_EQ(r.y, 50);
    EXPECT_EQ(r.width, 600);
    EXPECT_EQ(r.height, 400);
}

// The slot is 16 MiB: the sizes the settings application writes are checked
// against it before a pixel is read.
TEST(InGameUiPlacement, APictureMustLieWithinItsSlot) {
    const struct {
        uint32_t width, height, pitch;
        bool fits;
    } cases[] = {
        {600, 400, 2400, true},    {600, 400, 2399, false},   {0, 400, 2400, false},    {600, 0, 2400, false},
        {1024, 4096, 4096, true},  {1024, 4097, 4096, false}, {2048, 2048, 8192, true}, {0x40000000, 1, 0, false},
        {1, 0xFFFFFFFF, 4, false}, {4, 1, 0xFFFFFFFF, false},
    };
    for (const auto& c : cases) {
        Core::SharedSlotHeader h{};
        h.width = c.width;
        h.height = c.height;
        h.pitch = c.pitch;
        EXPECT_EQ(InGameUiOverlay::SlotPictureFits(h), c.fits) << c.width << "x" << c.height << " pitch " << c.pitch;
    }
}

// Shown as a desktop window, each picture goes to the peer in blue, green,
// red, alpha order and is presented; the first one also shows the peer.
TEST_F(InGameUi, PicturesGoToThePeerWhenItIsAskedFor) {
    Recorder peer(u"InGameUiPeer", InGameUiOverlay::kPeerName);
    InGameUiOverlay overlay;
    overlay.Configure(Parameters());
    overlay.StartThread();
    overlay.SetPeerRequested(true, true);
    Recorder::Drain();
    Picture(-1, -1, 4, 2, 16);
    Changed(overlay);
    std::vector<Recorder::Message> got;
    for (int waited = 0; waited < 5000 && got.size() < 3; waited += 20) {
        auto more = Recorder::Drain(20);
        got.insert(got.end(), more.begin(), more.end());
    }
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].id, Core::kPeerMsgFrame);
    EXPECT_EQ(got[0].wParam, WPARAM(48 + 16 * 2));
    EXPECT_EQ(got[1].id, Core::kPeerMsgPresent);
    EXPECT_EQ(got[2].id, Core::kPeerMsgShow);
    EXPECT_EQ(got[2].wParam, 5u);
    HANDLE mapping = OpenFileMappingW(FILE_MAP_READ, FALSE, InGameUiOverlay::kPeerName);
    ASSERT_NE(mapping, nullptr);
    const auto* record = static_cast<const uint8_t*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 80));
    ASSERT_NE(record, nullptr);
    Core::PeerFrameHeader header;
    std::memcpy(&header, record, sizeof header);
    EXPECT_EQ(header.x, 1920 - 4);
    EXPECT_EQ(header.y, 0);
    EXPECT_EQ(std::vector<uint8_t>(record + 40, record + 44), (std::vector<uint8_t>{50, 100, 200, 255}));
    UnmapViewOfFile(record);
    CloseHandle(mapping);
    const InGameUiOverlay::UiRect r = overlay.GetUiRect();
    EXPECT_EQ(r.x, 1916);
    EXPECT_EQ(r.width, 4);

    // A header that does not fit its slot is skipped: nothing is sent and
    // the last place stays.
    Picture(-1, -1, 600, 400, 100);
    Changed(overlay);
    EXPECT_TRUE(Recorder::Drain(300).empty());
    EXPECT_EQ(overlay.GetUiRect().width, 4);
}

// Keys go to the settings application with the text they type; mouse input
// inside the picture goes there in picture coordinates, a drag keeps going
// outside until the button comes up, and a click outside closes the
// interface through the host.
TEST_F(InGameUi, KeysAndMouseGoBackToTheSettingsApplication) {
    overlaytest::HostEventLoop host;
    ASSERT_TRUE(host.Start({Core::DVR_CMD_TOGGLE_VY_UI}));
    Recorder settings(u"QkEventWindowClass", nullptr);
    InGameUiOverlay overlay;
    overlay.Configure(Parameters());
    overlay.StartThread();
    overlay.SetPeerRequested(true, false);
    Picture(1900, 50, 600, 400, 2400); // at (1300, 50)
    Changed(overlay);
    for (int waited = 0; waited < 5000 && overlay.GetUiRect().width != 600; waited += 10) Sleep(10);
    ASSERT_EQ(overlay.GetUiRect().x, 1300);
    // The overlay thread shares the picture's rectangle before it has taken
    // the pixels, and a frame shows the interface only once it has them: a
    // loaded machine can run the frame in between.
    Frame(overlay, true);
    for (int waited = 0; waited < 5000 && !overlay.IsActive(); waited += 10) {
        Sleep(10);
        Frame(overlay, true);
    }
    EXPECT_TRUE(overlay.IsActive());
    Recorder::Drain();

    RAWINPUT key{};
    key.header.dwType = RIM_TYPEKEYBOARD;
    key.data.keyboard.VKey = 'A';
    key.data.keyboard.MakeCode = 0x1E;
    overlay.ForwardKey(&key);
    key.data.keyboard.VKey = VK_F1;
    key.data.keyboard.MakeCode = 0x3B;
    overlay.ForwardKey(&key);
    auto keys = Recorder::Drain();
    ASSERT_EQ(keys.size(), 2u);
    for (const auto& m : keys) {
        EXPECT_EQ(m.id, UINT(WM_COPYDATA));
        EXPECT_EQ(m.wParam, InGameUiOverlay::kKeyCopyData);
        ASSERT_EQ(m.data.size(), 14u);
    }
    InGameUiOverlay::KeyInputRecord a, f1;
    std::memcpy(&a, keys[0].data.data(), 14);
    std::memcpy(&f1, keys[1].data.data(), 14);
    EXPECT_EQ(a.virtualKey, 'A');
    EXPECT_EQ(a.scanCode, 0x1E);
    EXPECT_EQ(a.text[0], u'a');
    EXPECT_EQ(a.text[1], 0);
    EXPECT_EQ(f1.text[0], 0) << "a key without text sends an empty text";

    auto mouse = [&overlay](int32_t x, int32_t y, USHORT buttons) {
        RAWINPUT m{};
        m.header.dwType = RIM_TYPEMOUSE;
        m.data.mouse.lLastX = x;
        m.data.mouse.lLastY = y;
        m.data.mouse.usButtonFlags = buttons;
        m.data.mouse.usButtonData = buttons ? 0 : 120;
        overlay.ForwardMouse(&m);
    };
    mouse(1310, 60, 0x0001); // down inside at (10, 10)
    mouse(1290, 60, 0); // dragged out
    mouse(1290, 60, 0x0002); // up outside
    mouse(1280, 60, 0); // outside, no button: nothing
    mouse(1300, 60, 0); // on the edge: outside
    auto moves = Recorder::Drain();
    ASSERT_EQ(moves.size(), 3u);
    EXPECT_EQ(moves[0].id, InGameUiOverlay::kMouseMessage);
    EXPECT_EQ(moves[0].wParam, WPARAM(10 << 16 | 10));
    EXPECT_EQ(moves[0].lParam, LPARAM(0x0001));
    EXPECT_EQ(moves[1].wParam, WPARAM(10 << 16 | uint16_t(-10)));
    EXPECT_EQ(moves[1].lParam, LPARAM(120 << 16));
    EXPECT_EQ(moves[2].lParam, LPARAM(0x0002));

    // A click outside while it is shown asks the host to hide it, once per
    // button-down; moving or releasing outside asks nothing.
    EXPECT_TRUE(host.Posted().empty());
    mouse(100, 100, 0x0001);
    mouse(120, 100, 0);
    mouse(120, 100, 0x0002);
    mouse(130, 100, 0x0001);
    const std::vector<Core::EventArgs> posted = host.Posted();
    ASSERT_EQ(posted.size(), 2u);
    for (const Core::EventArgs& e : posted) EXPECT_EQ(e.id, Core::DVR_CMD_TOGGLE_VY_UI);
    EXPECT_TRUE(Recorder::Drain().empty()) << "none of it reaches the settings application";

    Frame(overlay, false);
    EXPECT_FALSE(overlay.IsActive()) << "the draw state no longer asks for it";
}

} // namespace
