// The GDI+ layer over cairo and pango: bitmaps from pixels and PNG streams,
// locked bits, compositing, transforms, scaling and text, saving through the
// image encoders, with the statuses GDI+ gives.
#include "gfx/gdiplus.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "testsupport/TestSupport.h"

namespace {

using namespace Gdiplus;

// Keeps GDI+ started for the length of one test and shuts it down with the same token. Tests that
// look at the state before startup must not use this fixture.
class GdiplusLayer : public testing::Test {
protected:
    void SetUp() override {
        // The default input already asks for version 1, the one the layer accepts.
        GdiplusStartupInput input;
        ASSERT_EQ(GdiplusStartup(&token_, &input, nullptr), Ok);
    }
    void TearDown() override { GdiplusShutdown(token_); }
    ULONG_PTR token_ = 0;
};

// Reads one pixel as ARGB, or returns a marker that no test here expects as a colour, so a refused
// read fails the comparison instead of passing as transparent black.
ARGB PixelAt(Bitmap& bitmap, INT x, INT y) {
    Color color;
    return bitmap.GetPixel(x, y, &color) == Ok ? color.GetValue() : 0xDEADBEEFu;
}

// The box of pixels whose alpha is not 0: left, top, right, bottom
// (exclusive); all -1 when there is none.
struct Ink {
    int left = -1, top = -1, right = -1, bottom = -1;
};
// Finds the box by reading each pixel in turn, which is slow but fine for small test pictures. A
// single inked pixel at (3, 2) gives left 3, top 2, right 4, bottom 3.
Ink InkOf(Bitmap& bitmap) {
    Ink ink;
    for (INT y = 0; y < INT(bitmap.GetHeight()); ++y)
        for (INT x = 0; x < INT(bitmap.GetWidth()); ++x)
            if (PixelAt(bitmap, x, y) >> 24) {
                // A later row may reach further left, so the left edge is compared every time.
                // Rows come in rising order, so the top is settled by the first hit and the bottom
                // simply follows the latest.
                if (ink.left < 0 || x < ink.left) ink.left = x;
                if (ink.top < 0) ink.top = y;
                ink.right = std::max(ink.right, x + 1);
                ink.bottom = y + 1;
            }
    return ink;
}

// Builds a PNG in memory with cairo, in one colour except for the first pixel, which shows whether
// a decoded picture is the right way round.
std::vector<uint8_t> PngOf(int width, int height, uint32_t premultipliedArgb) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    auto* data = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(surface));
    // Treats the rows as one run of pixels, which holds because a cairo ARGB32 row is exactly four
    // bytes per pixel wide.
    for (int i = 0; i < width * height; ++i) data[i] = premultipliedArgb;
    data[0] = 0xFF0000FFu; // the first pixel blue
    // The pixels were written behind cairo's back, so it has to be told before it reads the
    // surface again.
    cairo_surface_mark_dirty(surface);
    std::vector<uint8_t> png;
    // Cairo may deliver the file in several pieces, so the callback appends each one to the vector
    // passed as its closure.
    cairo_surface_write_to_png_stream(
        surface,
        [](void* closure, const unsigned char* bytes, unsigned int length) {
            auto* out = static_cast<std::vector<uint8_t>*>(closure);
            out->insert(out->end(), bytes, bytes + length);
            return CAIRO_STATUS_SUCCESS;
        },
        &png);
    cairo_surface_destroy(surface);
    return png;
}

