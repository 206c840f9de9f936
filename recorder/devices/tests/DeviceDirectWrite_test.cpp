// The chat panel's text device: its factories, the chat colour codes, the
// emote pictures it loads, and the emote inline object's box: fitted,
// centred, on the bottom, invisible when the picture is missing.
#include "devices/DeviceDirectWrite.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <sstream>

#include "core/base/Logger.h"
#include "devices/EmoteInline.h"
#include "testsupport/TestSupport.h"

namespace {

// Reads the whole log from the start on each call. Callers that want only new text remember the
// size beforehand and cut at that offset.
std::string LogText() {
    std::ifstream in(Core::Logger::CurrentFilePath());
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Gives each test an initialised text device and a fresh log. bitmap_ and target_ are raw owning
// pointers, filled by MakeTarget and given back by ReleaseTarget.
class TextDevice : public testing::Test {
protected:
    // The logger is reset and opened first because the colour test looks for its messages in the
    // current log file.
    void SetUp() override {
        Core::Logger::ResetForTesting();
        ASSERT_TRUE(Core::Logger::Open(0, 0, {0}));
        ASSERT_EQ(device_.Init(), 0);
        ASSERT_TRUE(device_.GetD2DFactory() && device_.GetDWriteFactory() && device_.GetImagingFactory());
    }
    // A target left over from a test is still alive at this point; the destructor releases it
    // after the device has given up its factories. COM reference counts keep that order valid.
    void TearDown() override {
        EXPECT_EQ(device_.Release(), 0);
        EXPECT_EQ(device_.GetD2DFactory(), nullptr);
        Core::Logger::ResetForTesting();
    }
    // The target draws into a WIC bitmap, so the result can be read back with CopyPixels. The old
    // pointers are overwritten without a release, so ReleaseTarget has to run between two calls.
    void MakeTarget(UINT w, UINT h) {
        ASSERT_EQ(device_.GetImagingFactory()->CreateBitmap(w, h, GUID_WICPixelFormat32bppPBGRA, WICBitmapCacheOnLoad,
                                                            &bitmap_),
                  S_OK);
        ASSERT_EQ(
            device_.GetD2DFactory()->CreateWicBitmapRenderTarget(bitmap_, D2D1::RenderTargetProperties(), &target_),
            S_OK);
    }
    // Clearing both pointers makes a second call harmless, which matters because the destructor
    // calls this again after tests that already did.
    void ReleaseTarget() {
        if (target_) target_->Release();
        if (bitmap_) bitmap_->Release();
        target_ = nullptr;
        bitmap_ = nullptr;
    }
    // A PNG of one opaque colour; its host path as the layer takes it.
    static std::u16string WritePicture(const char* name, int w, int h) {
        const std::string path = (valtor::test::EmptyFolderInRoot(name) / "emote.png").string();
        cairo_surface_t* png = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
        auto* px = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(png));
        // Opaque green, alpha first. With alpha at 255 the premultiplied and the straight value
        // are the same, so cairo's premultiplied format needs no conversion. The flat index works
        // because an ARGB32 row is exactly w * 4 bytes.
        for (int i = 0; i < w * h; ++i) px[i] = 0xFF00FF00u;
        // cairo has to be told that the pixels were written directly, before it uses the surface
        // again.
        cairo_surface_mark_dirty(png);
        cairo_surface_write_to_png(png, path.c_str());
        cairo_surface_destroy(png);
        // Widens byte by byte, which is right only for an ASCII path.
        return std::u16string(path.begin(), path.end());
    }
    // The box of the green pixels: left, top, right, bottom (exclusive).
    std::array<int, 4> GreenBox(int w, int h) {
        std::vector<uint8_t> px(size_t(w) * h * 4);
        bitmap_->CopyPixels(nullptr, UINT(w * 4), UINT(px.size()), px.data());
        // Starts inverted, so the first green pixel sets all four sides. A picture without green
        // returns {w, h, -1, -1}, which matches no expected box.
        std::array<int, 4> box{w, h, -1, -1};
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint8_t* p = &px[(size_t(y) * w + x) * 4];
                // Bytes are in BGRA order, so p[1] is green and p[3] alpha. Pixels below half
                // strength are skipped, which keeps faint blended edges from widening the box.
                if (p[3] < 128 || p[1] < 128) continue;
                box[0] = std::min(box[0], x);
                box[1] = std::min(box[1], y);
                box[2] = std::max(box[2], x + 1);
                box[3] = std::max(box[3], y + 1);
            }
        return box;
    }
    ~TextDevice() override { ReleaseTarget(); }

    DeviceDirectWrite device_;
    IWICBitmap* bitmap_ = nullptr;
    ID2D1RenderTarget* target_ = nullptr;
};

