// The chat panel's text device: the imaging factory through COM, its
// bitmaps, PNG decoding and conversion; Direct2D targets on imaging bitmaps
// with brushes, bitmaps and the draw-state rule; DirectWrite layouts with
// ranges, metrics, drawing effects and inline objects.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "gfx/d2d1.h"
#include "gfx/dwrite.h"
#include "gfx/wincodec.h"
#include "testsupport/TestSupport.h"

namespace {

// Holds one COM reference and releases it on destruction. operator& hands out the bare slot
// without releasing what it holds, so a Ref should be filled by one successful call only.
template <typename T> struct Ref {
    T* p = nullptr;
    ~Ref() {
        if (p) p->Release();
    }
    T** operator&() { return &p; }
    T* operator->() { return p; }
    operator T*() { return p; }
};

// The channels lie in the memory order of the 32-bit BGRA formats, so an array of these can be
// passed as the byte buffer of CopyPixels.
struct Pixel {
    BYTE b, g, r, a;
};

class TextDevice : public testing::Test {
protected:
    // The order matters: the imaging factory is refused on a thread without COM, so CoInitializeEx
    // comes first. It is checked with SUCCEEDED rather than S_OK because COM answers S_FALSE when
    // the thread was already initialised.
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_DISABLE_OLE1DDE)));
        ASSERT_EQ(CoCreateInstance(CLSID_WICImagingFactory2, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                   reinterpret_cast<void**>(&wic.p)),
                  S_OK);
        ASSERT_EQ(D2D1CreateFactory(D2D1_FACTORY_TYPE_SINGLE_THREADED, IID_ID2D1Factory, nullptr,
                                    reinterpret_cast<void**>(&d2d.p)),
                  S_OK);
        ASSERT_EQ(DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, IID_IDWriteFactory,
                                      reinterpret_cast<IUnknown**>(&dwrite.p)),
                  S_OK);
    }
    void TearDown() override { CoUninitialize(); }

    // A premultiplied target of the size with its bitmap.
    void MakeTarget(UINT width, UINT height) {
        // The target renders straight into this bitmap, which is why Pixels() can read the results
        // back from it. Both sides must be premultiplied BGRA; a bitmap with straight alpha is
        // refused.
        ASSERT_EQ(wic->CreateBitmap(width, height, GUID_WICPixelFormat32bppPBGRA, WICBitmapCacheOnLoad, &bitmap), S_OK);
        const auto properties =
            D2D1::RenderTargetProperties(D2D1_RENDER_TARGET_TYPE_DEFAULT,
                                         D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED));
        ASSERT_EQ(d2d->CreateWicBitmapRenderTarget(bitmap, properties, &target), S_OK);
    }
    // Rows are copied without padding, so the pixel at (x, y) is element y * w + x. In a 4-wide
    // bitmap, element 7 is the last pixel of the second row.
    std::vector<Pixel> Pixels() {
        UINT w = 0, h = 0;
        bitmap->GetSize(&w, &h);
        std::vector<Pixel> out(size_t(w) * h);
        EXPECT_EQ(bitmap->CopyPixels(nullptr, w * 4, UINT(out.size() * 4), reinterpret_cast<BYTE*>(out.data())), S_OK);
        return out;
    }
    // Needs MakeTarget first, because the brush is created by the target. The colour is given with
    // straight alpha, and the pixels it leaves are premultiplied.
    Ref<ID2D1SolidColorBrush> Brush(FLOAT r, FLOAT g, FLOAT b, FLOAT a = 1) {
        Ref<ID2D1SolidColorBrush> brush;
        EXPECT_EQ(target->CreateSolidColorBrush(D2D1::ColorF(r, g, b, a), nullptr, &brush), S_OK);
        return brush;
    }
    // Callers pass a maxWidth of 0 for text that should stay on one line, and a positive one to
    // make it wrap. The format is released on return, so the layout has to carry on without the
    // caller's reference to it.
    Ref<IDWriteTextLayout> Layout(const std::u16string& text, FLOAT size, FLOAT maxWidth) {
        Ref<IDWriteTextFormat> format;
        EXPECT_EQ(dwrite->CreateTextFormat(u"Segoe UI", nullptr, DWRITE_FONT_WEIGHT_NORMAL, DWRITE_FONT_STYLE_NORMAL,
                                           DWRITE_FONT_STRETCH_NORMAL, size, u"en-us", &format),
                  S_OK);
        Ref<IDWriteTextLayout> layout;
        EXPECT_EQ(dwrite->CreateTextLayout(text.c_str(), UINT32(text.size()), format, maxWidth, 0, &layout), S_OK);
        return layout;
    }

    // Members are destroyed in reverse order: the target goes before the bitmap it draws into, and
    // the factories go last.
    Ref<IWICImagingFactory> wic;
    Ref<ID2D1Factory> d2d;
    Ref<IDWriteFactory> dwrite;
    Ref<IWICBitmap> bitmap;
    Ref<ID2D1RenderTarget> target;
};

