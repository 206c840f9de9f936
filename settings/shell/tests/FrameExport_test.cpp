// In-content windows render off-screen and hand each frame to the recording
// host through its shared block: the right slot, the header the host reads,
// the pixels, and the slot's message to the host's event window.
#include "DVRSharedMemory.h"
#include "FakeShellServices.h"
#include "FrameExport.h"
#include "QkApplicationWindow.h"
#include "TestApp.h"

#include <windows.h>

#include <QGuiApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <cstring>

namespace {

using UI_Common::DVRSharedMemory;
using UI_Common::DVRSharedMemoryLayout;
using UI_Common::FrameExport;
using UI_Common::QkApplicationWindow;

LRESULT CALLBACK HostProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcW(h, m, w, l); }

// The recording host's side: its event window, found by class.
HWND MakeHostWindow() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = HostProc;
    wc.lpszClassName = u"DVREventWindowClass";
    // Registering the class again fails once it exists; the result is ignored because the window
    // can be created from the earlier registration.
    RegisterClassExW(&wc);
    return CreateWindowExW(0, u"DVREventWindowClass", u"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
}

// The frame messages that reached the host window so far.
std::vector<UINT> HostMessages(HWND host) {
    // Takes the messages off the queue, so a call also serves to discard leftovers before a new
    // case. The filter leaves messages outside 0x800E to 0x800F queued.
    std::vector<UINT> ids;
    MSG msg{};
    while (PeekMessageW(&msg, host, 0x800E, 0x800F, PM_REMOVE)) ids.push_back(msg.message);
    return ids;
}

void Tick(QkApplicationWindow& window) {
    // The tick goes straight to OnEvent with the window's id in it, so the test decides when a
    // frame is due instead of waiting for the pacing thread.
    EventArgs tick{UI_Common::QK_EVENT_INCONTENT_RENDER_TICK, static_cast<uint64_t>(window.uiId()), 0};
    window.OnEvent(&tick);
}

class FrameExportTest : public ::testing::Test {
protected:
    FakeShellServices services;
    void SetUp() override {
        TestApp();
        // Both construction ids used below get mode 2; the slot test asserts IsInContent for
        // windows built from them.
        services.shellModes = {{32, 2}, {71, 2}};
        UI_Common::ShellServices::Install(&services);
    }
    // The services object dies with the fixture, so the global pointer to it is cleared first.
    void TearDown() override { UI_Common::ShellServices::Install(nullptr); }
};

