#pragma once
// Text layout as the chat panel uses it, over pango: the shared factory,
// text formats (family, weight, style, stretch, size, locale), layouts of a
// text within a maximum width (wrapped at words; a maximum height of 0 is
// unbounded) whose ranges take their own font size, weight, drawing effect
// or an inline object, their metrics, and rendering parameters. Ranges are
// in UTF-16 units. An inline object takes the place of its whole range as
// one box of the size its metrics give, sitting on the line's baseline;
// Direct2D draws it by calling its Draw with the box's top-left corner.
// "Segoe UI" is drawn with the free font that stands for it in GDI+ too.
#include <windows.h>

#include <cstdint>

enum DWRITE_FACTORY_TYPE : uint32_t { DWRITE_FACTORY_TYPE_SHARED = 0, DWRITE_FACTORY_TYPE_ISOLATED = 1 };

enum DWRITE_FONT_WEIGHT : uint32_t {
    DWRITE_FONT_WEIGHT_THIN = 100,
    DWRITE_FONT_WEIGHT_LIGHT = 300,
    DWRITE_FONT_WEIGHT_NORMAL = 400,
    DWRITE_FONT_WEIGHT_MEDIUM = 500,
    DWRITE_FONT_WEIGHT_SEMI_BOLD = 600,
    DWRITE_FONT_WEIGHT_BOLD = 700,
    DWRITE_FONT_WEIGHT_HEAVY = 900,
};
enum DWRITE_FONT_STYLE : uint32_t {
    DWRITE_FONT_STYLE_NORMAL = 0,
    DWRITE_FONT_STYLE_OBLIQUE = 1,
    DWRITE_FONT_STYLE_ITALIC = 2,
};
enum DWRITE_FONT_STRETCH : uint32_t {
    DWRITE_FONT_STRETCH_UNDEFINED = 0,
    DWRITE_FONT_STRETCH_CONDENSED = 3,
    DWRITE_FONT_STRETCH_NORMAL = 5,
    DWRITE_FONT_STRETCH_EXPANDED = 7,
};
enum DWRITE_BREAK_CONDITION : uint32_t {
    DWRITE_BREAK_CONDITION_NEUTRAL = 0,
    DWRITE_BREAK_CONDITION_CAN_BREAK = 1,
    DWRITE_BREAK_CONDITION_MAY_NOT_BREAK = 2,
    DWRITE_BREAK_CONDITION_MUST_BREAK = 3,
};
enum DWRITE_PIXEL_GEOMETRY : uint32_t {
    DWRITE_PIXEL_GEOMETRY_FLAT = 0,
    DWRITE_PIXEL_GEOMETRY_RGB = 1,
    DWRITE_PIXEL_GEOMETRY_BGR = 2,
};
enum DWRITE_RENDERING_MODE : uint32_t {
    DWRITE_RENDERING_MODE_DEFAULT = 0,
    DWRITE_RENDERING_MODE_ALIASED = 1,
    DWRITE_RENDERING_MODE_GDI_CLASSIC = 2,
    DWRITE_RENDERING_MODE_GDI_NATURAL = 3,
    DWRITE_RENDERING_MODE_NATURAL = 4,
    DWRITE_RENDERING_MODE_NATURAL_SYMMETRIC = 5,
    DWRITE_RENDERING_MODE_OUTLINE = 6,
};

struct DWRITE_TEXT_RANGE {
    UINT32 startPosition;
    UINT32 length;
};

struct DWRITE_TEXT_METRICS {
    FLOAT left;
    FLOAT top;
    FLOAT width;
    FLOAT widthIncludingTrailingWhitespace;
    FLOAT height;
    FLOAT layoutWidth;
    FLOAT layoutHeight;
    UINT32 maxBidiReorderingDepth;
    UINT32 lineCount;
};

struct DWRITE_INLINE_OBJECT_METRICS {
    FLOAT width;
    FLOAT height;
    FLOAT baseline;
    BOOL supportsSideways;
};

struct DWRITE_OVERHANG_METRICS {
    FLOAT left;
    FLOAT top;
    FLOAT right;
    FLOAT bottom;
};

struct IDWriteFontCollection : IUnknown {};
struct IDWriteTextRenderer : IUnknown {};

struct IDWriteInlineObject : IUnknown {
    virtual HRESULT WINAPI Draw(void* clientDrawingContext, IDWriteTextRenderer* renderer, FLOAT originX, FLOAT originY,
                                BOOL isSideways, BOOL isRightToLeft, IUnknown* clientDrawingEffect) = 0;
    virtual HRESULT WINAPI GetMetrics(DWRITE_INLINE_OBJECT_METRICS* metrics) = 0;
    virtual HRESULT WINAPI GetOverhangMetrics(DWRITE_OVERHANG_METRICS* overhangs) = 0;
    virtual HRESULT WINAPI GetBreakConditions(DWRITE_BREAK_CONDITION* before, DWRITE_BREAK_CONDITION* after) = 0;
};