TEST(GdiplusStartup, ObjectsNeedAStartUpOfVersionOne) {
    // Created on purpose before any startup; the checks further down come back to this object.
    Bitmap early(4, 4);
    EXPECT_EQ(early.GetLastStatus(), GdiplusNotInitialized);
    ULONG_PTR token = 0;
    GdiplusStartupInput input;
    input.GdiplusVersion = 2;
    EXPECT_EQ(GdiplusStartup(&token, &input, nullptr), UnsupportedGdiplusVersion);
    // The version is still 2 here, so this also shows that a missing token is reported ahead of an
    // unsupported version.
    EXPECT_EQ(GdiplusStartup(nullptr, &input, nullptr), InvalidParameter);
    input.GdiplusVersion = 1;
    ASSERT_EQ(GdiplusStartup(&token, &input, nullptr), Ok);
    Bitmap made(4, 4);
    EXPECT_EQ(made.GetLastStatus(), Ok);
    // Starting GDI+ afterwards does not repair the earlier bitmap, so drawing on it is still
    // refused.
    Graphics onEarly(&early);
    EXPECT_EQ(onEarly.Clear(Color(255, 0, 0, 0)), InvalidParameter) << "the bitmap was never made";
    GdiplusShutdown(token);
    // After the shutdown, new objects are refused just as they were before the startup.
    Bitmap late(4, 4);
    EXPECT_EQ(late.GetLastStatus(), GdiplusNotInitialized);
}

TEST_F(GdiplusLayer, BitmapsFromPixelsLockTheirBits) {
    struct Refused {
        const char* name;
        INT width, height;
        PixelFormat format;
    } refused[] = {{"no width", 0, 4, PixelFormat32bppARGB},
                   {"negative height", 4, -1, PixelFormat32bppARGB},
                   {"24 bits a pixel", 4, 4, 0x00021808}};
    for (const Refused& r : refused) {
        Bitmap bitmap(r.width, r.height, r.format);
        EXPECT_EQ(bitmap.GetLastStatus(), InvalidParameter) << r.name;
        // A refused bitmap reports no size, instead of repeating the one asked for.
        EXPECT_EQ(bitmap.GetWidth(), 0u) << r.name;
    }
    // Two rows of two pixels, a stride of 12 bytes: half-transparent red,
    // opaque green / transparent, opaque blue (B, G, R, A in memory).
    uint8_t pixels[24] = {0, 0, 255, 128, 0, 255, 0, 255, 9, 9, 9, 9, 0, 0, 0, 0, 255, 0, 0, 255, 9, 9, 9, 9};
    // Two pixels need 8 bytes a row, so a stride of 7 cannot hold them.
    Bitmap short_(2, 2, 7, PixelFormat32bppARGB, pixels);
    EXPECT_EQ(short_.GetLastStatus(), InvalidParameter) << "a stride shorter than a row";
    // Each row is 8 bytes of pixels and 4 bytes of filler. The nines would turn up as colour if
    // the stride were ignored.
    Bitmap bitmap(2, 2, 12, PixelFormat32bppARGB, pixels);
    ASSERT_EQ(bitmap.GetLastStatus(), Ok);
    // The bytes 0, 0, 255, 128 are B, G, R, A, which as one ARGB number read 0x80FF0000.
    EXPECT_EQ(PixelAt(bitmap, 0, 0), 0x80FF0000u);
    EXPECT_EQ(PixelAt(bitmap, 1, 1), 0xFF0000FFu);
    Color color;
    EXPECT_EQ(bitmap.GetPixel(2, 0, &color), InvalidParameter) << "one past the last column";

    BitmapData data{};
    const Rect lastColumn(1, 0, 1, 2);
    // Asks for premultiplied pixels. The column holds opaque green and opaque blue, for which
    // straight and premultiplied values are equal, so the comparison with the original bytes is
    // exact.
    ASSERT_EQ(bitmap.LockBits(&lastColumn, ImageLockModeRead, PixelFormat32bppPARGB, &data), Ok);
    EXPECT_EQ(data.Width, 1u);
    // The locked buffer is only as wide as the rectangle: one pixel, four bytes.
    EXPECT_EQ(data.Stride, 4);
    EXPECT_EQ(std::memcmp(data.Scan0, pixels + 4, 4), 0);
    // One lock at a time: a second is refused until the first is released, and releasing twice is
    // refused as well.
    EXPECT_EQ(bitmap.LockBits(nullptr, ImageLockModeRead, PixelFormat32bppARGB, &data), WrongState);
    ASSERT_EQ(bitmap.UnlockBits(&data), Ok);
    EXPECT_EQ(bitmap.UnlockBits(&data), WrongState);
    // Begins in column 1 and is two wide, so it ends at 3 in a picture of width 2.
    const Rect pastTheEdge(1, 0, 2, 2);
    EXPECT_EQ(bitmap.LockBits(&pastTheEdge, ImageLockModeRead, PixelFormat32bppARGB, &data), InvalidParameter);
    EXPECT_EQ(bitmap.GetLastStatus(), InvalidParameter);
    EXPECT_EQ(bitmap.GetLastStatus(), Ok) << "read and cleared";

    // The first pixel is half-transparent red. Straight alpha keeps red at 255, whereas
    // premultiplied values would show about 128.
    ASSERT_EQ(bitmap.LockBits(nullptr, ImageLockModeRead | ImageLockModeWrite, PixelFormat32bppARGB, &data), Ok);
    EXPECT_EQ(static_cast<uint8_t*>(data.Scan0)[3], 128) << "straight alpha";
    EXPECT_EQ(static_cast<uint8_t*>(data.Scan0)[2], 255) << "straight red";
    // A locked row is 8 bytes here, without the 4 bytes of filler that the original array had.
    static_cast<uint8_t*>(data.Scan0)[8 + 3] = 255; // the pixel below the red one, opaque black
    // The change reaches the bitmap on unlocking, because the lock was taken for writing too.
    ASSERT_EQ(bitmap.UnlockBits(&data), Ok);
    EXPECT_EQ(PixelAt(bitmap, 0, 1), 0xFF000000u);
}