// A plain TEST, not TEST_F, so the fixture's SetUp does not initialise COM here. It also depends
// on the fixture's TearDown balancing each initialisation when other tests ran earlier on this
// thread.
TEST(TextDeviceCom, TheImagingFactoryNeedsComOnTheThread) {
    IWICImagingFactory* factory = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_WICImagingFactory2, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                               reinterpret_cast<void**>(&factory)),
              CO_E_NOTINITIALIZED);
    EXPECT_EQ(factory, nullptr);
}

TEST_F(TextDevice, BitmapsCopyAndLockTheirPixels) {
    ASSERT_EQ(wic->CreateBitmap(3, 2, GUID_WICPixelFormat32bppPBGRA, WICBitmapCacheOnLoad, &bitmap), S_OK);
    {
        // The lock lives in its own block because it must be released before CopyPixels reads the
        // bitmap below. While it is held, even a second lock for reading is turned away.
        Ref<IWICBitmapLock> lock;
        ASSERT_EQ(bitmap->Lock(nullptr, WICBitmapLockWrite, &lock), S_OK);
        Ref<IWICBitmapLock> second;
        EXPECT_EQ(bitmap->Lock(nullptr, WICBitmapLockRead, &second), WINCODEC_ERR_ALREADYLOCKED);
        UINT size = 0, stride = 0;
        BYTE* data = nullptr;
        ASSERT_EQ(lock->GetDataPointer(&size, &data), S_OK);
        ASSERT_EQ(lock->GetStride(&stride), S_OK);
        // Three pixels of 4 bytes give a stride of 12, and two such rows give 24 bytes.
        EXPECT_EQ(stride, 12u);
        EXPECT_EQ(size, 24u);
        // Each byte holds its own offset, so a value read back tells where it came from.
        for (UINT i = 0; i < size; ++i) data[i] = BYTE(i);
    }
    // The last row needs only its own pixels, not a whole stride.
    const WICRect row{1, 1, 2, 1};
    BYTE out[8] = {};
    // The rectangle starts at column 1 of row 1, offset 12 + 4 = 16. Its single row of two pixels
    // needs 8 bytes, whatever the stride of 100 says; 7 is one too few.
    EXPECT_EQ(bitmap->CopyPixels(&row, 100, 8, out), S_OK);
    EXPECT_EQ(out[0], 16);
    EXPECT_EQ(bitmap->CopyPixels(&row, 100, 7, out), E_INVALIDARG);
    // Columns 2 and 3 are asked for, but the bitmap is 3 wide, so the rectangle is refused rather
    // than clipped.
    const WICRect outside{2, 1, 2, 1};
    EXPECT_EQ(bitmap->CopyPixels(&outside, 100, 8, out), E_INVALIDARG);
    Ref<IWICBitmap> odd;
    EXPECT_EQ(wic->CreateBitmap(2, 2, GUID{}, WICBitmapCacheOnLoad, &odd), WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT);
}

