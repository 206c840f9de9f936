// Text formats, layouts and rendering parameters over pango. A layout keeps
// its ranges as they were set and builds a pango layout when it is measured
// or drawn: each inline object's range becomes one object replacement
// character shaped to the object's box, later settings of a property win
// over earlier ones where they overlap.
#include <algorithm>
#include <cmath>

#include "d2d/D2DState.h"
#include "gdiplus/GdiplusState.h"

namespace gfx::d2d {
namespace {

// One UTF-16 unit, but three bytes in UTF-8; the byte map in Build has to allow for the
// difference.
constexpr char16_t kObjectReplacement = 0xFFFC;

// Values fixed at creation; CreateCustomRenderingParams checks their ranges before it makes one.
class RenderingParams : public ComObject<IDWriteRenderingParams> {
public:
    RenderingParams(FLOAT gamma, FLOAT contrast, FLOAT clearType, DWRITE_PIXEL_GEOMETRY geometry,
                    DWRITE_RENDERING_MODE mode)
        : gamma_(gamma), contrast_(contrast), clearType_(clearType), geometry_(geometry), mode_(mode) {}
    HRESULT WINAPI QueryInterface(REFIID iid, void** object) override {
        return Answer(iid, object, {&IID_IUnknown}, static_cast<IUnknown*>(this));
    }
    FLOAT WINAPI GetGamma() override { return gamma_; }
    FLOAT WINAPI GetEnhancedContrast() override { return contrast_; }
    FLOAT WINAPI GetClearTypeLevel() override { return clearType_; }
    DWRITE_PIXEL_GEOMETRY WINAPI GetPixelGeometry() override { return geometry_; }
    DWRITE_RENDERING_MODE WINAPI GetRenderingMode() override { return mode_; }

private:
    FLOAT gamma_, contrast_, clearType_;
    DWRITE_PIXEL_GEOMETRY geometry_;
    DWRITE_RENDERING_MODE mode_;
};

// What a format was created with. A layout takes a copy, so it does not depend on the format's
// lifetime.
struct FormatValues {
    // The name as the caller gave it, returned by GetFontFamilyName.
    std::u16string family;
    // The UTF-8 name handed to pango, as picked by FamilyOrSansSerif.
    std::string drawingFamily;
    DWRITE_FONT_WEIGHT weight;
    DWRITE_FONT_STYLE style;
    DWRITE_FONT_STRETCH stretch;
    FLOAT size;
};

// The getters that text formats and layouts have in common, a template because each implements its
// own interface. For a layout these are the values of text that no range covers.
template <typename Interface> class FormatBase : public ComObject<Interface> {
public:
    explicit FormatBase(FormatValues values) : values_(std::move(values)) {}
    FLOAT WINAPI GetFontSize() override { return values_.size; }
    DWRITE_FONT_WEIGHT WINAPI GetFontWeight() override { return values_.weight; }
    DWRITE_FONT_STYLE WINAPI GetFontStyle() override { return values_.style; }
    DWRITE_FONT_STRETCH WINAPI GetFontStretch() override { return values_.stretch; }
    HRESULT WINAPI GetFontFamilyName(WCHAR* name, UINT32 size) override {
        // The size counts the terminator: a name of 5 characters needs room for 6, so a size of 5
        // is refused and nothing is written.
        if (!name || size <= values_.family.size()) return E_NOT_SUFFICIENT_BUFFER;
        std::copy(values_.family.begin(), values_.family.end(), name);
        name[values_.family.size()] = 0;
        return S_OK;
    }
    const FormatValues& Values() const { return values_; }

protected:
    FormatValues values_;
};

// The concrete type that CreateTextLayout casts to in order to reach Values().
class TextFormat : public FormatBase<IDWriteTextFormat> {
public:
    using FormatBase::FormatBase;
    HRESULT WINAPI QueryInterface(REFIID iid, void** object) override {
        return Answer(iid, object, {&IID_IUnknown}, static_cast<IUnknown*>(this));
    }
};

// Both scales use the same numbers, so the weight is only held within 100 to 1000.
PangoWeight ToPango(DWRITE_FONT_WEIGHT weight) { return PangoWeight(std::clamp<uint32_t>(weight, 100, 1000)); }

PangoStretch ToPango(DWRITE_FONT_STRETCH stretch) {
    // DirectWrite counts stretch from 1 and pango from 0: normal is 5 there and 4 here.
    return PangoStretch(std::clamp<int>(int(stretch) - 1, PANGO_STRETCH_ULTRA_CONDENSED, PANGO_STRETCH_ULTRA_EXPANDED));
}

// Setters append to ranges_ and never edit what is there. Getters search the list from its end,
// and Build replays it from its start, so in both a later size or weight wins over an earlier one.
// Nothing built is kept between calls except byteOf_ and objects_, which belong to the latest
// Build.
class TextLayout : public FormatBase<IDWriteTextLayout>, public LayoutSource {
public:
    TextLayout(FormatValues values, std::u16string text, FLOAT maxWidth, FLOAT maxHeight)
        : FormatBase(std::move(values)), text_(std::move(text)), maxWidth_(maxWidth), maxHeight_(maxHeight) {}
    ~TextLayout() override {
        // Gives back the references that Add took, one for each range with an object.
        for (auto& r : ranges_)
            if (r.object) r.object->Release();
    }
    HRESULT WINAPI QueryInterface(REFIID iid, void** object) override {
        return Answer(iid, object, {&IID_IUnknown}, static_cast<IUnknown*>(static_cast<IDWriteTextLayout*>(this)));
    }
    HRESULT WINAPI SetMaxWidth(FLOAT maxWidth) override {
        // The negated test refuses NaN along with negative widths. Zero is allowed, and Build then
        // sets no wrap width.
        if (!(maxWidth >= 0)) return E_INVALIDARG;
        maxWidth_ = maxWidth;
        return S_OK;
    }
    HRESULT WINAPI SetMaxHeight(FLOAT maxHeight) override {
        if (!(maxHeight >= 0)) return E_INVALIDARG;
        // The height is only reported back; Build neither cuts nor limits lines by it.
        maxHeight_ = maxHeight;
        return S_OK;
    }
    FLOAT WINAPI GetMaxWidth() override { return maxWidth_; }
    FLOAT WINAPI GetMaxHeight() override { return maxHeight_; }
    HRESULT WINAPI SetFontSize(FLOAT size, DWRITE_TEXT_RANGE range) override {
        if (!(size > 0)) return E_INVALIDARG;
        // Only the kind and its value are set here; Add fills in the start and length once it has
        // checked them.
        Range r{Kind::Size};
        r.size = size;
        return Add(r, range);
    }
    HRESULT WINAPI SetFontWeight(DWRITE_FONT_WEIGHT weight, DWRITE_TEXT_RANGE range) override {
        Range r{Kind::Weight};
        r.weight = weight;
        return Add(r, range);
    }
    HRESULT WINAPI SetDrawingEffect(IUnknown* effect, DWRITE_TEXT_RANGE range) override {
        Range r{Kind::Effect};
        r.object = effect;
        return Add(r, range);
    }
    HRESULT WINAPI SetInlineObject(IDWriteInlineObject* object, DWRITE_TEXT_RANGE range) override {
        Range r{Kind::Inline};
        r.object = object;
        return Add(r, range);
    }
    HRESULT WINAPI GetFontSize(UINT32 position, FLOAT* size, DWRITE_TEXT_RANGE* range) override {
        if (!size) return E_INVALIDARG;
        // A position that no size range holds, even one past the end of the text, gets the
        // format's size and still succeeds.
        const Range* r = At(position, Kind::Size, range);
        *size = r ? r->size : values_.size;
        return S_OK;
    }
    HRESULT WINAPI GetFontWeight(UINT32 position, DWRITE_FONT_WEIGHT* weight, DWRITE_TEXT_RANGE* range) override {
        if (!weight) return E_INVALIDARG;
        const Range* r = At(position, Kind::Weight, range);
        *weight = r ? r->weight : values_.weight;
        return S_OK;
    }
    HRESULT WINAPI GetDrawingEffect(UINT32 position, IUnknown** effect, DWRITE_TEXT_RANGE* range) override {
        if (!effect) return E_INVALIDARG;
        const Range* r = At(position, Kind::Effect, range);
        *effect = r ? r->object : nullptr;
        // The range keeps its own reference, so the caller needs another one to release.
        if (*effect) (*effect)->AddRef();
        return S_OK;
    }
    HRESULT WINAPI GetInlineObject(UINT32 position, IDWriteInlineObject** object, DWRITE_TEXT_RANGE* range) override {
        if (!object) return E_INVALIDARG;
        // The cast back is sound because only SetInlineObject makes ranges of this kind, and it
        // takes an IDWriteInlineObject.
        const Range* r = At(position, Kind::Inline, range);
        *object = r ? static_cast<IDWriteInlineObject*>(r->object) : nullptr;
        if (*object) (*object)->AddRef();
        return S_OK;
    }
    // Measures by building a layout for this call alone, so every call costs a full Build and
    // reflects the ranges and widths of that moment. Colours are left out, since they do not
    // change any extent.
    HRESULT WINAPI GetMetrics(DWRITE_TEXT_METRICS* metrics) override {
        if (!metrics) return E_INVALIDARG;
        PangoContext* context = pango_font_map_create_context(pango_cairo_font_map_get_default());
        SetTextOptions(context, true);
        PangoLayout* layout = Build(context, false);
        PangoRectangle ink, logical;
        // The logical rectangle follows line heights and advances, while the ink one would shrink
        // to the marks drawn.
        pango_layout_get_extents(layout, &ink, &logical);
        *metrics = {};
        // Pango counts in units of 1 / PANGO_SCALE, with 1024 to the unit: 10240 comes out as 10.
        metrics->left = FLOAT(logical.x) / PANGO_SCALE;
        metrics->top = 0;
        metrics->width = FLOAT(logical.width) / PANGO_SCALE;
        metrics->widthIncludingTrailingWhitespace = metrics->width;
        metrics->height = FLOAT(logical.height) / PANGO_SCALE;
        metrics->layoutWidth = maxWidth_;
        metrics->layoutHeight = maxHeight_;
        metrics->maxBidiReorderingDepth = 1;
        metrics->lineCount = UINT32(pango_layout_get_line_count(layout));
        g_object_unref(layout);
        g_object_unref(context);
        return S_OK;
    }

