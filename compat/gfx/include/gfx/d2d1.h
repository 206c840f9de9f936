#pragma once
// Direct2D as the chat panel uses it, over cairo: a factory, render targets
// on imaging bitmaps of premultiplied 32-bit BGRA, solid-colour brushes,
// bitmaps made from imaging sources, clearing, rectangle outlines, scaled
// bitmap drawing and DirectWrite layouts drawn with their ranges' brushes
// and inline objects. Drawing happens between BeginDraw and EndDraw; a draw
// outside them is dropped and EndDraw then answers D2DERR_WRONG_STATE.
#include <windows.h>

#include <cstdint>

#include "gfx/dwrite.h"
#include "gfx/dxgi.h"
#include "gfx/wincodec.h"

#define D2DERR_WRONG_STATE ((HRESULT)0x88990001)
#define D2DERR_UNSUPPORTED_PIXEL_FORMAT ((HRESULT)0x88982F80)
#define D2DERR_WRONG_FACTORY ((HRESULT)0x88990012)

enum D2D1_FACTORY_TYPE : uint32_t { D2D1_FACTORY_TYPE_SINGLE_THREADED = 0, D2D1_FACTORY_TYPE_MULTI_THREADED = 1 };
enum D2D1_DEBUG_LEVEL : uint32_t { D2D1_DEBUG_LEVEL_NONE = 0 };
enum D2D1_ALPHA_MODE : uint32_t {
    D2D1_ALPHA_MODE_UNKNOWN = 0,
    D2D1_ALPHA_MODE_PREMULTIPLIED = 1,
    D2D1_ALPHA_MODE_STRAIGHT = 2,
    D2D1_ALPHA_MODE_IGNORE = 3,
};
enum D2D1_RENDER_TARGET_TYPE : uint32_t {
    D2D1_RENDER_TARGET_TYPE_DEFAULT = 0,
    D2D1_RENDER_TARGET_TYPE_SOFTWARE = 1,
    D2D1_RENDER_TARGET_TYPE_HARDWARE = 2,
};
enum D2D1_RENDER_TARGET_USAGE : uint32_t { D2D1_RENDER_TARGET_USAGE_NONE = 0 };
enum D2D1_FEATURE_LEVEL : uint32_t { D2D1_FEATURE_LEVEL_DEFAULT = 0 };
enum D2D1_TEXT_ANTIALIAS_MODE : uint32_t {
    D2D1_TEXT_ANTIALIAS_MODE_DEFAULT = 0,
    D2D1_TEXT_ANTIALIAS_MODE_CLEARTYPE = 1,
    D2D1_TEXT_ANTIALIAS_MODE_GRAYSCALE = 2,
    D2D1_TEXT_ANTIALIAS_MODE_ALIASED = 3,
};
enum D2D1_DRAW_TEXT_OPTIONS : uint32_t {
    D2D1_DRAW_TEXT_OPTIONS_NONE = 0,
    D2D1_DRAW_TEXT_OPTIONS_NO_SNAP = 1,
    D2D1_DRAW_TEXT_OPTIONS_CLIP = 2,
    D2D1_DRAW_TEXT_OPTIONS_ENABLE_COLOR_FONT = 4,
};
enum D2D1_BITMAP_INTERPOLATION_MODE : uint32_t {
    D2D1_BITMAP_INTERPOLATION_MODE_NEAREST_NEIGHBOR = 0,
    D2D1_BITMAP_INTERPOLATION_MODE_LINEAR = 1,
};

typedef uint64_t D2D1_TAG;

struct D2D1_FACTORY_OPTIONS {
    D2D1_DEBUG_LEVEL debugLevel;
};
struct D2D1_COLOR_F {
    FLOAT r;
    FLOAT g;
    FLOAT b;
    FLOAT a;
};
struct D2D1_POINT_2F {
    FLOAT x;
    FLOAT y;
};
struct D2D1_SIZE_F {
    FLOAT width;
    FLOAT height;
};
struct D2D1_SIZE_U {
    UINT32 width;
    UINT32 height;
};
struct D2D1_RECT_F {
    FLOAT left;
    FLOAT top;
    FLOAT right;
    FLOAT bottom;
};
struct D2D1_PIXEL_FORMAT {
    DXGI_FORMAT format;
    D2D1_ALPHA_MODE alphaMode;
};
struct D2D1_RENDER_TARGET_PROPERTIES {
    D2D1_RENDER_TARGET_TYPE type;
    D2D1_PIXEL_FORMAT pixelFormat;
    FLOAT dpiX;
    FLOAT dpiY;
    D2D1_RENDER_TARGET_USAGE usage;
    D2D1_FEATURE_LEVEL minLevel;
};
struct D2D1_BITMAP_PROPERTIES {
    D2D1_PIXEL_FORMAT pixelFormat;
    FLOAT dpiX;
    FLOAT dpiY;
};
struct D2D1_BRUSH_PROPERTIES {
    FLOAT opacity;
};

struct ID2D1StrokeStyle : IUnknown {};
struct ID2D1Resource : IUnknown {};
struct ID2D1Brush : ID2D1Resource {};

struct ID2D1SolidColorBrush : ID2D1Brush {
    virtual void WINAPI SetColor(const D2D1_COLOR_F* color) = 0;
    virtual D2D1_COLOR_F WINAPI GetColor() = 0;
};

