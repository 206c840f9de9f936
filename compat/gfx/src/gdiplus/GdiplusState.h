#pragma once
// What the GDI+ objects keep behind their public faces: cairo surfaces in
// premultiplied ARGB (or RGB for 32bppRGB), the lock of a bitmap's bits, the
// drawing state of a graphics object, a font's pango description.
#include <cairo.h>

#include <string>
#include <vector>

#include "gfx/gdiplus.h"

namespace Gdiplus {

struct ImageState {
    cairo_surface_t* surface = nullptr;
    PixelFormat format = PixelFormat32bppARGB;
    bool locked = false;
    Rect lockRect;
    UINT lockFlags = 0;
    PixelFormat lockFormat = PixelFormat32bppARGB;
    std::vector<uint8_t> lockBits;
};

struct FontState {
    std::string family; // UTF-8, a family the machine has
    REAL size = 0; // as given
    REAL pixels = 0;
    INT style = FontStyleRegular;
    Unit unit = UnitPoint;
};

struct GraphicsState {
    cairo_t* cairo = nullptr;
    ImageState* target = nullptr;
    CompositingMode compositing = CompositingModeSourceOver;
    InterpolationMode interpolation = InterpolationModeBilinear;
    SmoothingMode smoothing = SmoothingModeNone;
    TextRenderingHint textHint = TextRenderingHintSystemDefault;
};

// A graphics object that could not be made answers with why.
#define GDIPLUS_NEEDS_STATE                                                                                            \
    if (!state_) return Keep(lastStatus_ == Ok ? InvalidParameter : lastStatus_)

bool Started();
// The machine's family that draws a requested one, the generic sans-serif
// family when the machine has none of that name (DirectWrite shares it).
std::string FamilyOrSansSerif(const std::string& requested);
std::string Utf8(const WCHAR* text, INT length);
// Premultiplied pixels of a surface to and from the 32-bit formats.
void ToFormat(const uint8_t* premultiplied, uint8_t* out, size_t count, PixelFormat format);
void FromFormat(const uint8_t* in, uint8_t* premultiplied, size_t count, PixelFormat format);

} // namespace Gdiplus