TEST_F(GdiplusLayer, PngStreamsBecomeBitmaps) {
    const std::vector<uint8_t> png = PngOf(5, 3, 0xFF00FF00u);
    IStream* stream = SHCreateMemStream(png.data(), UINT(png.size()));
    ASSERT_TRUE(stream);
    STATSTG statistics{};
    ASSERT_EQ(stream->Stat(&statistics, STATFLAG_NONAME), S_OK);
    EXPECT_EQ(statistics.cbSize.QuadPart, png.size());
    // The returned bitmap belongs to the caller, hence the delete below; the stream stays the
    // test's own and is read again afterwards.
    Bitmap* bitmap = Bitmap::FromStream(stream);
    ASSERT_EQ(bitmap->GetLastStatus(), Ok);
    EXPECT_EQ(bitmap->GetWidth(), 5u);
    EXPECT_EQ(bitmap->GetHeight(), 3u);
    EXPECT_EQ(PixelAt(*bitmap, 0, 0), 0xFF0000FFu);
    EXPECT_EQ(PixelAt(*bitmap, 4, 2), 0xFF00FF00u);
    delete bitmap;

    uint8_t byte = 0;
    ULONG read = 7;
    // Decoding has consumed the whole stream, so nothing is left to read. The count starts at 7 to
    // show that it really is set to 0.
    EXPECT_EQ(stream->Read(&byte, 1, &read), S_FALSE) << "at the end";
    EXPECT_EQ(read, 0u);
    LARGE_INTEGER move{};
    // One byte before the start is not a position, so the seek is refused.
    move.QuadPart = -1;
    EXPECT_EQ(stream->Seek(move, STREAM_SEEK_SET, nullptr), STG_E_INVALIDFUNCTION);
    stream->Release();

    // Begins like a picture file of another kind but holds no picture, so recognising a signature
    // is not enough.
    const uint8_t notAPicture[] = "GIF89a and then nothing";
    IStream* garbage = SHCreateMemStream(notAPicture, sizeof notAPicture);
    Bitmap fromGarbage(garbage);
    EXPECT_EQ(fromGarbage.GetLastStatus(), InvalidParameter);
    garbage->Release();
    // Half of a valid PNG has a proper beginning but lacks the rest. It must be refused as a whole
    // instead of giving a partly filled bitmap.
    IStream* truncated = SHCreateMemStream(png.data(), UINT(png.size() / 2));
    Bitmap fromTruncated(truncated);
    EXPECT_EQ(fromTruncated.GetLastStatus(), InvalidParameter);
    truncated->Release();
}