TEST_F(TextDevice, PngFilesDecodeAndConvertBetweenAlphaForms) {
    const std::string path = (valtor::test::EmptyFolderInRoot("emotes") / "emote.png").string();
    cairo_surface_t* png = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 2, 1);
    auto* px = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(png));
    px[0] = 0x80800000u; // red at half alpha, premultiplied
    px[1] = 0xFF0000FFu; // opaque blue
    // Cairo has to be told that the pixels were changed behind its back before it uses the surface
    // again.
    cairo_surface_mark_dirty(png);
    ASSERT_EQ(cairo_surface_write_to_png(png, path.c_str()), CAIRO_STATUS_SUCCESS);
    cairo_surface_destroy(png);

    // Widening byte by byte keeps the path intact as long as it is plain ASCII.
    std::u16string wide(path.begin(), path.end());
    Ref<IWICBitmapDecoder> decoder;
    ASSERT_EQ(
        wic->CreateDecoderFromFilename(wide.c_str(), nullptr, GENERIC_READ, WICDecodeMetadataCacheOnLoad, &decoder),
        S_OK);
    Ref<IWICBitmapFrameDecode> frame;
    ASSERT_EQ(decoder->GetFrame(0, &frame), S_OK);
    Ref<IWICBitmapFrameDecode> none;
    // A PNG has a single frame, so index 1 is already out of range.
    EXPECT_EQ(decoder->GetFrame(1, &none), WINCODEC_ERR_VALUEOUTOFRANGE);
    Ref<IWICFormatConverter> straight;
    ASSERT_EQ(wic->CreateFormatConverter(&straight), S_OK);
    // PNG stores straight alpha, so the red written as 0x80 at alpha 0x80 comes back as 0x80 * 255
    // / 0x80 = 255, with alpha still 128.
    ASSERT_EQ(straight->Initialize(frame, GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone, nullptr, 0,
                                   WICBitmapPaletteTypeMedianCut),
              S_OK);
    Pixel out[2] = {};
    ASSERT_EQ(straight->CopyPixels(nullptr, 8, 8, reinterpret_cast<BYTE*>(out)), S_OK);
    EXPECT_EQ(out[0].r, 255);
    EXPECT_EQ(out[0].a, 128);
    EXPECT_EQ(out[1].b, 255);
    Ref<IWICFormatConverter> premultiplied;
    ASSERT_EQ(wic->CreateFormatConverter(&premultiplied), S_OK);
    // Converters chain: this one takes the first converter as its source and multiplies alpha back
    // in, giving 255 * 128 / 255 = 128 for red.
    ASSERT_EQ(premultiplied->Initialize(straight, GUID_WICPixelFormat32bppPBGRA, WICBitmapDitherTypeNone, nullptr, 0,
                                        WICBitmapPaletteTypeMedianCut),
              S_OK);
    ASSERT_EQ(premultiplied->CopyPixels(nullptr, 8, 8, reinterpret_cast<BYTE*>(out)), S_OK);
    EXPECT_EQ(out[0].r, 128);

    Ref<IWICBitmapDecoder> missing;
    const std::u16string gone = wide + u".gone";
    EXPECT_EQ(
        wic->CreateDecoderFromFilename(gone.c_str(), nullptr, GENERIC_READ, WICDecodeMetadataCacheOnLoad, &missing),
        HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    // This file exists but holds no picture, so the failure must differ from the one for a missing
    // file: no decoder is found for it.
    const std::string text = path + ".txt";
    FILE* f = fopen(text.c_str(), "wb");
    fputs("not a picture", f);
    fclose(f);
    const std::u16string wideText(text.begin(), text.end());
    EXPECT_EQ(
        wic->CreateDecoderFromFilename(wideText.c_str(), nullptr, GENERIC_READ, WICDecodeMetadataCacheOnLoad, &missing),
        WINCODEC_ERR_COMPONENTNOTFOUND);
}

TEST_F(TextDevice, TargetsDrawIntoTheirBitmapBetweenBeginAndEnd) {
    MakeTarget(4, 2);
    auto green = Brush(0, 1, 0, 0.5f);
    target->BeginDraw();
    target->Clear(nullptr);
    target->FillRectangle(D2D1::RectF(0, 0, 2, 2), green);
    EXPECT_EQ(target->EndDraw(nullptr, nullptr), S_OK);
    auto px = Pixels();
    // Half of 255 is 127.5, which rounds to 128. Green equals alpha because the bitmap is
    // premultiplied.
    EXPECT_EQ(px[0].g, 128);
    EXPECT_EQ(px[0].a, 128);
    // The rectangle ends before column 2, so this pixel keeps the transparent black that
    // Clear(nullptr) left.
    EXPECT_EQ(px[2].a, 0);
    // Outside the pair nothing is drawn, and the end says so.
    target->FillRectangle(D2D1::RectF(2, 0, 4, 2), green);
    EXPECT_EQ(Pixels()[2].a, 0);
    // The stray fill is remembered and reported by the next EndDraw, even though this pair draws
    // nothing itself. Reporting it also clears it, so the pair after that succeeds.
    target->BeginDraw();
    EXPECT_EQ(target->EndDraw(nullptr, nullptr), D2DERR_WRONG_STATE);
    target->BeginDraw();
    EXPECT_EQ(target->EndDraw(nullptr, nullptr), S_OK);

    Ref<IWICBitmap> straight;
    ASSERT_EQ(wic->CreateBitmap(4, 2, GUID_WICPixelFormat32bppBGRA, WICBitmapCacheOnLoad, &straight), S_OK);
    Ref<ID2D1RenderTarget> refused;
    EXPECT_EQ(d2d->CreateWicBitmapRenderTarget(straight, D2D1::RenderTargetProperties(), &refused),
              D2DERR_UNSUPPORTED_PIXEL_FORMAT);
}

