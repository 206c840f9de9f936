/*
 * Keeps a picture as a cairo image surface plus the GDI+ format it was made with, and moves pixels
 * between that surface and callers. A picture starts blank, from the caller's rows or from a PNG
 * stream; a constructor that fails leaves state_ null and the reason in lastStatus_, and later
 * calls test state_ first. Cairo holds premultiplied colour, so pixels pass through ToFormat on
 * the way out and FromFormat on the way in. LockBits lends out a separate buffer, and UnlockBits
 * copies it back if the lock was for writing.
 */
#include <algorithm>
#include <cstring>
#include <vector>

#include "GdiplusState.h"

namespace Gdiplus {
namespace {

bool Is32Bit(PixelFormat format) {
    return format == PixelFormat32bppARGB || format == PixelFormat32bppPARGB || format == PixelFormat32bppRGB;
}

// Cairo hands back an error surface rather than null when it fails, so the status is what tells.
// The error is turned into a null pointer here for callers to test.
cairo_surface_t* MakeSurface(INT width, INT height, PixelFormat format) {
    cairo_surface_t* surface = cairo_image_surface_create(
        format == PixelFormat32bppRGB ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    return surface;
}

struct PngSource {
    const std::vector<uint8_t>* bytes;
    size_t at;
};

cairo_status_t ReadPng(void* closure, unsigned char* data, unsigned int length) {
    auto* source = static_cast<PngSource*>(closure);
    // at never passes the size, so the subtraction can't wrap. A request for more than is left
    // fails whole, which makes a cut-off PNG a read error instead of a partly filled buffer.
    if (source->bytes->size() - source->at < length) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(data, source->bytes->data() + source->at, length);
    source->at += length;
    return CAIRO_STATUS_SUCCESS;
}

} // namespace

Image::~Image() {
    if (state_) {
        if (state_->surface) cairo_surface_destroy(state_->surface);
        delete state_;
    }
}

// Success is not recorded, so an earlier failure stays until GetLastStatus collects it.
Status Image::Keep(Status status) {
    if (status != Ok) lastStatus_ = status;
    return status;
}

UINT Image::GetWidth() { return state_ ? UINT(cairo_image_surface_get_width(state_->surface)) : 0; }
UINT Image::GetHeight() { return state_ ? UINT(cairo_image_surface_get_height(state_->surface)) : 0; }
PixelFormat Image::GetPixelFormat() { return state_ ? state_->format : 0; }

Status Image::GetLastStatus() {
    const Status s = lastStatus_;
    // Reading the status also resets it: a second call gives Ok unless something failed in
    // between.
    lastStatus_ = Ok;
    return s;
}

Bitmap::Bitmap(INT width, INT height, PixelFormat format) {
    if (!Started()) {
        lastStatus_ = GdiplusNotInitialized;
        return;
    }
    if (width <= 0 || height <= 0 || !Is32Bit(format)) {
        lastStatus_ = InvalidParameter;
        return;
    }
    cairo_surface_t* surface = MakeSurface(width, height, format);
    if (!surface) {
        lastStatus_ = OutOfMemory;
        return;
    }
    // state_ is set only once the surface is known to be good, so a non-null state_ implies a
    // usable surface.
    state_ = new ImageState;
    state_->surface = surface;
    state_->format = format;
}

Bitmap::Bitmap(INT width, INT height, INT stride, PixelFormat format, BYTE* scan0) : Bitmap(width, height, format) {
    // Without scan0 the bitmap stays as the first constructor left it, blank, since cairo clears
    // new image surfaces.
    if (!state_ || !scan0) return;
    // A row needs four bytes a pixel, so a width of 10 needs a stride of at least 40. Negative
    // strides are refused by the same test. The finished state is taken down again so that the
    // object looks like any other failed one.
    if (stride < width * 4) {
        cairo_surface_destroy(state_->surface);
        delete state_;
        state_ = nullptr;
        lastStatus_ = InvalidParameter;
        return;
    }
    // Cairo requires a flush before its pixels are touched directly and a mark_dirty afterwards,
    // or it may work from stale copies.
    cairo_surface_flush(state_->surface);
    uint8_t* data = cairo_image_surface_get_data(state_->surface);
    const int pitch = cairo_image_surface_get_stride(state_->surface);
    for (INT y = 0; y < height; ++y)
        FromFormat(scan0 + size_t(y) * size_t(stride), data + size_t(y) * size_t(pitch), size_t(width), format);
    cairo_surface_mark_dirty(state_->surface);
}

Bitmap::Bitmap(IStream* stream, BOOL) {
    if (!Started()) {
        lastStatus_ = GdiplusNotInitialized;
        return;
    }
    if (!stream) {
        lastStatus_ = InvalidParameter;
        return;
    }
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    ULONG read = 0;
    // A failed read ends the loop just as the end of the stream does; whatever was gathered goes
    // to the PNG reader, which decides whether it is a picture.
    while (SUCCEEDED(stream->Read(chunk, sizeof chunk, &read)) && read > 0)
        bytes.insert(bytes.end(), chunk, chunk + read);
    PngSource source{&bytes, 0};
    cairo_surface_t* surface = cairo_image_surface_create_from_png_stream(ReadPng, &source);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        // As GDI+ does for a stream that holds no picture it can read (the
        // PNG reader reports some damaged pictures as a lack of memory).
        lastStatus_ = InvalidParameter;
        return;
    }
    state_ = new ImageState;
    state_->surface = surface;
    state_->format =
        cairo_image_surface_get_format(surface) == CAIRO_FORMAT_RGB24 ? PixelFormat32bppRGB : PixelFormat32bppARGB;
}

// The result is never null for a bad stream: the caller owns the object and must ask GetLastStatus
// whether it loaded.
Bitmap* Bitmap::FromStream(IStream* stream, BOOL useIcm) { return new Bitmap(stream, useIcm); }

Status Bitmap::LockBits(const Rect* rect, UINT flags, PixelFormat format, BitmapData* data) {
    // A bitmap that was never made repeats its construction error, or gives InvalidParameter once
    // that error has been collected.
    if (!state_) return Keep(lastStatus_ == Ok ? InvalidParameter : lastStatus_);
    if (!data || !Is32Bit(format) || !(flags & (ImageLockModeRead | ImageLockModeWrite))) return Keep(InvalidParameter);
    if (state_->locked) return Keep(WrongState);
    const INT width = INT(GetWidth()), height = INT(GetHeight());
    const Rect r = rect ? *rect : Rect(0, 0, width, height);
    if (r.X < 0 || r.Y < 0 || r.Width <= 0 || r.Height <= 0 || r.X + r.Width > width || r.Y + r.Height > height)
        return Keep(InvalidParameter);
    // The buffer starts as zeros. Under a write-only lock, pixels the caller leaves alone are
    // therefore written back as zeros, not as their old values.
    state_->lockBits.assign(size_t(r.Width) * size_t(r.Height) * 4, 0);
    if (flags & ImageLockModeRead) {
        cairo_surface_flush(state_->surface);
        const uint8_t* pixels = cairo_image_surface_get_data(state_->surface);
        const int pitch = cairo_image_surface_get_stride(state_->surface);
        // Rows are packed in the buffer but padded to pitch in the surface. With X = 2, Y = 1 and
        // a pitch of 40, the first row is read from byte 1 * 40 + 2 * 4 = 48. A 32bppRGB bitmap is
        // converted as RGB whatever format was asked for.
        for (INT y = 0; y < r.Height; ++y)
            ToFormat(pixels + size_t(r.Y + y) * size_t(pitch) + size_t(r.X) * 4,
                     state_->lockBits.data() + size_t(y) * size_t(r.Width) * 4, size_t(r.Width),
                     state_->format == PixelFormat32bppRGB ? PixelFormat32bppRGB : format);
    }
    state_->locked = true;
    state_->lockRect = r;
    state_->lockFlags = flags;
    state_->lockFormat = format;
    data->Width = UINT(r.Width);
    data->Height = UINT(r.Height);
    data->Stride = r.Width * 4;
    data->PixelFormat = format;
    // Points into lockBits, so it holds only until UnlockBits, and lockBits must not be resized
    // while locked is set.
    data->Scan0 = state_->lockBits.data();
    data->Reserved = 0;
    return Ok;
}

Status Bitmap::UnlockBits(BitmapData* data) {
    if (!state_ || !data) return Keep(InvalidParameter);
    // Scan0 proves that data belongs to this lock. The other fields are not read back; the
    // rectangle, flags and format come from what LockBits stored.
    if (!state_->locked || data->Scan0 != state_->lockBits.data()) return Keep(WrongState);
    // After a read-only lock, changes made in the buffer are dropped.
    if (state_->lockFlags & ImageLockModeWrite) {
        cairo_surface_flush(state_->surface);
        uint8_t* pixels = cairo_image_surface_get_data(state_->surface);
        const int pitch = cairo_image_surface_get_stride(state_->surface);
        const Rect& r = state_->lockRect;
        for (INT y = 0; y < r.Height; ++y)
            FromFormat(state_->lockBits.data() + size_t(y) * size_t(r.Width) * 4,
                       pixels + size_t(r.Y + y) * size_t(pitch) + size_t(r.X) * 4, size_t(r.Width),
                       state_->format == PixelFormat32bppRGB ? PixelFormat32bppRGB : state_->lockFormat);
        cairo_surface_mark_dirty(state_->surface);
    }
    state_->locked = false;
    state_->lockBits.clear();
    state_->lockBits.shrink_to_fit();
    return Ok;
}

// Reads the surface, not the lock buffer, so edits made under a write lock show up here only after
// UnlockBits.
Status Bitmap::GetPixel(INT x, INT y, Color* color) {
    if (!state_ || !color) return Keep(InvalidParameter);
    if (x < 0 || y < 0 || x >= INT(GetWidth()) || y >= INT(GetHeight())) return Keep(InvalidParameter);
    cairo_surface_flush(state_->surface);
    const uint8_t* p = cairo_image_surface_get_data(state_->surface) +
                       size_t(y) * size_t(cairo_image_surface_get_stride(state_->surface)) + size_t(x) * 4;
    // Filled as blue, green, red, alpha, while Color takes alpha first, hence the reversed indexes
    // below.
    uint8_t straight[4];
    ToFormat(p, straight, 1, state_->format == PixelFormat32bppRGB ? PixelFormat32bppRGB : PixelFormat32bppARGB);
    *color = Color(straight[3], straight[2], straight[1], straight[0]);
    return Ok;
}

} // namespace Gdiplus
