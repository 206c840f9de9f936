// The imaging factory, bitmaps, the PNG decoder and the format converter.
// Pixels are 32-bit BGRA in memory, which is cairo's ARGB32 on this
// little-endian machine, so decoded PNGs need no reordering.
#include <cairo.h>

#include <algorithm>
#include <cstring>

#include "d2d/D2DState.h"
#include "gdiplus/GdiplusState.h"

namespace gfx::d2d {
namespace {

// Serves pictures through the WIC interfaces as tightly packed rows of four-byte BGRA pixels, with
// colours either premultiplied by alpha or straight. The factory turns a PNG into a decoder that
// holds its pixels, and the decoder hands out a single frame. A converter or another caller pulls
// the pixels of a source through CopyBgra, which also changes the alpha form where the two differ.
// Frames, converters and bitmaps all answer CopyPixels through CopyRows, so bounds and buffer
// checks live in one place. A bitmap can also be locked for direct access, one lock at a time, and
// stays locked until the lock object is destroyed.
bool IsBgra(const GUID& format) {
    return format == GUID_WICPixelFormat32bppPBGRA || format == GUID_WICPixelFormat32bppBGRA;
}

// The part of a width × height picture a rectangle names (null: all of it).
bool Clip(const WICRect* rect, UINT width, UINT height, WICRect* out) {
    if (!rect) {
        *out = {0, 0, INT(width), INT(height)};
        return true;
    }
    // The signs are checked first, so each cast keeps its value and the sum of two non-negative
    // INTs cannot wrap a UINT. An empty rectangle passes as long as it lies within the picture.
    if (rect->X < 0 || rect->Y < 0 || rect->Width < 0 || rect->Height < 0 ||
        UINT(rect->X) + UINT(rect->Width) > width || UINT(rect->Y) + UINT(rect->Height) > height)
        return false;
    *out = *rect;
    return true;
}

// The source rows are always width * 4 bytes apart, while stride describes the caller's buffer
// only. Every check comes before the first write, so a refused call leaves the buffer untouched.
HRESULT CopyRows(const BYTE* pixels, UINT width, UINT height, const WICRect* rect, UINT stride, UINT size,
                 BYTE* buffer) {
    WICRect r;
    if (!buffer) return E_INVALIDARG;
    if (!Clip(rect, width, height, &r)) return E_INVALIDARG;
    const size_t row = size_t(r.Width) * 4;
    if (stride < row) return E_INVALIDARG;
    // The last row needs only its pixels, not a full stride: a 3 × 2 rectangle with stride 16
    // needs 16 * 1 + 12 = 28 bytes. The products are taken in size_t so that they don't wrap in 32
    // bits. With no rows there is nothing to copy and size doesn't matter.
    if (r.Height > 0 && size_t(size) < size_t(stride) * size_t(r.Height - 1) + row) return E_INVALIDARG;
    // In a picture 10 pixels wide, a rectangle at X 2, Y 1 starts at byte (1 * 10 + 2) * 4 = 48.
    for (INT y = 0; y < r.Height; ++y)
        std::memcpy(buffer + size_t(y) * stride, pixels + (size_t(r.Y + y) * width + size_t(r.X)) * 4, row);
    return S_OK;
}

// A decoded picture: a frame, or a converter's output.
class PixelSource : public ComObject<IWICBitmapFrameDecode> {
public:
    PixelSource(std::vector<BYTE> pixels, UINT width, UINT height, const GUID& format)
        : pixels_(std::move(pixels)), width_(width), height_(height), format_(format) {}
    HRESULT WINAPI QueryInterface(REFIID iid, void** object) override {
        return Answer(iid, object, {&IID_IUnknown, &IID_IWICBitmapSource}, static_cast<IWICBitmapSource*>(this));
    }
    HRESULT WINAPI GetSize(UINT* width, UINT* height) override {
        if (!width || !height) return E_INVALIDARG;
        *width = width_;
        *height = height_;
        return S_OK;
    }
    HRESULT WINAPI GetPixelFormat(WICPixelFormatGUID* format) override {
        if (!format) return E_INVALIDARG;
        *format = format_;
        return S_OK;
    }
    HRESULT WINAPI CopyPixels(const WICRect* rect, UINT stride, UINT size, BYTE* buffer) override {
        return CopyRows(pixels_.data(), width_, height_, rect, stride, size, buffer);
    }

private:
    std::vector<BYTE> pixels_;
    UINT width_;
    UINT height_;
    GUID format_;
};

// Holds a picture that was fully decoded before the object was made, so nothing here touches the
// file again.
class Decoder : public ComObject<IWICBitmapDecoder> {
public:
    Decoder(std::vector<BYTE> pixels, UINT width, UINT height)
        : pixels_(std::move(pixels)), width_(width), height_(height) {}
    HRESULT WINAPI QueryInterface(REFIID iid, void** object) override {
        return Answer(iid, object, {&IID_IUnknown}, static_cast<IUnknown*>(this));
    }
    HRESULT WINAPI GetFrameCount(UINT* count) override {
        if (!count) return E_INVALIDARG;
        *count = 1;
        return S_OK;
    }
    HRESULT WINAPI GetFrame(UINT index, IWICBitmapFrameDecode** frame) override {
        if (!frame) return E_INVALIDARG;
        *frame = nullptr;
        // The result is already null here, so a caller that asks for a frame other than 0 doesn't
        // keep a stale pointer. Each successful call copies the pixels into a new frame, which
        // therefore outlives the decoder.
        if (index != 0) return WINCODEC_ERR_VALUEOUTOFRANGE;
        *frame = new PixelSource(pixels_, width_, height_, GUID_WICPixelFormat32bppPBGRA);
        return S_OK;
    }

private:
    std::vector<BYTE> pixels_;
    UINT width_;
    UINT height_;
};

// Has to be initialized once, successfully, before it answers as a bitmap source; until then the
// getters and CopyPixels report WINCODEC_ERR_NOTINITIALIZED.
class Converter : public ComObject<IWICFormatConverter> {
public:
    HRESULT WINAPI QueryInterface(REFIID iid, void** object) override {
        return Answer(iid, object, {&IID_IUnknown, &IID_IWICBitmapSource}, static_cast<IWICBitmapSource*>(this));
    }
    // The whole conversion happens here and the result is kept, so the source is not needed
    // afterwards and later changes to it don't show. The dither, palette and threshold arguments
    // have no effect, since only the alpha form can change.
    HRESULT WINAPI Initialize(IWICBitmapSource* source, REFWICPixelFormatGUID format, WICBitmapDitherType, IWICPalette*,
                              double, WICBitmapPaletteType) override {
        if (!source) return E_INVALIDARG;
        if (ready_) return WINCODEC_ERR_WRONGSTATE;
        if (!IsBgra(format)) return WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT;
        const HRESULT hr = CopyBgra(source, format == GUID_WICPixelFormat32bppPBGRA, &pixels_, &width_, &height_);
        // A failed copy may already have changed the size and pixels, but ready_ is still false,
        // so they stay hidden and Initialize may be tried again.
        if (FAILED(hr)) return hr;
        format_ = format;
        ready_ = true;
        return S_OK;
    }
    HRESULT WINAPI GetSize(UINT* width, UINT* height) override {
        if (!ready_) return WINCODEC_ERR_NOTINITIALIZED;
        if (!width || !height) return E_INVALIDARG;
        *width = width_;
        *height = height_;
        return S_OK;
    }
    HRESULT WINAPI GetPixelFormat(WICPixelFormatGUID* format) override {
        if (!ready_) return WINCODEC_ERR_NOTINITIALIZED;
        if (!format) return E_INVALIDARG;
        *format = format_;
        return S_OK;
    }
    HRESULT WINAPI CopyPixels(const WICRect* rect, UINT stride, UINT size, BYTE* buffer) override {
        if (!ready_) return WINCODEC_ERR_NOTINITIALIZED;
        return CopyRows(pixels_.data(), width_, height_, rect, stride, size, buffer);
    }

private:
    bool ready_ = false;
    std::vector<BYTE> pixels_;
    UINT width_ = 0;
    UINT height_ = 0;
    GUID format_{};
};

// Gives direct access to a rectangle of a bitmap's own pixels. Its reference on the bitmap keeps
// the data pointer valid while the lock lives, even if the caller releases the bitmap first.
class BitmapLock : public ComObject<IWICBitmapLock> {
public:
    BitmapLock(WicBitmap* bitmap, const WICRect& rect) : bitmap_(bitmap), rect_(rect) { bitmap_->AddRef(); }
    ~BitmapLock() override {
        // The flag is cleared before Release, because that may drop the last reference and delete
        // the bitmap.
        bitmap_->locked = false;
        bitmap_->Release();
    }
    HRESULT WINAPI QueryInterface(REFIID iid, void** object) override {
        return Answer(iid, object, {&IID_IUnknown}, static_cast<IUnknown*>(this));
    }
    HRESULT WINAPI GetSize(UINT* width, UINT* height) override {
        if (!width || !height) return E_INVALIDARG;
        *width = UINT(rect_.Width);
        *height = UINT(rect_.Height);
        return S_OK;
    }
    HRESULT WINAPI GetStride(UINT* stride) override {
        // The stride is that of the whole bitmap, not of the locked rectangle, because the data
        // pointer leads into the bitmap's own rows.
        if (!stride) return E_INVALIDARG;
        *stride = bitmap_->width * 4;
        return S_OK;
    }
    HRESULT WINAPI GetDataPointer(UINT* size, BYTE** data) override {
        if (!size || !data) return E_INVALIDARG;
        // For a bitmap 10 pixels wide and a lock on {2, 1, 3, 2}, the stride is 40, the data
        // starts at 40 + 8 = 48 and the size is 40 + 12 = 52. As in CopyRows, the last row counts
        // only its own pixels.
        const size_t stride = size_t(bitmap_->width) * 4;
        *data = bitmap_->pixels.data() + size_t(rect_.Y) * stride + size_t(rect_.X) * 4;
        *size = rect_.Height > 0 ? UINT(stride * size_t(rect_.Height - 1) + size_t(rect_.Width) * 4) : 0;
        return S_OK;
    }
    HRESULT WINAPI GetPixelFormat(WICPixelFormatGUID* format) override { return bitmap_->GetPixelFormat(format); }

private:
    WicBitmap* bitmap_;
    WICRect rect_;
};

struct PngFile {
    FILE* file;
};

// Cairo wants exactly the length it asked for, so a short read, such as at the end of a truncated
// file, is an error.
cairo_status_t ReadFile(void* closure, unsigned char* data, unsigned int length) {
    return fread(data, 1, length, static_cast<PngFile*>(closure)->file) == length ? CAIRO_STATUS_SUCCESS
                                                                                  : CAIRO_STATUS_READ_ERROR;
}

class ImagingFactory : public ComObject<IWICImagingFactory> {
public:
    HRESULT WINAPI QueryInterface(REFIID iid, void** object) override {
        return Answer(iid, object, {&IID_IUnknown, &IID_IWICImagingFactory}, static_cast<IWICImagingFactory*>(this));
    }
    HRESULT WINAPI CreateDecoderFromFilename(LPCWSTR filename, const GUID*, DWORD, WICDecodeOptions,
                                             IWICBitmapDecoder** decoder) override {
        if (!filename || !decoder) return E_INVALIDARG;
        *decoder = nullptr;
        std::string path = Gdiplus::Utf8(filename, -1);
        std::replace(path.begin(), path.end(), '\\', '/');
        PngFile png{fopen(path.c_str(), "rb")};
        // errno has to be read before another call can change it. Every cause but a missing file
        // is reported as access denied.
        if (!png.file) return HRESULT_FROM_WIN32(errno == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED);
        cairo_surface_t* surface = cairo_image_surface_create_from_png_stream(ReadFile, &png);
        // Cairo has read all it needs by the time the create call returns, so the file is closed
        // on success and failure alike.
        fclose(png.file);
        // Cairo reports failure through an error surface instead of a null pointer, hence the
        // status check; that surface is destroyed like any other.
        if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(surface);
            return WINCODEC_ERR_COMPONENTNOTFOUND;
        }
        if (cairo_image_surface_get_format(surface) != CAIRO_FORMAT_ARGB32) {
            // Opaque PNGs come as RGB24; give them their alpha.
            cairo_surface_t* argb = cairo_image_surface_create(
                CAIRO_FORMAT_ARGB32, cairo_image_surface_get_width(surface), cairo_image_surface_get_height(surface));
            cairo_t* c = cairo_create(argb);
            // A new ARGB32 surface starts out transparent, and an RGB24 source paints as opaque,
            // so the result has alpha 255 throughout. The fourth byte of RGB24 is undefined and
            // could not simply be copied.
            cairo_set_source_surface(c, surface, 0, 0);
            cairo_paint(c);
            cairo_destroy(c);
            cairo_surface_destroy(surface);
            surface = argb;
        }
        // Cairo requires a flush before the pixels are read directly, so that pending drawing has
        // reached memory.
        cairo_surface_flush(surface);
        const UINT width = UINT(cairo_image_surface_get_width(surface));
        const UINT height = UINT(cairo_image_surface_get_height(surface));
        const int stride = cairo_image_surface_get_stride(surface);
        // Rows are copied one by one from cairo's stride to width * 4, the packed layout that
        // CopyRows expects. Cairo's ARGB32 is premultiplied, which is why the decoder's frames
        // report the PBGRA format.
        std::vector<BYTE> pixels(size_t(width) * height * 4);
        for (UINT y = 0; y < height; ++y)
            std::memcpy(pixels.data() + size_t(y) * width * 4,
                        cairo_image_surface_get_data(surface) + size_t(y) * size_t(stride), size_t(width) * 4);
        cairo_surface_destroy(surface);
        *decoder = new Decoder(std::move(pixels), width, height);
        return S_OK;
    }
    HRESULT WINAPI CreateFormatConverter(IWICFormatConverter** converter) override {
        if (!converter) return E_INVALIDARG;
        *converter = new Converter;
        return S_OK;
    }
    HRESULT WINAPI CreateBitmap(UINT width, UINT height, REFWICPixelFormatGUID format, WICBitmapCreateCacheOption,
                                IWICBitmap** bitmap) override {
        if (!bitmap) return E_INVALIDARG;
        *bitmap = nullptr;
        if (!IsBgra(format)) return WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT;
        // Both sides must be from 1 to 32768, the upper bound included.
        if (width == 0 || height == 0 || width > 32768 || height > 32768) return E_INVALIDARG;
        *bitmap = new WicBitmap(width, height, format);
        return S_OK;
    }
};

// The factory is born with one reference and QueryInterface adds the caller's. Release then leaves
// exactly that one, or deletes the factory if the interface was refused.
HRESULT CreateImagingFactory(REFIID iid, void** object) {
    auto* factory = new ImagingFactory;
    const HRESULT hr = factory->QueryInterface(iid, object);
    factory->Release();
    return hr;
}

} // namespace