TEST_F(GdiplusLayer, CompositingTransformsAndScaling) {
    Bitmap target(8, 8);
    Graphics graphics(&target);
    ASSERT_EQ(graphics.Clear(Color(255, 255, 0, 0)), Ok);
    // Half-transparent blue over opaque red should leave about 127 of red and 128 of blue, while
    // source copy puts down the brush's own value, alpha included.
    SolidBrush halfBlue(Color(128, 0, 0, 255));
    ASSERT_EQ(graphics.FillRectangle(&halfBlue, 0, 0, 4, 8), Ok);
    // Stays in force for the rest of this test, so the later pictures replace what lies below them
    // too.
    ASSERT_EQ(graphics.SetCompositingMode(CompositingModeSourceCopy), Ok);
    ASSERT_EQ(graphics.FillRectangle(&halfBlue, 4, 0, 4, 8), Ok);
    const ARGB over = PixelAt(target, 0, 0), copied = PixelAt(target, 4, 0);
    EXPECT_EQ(over >> 24, 255u) << "source over an opaque picture stays opaque";
    EXPECT_NEAR(int((over >> 16) & 0xFF), 127, 1);
    EXPECT_NEAR(int(over & 0xFF), 128, 1);
    EXPECT_EQ(copied, 0x800000FFu) << "source copy replaces";
    EXPECT_EQ(graphics.FillRectangle(nullptr, 0, 0, 1, 1), InvalidParameter);

    // A 2 x 1 picture (white, black) turned a quarter clockwise about the
    // target's origin after moving it by (4, 2): white at (3, 2), black below.
    uint8_t twoPixels[8] = {255, 255, 255, 255, 0, 0, 0, 255};
    Bitmap picture(2, 1, 8, PixelFormat32bppARGB, twoPixels);
    ASSERT_EQ(graphics.Clear(Color(0, 0, 0, 0)), Ok);
    // Each new transform applies before the ones already set, so the picture is turned first and
    // moved second. Turning takes (x, y) to (-y, x): the white pixel's square moves to x from -1
    // to 0, and adding (4, 2) puts it at (3, 2).
    ASSERT_EQ(graphics.TranslateTransform(4, 2), Ok);
    ASSERT_EQ(graphics.RotateTransform(90), Ok);
    ASSERT_EQ(graphics.DrawImage(&picture, 0, 0), Ok);
    EXPECT_EQ(PixelAt(target, 3, 2), 0xFFFFFFFFu);
    EXPECT_EQ(PixelAt(target, 3, 3), 0xFF000000u);
    EXPECT_EQ(PixelAt(target, 4, 2) >> 24, 0u) << "nothing where the unturned picture would be";
    // The drawing below counts from the untransformed origin.
    ASSERT_EQ(graphics.ResetTransform(), Ok);
    EXPECT_EQ(graphics.DrawImage(&target, 0, 0), InvalidParameter) << "not into itself";

    // Scaled: nearest neighbour doubles each pixel; bicubic keeps a uniform
    // picture uniform out to its edges.
    ASSERT_EQ(graphics.Clear(Color(0, 0, 0, 0)), Ok);
    ASSERT_EQ(graphics.SetInterpolationMode(InterpolationModeNearestNeighbor), Ok);
    // The 2 x 1 picture becomes 4 x 2: columns 0 and 1 are white, columns 2 and 3 black, and
    // column 4 is already outside.
    ASSERT_EQ(graphics.DrawImage(&picture, 0, 0, 4, 2), Ok);
    EXPECT_EQ(PixelAt(target, 1, 1), 0xFFFFFFFFu);
    EXPECT_EQ(PixelAt(target, 2, 0), 0xFF000000u);
    EXPECT_EQ(PixelAt(target, 4, 0) >> 24, 0u);
    uint8_t grey[4 * 4 * 4];
    // Every fourth byte is alpha and the rest are 100, which is 0x64 in the expected colour.
    for (size_t i = 0; i < sizeof grey; ++i) grey[i] = i % 4 == 3 ? 255 : 100;
    Bitmap uniform(4, 4, 16, PixelFormat32bppARGB, grey);
    ASSERT_EQ(graphics.SetInterpolationMode(InterpolationModeHighQualityBicubic), Ok);
    ASSERT_EQ(graphics.DrawImage(&uniform, 0, 0, 8, 8), Ok);
    // Samples corners, edges and the middle. A filter that mixed in transparent pixels from beyond
    // the picture would change the outer ones.
    for (INT y : {0, 3, 7})
        for (INT x : {0, 4, 7}) EXPECT_EQ(PixelAt(target, x, y), 0xFF646464u) << x << "," << y;

    // A source rectangle: the black pixel alone fills the destination; a
    // rectangle reaching above the picture leaves that part untouched.
    ASSERT_EQ(graphics.Clear(Color(0, 0, 0, 0)), Ok);
    ASSERT_EQ(graphics.SetInterpolationMode(InterpolationModeNearestNeighbor), Ok);
    // The source begins at column 1 and is one pixel wide, so the white pixel must not bleed into
    // the destination.
    ASSERT_EQ(graphics.DrawImage(&picture, Rect(0, 0, 4, 2), 1, 0, 1, 1, UnitPixel), Ok);
    EXPECT_EQ(PixelAt(target, 0, 0), 0xFF000000u);
    EXPECT_EQ(PixelAt(target, 3, 1), 0xFF000000u);
    EXPECT_EQ(PixelAt(target, 4, 0) >> 24, 0u);
    ASSERT_EQ(graphics.Clear(Color(0, 0, 0, 0)), Ok);
    // The source rows are -1 and 0. Row -1 does not exist, so target row 0 stays empty, and source
    // row 0 lands in target row 1.
    ASSERT_EQ(graphics.DrawImage(&picture, Rect(0, 0, 2, 2), 0, -1, 2, 2, UnitPixel), Ok);
    EXPECT_EQ(PixelAt(target, 0, 0) >> 24, 0u);
    EXPECT_EQ(PixelAt(target, 0, 1), 0xFFFFFFFFu);
    EXPECT_EQ(graphics.DrawImage(&picture, Rect(0, 0, 2, 2), 0, 0, 2, 1, UnitPoint), NotImplemented);
}