    // Returns a new layout that the caller must unref. It also refills byteOf_ and objects_, so
    // call Inlines with a layout from the latest Build. Text and byte map come first, then the
    // base font and width, and last the attributes, which need the finished map to turn UTF-16
    // ranges into byte ranges.
    PangoLayout* Build(PangoContext* context, bool withColours) override {
        // Inline ranges collapse to one character each: the map takes every
        // UTF-16 position to its byte in the pango text.
        std::vector<const Range*> inlineAt(text_.size() + 1, nullptr);
        // Later ranges overwrite earlier ones. The index stays within inlineAt because Add cuts
        // each range at the end of the text.
        for (const auto& r : ranges_)
            if (r.kind == Kind::Inline)
                for (UINT32 i = r.start; i < r.start + r.length; ++i) inlineAt[i] = r.object ? &r : nullptr;
        std::u16string folded;
        byteOf_.assign(text_.size() + 1, 0);
        objects_.clear();
        std::string utf8;
        // For "aXXb" with an object over positions 1 and 2, the pango text is a, the three-byte
        // replacement and b. Positions 0 to 3 map to bytes 0, 1, 4 and 4, and the end maps to 5,
        // so the object's range of positions 1 to 3 becomes bytes 1 to 4.
        for (size_t i = 0; i < text_.size();) {
            byteOf_[i] = utf8.size();
            if (const Range* r = inlineAt[i]) {
                // The end is at least i + 1, so the loop moves on in every case.
                const size_t end = std::min<size_t>(text_.size(), std::max<size_t>(i + 1, r->start + r->length));
                objects_.push_back({static_cast<IDWriteInlineObject*>(r->object), int(utf8.size())});
                utf8 += Gdiplus::Utf8(&kObjectReplacement, 1);
                // Positions inside the object map to the byte after it, so a range that starts
                // there covers the following text and not half a character.
                for (size_t k = i + 1; k < end; ++k) byteOf_[k] = utf8.size();
                i = end;
                continue;
            }
            // A surrogate pair has to be converted in one piece, as neither half is a character
            // alone. It takes two positions and four bytes, and its second position maps to the
            // byte after it.
            const bool pair = text_[i] >= 0xD800 && text_[i] < 0xDC00 && i + 1 < text_.size();
            const size_t n = pair ? 2 : 1;
            utf8 += Gdiplus::Utf8(text_.data() + i, INT(n));
            if (pair) byteOf_[i + 1] = utf8.size();
            i += n;
        }
        // The extra entry gives ranges that reach the end of the text a byte to end at.
        byteOf_[text_.size()] = utf8.size();

        PangoLayout* layout = pango_layout_new(context);
        pango_layout_set_text(layout, utf8.c_str(), int(utf8.size()));
        PangoFontDescription* description = pango_font_description_new();
        pango_font_description_set_family(description, values_.drawingFamily.c_str());
        // An absolute size is in device units, so pango does not scale it by a resolution as it
        // would with points.
        pango_font_description_set_absolute_size(description, double(values_.size) * PANGO_SCALE);
        pango_font_description_set_weight(description, ToPango(values_.weight));
        pango_font_description_set_style(description, values_.style == DWRITE_FONT_STYLE_ITALIC ? PANGO_STYLE_ITALIC
                                                      : values_.style == DWRITE_FONT_STYLE_OBLIQUE
                                                          ? PANGO_STYLE_OBLIQUE
                                                          : PANGO_STYLE_NORMAL);
        pango_font_description_set_stretch(description, ToPango(values_.stretch));
        pango_layout_set_font_description(layout, description);
        pango_font_description_free(description);
        // Without a width pango breaks lines only where the text does. With one, it breaks inside
        // a word only when the word does not fit on a line.
        if (maxWidth_ > 0) {
            pango_layout_set_width(layout, int(std::lround(double(maxWidth_) * PANGO_SCALE)));
            pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
        }

        PangoAttrList* attributes = pango_attr_list_new();
        // Taken in the order they were set, which is what lets later ranges replace earlier ones.
        for (const auto& r : ranges_) {
            PangoAttribute* a = nullptr;
            PangoAttribute* alpha = nullptr;
            if (r.kind == Kind::Size) {
                a = pango_attr_size_new_absolute(int(std::lround(double(r.size) * PANGO_SCALE)));
            } else if (r.kind == Kind::Weight) {
                a = pango_attr_weight_new(ToPango(r.weight));
            } else if (r.kind == Kind::Effect && withColours) {
                auto* brush = dynamic_cast<SolidColorBrush*>(static_cast<IUnknown*>(r.object));
                // An effect that is not one of our brushes adds no attribute here.
                if (!brush) continue;
                const D2D1_COLOR_F c = brush->Effective();
                // Maps 0 to 1 onto pango's 16-bit scale, clamped first so that the cast cannot
                // wrap: 0.5 becomes 32768 and 1.5 becomes 65535.
                auto channel = [](FLOAT v) { return guint16(std::lround(std::clamp(v, 0.0f, 1.0f) * 65535)); };
                a = pango_attr_foreground_new(channel(c.r), channel(c.g), channel(c.b));
                // Pango takes an alpha of 0 as one that is not set, so a fully transparent brush
                // is given 1, which cannot be seen.
                alpha = pango_attr_foreground_alpha_new(std::max<guint16>(1, channel(c.a)));
            } else if (r.kind == Kind::Inline && r.object) {
                // Zeroed first, so an object that fills nothing in gets an empty box.
                DWRITE_INLINE_OBJECT_METRICS m{};
                static_cast<IDWriteInlineObject*>(r.object)->GetMetrics(&m);
                // The box is placed relative to the baseline, with y growing downwards. A baseline
                // of 12 and a height of 16 put the top at -12 and leave 4 below the line.
                PangoRectangle box{0, -int(std::lround(double(m.baseline) * PANGO_SCALE)),
                                   int(std::lround(double(m.width) * PANGO_SCALE)),
                                   int(std::lround(double(m.height) * PANGO_SCALE))};
                a = pango_attr_shape_new(&box, &box);
            }
            if (!a) continue;
            for (PangoAttribute* each : {a, alpha}) {
                if (!each) continue;
                // Attributes count bytes of the pango text, not UTF-16 positions, so both ends go
                // through the map.
                each->start_index = guint(byteOf_[r.start]);
                each->end_index = guint(byteOf_[std::min<size_t>(text_.size(), r.start + r.length)]);
                // Unlike a plain insert, change replaces attributes of the same type where they
                // overlap. The list owns the attribute from here on.
                pango_attr_list_change(attributes, each);
            }
        }
        pango_layout_set_attributes(layout, attributes);
        // The layout holds its own reference to the list.
        pango_attr_list_unref(attributes);
        return layout;
    }