struct ID2D1Bitmap : ID2D1Resource {
    // In device-independent pixels, which are pixels at 96 dpi.
    virtual D2D1_SIZE_F WINAPI GetSize() = 0;
    virtual D2D1_SIZE_U WINAPI GetPixelSize() = 0;
};

struct ID2D1RenderTarget : ID2D1Resource {
    // From a source of 32-bit premultiplied or straight BGRA; properties
    // may be null.
    virtual HRESULT WINAPI CreateBitmapFromWicBitmap(IWICBitmapSource* source, const D2D1_BITMAP_PROPERTIES* properties,
                                                     ID2D1Bitmap** bitmap) = 0;
    virtual HRESULT WINAPI CreateSolidColorBrush(const D2D1_COLOR_F& color, const D2D1_BRUSH_PROPERTIES* properties,
                                                 ID2D1SolidColorBrush** brush) = 0;
    virtual void WINAPI DrawRectangle(const D2D1_RECT_F& rect, ID2D1Brush* brush, FLOAT strokeWidth,
                                      ID2D1StrokeStyle* style) = 0;
    virtual void WINAPI FillRectangle(const D2D1_RECT_F& rect, ID2D1Brush* brush) = 0;
    // destination null for the bitmap's own size at (0, 0), source null for
    // the whole bitmap.
    virtual void WINAPI DrawBitmap(ID2D1Bitmap* bitmap, const D2D1_RECT_F* destination, FLOAT opacity,
                                   D2D1_BITMAP_INTERPOLATION_MODE mode, const D2D1_RECT_F* source) = 0;
    // The layout's top-left corner at the origin; ranges whose drawing
    // effect is a solid-colour brush take its colour, the rest the brush's.
    // Colour fonts draw in colour whatever the options say.
    virtual void WINAPI DrawTextLayout(D2D1_POINT_2F origin, IDWriteTextLayout* layout, ID2D1Brush* defaultBrush,
                                       D2D1_DRAW_TEXT_OPTIONS options) = 0;
    virtual void WINAPI SetTextAntialiasMode(D2D1_TEXT_ANTIALIAS_MODE mode) = 0;
    virtual D2D1_TEXT_ANTIALIAS_MODE WINAPI GetTextAntialiasMode() = 0;
    virtual void WINAPI SetTextRenderingParams(IDWriteRenderingParams* params) = 0;
    virtual void WINAPI GetTextRenderingParams(IDWriteRenderingParams** params) = 0;
    // color null clears to transparent black.
    virtual void WINAPI Clear(const D2D1_COLOR_F* color) = 0;
    virtual void WINAPI BeginDraw() = 0;
    virtual HRESULT WINAPI EndDraw(D2D1_TAG* tag1, D2D1_TAG* tag2) = 0;
    virtual D2D1_SIZE_F WINAPI GetSize() = 0;
};

struct ID2D1Factory : IUnknown {
    // The target draws into the bitmap's own pixels, which must be 32-bit
    // premultiplied BGRA; the properties' format must be that or unknown.
    virtual HRESULT WINAPI CreateWicBitmapRenderTarget(IWICBitmap* target,
                                                       const D2D1_RENDER_TARGET_PROPERTIES& properties,
                                                       ID2D1RenderTarget** renderTarget) = 0;
};

inline const IID IID_ID2D1Factory = {0x06152247, 0x6F50, 0x465A, {0x92, 0x45, 0x11, 0x8B, 0xFD, 0x3B, 0x60, 0x07}};

extern "C" HRESULT WINAPI D2D1CreateFactory(D2D1_FACTORY_TYPE type, REFIID iid, const D2D1_FACTORY_OPTIONS* options,
                                            void** factory);

namespace D2D1 {
inline D2D1_PIXEL_FORMAT PixelFormat(DXGI_FORMAT format = DXGI_FORMAT_UNKNOWN,
                                     D2D1_ALPHA_MODE alpha = D2D1_ALPHA_MODE_UNKNOWN) {
    return {format, alpha};
}
inline D2D1_RENDER_TARGET_PROPERTIES
RenderTargetProperties(D2D1_RENDER_TARGET_TYPE type = D2D1_RENDER_TARGET_TYPE_DEFAULT,
                       D2D1_PIXEL_FORMAT format = PixelFormat(), FLOAT dpiX = 0, FLOAT dpiY = 0,
                       D2D1_RENDER_TARGET_USAGE usage = D2D1_RENDER_TARGET_USAGE_NONE,
                       D2D1_FEATURE_LEVEL level = D2D1_FEATURE_LEVEL_DEFAULT) {
    return {type, format, dpiX, dpiY, usage, level};
}
inline D2D1_RECT_F RectF(FLOAT left, FLOAT top, FLOAT right, FLOAT bottom) { return {left, top, right, bottom}; }
inline D2D1_POINT_2F Point2F(FLOAT x = 0, FLOAT y = 0) { return {x, y}; }
inline D2D1_SIZE_F SizeF(FLOAT width = 0, FLOAT height = 0) { return {width, height}; }
inline D2D1_COLOR_F ColorF(FLOAT r, FLOAT g, FLOAT b, FLOAT a = 1) { return {r, g, b, a}; }
} // namespace D2D1