TEST_F(TextDevice, BitmapsDrawScaledIntoTheirRectangle) {
    MakeTarget(4, 2);
    Ref<IWICBitmap> source;
    ASSERT_EQ(wic->CreateBitmap(2, 1, GUID_WICPixelFormat32bppPBGRA, WICBitmapCacheOnLoad, &source), S_OK);
    {
        // The block releases the write lock before the target reads the source bitmap.
        Ref<IWICBitmapLock> lock;
        ASSERT_EQ(source->Lock(nullptr, WICBitmapLockWrite, &lock), S_OK);
        UINT size = 0;
        BYTE* data = nullptr;
        lock->GetDataPointer(&size, &data);
        // In b, g, r, a order these are an opaque red pixel and an opaque blue one.
        const Pixel two[2] = {{0, 0, 255, 255}, {255, 0, 0, 255}};
        std::memcpy(data, two, sizeof two);
    }
    Ref<ID2D1Bitmap> picture;
    ASSERT_EQ(target->CreateBitmapFromWicBitmap(source, nullptr, &picture), S_OK);
    EXPECT_EQ(picture->GetSize().width, 2.0f);
    target->BeginDraw();
    target->Clear(nullptr);
    // The 2 x 1 source doubles in both directions: columns 0 and 1 turn red, 2 and 3 blue, in both
    // rows. Nearest neighbour keeps the border sharp, so exact values can be compared.
    const auto whole = D2D1::RectF(0, 0, 4, 2);
    target->DrawBitmap(picture, &whole, 1.0f, D2D1_BITMAP_INTERPOLATION_MODE_NEAREST_NEIGHBOR, nullptr);
    ASSERT_EQ(target->EndDraw(nullptr, nullptr), S_OK);
    auto px = Pixels();
    EXPECT_EQ(px[0].r, 255);
    EXPECT_EQ(px[1].r, 255);
    EXPECT_EQ(px[2].b, 255);
    EXPECT_EQ(px[7].b, 255);
    // The right half of the source alone fills the target.
    const auto right = D2D1::RectF(1, 0, 2, 1);
    target->BeginDraw();
    // There is no Clear this time; the opaque blue has to cover the red of the first drawing.
    // Linear filtering must also stay inside the source rectangle, or the red neighbour would
    // bleed into column 0.
    target->DrawBitmap(picture, &whole, 1.0f, D2D1_BITMAP_INTERPOLATION_MODE_LINEAR, &right);
    ASSERT_EQ(target->EndDraw(nullptr, nullptr), S_OK);
    px = Pixels();
    EXPECT_EQ(px[0].b, 255);
    EXPECT_EQ(px[0].r, 0);
}

// Ink columns of the colour: the leftmost and rightmost x whose pixels are
// mostly that channel.
std::pair<int, int> InkColumns(const std::vector<Pixel>& px, int width, bool red) {
    int left = -1, right = -1;
    for (size_t i = 0; i < px.size(); ++i) {
        const Pixel& p = px[i];
        if (p.a < 128) continue;
        // The pixels are premultiplied, so a half-covered red edge holds only about 128 and fails
        // the test for more than 200. Just the nearly solid parts of the glyphs count.
        const bool isRed = p.r > 200 && p.g < 60 && p.b < 60;
        const bool isWhite = p.r > 200 && p.g > 200 && p.b > 200;
        if (red ? !isRed : !isWhite) continue;
        const int x = int(i % size_t(width));
        if (left < 0 || x < left) left = x;
        if (x > right) right = x;
    }
    return {left, right};
}