    // Finds where Build's replacement characters ended up after line breaking by walking the runs
    // of every line. The result borrows its object pointers from the ranges, so it must not
    // outlive the text layout.
    std::vector<InlinePlacement> Inlines(PangoLayout* layout) override {
        std::vector<InlinePlacement> placed;
        PangoLayoutIter* iter = pango_layout_get_iter(layout);
        do {
            PangoLayoutRun* run = pango_layout_iter_get_run_readonly(iter);
            // Pango marks the end of a line with a null run. In a do-while loop, continue goes on
            // to the condition, so the iterator still advances.
            if (!run) continue;
            for (const auto& o : objects_) {
                // Both sides are byte offsets into the same pango text; the end of the run is
                // exclusive.
                if (o.byte < run->item->offset || o.byte >= run->item->offset + run->item->length) continue;
                PangoRectangle logical;
                pango_layout_iter_get_run_extents(iter, nullptr, &logical);
                DWRITE_INLINE_OBJECT_METRICS m{};
                o.object->GetMetrics(&m);
                const double baseline = double(pango_layout_iter_get_baseline(iter)) / PANGO_SCALE;
                // The object's top lies its own baseline above the line's: with the line's
                // baseline at 20 and the object's at 12, y is 8.
                placed.push_back({o.object, double(logical.x) / PANGO_SCALE, baseline - m.baseline});
            }
        } while (pango_layout_iter_next_run(iter));
        pango_layout_iter_free(iter);
        return placed;
    }

private:
    enum class Kind { Size, Weight, Effect, Inline };
    // One setting as a caller made it. The kind tells which of size, weight and object counts; the
    // others keep their defaults.
    struct Range {
        Kind kind;
        UINT32 start = 0;
        UINT32 length = 0;
        FLOAT size = 0;
        DWRITE_FONT_WEIGHT weight = DWRITE_FONT_WEIGHT_NORMAL;
        // The effect or the inline object, with a reference held from Add until the layout is
        // destroyed. It may be null.
        IUnknown* object = nullptr;
    };
    // An inline object and the byte where its replacement character starts. The pointer is
    // borrowed from ranges_.
    struct PlacedObject {
        IDWriteInlineObject* object;
        int byte;
    };

