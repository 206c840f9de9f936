#pragma once
// The imaging component as the chat panel uses it: the imaging factory (the
// version-2 class, made in process through CoCreateInstance), bitmaps in
// memory of 32-bit premultiplied or straight BGRA with locks and pixel
// copies, a decoder for PNG files (one frame, decoded as premultiplied BGRA)
// and a format converter between the two 32-bit formats. Files are named
// by the host's paths ('\' separates as '/' does).
#include <windows.h>

#include <cstdint>

typedef GUID WICPixelFormatGUID;
typedef const GUID& REFWICPixelFormatGUID;

enum WICBitmapCreateCacheOption : uint32_t {
    WICBitmapNoCache = 0,
    WICBitmapCacheOnDemand = 1,
    WICBitmapCacheOnLoad = 2,
};
enum WICDecodeOptions : uint32_t { WICDecodeMetadataCacheOnDemand = 0, WICDecodeMetadataCacheOnLoad = 1 };
enum WICBitmapDitherType : uint32_t { WICBitmapDitherTypeNone = 0 };
enum WICBitmapPaletteType : uint32_t { WICBitmapPaletteTypeCustom = 0, WICBitmapPaletteTypeMedianCut = 1 };
enum WICBitmapLockFlags : uint32_t { WICBitmapLockRead = 1, WICBitmapLockWrite = 2 };

#define WINCODEC_ERR_WRONGSTATE ((HRESULT)0x88982F04)
#define WINCODEC_ERR_VALUEOUTOFRANGE ((HRESULT)0x88982F05)
#define WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT ((HRESULT)0x88982F80)
#define WINCODEC_ERR_UNSUPPORTEDOPERATION ((HRESULT)0x88982F81)
#define WINCODEC_ERR_COMPONENTNOTFOUND ((HRESULT)0x88982F50)
#define WINCODEC_ERR_BADIMAGE ((HRESULT)0x88982F60)
#define WINCODEC_ERR_ALREADYLOCKED ((HRESULT)0x88982F0D)
#define WINCODEC_ERR_NOTINITIALIZED ((HRESULT)0x88982F0C)

struct WICRect {
    INT X;
    INT Y;
    INT Width;
    INT Height;
};

struct IWICPalette : IUnknown {};

struct IWICBitmapSource : IUnknown {
    virtual HRESULT WINAPI GetSize(UINT* width, UINT* height) = 0;
    virtual HRESULT WINAPI GetPixelFormat(WICPixelFormatGUID* format) = 0;
    // rect null for the whole source; rows of `stride` bytes into a buffer
    // of `size` bytes, which must hold them.
    virtual HRESULT WINAPI CopyPixels(const WICRect* rect, UINT stride, UINT size, BYTE* buffer) = 0;
};

struct IWICBitmapLock : IUnknown {
    virtual HRESULT WINAPI GetSize(UINT* width, UINT* height) = 0;
    virtual HRESULT WINAPI GetStride(UINT* stride) = 0;
    virtual HRESULT WINAPI GetDataPointer(UINT* size, BYTE** data) = 0;
    virtual HRESULT WINAPI GetPixelFormat(WICPixelFormatGUID* format) = 0;
};

struct IWICBitmap : IWICBitmapSource {
    // One lock at a time; the bits are the bitmap's own, live until the
    // lock is released.
    virtual HRESULT WINAPI Lock(const WICRect* rect, DWORD flags, IWICBitmapLock** lock) = 0;
};

struct IWICBitmapFrameDecode : IWICBitmapSource {};

struct IWICBitmapDecoder : IUnknown {
    virtual HRESULT WINAPI GetFrameCount(UINT* count) = 0;
    virtual HRESULT WINAPI GetFrame(UINT index, IWICBitmapFrameDecode** frame) = 0;
};

struct IWICFormatConverter : IWICBitmapSource {
    // Only between 32-bit premultiplied and straight BGRA; no dithering or
    // palette applies to them.
    virtual HRESULT WINAPI Initialize(IWICBitmapSource* source, REFWICPixelFormatGUID format,
                                      WICBitmapDitherType dither, IWICPalette* palette, double alphaThreshold,
                                      WICBitmapPaletteType paletteType) = 0;
};

struct IWICImagingFactory : IUnknown {
    // A PNG file; a missing file answers the system's file-not-found error,
    // one that is not a PNG WINCODEC_ERR_COMPONENTNOTFOUND.
    virtual HRESULT WINAPI CreateDecoderFromFilename(LPCWSTR filename, const GUID* vendor, DWORD desiredAccess,
                                                     WICDecodeOptions options, IWICBitmapDecoder** decoder) = 0;
    virtual HRESULT WINAPI CreateFormatConverter(IWICFormatConverter** converter) = 0;
    // Transparent black pixels.
    virtual HRESULT WINAPI CreateBitmap(UINT width, UINT height, REFWICPixelFormatGUID format,
                                        WICBitmapCreateCacheOption option, IWICBitmap** bitmap) = 0;
};

inline const CLSID CLSID_WICImagingFactory2 = {
    0x317D06E8, 0x5F24, 0x433D, {0xBD, 0xF7, 0x79, 0xCE, 0x68, 0xD8, 0xAB, 0xC2}};
inline const IID IID_IWICImagingFactory = {
    0xEC5EC8A9, 0xC395, 0x4314, {0x9C, 0x77, 0x54, 0xD7, 0xA9, 0x35, 0xFF, 0x70}};
inline const IID IID_IWICBitmapSource = {0x00000120, 0xA8F2, 0x4877, {0xBA, 0x0A, 0xFD, 0x2B, 0x66, 0x45, 0xFB, 0x94}};
inline const IID IID_IWICBitmap = {0x00000121, 0xA8F2, 0x4877, {0xBA, 0x0A, 0xFD, 0x2B, 0x66, 0x45, 0xFB, 0x94}};
inline const GUID GUID_WICPixelFormat32bppBGRA = {
    0x6FDDC324, 0x4E03, 0x4BFE, {0xB1, 0x85, 0x3D, 0x77, 0x76, 0x8D, 0xC9, 0x0F}};
inline const GUID GUID_WICPixelFormat32bppPBGRA = {
    0x6FDDC324, 0x4E03, 0x4BFE, {0xB1, 0x85, 0x3D, 0x77, 0x76, 0x8D, 0xC9, 0x10}};

namespace gfx {
// Makes the imaging factory class known to CoCreateInstance in this
// process; every file that includes this header does so before main.
bool RegisterImagingClasses();
inline const bool g_imagingClassesRegistered = RegisterImagingClasses();
} // namespace gfx
