// Font families, fonts and text over pango. The machine's families are
// fontconfig's; "Segoe UI", the system's UI font, is drawn with the free
// font that is the generic sans-serif family here.
#include <pango/pangocairo.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

#include "GdiplusState.h"

namespace Gdiplus {
namespace {

constexpr char kSansSerif[] = "DejaVu Sans";

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// The family that draws a requested name, empty when the machine has none.
std::string Resolve(const std::string& requested) {
    static const std::set<std::string> families = [] {
        std::set<std::string> names;
        PangoFontFamily** list = nullptr;
        int count = 0;
        pango_font_map_list_families(pango_cairo_font_map_get_default(), &list, &count);
        for (int i = 0; i < count; ++i) names.insert(Lower(pango_font_family_get_name(list[i])));
        g_free(list);
        return names;
    }();
    const std::string name = Lower(requested);
    if (name == "segoe ui") return kSansSerif;
    return families.count(name) ? requested : std::string();
}

char* Copy(const std::string& text) {
    char* out = new char[text.size() + 1];
    std::memcpy(out, text.c_str(), text.size() + 1);
    return out;
}

} // namespace

std::string FamilyOrSansSerif(const std::string& requested) {
    const std::string family = Resolve(requested);
    return family.empty() ? std::string(kSansSerif) : family;
}

FontFamily::FontFamily() {}

FontFamily::FontFamily(const WCHAR* name, void*) {
    const std::string family = name ? Resolve(Utf8(name, -1)) : std::string();
    if (family.empty()) {
        lastStatus_ = name ? FontFamilyNotFound : InvalidParameter;
        return;
    }
    name_ = Copy(family);
}

FontFamily::~FontFamily() { delete[] name_; }

const FontFamily* FontFamily::GenericSansSerif() {
    static FontFamily* const family = [] {
        auto* f = new FontFamily;
        f->name_ = Copy(kSansSerif);
        return f;
    }();
    return family;
}

Status FontFamily::GetFamilyName(WCHAR name[32], WORD) const {
    if (!name) return InvalidParameter;
    if (!name_) return FontFamilyNotFound;
    size_t i = 0;
    for (; name_[i] && i < 31; ++i) name[i] = WCHAR(static_cast<unsigned char>(name_[i]));
    name[i] = 0;
    return Ok;
}

namespace {
FontState* MakeFont(const FontFamily* family, REAL size, INT style, Unit unit, Status* status) {
    if (!Started()) {
        *status = GdiplusNotInitialized;
        return nullptr;
    }
    if (!family || !family->IsAvailable() || !(size > 0) || unit == UnitDisplay) {
        *status = InvalidParameter;
        return nullptr;
    }
    WCHAR name[32];
    family->GetFamilyName(name);
    auto* state = new FontState;
    state->family = Utf8(name, -1);
    state->size = size;
    state->style = style;
    state->unit = unit;
    state->pixels = unit == UnitPoint ? size * 96.0f / 72.0f : size;
    return state;
}
} // namespace

Font::Font(const WCHAR* family, REAL emSize, INT style, Unit unit, void*) {
    FontFamily own(family);
    state_ = MakeFont(own.IsAvailable() ? &own : FontFamily::GenericSansSerif(), emSize, style, unit, &lastStatus_);
}

Font::Font(const FontFamily* family, REAL emSize, INT style, Unit unit) {
    state_ = MakeFont(family, emSize, style, unit, &lastStatus_);
}

Font::~Font() { delete state_; }
REAL Font::GetSize() const { return state_ ? state_->size : 0; }
INT Font::GetStyle() const { return state_ ? state_->style : 0; }
Unit Font::GetUnit() const { return state_ ? state_->unit : UnitPoint; }

namespace {

// A pango layout of the text as the font and format say, wrapped or
// ellipsised at the layout's width where they ask for it.
PangoLayout* MakeLayout(cairo_t* cairo, TextRenderingHint hint, const std::string& text, const FontState& font,
                        const RectF& layout, const StringFormat* format, bool* wraps) {
    PangoLayout* l = pango_cairo_create_layout(cairo);
    cairo_font_options_t* options = cairo_font_options_create();
    const bool oneBit = hint == TextRenderingHintSingleBitPerPixel || hint == TextRenderingHintSingleBitPerPixelGridFit;
    cairo_font_options_set_antialias(options, oneBit ? CAIRO_ANTIALIAS_NONE : CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    pango_cairo_context_set_font_options(pango_layout_get_context(l), options);
    pango_layout_context_changed(l);
    cairo_font_options_destroy(options);

    PangoFontDescription* description = pango_font_description_new();
    pango_font_description_set_family(description, font.family.c_str());
    pango_font_description_set_absolute_size(description, double(font.pixels) * PANGO_SCALE);
    pango_font_description_set_weight(description,
                                      font.style & FontStyleBold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(description,
                                     font.style & FontStyleItalic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    pango_layout_set_font_description(l, description);
    pango_font_description_free(description);
    pango_layout_set_text(l, text.c_str(), int(text.size()));

    const INT flags = format ? format->GetFormatFlags() : 0;
    const bool noWrap = flags & StringFormatFlagsNoWrap;
    *wraps = layout.Width > 0 && !noWrap;
    if (layout.Width > 0) {
        if (*wraps) {
            pango_layout_set_width(l, int(layout.Width * PANGO_SCALE));
            pango_layout_set_wrap(l, PANGO_WRAP_WORD_CHAR);
        }
        if (format && format->GetTrimming() == StringTrimmingEllipsisCharacter) {
            pango_layout_set_width(l, int(layout.Width * PANGO_SCALE));
            pango_layout_set_ellipsize(l, PANGO_ELLIPSIZE_END);
            if (noWrap) pango_layout_set_height(l, 0);
            *wraps = true;
        }
        if (*wraps) {
            const StringAlignment a = format ? format->GetAlignment() : StringAlignmentNear;
            pango_layout_set_alignment(l, a == StringAlignmentCenter ? PANGO_ALIGN_CENTER
                                          : a == StringAlignmentFar  ? PANGO_ALIGN_RIGHT
                                                                     : PANGO_ALIGN_LEFT);
        }
    }
    return l;
}

double Offset(StringAlignment alignment, double room, double used) {
    if (room <= 0) return 0;
    if (alignment == StringAlignmentCenter) return (room - used) / 2;
    if (alignment == StringAlignmentFar) return room - used;
    return 0;
}

} // namespace

Status Graphics::DrawString(const WCHAR* text, INT length, const Font* font, const RectF& layout,
                            const StringFormat* format, const Brush* brush) {
    GDIPLUS_NEEDS_STATE;
    const auto* solid = dynamic_cast<const SolidBrush*>(brush);
    if (!text || !font || !font->state_ || !solid || length < -1) return Keep(InvalidParameter);
    bool wraps = false;
    cairo_t* c = state_->cairo;
    PangoLayout* l = MakeLayout(c, state_->textHint, Utf8(text, length), *font->state_, layout, format, &wraps);
    int width = 0, height = 0;
    pango_layout_get_pixel_size(l, &width, &height);
    const double x =
        layout.X + (wraps ? 0 : Offset(format ? format->GetAlignment() : StringAlignmentNear, layout.Width, width));
    const double y =
        layout.Y + Offset(format ? format->GetLineAlignment() : StringAlignmentNear, layout.Height, height);
    Color color;
    solid->GetColor(&color);
    cairo_save(c);
    const bool clip = !(format && (format->GetFormatFlags() & StringFormatFlagsNoClip));
    if (clip && layout.Width > 0 && layout.Height > 0) {
        cairo_rectangle(c, layout.X, layout.Y, layout.Width, layout.Height);
        cairo_clip(c);
    }
    cairo_set_operator(c,
                       state_->compositing == CompositingModeSourceCopy ? CAIRO_OPERATOR_SOURCE : CAIRO_OPERATOR_OVER);
    cairo_set_source_rgba(c, color.GetR() / 255.0, color.GetG() / 255.0, color.GetB() / 255.0, color.GetA() / 255.0);
    cairo_move_to(c, x, y);
    pango_cairo_show_layout(c, l);
    cairo_restore(c);
    g_object_unref(l);
    return Ok;
}

Status Graphics::DrawString(const WCHAR* text, INT length, const Font* font, const PointF& origin, const Brush* brush) {
    return DrawString(text, length, font, RectF(origin.X, origin.Y, 0, 0), nullptr, brush);
}

Status Graphics::MeasureString(const WCHAR* text, INT length, const Font* font, const RectF& layout,
                               const StringFormat* format, RectF* box) {
    GDIPLUS_NEEDS_STATE;
    if (!text || !font || !font->state_ || !box || length < -1) return Keep(InvalidParameter);
    bool wraps = false;
    PangoLayout* l =
        MakeLayout(state_->cairo, state_->textHint, Utf8(text, length), *font->state_, layout, format, &wraps);
    int width = 0, height = 0;
    pango_layout_get_pixel_size(l, &width, &height);
    g_object_unref(l);
    *box = RectF(layout.X, layout.Y, REAL(width), REAL(height));
    return Ok;
}

} // namespace Gdiplus