TEST_F(FrameExportTest, InContentWindowsFillTheirSlotAndTellTheHost) {
    // This part has to run before the mapping below is created: it needs the state in which no
    // host block exists, where the frame ends in an error line.
    QkApplicationWindow orphan(32);
    orphan.setUiId(QkApplicationWindow::Popup);
    orphan.resize(40, 30);
    orphan.StartInContentRendering();
    Tick(orphan);
    orphan.StopInContentRendering();
    EXPECT_TRUE(services.errorLines.contains(QStringLiteral("Failed to send bitmap to qvxdvr")))
        << "without the host's block nothing is written";

    // The test plays the host and creates the block itself, backed by the paging file and sized to
    // the whole layout. The exporter can find it only by its name.
    HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(DVRSharedMemoryLayout),
                                        DVRSharedMemory::kMappingName);
    ASSERT_NE(mapping, nullptr);
    auto* block = static_cast<uint8_t*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    ASSERT_NE(block, nullptr);
    HWND host = MakeHostWindow();
    ASSERT_NE(host, nullptr);

    struct Case {
        int constructionId;
        QkApplicationWindow::UiId uiId;
        int width, height;
        // Byte offset of the slot's header in the block. The two slots used lie 16777248 bytes
        // apart, which is a 32-byte header plus 16777216 bytes of pixels; the 4097 x 1025 frame
        // needs 16797700 bytes and so does not fit.
        size_t slot;
        UINT message; // 0: the frame is skipped
    };
    const Case cases[] = {
        {32, QkApplicationWindow::Popup, 800, 600, 24, 0x800E},
        {71, QkApplicationWindow::Metrics, 64, 48, 16777272, 0x800F},
        // 4097 x 1025 x 4 bytes is more than the slot holds.
        {32, QkApplicationWindow::Popup, 4097, 1025, 24, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        // The pattern covers the 32 header bytes and the first 32 pixel bytes. The first and last
        // cases share slot 24, so without it the header left by the 800 x 600 frame would look
        // like a write by the oversized one.
        std::memset(block + c.slot, 0xAB, 64);
        HostMessages(host);
        QkApplicationWindow window(c.constructionId);
        ASSERT_TRUE(window.IsInContent());
        window.setUiId(c.uiId);
        window.resize(c.width, c.height);
        window.setColor(QColor(10, 20, 30));
        window.StartInContentRendering();
        Tick(window);
        window.StopInContentRendering();

        int32_t header[8];
        std::memcpy(header, block + c.slot, sizeof header);
        if (!c.message) {
            EXPECT_EQ(static_cast<uint32_t>(header[3]), 0xABABABABu) << "nothing written for a frame too large";
            EXPECT_TRUE(HostMessages(host).empty());
            continue;
        }
        EXPECT_EQ(header[0], -1);
        EXPECT_EQ(header[1], -1);
        EXPECT_EQ(header[2], 0);
        EXPECT_EQ(header[3], c.width);
        EXPECT_EQ(header[4], c.height);
        // Bytes per row, without padding: 800 pixels give 3200.
        EXPECT_EQ(header[5], c.width * 4);
        EXPECT_EQ(header[6], 0x200001);
        float opacity = 0;
        // The last header field holds the bits of a float, so they are copied, not converted from
        // the integer.
        std::memcpy(&opacity, &header[7], sizeof opacity);
        EXPECT_EQ(opacity, 1.0f);
        const uint8_t* first = block + c.slot + 32;
        // The last pixel of an 800 x 600 frame lies (480000 - 1) * 4 = 1919996 bytes after the
        // first. Checking both ends shows that the whole frame arrived and that its rows are
        // packed.
        const uint8_t* last = first + (static_cast<size_t>(c.width) * c.height - 1) * 4;
        for (const uint8_t* pixel : {first, last}) {
            EXPECT_EQ(pixel[0], 30); // blue
            EXPECT_EQ(pixel[1], 20); // green
            EXPECT_EQ(pixel[2], 10); // red
            EXPECT_EQ(pixel[3], 255);
        }
        // Comparing the whole list also catches a second message or one meant for the other slot.
        EXPECT_EQ(HostMessages(host), std::vector<UINT>{c.message});
    }
    DestroyWindow(host);
    UnmapViewOfFile(block);
    CloseHandle(mapping);
}

TEST_F(FrameExportTest, PacingTicksStopWhenTheSceneIsStill) {
    QkApplicationWindow window(32);
    window.setUiId(QkApplicationWindow::Popup);
    window.resize(20, 20);
    window.StartInContentRendering();
    EXPECT_TRUE(window.RenderThreadRunning());
    // A tick long after the last scene change ends the pacing thread.
    QThread::msleep(350);
    Tick(window);
    EXPECT_FALSE(window.RenderThreadRunning());
    // Counted after the thread has stopped; a tick already on its way may still be posted, hence
    // the allowance of one below.
    const size_t ticks = services.posted.size();
    QThread::msleep(100);
    EXPECT_LE(services.posted.size(), ticks + 1) << "at most the tick in flight";
    window.OnSceneChanged();
    EXPECT_TRUE(window.RenderThreadRunning()) << "a scene change restarts it";
    window.StopInContentRendering();
    // The second stop finds nothing running and must do no harm, and the window must still be able
    // to start afterwards.
    window.StopInContentRendering();
    window.StartInContentRendering();
    EXPECT_TRUE(window.RenderThreadRunning()) << "stop then start joins the old thread first";
    window.StopInContentRendering();
}

} // namespace
