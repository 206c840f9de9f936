/*
 * Draws rectangles and pictures onto an image's surface through a cairo context. The transform and
 * the antialiasing live in the context and last from call to call, while the compositing and
 * interpolation modes wait in state_ and are applied anew by each drawing call between cairo_save
 * and cairo_restore. The FillRectangle forms end in Paint and the DrawImage forms in DrawPart. The
 * target image is borrowed, so it must outlive the graphics object.
 */
#include <cmath>

#include "GdiplusState.h"

namespace Gdiplus {
namespace {

// SOURCE replaces what lies beneath, alpha included; OVER blends with it.
cairo_operator_t OperatorOf(CompositingMode mode) {
    return mode == CompositingModeSourceCopy ? CAIRO_OPERATOR_SOURCE : CAIRO_OPERATOR_OVER;
}

cairo_filter_t FilterOf(InterpolationMode mode) {
    switch (mode) {
    case InterpolationModeNearestNeighbor: return CAIRO_FILTER_NEAREST;
    case InterpolationModeHighQuality:
    case InterpolationModeHighQualityBicubic:
    case InterpolationModeBicubic: return CAIRO_FILTER_BEST;
    default: return CAIRO_FILTER_BILINEAR;
    }
}

} // namespace

Graphics::Graphics(Image* image) {
    if (!Started()) {
        lastStatus_ = GdiplusNotInitialized;
        return;
    }
    if (!image || !image->state_) {
        lastStatus_ = InvalidParameter;
        return;
    }
    // Drawing on a bitmap locked for writing would be lost in the locked rectangle, because
    // UnlockBits copies its buffer over the surface.
    if (image->state_->locked) {
        lastStatus_ = WrongState;
        return;
    }
    cairo_t* cairo = cairo_create(image->state_->surface);
    // cairo_create reports failure through the context's status, not by a null pointer, and even a
    // failed context is given to cairo_destroy.
    if (cairo_status(cairo) != CAIRO_STATUS_SUCCESS) {
        cairo_destroy(cairo);
        lastStatus_ = OutOfMemory;
        return;
    }
    state_ = new GraphicsState;
    state_->cairo = cairo;
    // Borrowed, not owned: the destructor and Flush go through this pointer, so the image has to
    // be deleted after the graphics object.
    state_->target = image->state_;
    // Cairo antialiases by default; this matches the SmoothingModeNone that a new GraphicsState
    // starts with.
    cairo_set_antialias(cairo, CAIRO_ANTIALIAS_NONE);
}

Graphics* Graphics::FromImage(Image* image) { return new Graphics(image); }

Graphics::~Graphics() {
    if (!state_) return;
    cairo_surface_flush(state_->target->surface);
    cairo_destroy(state_->cairo);
    delete state_;
}

Status Graphics::Keep(Status status) {
    if (status != Ok) lastStatus_ = status;
    return status;
}

Status Graphics::SetCompositingMode(CompositingMode mode) {
    GDIPLUS_NEEDS_STATE;
    if (mode != CompositingModeSourceOver && mode != CompositingModeSourceCopy) return Keep(InvalidParameter);
    state_->compositing = mode;
    return Ok;
}

CompositingMode Graphics::GetCompositingMode() const {
    return state_ ? state_->compositing : CompositingModeSourceOver;
}

Status Graphics::SetInterpolationMode(InterpolationMode mode) {
    GDIPLUS_NEEDS_STATE;
    // The range test relies on the order of the enumeration's values. Modes that FilterOf doesn't
    // name are accepted and drawn as bilinear.
    if (mode < InterpolationModeDefault || mode > InterpolationModeHighQualityBicubic) return Keep(InvalidParameter);
    state_->interpolation = mode;
    return Ok;
}

InterpolationMode Graphics::GetInterpolationMode() const {
    return state_ ? state_->interpolation : InterpolationModeDefault;
}

Status Graphics::SetSmoothingMode(SmoothingMode mode) {
    GDIPLUS_NEEDS_STATE;
    if (mode < SmoothingModeDefault || mode > SmoothingModeAntiAlias) return Keep(InvalidParameter);
    state_->smoothing = mode;
    // Only these two modes smooth edges; the others in range are stored but draw hard edges. The
    // setting goes straight to the context, outside any save and restore, so it holds for later
    // calls.
    const bool smooth = mode == SmoothingModeAntiAlias || mode == SmoothingModeHighQuality;
    cairo_set_antialias(state_->cairo, smooth ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
    return Ok;
}

Status Graphics::SetTextRenderingHint(TextRenderingHint hint) {
    GDIPLUS_NEEDS_STATE;
    if (hint < TextRenderingHintSystemDefault || hint > TextRenderingHintClearTypeGridFit)
        return Keep(InvalidParameter);
    state_->textHint = hint;
    return Ok;
}

TextRenderingHint Graphics::GetTextRenderingHint() const {
    return state_ ? state_->textHint : TextRenderingHintSystemDefault;
}

namespace {
// Prepend applies the new transform to the drawing's coordinates before the
// present one; append after it.
void Combine(cairo_t* cairo, const cairo_matrix_t& added, MatrixOrder order) {
    cairo_matrix_t present, result;
    cairo_get_matrix(cairo, &present);
    // cairo_matrix_multiply applies its first matrix first. With a present scale of 2 and an added
    // shift of 10, x = 1 becomes (1 + 10) * 2 = 22 when prepended and 1 * 2 + 10 = 12 when
    // appended.
    if (order == MatrixOrderAppend)
        cairo_matrix_multiply(&result, &present, &added);
    else
        cairo_matrix_multiply(&result, &added, &present);
    cairo_set_matrix(cairo, &result);
}
} // namespace

Status Graphics::TranslateTransform(REAL dx, REAL dy, MatrixOrder order) {
    GDIPLUS_NEEDS_STATE;
    cairo_matrix_t m;
    cairo_matrix_init_translate(&m, dx, dy);
    Combine(state_->cairo, m, order);
    return Ok;
}

Status Graphics::RotateTransform(REAL degrees, MatrixOrder order) {
    GDIPLUS_NEEDS_STATE;
    cairo_matrix_t m;
    // Cairo wants radians, so 90 degrees becomes pi / 2. With y pointing down, a positive angle
    // turns clockwise, as in GDI+.
    cairo_matrix_init_rotate(&m, double(degrees) * M_PI / 180.0);
    Combine(state_->cairo, m, order);
    return Ok;
}

Status Graphics::ScaleTransform(REAL sx, REAL sy, MatrixOrder order) {
    GDIPLUS_NEEDS_STATE;
    // A zero scale can't be inverted. Cairo would put the context into an error state that it
    // never leaves, and later drawing would do nothing.
    if (sx == 0 || sy == 0) return Keep(InvalidParameter);
    cairo_matrix_t m;
    cairo_matrix_init_scale(&m, sx, sy);
    Combine(state_->cairo, m, order);
    return Ok;
}

Status Graphics::ResetTransform() {
    GDIPLUS_NEEDS_STATE;
    cairo_identity_matrix(state_->cairo);
    return Ok;
}

Status Graphics::Clear(const Color& color) {
    GDIPLUS_NEEDS_STATE;
    cairo_t* c = state_->cairo;
    // The whole surface is to be cleared, so transform and clip are set aside for the paint and
    // brought back by the restore. With SOURCE, a transparent colour really erases instead of
    // blending to no effect.
    cairo_save(c);
    cairo_identity_matrix(c);
    cairo_reset_clip(c);
    cairo_set_operator(c, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(c, color.GetR() / 255.0, color.GetG() / 255.0, color.GetB() / 255.0, color.GetA() / 255.0);
    cairo_paint(c);
    cairo_restore(c);
    return Ok;
}

Status Graphics::Paint(const Brush* brush, REAL x, REAL y, REAL width, REAL height) {
    GDIPLUS_NEEDS_STATE;
    // The cast gives null for a null brush as well as for another kind of brush, so one test
    // refuses both. A zero width or height passes and fills nothing.
    const auto* solid = dynamic_cast<const SolidBrush*>(brush);
    if (!solid || width < 0 || height < 0) return Keep(InvalidParameter);
    Color color;
    solid->GetColor(&color);
    cairo_t* c = state_->cairo;
    cairo_save(c);
    cairo_set_operator(c, OperatorOf(state_->compositing));
    // Cairo takes straight colour from 0 to 1 and premultiplies it itself: 255 gives 1.0 and 51
    // gives 0.2.
    cairo_set_source_rgba(c, color.GetR() / 255.0, color.GetG() / 255.0, color.GetB() / 255.0, color.GetA() / 255.0);
    cairo_rectangle(c, x, y, width, height);
    cairo_fill(c);
    cairo_restore(c);
    return Ok;
}

Status Graphics::FillRectangle(const Brush* brush, INT x, INT y, INT width, INT height) {
    return Paint(brush, REAL(x), REAL(y), REAL(width), REAL(height));
}
Status Graphics::FillRectangle(const Brush* brush, REAL x, REAL y, REAL width, REAL height) {
    return Paint(brush, x, y, width, height);
}
Status Graphics::FillRectangle(const Brush* brush, const Rect& r) {
    return Paint(brush, REAL(r.X), REAL(r.Y), REAL(r.Width), REAL(r.Height));
}
Status Graphics::FillRectangle(const Brush* brush, const RectF& r) { return Paint(brush, r.X, r.Y, r.Width, r.Height); }

Status Graphics::DrawImage(Image* image, REAL x, REAL y, REAL width, REAL height) {
    GDIPLUS_NEEDS_STATE;
    // Tested here as well as in DrawPart, because the surface's size is read before DrawPart is
    // reached.
    if (!image || !image->state_) return Keep(InvalidParameter);
    cairo_surface_t* source = image->state_->surface;
    return DrawPart(
        image, RectF(x, y, width, height),
        RectF(0, 0, REAL(cairo_image_surface_get_width(source)), REAL(cairo_image_surface_get_height(source))), true);
}

Status Graphics::DrawImage(Image* image, const Rect& destination, INT srcx, INT srcy, INT srcwidth, INT srcheight,
                           Unit srcUnit) {
    // Source rectangles are understood in pixels only. The image itself is checked by DrawPart.
    if (srcUnit != UnitPixel) return Keep(NotImplemented);
    return DrawPart(image,
                    RectF(REAL(destination.X), REAL(destination.Y), REAL(destination.Width), REAL(destination.Height)),
                    RectF(REAL(srcx), REAL(srcy), REAL(srcwidth), REAL(srcheight)), false);
}

Status Graphics::DrawPart(Image* image, const RectF& to, const RectF& from, bool padEdges) {
    GDIPLUS_NEEDS_STATE;
    // An image can't be drawn onto itself, nor while its bits are locked.
    if (!image || !image->state_ || image->state_ == state_->target || image->state_->locked)
        return Keep(InvalidParameter);
    // Nothing to draw counts as success. Leaving here also keeps the scale below from dividing by
    // zero or becoming singular.
    if (to.Width == 0 || to.Height == 0 || from.Width == 0 || from.Height == 0) return Ok;
    cairo_surface_t* source = image->state_->surface;
    cairo_surface_flush(source);
    cairo_t* c = state_->cairo;
    cairo_save(c);
    cairo_set_operator(c, OperatorOf(state_->compositing));
    // From here on the units are source pixels, with the origin at the destination's corner. For
    // 20 source pixels from X = 10 drawn 40 wide at 100, the scale is 2: pixel 10 lands on 100 and
    // pixel 30 on (30 - 10) * 2 + 100 = 140. A negative destination width mirrors the picture to
    // the left of X.
    cairo_translate(c, to.X, to.Y);
    cairo_scale(c, to.Width / from.Width, to.Height / from.Height);
    // Placed in the coordinates current at this moment, so it must follow the translate and scale.
    // It also makes a new pattern, so the filter and extend have to be set after it.
    cairo_set_source_surface(c, source, -from.X, -from.Y);
    cairo_pattern_set_filter(cairo_get_source(c), FilterOf(state_->interpolation));
    // Beyond the picture a source rectangle takes nothing.
    cairo_pattern_set_extend(cairo_get_source(c), padEdges ? CAIRO_EXTEND_PAD : CAIRO_EXTEND_NONE);
    cairo_rectangle(c, 0, 0, from.Width, from.Height);
    cairo_fill(c);
    cairo_restore(c);
    return Ok;
}

Status Graphics::DrawImage(Image* image, INT x, INT y) {
    // The image is asked for its size before the other overload can check it. One without state
    // gives 0 by 0 and is refused there.
    if (!image) return Keep(InvalidParameter);
    return DrawImage(image, REAL(x), REAL(y), REAL(image->GetWidth()), REAL(image->GetHeight()));
}
Status Graphics::DrawImage(Image* image, INT x, INT y, INT width, INT height) {
    return DrawImage(image, REAL(x), REAL(y), REAL(width), REAL(height));
}
Status Graphics::DrawImage(Image* image, const Rect& r) {
    return DrawImage(image, REAL(r.X), REAL(r.Y), REAL(r.Width), REAL(r.Height));
}
Status Graphics::DrawImage(Image* image, const RectF& r) { return DrawImage(image, r.X, r.Y, r.Width, r.Height); }

Status Graphics::Flush() {
    GDIPLUS_NEEDS_STATE;
    // Completes pending drawing, so that code reading the surface's memory directly sees it.
    cairo_surface_flush(state_->target->surface);
    return Ok;
}

} // namespace Gdiplus