struct IDWriteRenderingParams : IUnknown {
    virtual FLOAT WINAPI GetGamma() = 0;
    virtual FLOAT WINAPI GetEnhancedContrast() = 0;
    virtual FLOAT WINAPI GetClearTypeLevel() = 0;
    virtual DWRITE_PIXEL_GEOMETRY WINAPI GetPixelGeometry() = 0;
    virtual DWRITE_RENDERING_MODE WINAPI GetRenderingMode() = 0;
};

struct IDWriteTextFormat : IUnknown {
    virtual FLOAT WINAPI GetFontSize() = 0;
    virtual DWRITE_FONT_WEIGHT WINAPI GetFontWeight() = 0;
    virtual DWRITE_FONT_STYLE WINAPI GetFontStyle() = 0;
    virtual DWRITE_FONT_STRETCH WINAPI GetFontStretch() = 0;
    // The family's name with its terminator into `size` characters.
    virtual HRESULT WINAPI GetFontFamilyName(WCHAR* name, UINT32 size) = 0;
};

// Setters answer E_INVALIDARG for a range that does not start inside the
// text and clip one that runs past its end.
struct IDWriteTextLayout : IDWriteTextFormat {
    virtual HRESULT WINAPI SetMaxWidth(FLOAT maxWidth) = 0;
    virtual HRESULT WINAPI SetMaxHeight(FLOAT maxHeight) = 0;
    virtual FLOAT WINAPI GetMaxWidth() = 0;
    virtual FLOAT WINAPI GetMaxHeight() = 0;
    virtual HRESULT WINAPI SetFontSize(FLOAT size, DWRITE_TEXT_RANGE range) = 0;
    virtual HRESULT WINAPI SetFontWeight(DWRITE_FONT_WEIGHT weight, DWRITE_TEXT_RANGE range) = 0;
    // The effect (a Direct2D brush colours the text) and the inline object
    // are held with a reference while the layout keeps them.
    virtual HRESULT WINAPI SetDrawingEffect(IUnknown* effect, DWRITE_TEXT_RANGE range) = 0;
    virtual HRESULT WINAPI SetInlineObject(IDWriteInlineObject* object, DWRITE_TEXT_RANGE range) = 0;
    // The font size, weight and effect at a position, with the range they
    // hold for (may be null).
    virtual HRESULT WINAPI GetFontSize(UINT32 position, FLOAT* size, DWRITE_TEXT_RANGE* range) = 0;
    virtual HRESULT WINAPI GetFontWeight(UINT32 position, DWRITE_FONT_WEIGHT* weight, DWRITE_TEXT_RANGE* range) = 0;
    virtual HRESULT WINAPI GetDrawingEffect(UINT32 position, IUnknown** effect, DWRITE_TEXT_RANGE* range) = 0;
    virtual HRESULT WINAPI GetInlineObject(UINT32 position, IDWriteInlineObject** object, DWRITE_TEXT_RANGE* range) = 0;
    virtual HRESULT WINAPI GetMetrics(DWRITE_TEXT_METRICS* metrics) = 0;
    using IDWriteTextFormat::GetFontSize;
    using IDWriteTextFormat::GetFontWeight;
};

struct IDWriteFactory : IUnknown {
    // A family the machine lacks is drawn with the generic sans-serif one;
    // a size not above 0 is E_INVALIDARG.
    virtual HRESULT WINAPI CreateTextFormat(const WCHAR* familyName, IDWriteFontCollection* collection,
                                            DWRITE_FONT_WEIGHT weight, DWRITE_FONT_STYLE style,
                                            DWRITE_FONT_STRETCH stretch, FLOAT size, const WCHAR* localeName,
                                            IDWriteTextFormat** format) = 0;
    virtual HRESULT WINAPI CreateTextLayout(const WCHAR* text, UINT32 length, IDWriteTextFormat* format, FLOAT maxWidth,
                                            FLOAT maxHeight, IDWriteTextLayout** layout) = 0;
    // The defaults: gamma 1.8, enhanced contrast 0.5, ClearType level 1,
    // flat geometry, the default rendering mode.
    virtual HRESULT WINAPI CreateRenderingParams(IDWriteRenderingParams** params) = 0;
    virtual HRESULT WINAPI CreateCustomRenderingParams(FLOAT gamma, FLOAT enhancedContrast, FLOAT clearTypeLevel,
                                                       DWRITE_PIXEL_GEOMETRY geometry, DWRITE_RENDERING_MODE mode,
                                                       IDWriteRenderingParams** params) = 0;
};

inline const IID IID_IDWriteFactory = {0xB859EE5A, 0xD838, 0x4B5B, {0xA2, 0xE8, 0x1A, 0xDC, 0x7D, 0x93, 0xDB, 0x48}};
inline const IID IID_IDWriteInlineObject = {
    0x8339FDE3, 0x106F, 0x47AB, {0x83, 0x73, 0x1C, 0x62, 0x95, 0xEB, 0x10, 0xB3}};

extern "C" HRESULT WINAPI DWriteCreateFactory(DWRITE_FACTORY_TYPE type, REFIID iid, IUnknown** factory);