    // Every setter ends here, and the bounds that Build indexes by are made here. A start outside
    // the text or an empty length is refused, so an empty text takes no ranges. An overlong range
    // is cut: start 8 and length 5 in a text of 10 keep a length of 2.
    HRESULT Add(Range r, DWRITE_TEXT_RANGE range) {
        if (range.startPosition >= text_.size() || range.length == 0) return E_INVALIDARG;
        r.start = range.startPosition;
        r.length = UINT32(std::min<size_t>(range.length, text_.size() - range.startPosition));
        if (r.object) r.object->AddRef();
        ranges_.push_back(r);
        return S_OK;
    }

    // The latest range of the kind that holds the position.
    const Range* At(UINT32 position, Kind kind, DWRITE_TEXT_RANGE* range) const {
        // Newest first, so the first match is the setting that counts.
        for (auto it = ranges_.rbegin(); it != ranges_.rend(); ++it) {
            if (it->kind != kind || position < it->start || position >= it->start + it->length) continue;
            if (range) *range = {it->start, it->length};
            // Points into ranges_ and is good only until the next Add, which may move the
            // elements.
            return &*it;
        }
        if (range) *range = {0, UINT32(text_.size())};
        return nullptr;
    }

    std::u16string text_;
    FLOAT maxWidth_;
    FLOAT maxHeight_;
    std::vector<Range> ranges_;
    // For each UTF-16 position, and one past the last, its byte in the text of the latest Build.
    std::vector<size_t> byteOf_;
    // The inline objects of the latest Build in text order, read by Inlines.
    std::vector<PlacedObject> objects_;
};

class Factory : public ComObject<IDWriteFactory> {
public:
    HRESULT WINAPI QueryInterface(REFIID iid, void** object) override {
        return Answer(iid, object, {&IID_IUnknown, &IID_IDWriteFactory}, static_cast<IDWriteFactory*>(this));
    }
    HRESULT WINAPI CreateTextFormat(const WCHAR* familyName, IDWriteFontCollection*, DWRITE_FONT_WEIGHT weight,
                                    DWRITE_FONT_STYLE style, DWRITE_FONT_STRETCH stretch, FLOAT size, const WCHAR*,
                                    IDWriteTextFormat** format) override {
        if (!format) return E_INVALIDARG;
        *format = nullptr;
        if (!familyName || !(size > 0)) return E_INVALIDARG;
        // Keeps the family name twice: as given, and as the one to draw with.
        FormatValues values{
            familyName, Gdiplus::FamilyOrSansSerif(Gdiplus::Utf8(familyName, -1)), weight, style, stretch, size};
        *format = new TextFormat(std::move(values));
        return S_OK;
    }
    HRESULT WINAPI CreateTextLayout(const WCHAR* text, UINT32 length, IDWriteTextFormat* format, FLOAT maxWidth,
                                    FLOAT maxHeight, IDWriteTextLayout** layout) override {
        if (!layout) return E_INVALIDARG;
        *layout = nullptr;
        auto* own = dynamic_cast<TextFormat*>(format);
        // Null text is fine with a length of 0. The layout copies exactly length units, so the
        // text needs no terminator and may be freed afterwards.
        if (!own || (!text && length) || !(maxWidth >= 0) || !(maxHeight >= 0)) return E_INVALIDARG;
        *layout = new TextLayout(own->Values(), std::u16string(text ? text : u"", length), maxWidth, maxHeight);
        return S_OK;
    }
    HRESULT WINAPI CreateRenderingParams(IDWriteRenderingParams** params) override {
        // Goes through the custom path, so the defaults pass the same checks and null handling.
        return CreateCustomRenderingParams(1.8f, 0.5f, 1.0f, DWRITE_PIXEL_GEOMETRY_FLAT, DWRITE_RENDERING_MODE_DEFAULT,
                                           params);
    }
    HRESULT WINAPI CreateCustomRenderingParams(FLOAT gamma, FLOAT contrast, FLOAT clearType,
                                               DWRITE_PIXEL_GEOMETRY geometry, DWRITE_RENDERING_MODE mode,
                                               IDWriteRenderingParams** params) override {
        if (!params) return E_INVALIDARG;
        *params = nullptr;
        // Each range is tested in negated form, so a NaN in any of the three numbers is refused.
        if (!(gamma > 0 && gamma <= 256) || !(contrast >= 0) || !(clearType >= 0 && clearType <= 1) ||
            geometry > DWRITE_PIXEL_GEOMETRY_BGR || mode > DWRITE_RENDERING_MODE_OUTLINE)
            return E_INVALIDARG;
        *params = new RenderingParams(gamma, contrast, clearType, geometry, mode);
        return S_OK;
    }
};

} // namespace

// Used for both measuring and drawing. With metric hinting off, advances are not rounded to whole
// pixels, so the widths GetMetrics reports hold for the text as it is drawn.
void SetTextOptions(PangoContext* context, bool antialias) {
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, antialias ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    pango_cairo_context_set_font_options(context, options);
    // Pango keeps a copy of the options, so these can go.
    cairo_font_options_destroy(options);
}

} // namespace gfx::d2d

extern "C" HRESULT WINAPI DWriteCreateFactory(DWRITE_FACTORY_TYPE type, REFIID iid, IUnknown** factory) {
    if (!factory) return E_INVALIDARG;
    *factory = nullptr;
    // The accepted types all get a new factory of their own; none is shared between calls.
    if (type > DWRITE_FACTORY_TYPE_ISOLATED) return E_INVALIDARG;
    auto* made = new gfx::d2d::Factory;
    const HRESULT hr = made->QueryInterface(iid, reinterpret_cast<void**>(factory));
    // Drops the local reference; after a successful query the caller's keeps the factory alive,
    // otherwise it ends here.
    made->Release();
    return hr;
}