// The pixels start as zeros, which is transparent black in both formats.
WicBitmap::WicBitmap(UINT w, UINT h, const GUID& f) : width(w), height(h), format(f), pixels(size_t(w) * h * 4, 0) {}

HRESULT WINAPI WicBitmap::QueryInterface(REFIID iid, void** object) {
    return Answer(iid, object, {&IID_IUnknown, &IID_IWICBitmapSource, &IID_IWICBitmap}, static_cast<IWICBitmap*>(this));
}

HRESULT WINAPI WicBitmap::GetSize(UINT* w, UINT* h) {
    if (!w || !h) return E_INVALIDARG;
    *w = width;
    *h = height;
    return S_OK;
}

HRESULT WINAPI WicBitmap::GetPixelFormat(WICPixelFormatGUID* f) {
    if (!f) return E_INVALIDARG;
    *f = format;
    return S_OK;
}

HRESULT WINAPI WicBitmap::CopyPixels(const WICRect* rect, UINT stride, UINT size, BYTE* buffer) {
    return CopyRows(pixels.data(), width, height, rect, stride, size, buffer);
}

// A lock needs at least one of the read and write flags, but which one is not remembered. A read
// lock therefore excludes other locks just as a write lock does. CopyPixels does not look at the
// lock.
HRESULT WINAPI WicBitmap::Lock(const WICRect* rect, DWORD flags, IWICBitmapLock** lock) {
    if (!lock) return E_INVALIDARG;
    *lock = nullptr;
    WICRect r;
    if (!(flags & (WICBitmapLockRead | WICBitmapLockWrite)) || !Clip(rect, width, height, &r)) return E_INVALIDARG;
    if (locked) return WINCODEC_ERR_ALREADYLOCKED;
    locked = true;
    *lock = new BitmapLock(this, r);
    return S_OK;
}

