/*
 * Checks how FullScreenWindow hands toolbar pictures to another window: the pixels go through a
 * named shared section, and posted messages announce a new frame or a change between shown and
 * hidden. The test thread plays both sides. MakePeer creates the receiving window, Drain empties
 * its queue, and TestToolbar supplies a picture whose lock count and failures the test controls.
 */
#include "core/FullScreenWindow.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include <windows.h>

#include "core/ServiceLocator.h"
#include "core/base/EventIds.h"

using namespace Core;

namespace {

class TestImage final : public ToolbarImage {
public:
    TestImage(int32_t w, int32_t h) : width(w), height(h), pixels(static_cast<size_t>(w) * 4 * h) {
        // The values step by 7 and wrap at 256, so a copy shifted by a few bytes would not compare
        // equal.
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 7);
    }
    // A failure returns before the count is raised, so the count is back at 0 only when every
    // successful lock has been released once.
    int LockArgb(int32_t w, int32_t h, const uint8_t** rows, int32_t* stride) override {
        if (failWith != 0) return failWith;
        EXPECT_EQ(w, width);
        EXPECT_EQ(h, height);
        *rows = pixels.data();
        *stride = width * 4;
        ++locks;
        return 0;
    }
    void Unlock() override { --locks; }
    int32_t width, height;
    std::vector<uint8_t> pixels;
    int failWith = 0;
    int locks = 0;
};

class TestToolbar final : public ToolbarImageSource {
public:
    ToolbarImage* GetBitmap(POINT* position, SIZE* size) override {
        *position = POINT{120, 30};
        *size = SIZE{image.width, image.height};
        return &image;
    }
    TestImage image{400, 60};
};

struct Posted {
    UINT message;
    WPARAM wParam;
};

// The overlay program's window, on this thread; what was posted to it.
std::vector<Posted> Drain(HWND peer) {
    std::vector<Posted> out;
    MSG m;
    // PeekMessageW does not wait, so this finds only what was posted before the call. Other
    // messages are removed and dropped.
    while (PeekMessageW(&m, peer, 0, 0, PM_REMOVE)) {
        if (m.message == FullScreenWindow::kMsgShowHide || m.message == FullScreenWindow::kMsgFrame) {
            out.push_back({m.message, m.wParam});
        }
    }
    return out;
}

HWND MakePeer() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"ToolbarOverlay";
    // The result is not checked: from the second test on the class already exists, and the window
    // can be created from it all the same.
    RegisterClassExW(&wc);
    HWND hwnd = CreateWindowExW(0, u"ToolbarOverlay", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    SetPropW(hwnd, FullScreenWindow::kSectionName, reinterpret_cast<HANDLE>(1));
    return hwnd;
}

class FullScreenWindowTest : public ::testing::Test {
protected:
    void TearDown() override { ServiceLocator::Teardown(); }
};

TEST_F(FullScreenWindowTest, FramesReachThePeerThroughTheSection) {
    TestToolbar toolbar;
    FullScreenWindow link;
    // No overlay program yet: attached, but nothing to tell.
    EXPECT_FALSE(link.Show(&toolbar));
    EXPECT_TRUE(link.IsShown());
    EXPECT_EQ(toolbar.image.locks, 0);

    HWND peer = MakePeer();
    link.Show(&toolbar); // searches again
    std::vector<Posted> posted = Drain(peer);
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0].message, FullScreenWindow::kMsgFrame);
    EXPECT_EQ(posted[0].wParam, 96048u); // 1,600 × 60 + 48
    EXPECT_EQ(posted[1].message, FullScreenWindow::kMsgShowHide);
    EXPECT_EQ(posted[1].wParam, 5u);
    EXPECT_EQ(toolbar.image.locks, 0); // every lock released

    HANDLE section = OpenFileMappingW(FILE_MAP_READ, FALSE, FullScreenWindow::kSectionName);
    ASSERT_NE(section, nullptr);
    auto* view = static_cast<const uint8_t*>(MapViewOfFile(section, FILE_MAP_READ, 0, 0, 96048));
    ASSERT_NE(view, nullptr);
    uint64_t total;
    // The total fills the first 8 bytes, eight 32-bit values follow up to offset 40, and the
    // pixels start there.
    std::memcpy(&total, view, 8);
    EXPECT_EQ(total, 96048u);
    int32_t header[8];
    std::memcpy(header, view + 8, sizeof(header));
    // The position and the size come from GetBitmap, and the last value is the stride, 400 × 4 =
    // 1600.
    const int32_t expected[8] = {120, 30, 400, 60, 255, 400, 60, 1600};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(header[i], expected[i]) << i;
    EXPECT_EQ(std::memcmp(view + 40, toolbar.image.pixels.data(), toolbar.image.pixels.size()), 0);
    UnmapViewOfFile(view);
    CloseHandle(section);

    EventArgs changed{DVR_EVENT_TOOLBAR_IMAGE_CHANGED, 0, 0};
    link.OnEvent(&changed);
    posted = Drain(peer);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].message, FullScreenWindow::kMsgFrame);

    // A picture that cannot be locked keeps its status and sends nothing.
    toolbar.image.failWith = 7;
    link.OnEvent(&changed);
    EXPECT_TRUE(Drain(peer).empty());
    EXPECT_EQ(toolbar.image.lastStatus, 7);

    EXPECT_TRUE(link.Hide());
    posted = Drain(peer);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].message, FullScreenWindow::kMsgShowHide);
    EXPECT_EQ(posted[0].wParam, 0u);
    // Locking works again, so the empty queue below is due to the hidden state and not to the
    // failure.
    toolbar.image.failWith = 0;
    link.OnEvent(&changed);
    EXPECT_TRUE(Drain(peer).empty());
    EXPECT_FALSE(link.IsShown());
    DestroyWindow(peer);
}

TEST_F(FullScreenWindowTest, RecordLargerThanTheSectionIsAnnouncedButNotCopied) {
    TestToolbar toolbar;
    toolbar.image = TestImage(4096, 4200); // 68,812,800 bytes of pixels
    HWND peer = MakePeer();
    {
        // The inner block ends the link's life while the peer still exists, so that the
        // destructor's message can be drained.
        FullScreenWindow link;
        link.Show(&toolbar);
        std::vector<Posted> posted = Drain(peer);
        ASSERT_EQ(posted.size(), 2u);
        // The announced size is the full 68,812,848 bytes, even though the pixels are not copied.
        EXPECT_EQ(posted[0].wParam, 4096u * 4 * 4200 + 48);
    }
    // The destructor hides a shown toolbar.
    std::vector<Posted> posted = Drain(peer);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].wParam, 0u);
    DestroyWindow(peer);
}

} // namespace