TEST_F(GdiplusLayer, TextDrawsInItsRectangleWithAlignmentAndFallback) {
    // Asking for a family by name fails when it is missing, while a font built from the same
    // missing name, below, falls back to another and keeps the style asked for.
    FontFamily missing(u"No Such Family At All");
    EXPECT_EQ(missing.GetLastStatus(), FontFamilyNotFound);
    FontFamily ui(u"Segoe UI");
    EXPECT_TRUE(ui.IsAvailable()) << "the free font stands in for the system's UI font";
    Font fallback(u"No Such Family At All", 20, FontStyleBold, UnitPixel);
    ASSERT_TRUE(fallback.IsAvailable());
    EXPECT_EQ(fallback.GetStyle(), FontStyleBold);
    Font zero(u"Segoe UI", 0, FontStyleRegular, UnitPixel);
    EXPECT_EQ(zero.GetLastStatus(), InvalidParameter);

    Bitmap target(200, 60);
    Graphics graphics(&target);
    graphics.SetTextRenderingHint(TextRenderingHintAntiAliasGridFit);
    SolidBrush white(Color(255, 255, 255, 255));
    StringFormat centred;
    centred.SetAlignment(StringAlignmentCenter);
    centred.SetLineAlignment(StringAlignmentCenter);
    // Spans 50 to 150 across and 10 to 50 down, so centred text should have its middle near (100,
    // 30).
    const RectF box(50, 10, 100, 40);
    ASSERT_EQ(graphics.DrawString(u"Record", -1, &fallback, box, &centred, &white), Ok);
    Ink ink = InkOf(target);
    // Also catches text that drew nothing at all, because the box is then -1 on every side.
    ASSERT_GE(ink.left, 50) << "nothing outside the layout";
    EXPECT_LE(ink.right, 150);
    // The tolerance is needed because the ink of the letters is not exactly centred within their
    // advance widths.
    EXPECT_NEAR((ink.left + ink.right) / 2.0, 100, 3);
    EXPECT_NEAR((ink.top + ink.bottom) / 2.0, 30, 4);

    // Without clearing, the ink of the previous text would be measured along with the next one.
    graphics.Clear(Color(0, 0, 0, 0));
    StringFormat far;
    far.SetAlignment(StringAlignmentFar);
    far.SetFormatFlags(StringFormatFlagsNoWrap);
    ASSERT_EQ(graphics.DrawString(u"12:34", -1, &fallback, box, &far, &white), Ok);
    ink = InkOf(target);
    EXPECT_NEAR(ink.right, 150, 3);
    graphics.Clear(Color(0, 0, 0, 0));
    // Far too narrow for the text, so whatever does not fit has to be cut off at column 30.
    const RectF narrow(0, 0, 30, 60);
    ASSERT_EQ(graphics.DrawString(u"A much longer text", -1, &fallback, narrow, nullptr, &white), Ok);
    ink = InkOf(target);
    EXPECT_LE(ink.right, 30) << "clipped to the layout";

    RectF shortBox, longBox;
    // An empty layout rectangle sets no limit, so this measures the text's natural width.
    ASSERT_EQ(graphics.MeasureString(u"00:00", -1, &fallback, RectF(), nullptr, &shortBox), Ok);
    ASSERT_EQ(graphics.MeasureString(u"00:00:00", -1, &fallback, RectF(), nullptr, &longBox), Ok);
    EXPECT_GT(longBox.Width, shortBox.Width);
    // A point is 1/72 inch, so at 96 dots per inch 15 points make 15 * 96 / 72 = 20 pixels.
    Font points(u"Segoe UI", 15, FontStyleRegular, UnitPoint);
    Font pixels(u"Segoe UI", 20, FontStyleRegular, UnitPixel);
    RectF inPoints, inPixels;
    graphics.MeasureString(u"Hg", -1, &points, RectF(), nullptr, &inPoints);
    graphics.MeasureString(u"Hg", -1, &pixels, RectF(), nullptr, &inPixels);
    EXPECT_EQ(inPoints.Height, inPixels.Height) << "15 points are 20 pixels";
    EXPECT_EQ(graphics.DrawString(u"x", -1, nullptr, box, nullptr, &white), InvalidParameter);
}

} // namespace