TEST_F(TextDevice, ColourCodesReadAsArgbOrRgbAndFallBackToWhite) {
    const struct {
        // Eight digits carry alpha first, so 80 becomes 128 / 255; six digits mean opaque. Both
        // bad codes give white, but only the non-empty one is logged.
        const char* code;
        D2D1_COLOR_F color;
        bool logged;
    } cases[] = {
        {"#80FF0000", {1, 0, 0, 128 / 255.0f}, false},
        {"#00FF00", {0, 1, 0, 1}, false},
        {"green", {1, 1, 1, 1}, true},
        {"", {1, 1, 1, 1}, false},
    };
    for (const auto& c : cases) {
        // Marks the end of the log, so a message from an earlier case cannot count for this one.
        const size_t before = LogText().size();
        const D2D1_COLOR_F got = DeviceDirectWrite::ColorOfCode(c.code);
        EXPECT_FLOAT_EQ(got.r, c.color.r) << c.code;
        EXPECT_FLOAT_EQ(got.g, c.color.g) << c.code;
        EXPECT_FLOAT_EQ(got.b, c.color.b) << c.code;
        EXPECT_FLOAT_EQ(got.a, c.color.a) << c.code;
        const bool logged =
            LogText().substr(before).find("Invalid chat color code " + std::string(c.code)) != std::string::npos;
        EXPECT_EQ(logged, c.logged) << c.code;
    }
    EXPECT_EQ(device_.CreateBrushFromColorCode(nullptr, "#00FF00"), nullptr);
    MakeTarget(4, 4);
    ID2D1SolidColorBrush* brush = device_.CreateBrushFromColorCode(target_, "#00FF00");
    ASSERT_NE(brush, nullptr);
    EXPECT_FLOAT_EQ(brush->GetColor().g, 1.0f);
    brush->Release();
}

TEST_F(TextDevice, EmotesAreFittedIntoTheirBoxOnItsBottom) {
    // The box is 24 x 24 at (10, 20). The wide picture is halved to 24 x 12 and its top moves to
    // 20 + 24 - 12 = 32; the tall one becomes 12 x 24 and its left edge moves to 10 + (24 - 12) /
    // 2 = 16.
    const struct {
        const char* name;
        int w, h;
        std::array<int, 4> box; // in a target of 60 × 60, the box at (10, 20)
    } cases[] = {
        {"wide 48 x 24: 24 x 12 on the bottom", 48, 24, {10, 32, 34, 44}},
        {"tall 24 x 48: 12 x 24 at x + 6", 24, 48, {16, 20, 28, 44}},
        {"square 24 x 24: the whole box", 24, 24, {10, 20, 34, 44}},
    };
    for (const auto& c : cases) {
        // The same box is checked twice: first as the computed rectangle, then as the pixels that
        // Draw really puts on the target.
        const D2D1_RECT_F fit = EmoteInline::FitIntoBox(10, 20, FLOAT(c.w), FLOAT(c.h));
        EXPECT_EQ(int(fit.left), c.box[0]) << c.name;
        EXPECT_EQ(int(fit.top), c.box[1]) << c.name;
        EXPECT_EQ(int(fit.right), c.box[2]) << c.name;
        EXPECT_EQ(int(fit.bottom), c.box[3]) << c.name;

        MakeTarget(60, 60);
        auto* emote = new EmoteInline;
        // This reference is held for the whole case and paired with the Release at its end.
        emote->AddRef();
        emote->SetDevice(&device_);
        emote->SetImagePath(WritePicture("emote", c.w, c.h));
        emote->SetRenderTarget(target_);
        target_->BeginDraw();
        EXPECT_EQ(emote->Draw(nullptr, nullptr, 10, 20, FALSE, FALSE, nullptr), S_OK);
        EXPECT_EQ(target_->EndDraw(nullptr, nullptr), S_OK);
        EXPECT_EQ(GreenBox(60, 60), c.box) << c.name;
        emote->Release();
        ReleaseTarget();
    }
}

TEST_F(TextDevice, AMissingEmoteDrawsNothingAndKeepsItsPlace) {
    MakeTarget(40, 40);
    auto* emote = new EmoteInline;
    emote->AddRef();
    emote->SetDevice(&device_);
    emote->SetImagePath(u"/no/such/emote");
    emote->SetRenderTarget(target_);
    // The metrics must stay 24 x 24 although the picture cannot be loaded, so the text around it
    // does not move. A baseline equal to the height puts the whole box above the text's baseline.
    DWRITE_INLINE_OBJECT_METRICS metrics{};
    ASSERT_EQ(emote->GetMetrics(&metrics), S_OK);
    EXPECT_EQ(metrics.width, 24.0f);
    EXPECT_EQ(metrics.height, 24.0f);
    EXPECT_EQ(metrics.baseline, 24.0f);
    target_->BeginDraw();
    EXPECT_EQ(emote->Draw(nullptr, nullptr, 4, 4, FALSE, FALSE, nullptr), S_OK);
    EXPECT_EQ(target_->EndDraw(nullptr, nullptr), S_OK);
    // Rows are 40 * 4 = 160 bytes. The loop starts at byte 3 and steps by 4, so it reads the alpha
    // of each pixel. Nothing clears the target, so the check relies on the new bitmap starting
    // transparent.
    std::vector<uint8_t> px(40 * 40 * 4);
    bitmap_->CopyPixels(nullptr, 160, UINT(px.size()), px.data());
    for (size_t i = 3; i < px.size(); i += 4) ASSERT_EQ(px[i], 0) << "pixel " << i / 4;
    ID2D1Bitmap* none = nullptr;
    EXPECT_EQ(device_.LoadImageBitmap(u"/no/such/emote", target_, &none), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(none, nullptr);
    // Without a target nothing is drawn at all.
    emote->SetRenderTarget(nullptr);
    EXPECT_EQ(emote->Draw(nullptr, nullptr, 4, 4, FALSE, FALSE, nullptr), S_OK);
    IUnknown* asked = nullptr;
    EXPECT_EQ(emote->QueryInterface(IID_IDWriteInlineObject, reinterpret_cast<void**>(&asked)), S_OK);
    asked->Release();
    // A refused interface hands out no reference, so there is nothing to release after this call.
    EXPECT_EQ(emote->QueryInterface(IID_IDWriteFactory, reinterpret_cast<void**>(&asked)), E_NOINTERFACE);
    emote->Release();
}

} // namespace