TEST_F(TextDevice, LayoutsMeasureWrapAndColourTheirRanges) {
    auto layout = Layout(u"Bob: hi", 20, 0);
    DWRITE_TEXT_METRICS one{};
    ASSERT_EQ(layout->GetMetrics(&one), S_OK);
    EXPECT_EQ(one.lineCount, 1u);
    EXPECT_GT(one.width, 30.0f);
    EXPECT_GT(one.height, 15.0f);
    // The text is twice as long but gets only 5 pixels more than one copy needs, so it must break
    // into two lines.
    auto narrow = Layout(u"Bob: hi Bob: hi", 20, one.width + 5);
    DWRITE_TEXT_METRICS two{};
    ASSERT_EQ(narrow->GetMetrics(&two), S_OK);
    EXPECT_EQ(two.lineCount, 2u);
    EXPECT_GT(two.height, one.height * 1.5f);

    // A smaller, bold author: the layout's ranges read back as set.
    EXPECT_EQ(layout->SetFontSize(18, {0, 3}), S_OK);
    EXPECT_EQ(layout->SetFontWeight(DWRITE_FONT_WEIGHT_BOLD, {0, 3}), S_OK);
    // The text has 7 characters, at positions 0 to 6, so a range starting at 7 lies past its end.
    EXPECT_EQ(layout->SetFontWeight(DWRITE_FONT_WEIGHT_BOLD, {7, 1}), E_INVALIDARG);
    FLOAT size = 0;
    DWRITE_TEXT_RANGE range{};
    // Position 2 falls in the run set above, and the range reported is that whole run of 3, not
    // just the character asked about. Position 5 lies outside it and keeps the layout's 20.
    ASSERT_EQ(layout->GetFontSize(2, &size, &range), S_OK);
    EXPECT_EQ(size, 18.0f);
    EXPECT_EQ(range.length, 3u);
    ASSERT_EQ(layout->GetFontSize(5, &size, nullptr), S_OK);
    EXPECT_EQ(size, 20.0f);

    // The width was measured before the author's range changed size and weight; the extra 20
    // pixels leave room for that and for the origin at x = 2.
    MakeTarget(UINT(one.width) + 20, UINT(one.height) + 4);
    auto red = Brush(1, 0, 0);
    auto white = Brush(1, 1, 1);
    ASSERT_EQ(layout->SetDrawingEffect(red, {0, 3}), S_OK);
    // ClearType would give the edges different coverage per channel, and coloured fringes would
    // upset the colour test in InkColumns.
    target->SetTextAntialiasMode(D2D1_TEXT_ANTIALIAS_MODE_GRAYSCALE);
    target->BeginDraw();
    target->Clear(nullptr);
    target->DrawTextLayout(D2D1::Point2F(2, 0), layout, white, D2D1_DRAW_TEXT_OPTIONS_NONE);
    ASSERT_EQ(target->EndDraw(nullptr, nullptr), S_OK);
    const int width = int(one.width) + 20;
    const auto reds = InkColumns(Pixels(), width, true);
    const auto whites = InkColumns(Pixels(), width, false);
    ASSERT_GE(reds.first, 0);
    ASSERT_GE(whites.first, 0);
    // The author is red and comes first; the rest is in the default brush.
    EXPECT_LT(reds.second, whites.first);
}

class RecordingInline : public IDWriteInlineObject {
public:
    HRESULT WINAPI QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG WINAPI AddRef() override { return ++references; }
    ULONG WINAPI Release() override { return --references; }
    HRESULT WINAPI Draw(void*, IDWriteTextRenderer*, FLOAT x, FLOAT y, BOOL, BOOL, IUnknown*) override {
        draws.push_back({x, y});
        return S_OK;
    }
    // A box 24 wide and 24 high with its baseline at 24, so all of it stands above the text's
    // baseline.
    HRESULT WINAPI GetMetrics(DWRITE_INLINE_OBJECT_METRICS* m) override {
        *m = {24, 24, 24, FALSE};
        return S_OK;
    }
    HRESULT WINAPI GetOverhangMetrics(DWRITE_OVERHANG_METRICS* o) override {
        *o = {};
        return S_OK;
    }
    HRESULT WINAPI GetBreakConditions(DWRITE_BREAK_CONDITION* b, DWRITE_BREAK_CONDITION* a) override {
        *b = *a = DWRITE_BREAK_CONDITION_NEUTRAL;
        return S_OK;
    }
    ULONG references = 1;
    std::vector<D2D1_POINT_2F> draws;
};