namespace imagefiles {

// A file decoded by ffmpeg to straight BGRA rows; empty when it cannot.
std::vector<uint8_t> DecodeWithFfmpeg(const std::filesystem::path& file) {
    const std::string command = "ffmpeg -v error -i '" + file.string() + "' -f rawvideo -pix_fmt bgra - 2>/dev/null";
    std::vector<uint8_t> out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        uint8_t buffer[65536];
        // Reads until the pipe is exhausted, since the output may arrive in pieces smaller than
        // the buffer.
        for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.insert(out.end(), buffer, buffer + n);
        // A failing exit status discards whatever was decoded so far, so a half-read picture
        // cannot pass as a result. It also covers a machine without ffmpeg, where the size check
        // then fails.
        if (pclose(pipe) != 0) out.clear();
    }
    return out;
}

} // namespace imagefiles

// Each encoder of the list writes a file that a real decoder reads back:
// the size, the opaque picture's colours (JPEG within its loss), and the
// encoders are found by their MIME type the way callers look them up.
TEST_F(GdiplusLayer, ImagesSaveThroughEachEncoderOfTheList) {
    UINT count = 0, size = 0;
    ASSERT_EQ(GetImageEncodersSize(&count, &size), Ok);
    ASSERT_EQ(count, 3u);
    // The buffer takes its size from the query because it holds more than the array of entries.
    // The encoder pointer looks into it, so it must outlive all use of the list.
    std::vector<uint8_t> buffer(size);
    auto* encoders = reinterpret_cast<ImageCodecInfo*>(buffer.data());
    // One byte too few is refused outright, not answered with a shortened list.
    EXPECT_EQ(GetImageEncoders(count, size - 1, encoders), InvalidParameter);
    ASSERT_EQ(GetImageEncoders(count, size, encoders), Ok);

    // 40 x 24: left half red, right half blue, opaque.
    constexpr int kW = 40, kH = 24;
    std::vector<uint8_t> pixels(kW * kH * 4);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            uint8_t* p = &pixels[(y * kW + x) * 4];
            // Byte 0 is blue and byte 2 is red, so swapped channels would exchange the two halves.
            p[0] = x < kW / 2 ? 0 : 255;
            p[1] = 0;
            p[2] = x < kW / 2 ? 255 : 0;
            p[3] = 255;
        }
    Bitmap bitmap(kW, kH, kW * 4, PixelFormat32bppARGB, pixels.data());
    // Has to start out empty, because the files in it are counted at the end.
    const std::filesystem::path folder = valtor::test::EmptyFolderInRoot("saved");

    const struct {
        const char16_t* mime;
        const char* file;
        // The largest difference allowed in any byte. PNG and BMP must match exactly, while JPEG
        // loses detail, above all at the sharp edge between red and blue.
        int tolerance;
    } cases[] = {{u"image/png", "shot.png", 0}, {u"image/bmp", "shot.bmp", 0}, {u"image/jpeg", "shot.jpg", 40}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const ImageCodecInfo* found = nullptr;
        for (UINT i = 0; i < count; ++i)
            if (std::u16string(encoders[i].MimeType) == c.mime) found = &encoders[i];
        ASSERT_NE(found, nullptr);
        const std::filesystem::path file = folder / c.file;
        ASSERT_EQ(bitmap.Save(file.u16string().c_str(), &found->Clsid), Ok);
        const std::vector<uint8_t> decoded = imagefiles::DecodeWithFfmpeg(file);
        // 40 * 24 * 4 = 3840 bytes. This must hold before the loop below indexes both arrays
        // together.
        ASSERT_EQ(decoded.size(), pixels.size());
        int worst = 0;
        for (size_t i = 0; i < decoded.size(); ++i) worst = std::max(worst, std::abs(decoded[i] - pixels[i]));
        EXPECT_LE(worst, c.tolerance);
    }

    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 3)
        << "nothing beside the pictures";

    // An unknown class id, and a folder that does not exist: the system's
    // error code stays for the caller.
    CLSID unknown{};
    EXPECT_EQ(bitmap.Save((folder / "x.png").u16string().c_str(), &unknown), UnknownImageFormat);
    const std::u16string missing = (folder / "no such folder" / "x.png").u16string();
    // Uses an encoder from the list, so the missing folder is the only thing wrong with this call.
    EXPECT_EQ(bitmap.Save(missing.c_str(), &encoders[2].Clsid), Win32Error);
    EXPECT_NE(GetLastError(), 0u);
    // The save with the unknown class id must not leave an empty file behind.
    EXPECT_FALSE(std::filesystem::exists(folder / "x.png"));
}
