// Presents of a picture in an allocation into windows: what the window keeps,
// what is refused before anything is read, and the picture on a real screen
// when the window is tied to an X window.
#include "KmtFixture.h"
#include "XvfbServer.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// SetUp gives this path to the catalogue and then opens it, so both uses must stay the same
// string; EscapeJson is needed because its backslashes would otherwise break the JSON.
const char* kPath = "\\\\?\\PCI#VEN_1EB5&DEV_7000#0#{1ca05180-a699-450a-9a0c-de4fbe3ddd89}";
constexpr UINT kPitch = 256; // 64 pixels a row

LRESULT CALLBACK PlainProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcW(h, m, w, l); }

class KmtPresent : public ::testing::Test {
protected:
    // The catalogue is put in place before OpenDevice asks for the path it lists. An ASSERT that
    // fails here ends SetUp early and skips the test body, but TearDown still runs.
    void SetUp() override {
        kmttest::UseCatalogue(std::string("{\"adapters\": [{\"path\": \"") + kmttest::EscapeJson(kPath) +
                              "\", \"gpus\": [{\"familyId\": 143}]}]}");
        o = kmttest::OpenDevice(kPath);
        D3DKMT_CREATECONTEXTVIRTUAL cv{o.device, 0, 1, 0, nullptr, 0, 0};
        ASSERT_EQ(D3DKMTCreateContextVirtual(&cv), 0);
        context = cv.hContext;
        // 32 rows of 256 bytes make 8192 bytes, exactly one full picture. The bounds cases below
        // count on there being no spare bytes after the last row.
        source = kmttest::AllocateBytes(o.device, kPitch * 32);
        D3DKMT_LOCK lock{o.device, source, 0, nullptr};
        ASSERT_EQ(D3DKMTLock(&lock), 0);
        // Pixel (x, y) holds B = x, G = y, R = 0x80, A = 0xFF.
        auto* bytes = static_cast<uint8_t*>(lock.pData);
        for (uint32_t y = 0; y < 32; ++y) {
            for (uint32_t x = 0; x < 64; ++x) {
                // Read as a little-endian 32-bit value a pixel is 0xFF80yyxx, so each one tells
                // its own position: (63, 31) reads 0xFF801F3F.
                uint8_t* p = bytes + y * kPitch + x * 4;
                p[0] = uint8_t(x);
                p[1] = uint8_t(y);
                p[2] = 0x80;
                p[3] = 0xFF;
            }
        }
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = PlainProc;
        wc.lpszClassName = u"KmtPresentTarget";
        // The result is left unchecked because SetUp runs for every test, and a class registered
        // by an earlier test in the same process makes a repeated registration fail. The window
        // check below catches a class that is really absent.
        RegisterClassExW(&wc);
        // The window has the size of the source picture, so a present of {0, 0, 64, 32} covers it
        // and Picture is expected to report 64 x 32.
        window =
            CreateWindowExW(0, u"KmtPresentTarget", u"", WS_VISIBLE, 0, 0, 64, 32, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override {
        // The window is null when SetUp stopped before creating it, or when a test closed it
        // itself and cleared the field.
        if (window != nullptr) {
            DestroyWindow(window);
        }
    }
    // Builds a present that is valid as long as its rectangles are; tests then spoil one field at
    // a time. Only the pointer to the rectangles is stored, so the array must outlive the
    // D3DKMTPresent call. Fields not set here, such as SourceOffset, stay zero.
    D3DKMT_PRESENT Args(const RECT* rects, UINT count) const {
        D3DKMT_PRESENT a{};
        a.hContext = context;
        a.hWindow = window;
        a.hSource = source;
        a.Flags = 0x20C1;
        a.SubRectCnt = count;
        a.pSrcSubRects = rects;
        a.SourcePitch = kPitch;
        a.SourceFormat = KMT_PRESENT_FORMAT_B8G8R8A8;
        return a;
    }
    // Asks twice: the call without a buffer yields the size in bytes and the dimensions, the
    // second fills the vector. Rows are tightly packed, so pixel (x, y) is at index y * width + x.
    std::vector<uint32_t> Picture(uint32_t* width, uint32_t* height) const {
        const uint32_t bytes = KmtReadWindowPicture(window, width, height, nullptr, 0);
        std::vector<uint32_t> pixels(bytes / 4);
        KmtReadWindowPicture(window, nullptr, nullptr, pixels.data(), bytes);
        return pixels;
    }

    // A 64 x 32 X window at (20, 10) of the server's width x height
    // display, whose background is filled with 0x123456, tied to the window.
    struct XTie {
        Display* dpy = nullptr;
        Window xw = 0;
        uint32_t display = 0;
    };
    // Returns void because the ASSERT macros need it. A failed one leaves only this function, so
    // callers wrap the call in ASSERT_NO_FATAL_FAILURE to stop as well. The caller closes the
    // connection left in tie.
    void TieToXWindow(const gfx::test::XvfbServer& server, int width, int height, XTie* tie) {
        ASSERT_FALSE(server.Name().empty()) << "Xvfb did not start";
        ASSERT_TRUE(server.Fill(0, 0, width, height, 0x123456));
        tie->dpy = XOpenDisplay(server.Name().c_str());
        ASSERT_NE(tie->dpy, nullptr);
        // The border width of 0 puts the first picture pixel exactly at (20, 10). The green
        // background differs from both the backdrop and the picture, so a window left unpainted
        // shows in the screenshot.
        tie->xw = XCreateSimpleWindow(tie->dpy, DefaultRootWindow(tie->dpy), 20, 10, 64, 32, 0, 0, 0x00FF00);
        XMapWindow(tie->dpy, tie->xw);
        // Waits until the server has handled the create and map requests, since KmtLinkWindow is
        // given a display number and a window id, not this connection.
        XSync(tie->dpy, False);
        // Drops the leading colon of the name: ":99" gives 99.
        tie->display = uint32_t(std::stoul(server.Name().substr(1)));
        ASSERT_TRUE(KmtLinkWindow(window, tie->display, tie->xw));
    }

    kmttest::Opened o;
    D3DKMT_HANDLE context = 0;
    D3DKMT_HANDLE source = 0;
    HWND window = nullptr;
};

TEST_F(KmtPresent, WindowKeepsThePresentedRectanglesInPlace) {
    const RECT rects[] = {{0, 0, 64, 32}};
    D3DKMT_PRESENT a = Args(rects, 1);
    ASSERT_EQ(D3DKMTPresent(&a), KMT_STATUS_SUCCESS);
    uint32_t w = 0, h = 0;
    std::vector<uint32_t> pixels = Picture(&w, &h);
    ASSERT_EQ(w, 64u);
    ASSERT_EQ(h, 32u);
    EXPECT_EQ(pixels[0], 0xFF800000u);
    EXPECT_EQ(pixels[31 * 64 + 63], 0xFF801F3Fu);
    EXPECT_EQ(KmtPresentCount(), 1u);

    // Red and blue swap places for pictures stored R first; a sub-rectangle
    // changes only its own pixels.
    const RECT part[] = {{10, 4, 12, 6}};
    // The bytes at (10, 4) are 0A 04 80 FF. Taken R first they mean R = 0x0A and B = 0x80, hence
    // 0xFF0A0480. Right and bottom are exclusive, so column 12 and row 6 keep the first present's
    // pixels.
    a = Args(part, 1);
    a.SourceFormat = KMT_PRESENT_FORMAT_R8G8B8A8;
    ASSERT_EQ(D3DKMTPresent(&a), KMT_STATUS_SUCCESS);
    pixels = Picture(&w, &h);
    EXPECT_EQ(pixels[4 * 64 + 10], 0xFF0A0480u);
    EXPECT_EQ(pixels[5 * 64 + 11], 0xFF0B0580u);
    EXPECT_EQ(pixels[4 * 64 + 12], 0xFF80040Cu) << "right of the rectangle";
    EXPECT_EQ(pixels[6 * 64 + 10], 0xFF80060Au) << "below the rectangle";
}

// A rectangle fits when offset + (bottom - 1) * pitch + right * 4 is at most 8192. The full
// picture gives 31 * 256 + 256 = 8192; an offset of 4 makes it 8196, and narrowing to 63 pixels
// brings it back to 8192. A row of 65 pixels needs 260 bytes, more than the pitch.
TEST_F(KmtPresent, PresentsThatWouldReadOutsideTheSourceAreRefusedWhole) {
    // 8 KiB of source: 32 rows of 256 bytes.
    struct Case {
        const char* what;
        RECT rect;
        UINT pitch;
        uint64_t offset;
        NTSTATUS status;
    };
    const Case cases[] = {
        {"last row ends at the allocation's end", {0, 0, 64, 32}, kPitch, 0, KMT_STATUS_SUCCESS},
        {"one row more", {0, 0, 64, 33}, kPitch, 0, KMT_STATUS_INVALID_PARAMETER},
        {"offset pushes the last byte out", {0, 0, 64, 32}, kPitch, 4, KMT_STATUS_INVALID_PARAMETER},
        {"offset keeps it in", {0, 0, 63, 32}, kPitch, 4, KMT_STATUS_SUCCESS},
        {"pitch shorter than a row", {0, 0, 65, 1}, kPitch, 0, KMT_STATUS_INVALID_PARAMETER},
        {"empty rectangle", {5, 5, 5, 9}, kPitch, 0, KMT_STATUS_INVALID_PARAMETER},
        {"negative corner", {-1, 0, 4, 4}, kPitch, 0, KMT_STATUS_INVALID_PARAMETER},
        {"offset beyond the allocation", {0, 0, 1, 1}, kPitch, 1ull << 40, KMT_STATUS_INVALID_PARAMETER},
    };
    uint32_t presented = 0;
    for (const Case& c : cases) {
        D3DKMT_PRESENT a = Args(&c.rect, 1);
        a.SourcePitch = c.pitch;
        a.SourceOffset = c.offset;
        EXPECT_EQ(D3DKMTPresent(&a), c.status) << c.what;
        presented += c.status == KMT_STATUS_SUCCESS ? 1 : 0;
    }
    // Only successful presents may raise the count. It is compared as an absolute number, so it
    // has to start at zero for each test.
    EXPECT_EQ(KmtPresentCount(), presented);

    // The first rectangle is valid alone; the second would end at 39 * 256 + 16 = 10000 bytes.
    // Passing a count of 1 therefore gives the later cases a good rectangle, leaving the altered
    // field as the only reason to refuse.
    const RECT good[] = {{0, 0, 4, 4}, {0, 0, 4, 40}};
    D3DKMT_PRESENT a = Args(good, 2);
    EXPECT_EQ(D3DKMTPresent(&a), KMT_STATUS_INVALID_PARAMETER) << "a bad second rectangle";
    a = Args(good, 0);
    EXPECT_EQ(D3DKMTPresent(&a), KMT_STATUS_INVALID_PARAMETER) << "no rectangle";
    a = Args(good, 1);
    a.SourceFormat = 2;
    EXPECT_EQ(D3DKMTPresent(&a), KMT_STATUS_INVALID_PARAMETER) << "unknown pixel order";
    a = Args(good, 1);
    // A live handle of the wrong kind, so checking merely that the handle exists would not be
    // enough.
    a.hSource = context;
    EXPECT_EQ(D3DKMTPresent(&a), KMT_STATUS_INVALID_PARAMETER) << "not an allocation";
    a = Args(good, 1);
    a.hContext = source;
    EXPECT_EQ(D3DKMTPresent(&a), KMT_STATUS_INVALID_PARAMETER) << "not a context";
    a = Args(good, 1);
    a.hWindowSurface = 7;
    EXPECT_EQ(D3DKMTPresent(&a), KMT_STATUS_INVALID_PARAMETER) << "a window surface never handed out";
    EXPECT_EQ(KmtPresentCount(), presented);

    DestroyWindow(window);
    a = Args(good, 1);
    EXPECT_EQ(D3DKMTPresent(&a), KMT_STATUS_INVALID_PARAMETER) << "a closed window";
    // Cleared only after Args has copied the stale handle into the present, and so that TearDown
    // does not destroy the window again.
    window = nullptr;
}

TEST_F(KmtPresent, TiedXWindowShowsThePresentedPicture) {
    gfx::test::XvfbServer server(320, 200);
    XTie tie;
    ASSERT_NO_FATAL_FAILURE(TieToXWindow(server, 320, 200, &tie));
    Display* dpy = tie.dpy;
    const Window xw = tie.xw;
    const uint32_t display = tie.display;

    const RECT rects[] = {{0, 0, 64, 32}};
    D3DKMT_PRESENT a = Args(rects, 1);
    // The screenshot follows without any wait, so the picture must have reached the X server by
    // the time the present returns.
    ASSERT_EQ(D3DKMTPresent(&a), KMT_STATUS_SUCCESS);

    // The screenshot of the root window shows the picture where the X window is.
    XImage* shot = XGetImage(dpy, DefaultRootWindow(dpy), 0, 0, 320, 200, AllPlanes, ZPixmap);
    ASSERT_NE(shot, nullptr);
    // The mask keeps the 24 colour bits, as the picture's alpha has no place in the comparison.
    EXPECT_EQ(XGetPixel(shot, 20, 10) & 0xFFFFFF, 0x800000u);
    EXPECT_EQ(XGetPixel(shot, 20 + 63, 10 + 31) & 0xFFFFFF, 0x801F3Fu);
    EXPECT_EQ(XGetPixel(shot, 20 + 5, 10 + 7) & 0xFFFFFF, 0x800705u);
    EXPECT_EQ(XGetPixel(shot, 19, 10) & 0xFFFFFF, 0x123456u) << "outside the window";
    XDestroyImage(shot);

    // Once the X window is gone the present still reaches the window.
    XDestroyWindow(dpy, xw);
    // Makes sure the server has destroyed the window before the next present tries to draw to it.
    XSync(dpy, False);
    EXPECT_EQ(D3DKMTPresent(&a), KMT_STATUS_SUCCESS);
    EXPECT_TRUE(KmtLinkWindow(window, display, 0));
    XCloseDisplay(dpy);
}

// What GDI draws into a window (SetDIBitsToDevice on its own context) lands
// in the same picture presents leave, over what was presented, and on the
// tied X window; it is no present.
TEST_F(KmtPresent, GdiDrawingIntoTheWindowJoinsItsPresentedPicture) {
    gfx::test::XvfbServer server(160, 100);
    XTie tie;
    ASSERT_NO_FATAL_FAILURE(TieToXWindow(server, 160, 100, &tie));
    Display* dpy = tie.dpy;
    const Window xw = tie.xw;

    const RECT rects[] = {{0, 0, 64, 32}};
    D3DKMT_PRESENT a = Args(rects, 1);
    ASSERT_EQ(D3DKMTPresent(&a), KMT_STATUS_SUCCESS);

    // A 3 x 2 top-down bitmap at (5, 7); its right column falls outside a
    // window drawn at (62, 30), so only two columns land there.
    const uint32_t bits[] = {0xFF0000AA, 0xFF0000BB, 0xFF0000CC, 0xFF00AA00, 0xFF00BB00, 0xFF00CC00};
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = 3;
    // A negative height marks the rows as top-down, so bits[0] is the top left pixel and bits[5]
    // lands at (7, 8) when drawn at (5, 7).
    info.bmiHeader.biHeight = -2;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    HDC dc = GetDC(window);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(SetDIBitsToDevice(dc, 5, 7, 3, 2, 0, 0, 0, 2, bits, &info, DIB_RGB_COLORS), 2);
    // The return value counts scan lines, not pixels: both rows 30 and 31 are inside, so it stays
    // 2 although column 64 is cut off. Pixel (63, 31) gets the second column of the second row,
    // 0xFF00BB00.
    EXPECT_EQ(SetDIBitsToDevice(dc, 62, 30, 3, 2, 0, 0, 0, 2, bits, &info, DIB_RGB_COLORS), 2);
    EXPECT_EQ(ReleaseDC(window, dc), 1);

    uint32_t w = 0, h = 0;
    const std::vector<uint32_t> pixels = Picture(&w, &h);
    ASSERT_EQ(w, 64u);
    ASSERT_EQ(h, 32u);
    EXPECT_EQ(pixels[7 * 64 + 5], 0xFF0000AAu);
    EXPECT_EQ(pixels[8 * 64 + 7], 0xFF00CC00u);
    EXPECT_EQ(pixels[7 * 64 + 8], 0xFF800708u) << "the presented picture beside the bitmap";
    EXPECT_EQ(pixels[31 * 64 + 63], 0xFF00BB00u) << "clipped at the client area's corner";
    EXPECT_EQ(KmtPresentCount(), 1u);

    XImage* shot = XGetImage(dpy, DefaultRootWindow(dpy), 0, 0, 160, 100, AllPlanes, ZPixmap);
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(XGetPixel(shot, 20 + 5, 10 + 7) & 0xFFFFFF, 0x0000AAu);
    EXPECT_EQ(XGetPixel(shot, 20 + 7, 10 + 8) & 0xFFFFFF, 0x00CC00u);
    EXPECT_EQ(XGetPixel(shot, 20 + 8, 10 + 7) & 0xFFFFFF, 0x800708u);
    // Without clipping, the bitmap's last pixel, 0x00CC00, would show here.
    EXPECT_EQ(XGetPixel(shot, 20 + 64, 10 + 31) & 0xFFFFFF, 0x123456u) << "nothing drawn beyond the window";
    XDestroyImage(shot);
    XDestroyWindow(dpy, xw);
    XCloseDisplay(dpy);
}

} // namespace
