#pragma once
// What the imaging, Direct2D and DirectWrite objects keep behind their
// interfaces, where one of them reads another's: an imaging bitmap's pixels,
// a brush's colour, a text layout's pango layout with its inline objects.
#include <pango/pangocairo.h>

#include <string>
#include <vector>

#include "d3d11/ComObject.h"
#include "gfx/d2d1.h"
#include "gfx/dwrite.h"
#include "gfx/wincodec.h"

namespace gfx::d2d {

// Rows of width × 4 bytes, BGRA; premultiplied or straight as the format
// says. A Direct2D target draws into them.
class WicBitmap : public ComObject<IWICBitmap> {
public:
    WicBitmap(UINT width, UINT height, const GUID& format);
    HRESULT WINAPI QueryInterface(REFIID iid, void** object) override;
    HRESULT WINAPI GetSize(UINT* width, UINT* height) override;
    HRESULT WINAPI GetPixelFormat(WICPixelFormatGUID* format) override;
    HRESULT WINAPI CopyPixels(const WICRect* rect, UINT stride, UINT size, BYTE* buffer) override;
    HRESULT WINAPI Lock(const WICRect* rect, DWORD flags, IWICBitmapLock** lock) override;

    UINT width;
    UINT height;
    GUID format;
    std::vector<BYTE> pixels;
    bool locked = false;
};

// A source's pixels as 32-bit BGRA: premultiplied, or straight.
HRESULT CopyBgra(IWICBitmapSource* source, bool premultiplied, std::vector<BYTE>* pixels, UINT* width, UINT* height);
// Between the two 32-bit BGRA forms, in place.
void Premultiply(BYTE* pixels, size_t count);
void Unpremultiply(BYTE* pixels, size_t count);

class SolidColorBrush : public ComObject<ID2D1SolidColorBrush> {
public:
    explicit SolidColorBrush(const D2D1_COLOR_F& color, FLOAT opacity) : color_(color), opacity_(opacity) {}
    HRESULT WINAPI QueryInterface(REFIID iid, void** object) override;
    void WINAPI SetColor(const D2D1_COLOR_F* color) override {
        if (color) color_ = *color;
    }
    D2D1_COLOR_F WINAPI GetColor() override { return color_; }
    // The colour with the brush's opacity.
    D2D1_COLOR_F Effective() const { return {color_.r, color_.g, color_.b, color_.a * opacity_}; }

private:
    D2D1_COLOR_F color_;
    FLOAT opacity_;
};

// Where an inline object is drawn: its box's top-left corner.
struct InlinePlacement {
    IDWriteInlineObject* object;
    double x;
    double y;
};

// The pango side of a text layout: built for a context, coloured by the
// ranges' brushes (pass no colours to measure), with the inline objects'
// places.
class LayoutSource {
public:
    virtual ~LayoutSource() = default;
    virtual PangoLayout* Build(PangoContext* context, bool withColours) = 0;
    virtual std::vector<InlinePlacement> Inlines(PangoLayout* layout) = 0;
};

// A pango context with greyscale or no antialiasing, metrics unhinted.
void SetTextOptions(PangoContext* context, bool antialias);

} // namespace gfx::d2d