// Adding 127 before the division rounds to nearest: colour 200 at alpha 128 gives (25600 + 127) /
// 255 = 100. Alpha itself is unchanged, and at alpha 255 the colours are too.
void Premultiply(BYTE* p, size_t count) {
    for (size_t i = 0; i < count; ++i, p += 4)
        for (int c = 0; c < 3; ++c) p[c] = BYTE((p[c] * p[3] + 127) / 255);
}

// Colour 100 at alpha 128 gives (25500 + 64) / 128 = 199, so a round trip from 200 loses a little.
// Colours greater than their alpha would exceed 255 and are capped, and alpha 0 gives black
// instead of a division by zero.
void Unpremultiply(BYTE* p, size_t count) {
    for (size_t i = 0; i < count; ++i, p += 4)
        for (int c = 0; c < 3; ++c) p[c] = p[3] ? BYTE(std::min(255, (p[c] * 255 + p[3] / 2) / p[3])) : 0;
}

// Reads a whole source into packed rows, in the alpha form asked for. The outputs may be partly
// written when it fails, so callers should use them only on success.
HRESULT CopyBgra(IWICBitmapSource* source, bool premultiplied, std::vector<BYTE>* pixels, UINT* width, UINT* height) {
    GUID format{};
    HRESULT hr = source->GetPixelFormat(&format);
    if (FAILED(hr)) return hr;
    if (!IsBgra(format)) return WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT;
    hr = source->GetSize(width, height);
    if (FAILED(hr)) return hr;
    pixels->assign(size_t(*width) * *height * 4, 0);
    hr = source->CopyPixels(nullptr, *width * 4, UINT(pixels->size()), pixels->data());
    if (FAILED(hr)) return hr;
    // At most one of the two conversions runs; when the source already has the wanted form, the
    // bytes stay exactly as copied.
    const bool isPremultiplied = format == GUID_WICPixelFormat32bppPBGRA;
    if (premultiplied && !isPremultiplied) Premultiply(pixels->data(), size_t(*width) * *height);
    if (!premultiplied && isPremultiplied) Unpremultiply(pixels->data(), size_t(*width) * *height);
    return S_OK;
}

} // namespace gfx::d2d

namespace gfx {
// Ties the class ID to CreateImagingFactory; the result is true whatever the registration does.
bool RegisterImagingClasses() {
    win32::RegisterInprocClass(CLSID_WICImagingFactory2, d2d::CreateImagingFactory);
    return true;
}
} // namespace gfx