TEST_F(TextDevice, AnInlineObjectTakesItsWholeRangeAsOneBoxOnTheBaseline) {
    RecordingInline emote;
    DWRITE_TEXT_METRICS plain{};
    {
        auto layout = Layout(u"x Kappa y", 12, 0);
        ASSERT_EQ(layout->GetMetrics(&plain), S_OK);
        // In "x Kappa y" the word takes positions 2 to 6, which is start 2 and length 5. Position
        // 6, asked for below, is therefore the last one covered.
        ASSERT_EQ(layout->SetInlineObject(&emote, {2, 5}), S_OK);
        EXPECT_EQ(emote.references, 2u);
        IDWriteInlineObject* found = nullptr;
        ASSERT_EQ(layout->GetInlineObject(6, &found, nullptr), S_OK);
        EXPECT_EQ(found, &emote);
        // The lookup returned a counted reference; keeping it would leave the final count at 2
        // instead of 1.
        found->Release();
        DWRITE_TEXT_METRICS metrics{};
        ASSERT_EQ(layout->GetMetrics(&metrics), S_OK);
        // The box is taller than the 12-pixel line and stands for five letters.
        EXPECT_GE(metrics.height, 24.0f);
        EXPECT_EQ(metrics.lineCount, 1u);

        MakeTarget(200, 40);
        auto white = Brush(1, 1, 1);
        // Without a Clear, the transparency check below relies on a new bitmap starting out all
        // zero.
        target->BeginDraw();
        target->DrawTextLayout(D2D1::Point2F(10, 5), layout, white, D2D1_DRAW_TEXT_OPTIONS_NONE);
        ASSERT_EQ(target->EndDraw(nullptr, nullptr), S_OK);
        // Five characters are replaced, yet the object is drawn once. Its x lies beyond the origin
        // of 10 because "x " comes before it.
        ASSERT_EQ(emote.draws.size(), 1u);
        EXPECT_GT(emote.draws[0].x, 10.0f);
        EXPECT_GE(emote.draws[0].y, 5.0f - 0.5f);
        // Nothing is drawn in its place: the letters of the code are gone.
        const auto px = Pixels();
        // Checks 20 of the box's 24 columns, leaving 2 on each side so that rounding and the soft
        // edges of neighbouring glyphs do not count.
        const int boxLeft = int(emote.draws[0].x) + 2;
        for (int y = 0; y < 40; ++y)
            for (int x = boxLeft; x < boxLeft + 20; ++x)
                ASSERT_EQ(px[size_t(y) * 200 + size_t(x)].a, 0) << x << "," << y;
    }
    // The layout let its reference go.
    EXPECT_EQ(emote.references, 1u);
}

TEST_F(TextDevice, RenderingParametersKeepWhatTheyWereMadeWith) {
    Ref<IDWriteRenderingParams> defaults;
    ASSERT_EQ(dwrite->CreateRenderingParams(&defaults), S_OK);
    Ref<IDWriteRenderingParams> custom;
    ASSERT_EQ(dwrite->CreateCustomRenderingParams(defaults->GetGamma(), defaults->GetEnhancedContrast(), 0,
                                                  defaults->GetPixelGeometry(), DWRITE_RENDERING_MODE_OUTLINE, &custom),
              S_OK);
    EXPECT_EQ(custom->GetClearTypeLevel(), 0.0f);
    EXPECT_EQ(custom->GetRenderingMode(), DWRITE_RENDERING_MODE_OUTLINE);
    EXPECT_EQ(custom->GetGamma(), defaults->GetGamma());
    Ref<IDWriteRenderingParams> bad;
    // The ClearType level may run from 0 to 1, and 1.01 is just over the top.
    EXPECT_EQ(dwrite->CreateCustomRenderingParams(1.8f, 0.5f, 1.01f, DWRITE_PIXEL_GEOMETRY_FLAT,
                                                  DWRITE_RENDERING_MODE_DEFAULT, &bad),
              E_INVALIDARG);
}

} // namespace
