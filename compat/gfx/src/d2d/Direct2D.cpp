// The Direct2D factory, render targets on imaging bitmaps, brushes and
// bitmaps over cairo. A target's cairo surface is made over the imaging
// bitmap's own pixels, so what it draws is in the bitmap at EndDraw.
#include <cairo.h>

#include <algorithm>
#include <cstring>

#include "d2d/D2DState.h"

namespace gfx::d2d {
namespace {

// Premultiplied pixels with a cairo surface laid over them. The surface points into pixels_, so
// the vector must not be resized while the surface lives, and pixels_ has to be declared before
// surface_ for the initialisers to run in the right order.
class Bitmap : public ComObject<ID2D1Bitmap> {
public:
    Bitmap(std::vector<BYTE> pixels, UINT width, UINT height)
        : pixels_(std::move(pixels)), width_(width), height_(height),
          surface_(cairo_image_surface_create_for_data(pixels_.data(), CAIRO_FORMAT_ARGB32, int(width), int(height),
                                                       int(width * 4))) {}
    // The surface goes here, before the members and with them the pixels it points to.
    ~Bitmap() override { cairo_surface_destroy(surface_); }
    HRESULT WINAPI QueryInterface(REFIID iid, void** object) override {
        return Answer(iid, object, {&IID_IUnknown}, static_cast<IUnknown*>(this));
    }
    D2D1_SIZE_F WINAPI GetSize() override { return {FLOAT(width_), FLOAT(height_)}; }
    D2D1_SIZE_U WINAPI GetPixelSize() override { return {width_, height_}; }
    cairo_surface_t* Surface() const { return surface_; }

private:
    std::vector<BYTE> pixels_;
    UINT width_;
    UINT height_;
    cairo_surface_t* surface_;
};

// Cairo takes a straight colour here and premultiplies it itself. A brush that is not a
// SolidColorBrush gives transparent black, so with cairo's default operator the draw leaves the
// target as it was.
void SetSource(cairo_t* c, ID2D1Brush* brush) {
    auto* solid = dynamic_cast<SolidColorBrush*>(brush);
    const D2D1_COLOR_F color = solid ? solid->Effective() : D2D1_COLOR_F{0, 0, 0, 0};
    cairo_set_source_rgba(c, color.r, color.g, color.b, color.a);
}

// Draws into the pixels of an imaging bitmap, which it keeps alive with a reference. Calls belong
// between BeginDraw and EndDraw; one made outside does nothing at once and shows up as an error at
// the next EndDraw.
class RenderTarget : public ComObject<ID2D1RenderTarget> {
public:
    explicit RenderTarget(WicBitmap* target) : target_(target) {
        target_->AddRef();
        surface_ = cairo_image_surface_create_for_data(target_->pixels.data(), CAIRO_FORMAT_ARGB32, int(target_->width),
                                                       int(target_->height), int(target_->width * 4));
        cairo_ = cairo_create(surface_);
    }
    // Taken down in the reverse order of use: the context draws on the surface, and the surface
    // lies over the target's pixels, so the target is released last.
    ~RenderTarget() override {
        cairo_destroy(cairo_);
        cairo_surface_destroy(surface_);
        if (params_) params_->Release();
        target_->Release();
    }
    HRESULT WINAPI QueryInterface(REFIID iid, void** object) override {
        return Answer(iid, object, {&IID_IUnknown}, static_cast<IUnknown*>(this));
    }
    HRESULT WINAPI CreateBitmapFromWicBitmap(IWICBitmapSource* source, const D2D1_BITMAP_PROPERTIES*,
                                             ID2D1Bitmap** bitmap) override {
        if (!bitmap) return E_POINTER;
        *bitmap = nullptr;
        if (!source) return E_INVALIDARG;
        std::vector<BYTE> pixels;
        UINT width = 0, height = 0;
        // Asks for premultiplied pixels, the form CAIRO_FORMAT_ARGB32 holds.
        const HRESULT hr = CopyBgra(source, true, &pixels, &width, &height);
        if (FAILED(hr)) return hr;
        if (width == 0 || height == 0) return E_INVALIDARG;
        *bitmap = new Bitmap(std::move(pixels), width, height);
        return S_OK;
    }
    HRESULT WINAPI CreateSolidColorBrush(const D2D1_COLOR_F& color, const D2D1_BRUSH_PROPERTIES* properties,
                                         ID2D1SolidColorBrush** brush) override {
        if (!brush) return E_POINTER;
        *brush = new SolidColorBrush(color, properties ? properties->opacity : 1.0f);
        return S_OK;
    }
    void WINAPI DrawRectangle(const D2D1_RECT_F& rect, ID2D1Brush* brush, FLOAT strokeWidth,
                              ID2D1StrokeStyle*) override {
        // Drawing() is tested first so that a call outside BeginDraw/EndDraw is recorded even when
        // the brush is null.
        if (!Drawing() || !brush) return;
        // Save and restore keep the brush and line width from reaching later draws.
        cairo_save(cairo_);
        SetSource(cairo_, brush);
        cairo_set_line_width(cairo_, strokeWidth);
        // The stroke is centred on the edge: a left edge at 10 with a width of 2 covers 9 to 11.
        cairo_rectangle(cairo_, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
        cairo_stroke(cairo_);
        cairo_restore(cairo_);
    }
    void WINAPI FillRectangle(const D2D1_RECT_F& rect, ID2D1Brush* brush) override {
        if (!Drawing() || !brush) return;
        cairo_save(cairo_);
        SetSource(cairo_, brush);
        cairo_rectangle(cairo_, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
        cairo_fill(cairo_);
        cairo_restore(cairo_);
    }
    // Maps the source rectangle onto the destination; either one defaults to the whole bitmap at
    // its own size. A source from 10 to 30 drawn to 100 to 140 is moved to 100 and scaled by 40 /
    // 20 = 2, so source column 15 starts at 110.
    void WINAPI DrawBitmap(ID2D1Bitmap* bitmap, const D2D1_RECT_F* destination, FLOAT opacity,
                           D2D1_BITMAP_INTERPOLATION_MODE mode, const D2D1_RECT_F* source) override {
        auto* own = dynamic_cast<Bitmap*>(bitmap);
        if (!Drawing() || !own) return;
        const D2D1_SIZE_F size = own->GetSize();
        const D2D1_RECT_F from = source ? *source : D2D1_RECT_F{0, 0, size.width, size.height};
        const D2D1_RECT_F to = destination ? *destination : D2D1_RECT_F{0, 0, size.width, size.height};
        const double fromWidth = from.right - from.left, fromHeight = from.bottom - from.top;
        // Empty or reversed rectangles draw nothing, which also keeps zero out of the divisions
        // below. The negated form catches NaN as well.
        if (!(fromWidth > 0) || !(fromHeight > 0) || !(to.right > to.left) || !(to.bottom > to.top)) return;
        cairo_save(cairo_);
        // Clipped while coordinates are still the target's. The padded pattern below has no end,
        // so without the clip the paint would cover the whole target.
        cairo_rectangle(cairo_, to.left, to.top, to.right - to.left, to.bottom - to.top);
        cairo_clip(cairo_);
        // Translate comes before scale so that the offset is in target units and is not itself
        // scaled.
        cairo_translate(cairo_, to.left, to.top);
        cairo_scale(cairo_, (to.right - to.left) / fromWidth, (to.bottom - to.top) / fromHeight);
        // Sampling stays inside the source rectangle, as its edges extend.
        cairo_surface_t* part =
            cairo_surface_create_for_rectangle(own->Surface(), from.left, from.top, fromWidth, fromHeight);
        cairo_set_source_surface(cairo_, part, 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cairo_), mode == D2D1_BITMAP_INTERPOLATION_MODE_LINEAR
                                                               ? CAIRO_FILTER_BILINEAR
                                                               : CAIRO_FILTER_NEAREST);
        cairo_pattern_set_extend(cairo_get_source(cairo_), CAIRO_EXTEND_PAD);
        cairo_paint_with_alpha(cairo_, std::clamp(opacity, 0.0f, 1.0f));
        cairo_restore(cairo_);
        cairo_surface_destroy(part);
    }
    // Works on layouts that also implement LayoutSource. Build comes first, because Inlines looks
    // up the objects that Build recorded; both are given the same pango layout.
    void WINAPI DrawTextLayout(D2D1_POINT_2F origin, IDWriteTextLayout* layout, ID2D1Brush* defaultBrush,
                               D2D1_DRAW_TEXT_OPTIONS) override {
        auto* source = dynamic_cast<LayoutSource*>(layout);
        if (!Drawing() || !source || !defaultBrush) return;
        PangoContext* context = pango_cairo_create_context(cairo_);
        // Every mode but ALIASED gives greyscale text.
        SetTextOptions(context, antialias_ != D2D1_TEXT_ANTIALIAS_MODE_ALIASED);
        PangoLayout* built = source->Build(context, true);
        cairo_save(cairo_);
        // This colour serves the text that has no brush of its own; the foreground attributes set
        // by Build override it for their ranges.
        SetSource(cairo_, defaultBrush);
        // Pango puts the layout's top-left corner at the current point, not its baseline.
        cairo_move_to(cairo_, origin.x, origin.y);
        pango_cairo_show_layout(cairo_, built);
        cairo_restore(cairo_);
        // The objects draw themselves, on this target if they were given it.
        for (const InlinePlacement& p : source->Inlines(built))
            p.object->Draw(nullptr, nullptr, FLOAT(origin.x + p.x), FLOAT(origin.y + p.y), FALSE, FALSE, nullptr);
        g_object_unref(built);
        g_object_unref(context);
    }
    void WINAPI SetTextAntialiasMode(D2D1_TEXT_ANTIALIAS_MODE mode) override { antialias_ = mode; }
    D2D1_TEXT_ANTIALIAS_MODE WINAPI GetTextAntialiasMode() override { return antialias_; }
    void WINAPI SetTextRenderingParams(IDWriteRenderingParams* params) override {
        // The new object is referenced before the old one is released, so setting the same object
        // again cannot destroy it in between.
        if (params) params->AddRef();
        if (params_) params_->Release();
        params_ = params;
    }
    void WINAPI GetTextRenderingParams(IDWriteRenderingParams** params) override {
        if (!params) return;
        *params = params_;
        // The caller gets a reference of its own, or null when nothing was set.
        if (params_) params_->AddRef();
    }
    void WINAPI Clear(const D2D1_COLOR_F* color) override {
        if (!Drawing()) return;
        cairo_save(cairo_);
        // SOURCE replaces the pixels, alpha included. With the default operator a clear to a
        // transparent colour would leave the old picture standing.
        cairo_set_operator(cairo_, CAIRO_OPERATOR_SOURCE);
        if (color)
            cairo_set_source_rgba(cairo_, color->r, color->g, color->b, color->a);
        else
            cairo_set_source_rgba(cairo_, 0, 0, 0, 0);
        cairo_paint(cairo_);
        cairo_restore(cairo_);
    }
    void WINAPI BeginDraw() override {
        // A second BeginDraw without an EndDraw is misuse too; drawing goes on, and EndDraw
        // reports it.
        if (drawing_) misused_ = true;
        drawing_ = true;
    }
    // Reports misuse since the last EndDraw, then resets both flags so that the next pair starts
    // afresh. A FillRectangle before BeginDraw sets misused_, which BeginDraw leaves set, so the
    // EndDraw that follows returns D2DERR_WRONG_STATE although the draws in between took place.
    HRESULT WINAPI EndDraw(D2D1_TAG* tag1, D2D1_TAG* tag2) override {
        if (tag1) *tag1 = 0;
        if (tag2) *tag2 = 0;
        const bool wrong = misused_ || !drawing_;
        drawing_ = false;
        misused_ = false;
        // Makes cairo finish its pending writes before others read the bitmap's pixels.
        cairo_surface_flush(surface_);
        return wrong ? D2DERR_WRONG_STATE : S_OK;
    }
    D2D1_SIZE_F WINAPI GetSize() override { return {FLOAT(target_->width), FLOAT(target_->height)}; }

private:
    // A draw outside BeginDraw/EndDraw is remembered for EndDraw.
    bool Drawing() {
        if (!drawing_) misused_ = true;
        return drawing_;
    }

    WicBitmap* target_;
    cairo_surface_t* surface_ = nullptr;
    cairo_t* cairo_ = nullptr;
    bool drawing_ = false;
    // Set by a nested BeginDraw or a draw outside the pair, and cleared only by EndDraw.
    bool misused_ = false;
    D2D1_TEXT_ANTIALIAS_MODE antialias_ = D2D1_TEXT_ANTIALIAS_MODE_DEFAULT;
    IDWriteRenderingParams* params_ = nullptr;
};

class Factory : public ComObject<ID2D1Factory> {
public:
    HRESULT WINAPI QueryInterface(REFIID iid, void** object) override {
        return Answer(iid, object, {&IID_IUnknown, &IID_ID2D1Factory}, static_cast<ID2D1Factory*>(this));
    }
    HRESULT WINAPI CreateWicBitmapRenderTarget(IWICBitmap* target, const D2D1_RENDER_TARGET_PROPERTIES& properties,
                                               ID2D1RenderTarget** renderTarget) override {
        if (!renderTarget) return E_POINTER;
        *renderTarget = nullptr;
        // The target's surface is laid over WicBitmap::pixels, so another implementation of
        // IWICBitmap cannot serve.
        auto* own = dynamic_cast<WicBitmap*>(target);
        if (!own) return E_INVALIDARG;
        const D2D1_PIXEL_FORMAT& f = properties.pixelFormat;
        // UNKNOWN leaves the choice to the target, which has one form only: premultiplied BGRA.
        // The bitmap itself must already have that format, since nothing is converted at EndDraw.
        const bool formatFits = f.format == DXGI_FORMAT_UNKNOWN || f.format == DXGI_FORMAT_B8G8R8A8_UNORM;
        const bool alphaFits = f.alphaMode == D2D1_ALPHA_MODE_UNKNOWN || f.alphaMode == D2D1_ALPHA_MODE_PREMULTIPLIED;
        if (!formatFits || !alphaFits || own->format != GUID_WICPixelFormat32bppPBGRA)
            return D2DERR_UNSUPPORTED_PIXEL_FORMAT;
        if (properties.type == D2D1_RENDER_TARGET_TYPE_HARDWARE) return D2DERR_UNSUPPORTED_PIXEL_FORMAT;
        *renderTarget = new RenderTarget(own);
        return S_OK;
    }
};

} // namespace

HRESULT WINAPI SolidColorBrush::QueryInterface(REFIID iid, void** object) {
    return Answer(iid, object, {&IID_IUnknown}, static_cast<IUnknown*>(this));
}

} // namespace gfx::d2d

extern "C" HRESULT WINAPI D2D1CreateFactory(D2D1_FACTORY_TYPE type, REFIID iid, const D2D1_FACTORY_OPTIONS*,
                                            void** factory) {
    if (!factory) return E_POINTER;
    *factory = nullptr;
    // Both threading types get the same kind of factory; values beyond them are refused.
    if (type > D2D1_FACTORY_TYPE_MULTI_THREADED) return E_INVALIDARG;
    auto* made = new gfx::d2d::Factory;
    // The caller's reference comes from QueryInterface. Release then gives up the one held here,
    // so a refused iid leaves no factory behind.
    const HRESULT hr = made->QueryInterface(iid, factory);
    made->Release();
    return hr;
}
