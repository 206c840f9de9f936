#pragma once
// The chat panel's text device: the Direct2D, DirectWrite and imaging
// factories the panel lays out and draws its chat lines with, made on the
// panel's thread. It turns the chat colour codes into brushes and loads
// emote pictures as Direct2D bitmaps.
#include <windows.h>

#include <string>

#include "gfx/d2d1.h"
#include "gfx/dwrite.h"
#include "gfx/wincodec.h"

class DeviceDirectWrite {
public:
    DeviceDirectWrite() = default;
    virtual ~DeviceDirectWrite();
    DeviceDirectWrite(const DeviceDirectWrite&) = delete;
    DeviceDirectWrite& operator=(const DeviceDirectWrite&) = delete;

    // 0 when all three factories exist; 1 after releasing what was made.
    virtual int32_t Init();
    virtual int32_t Release();

    // Opaque white unless the code reads "#aarrggbb" or "#rrggbb"; a code of
    // neither form is logged. Null without a render target.
    ID2D1SolidColorBrush* CreateBrushFromColorCode(ID2D1RenderTarget* target, const std::string& code);
    // Frame 0 of the file as a premultiplied BGRA bitmap on the target.
    HRESULT LoadImageBitmap(const std::u16string& path, ID2D1RenderTarget* target, ID2D1Bitmap** bitmap);

    IDWriteFactory* GetDWriteFactory() const { return dwriteFactory_; }
    ID2D1Factory* GetD2DFactory() const { return d2dFactory_; }
    IWICImagingFactory* GetImagingFactory() const { return imagingFactory_; }

    // The colour a code stands for (what the brush is made with).
    static D2D1_COLOR_F ColorOfCode(const std::string& code);

private:
    IDWriteFactory* dwriteFactory_ = nullptr;
    ID2D1Factory* d2dFactory_ = nullptr;
    IWICImagingFactory* imagingFactory_ = nullptr;
    bool comInitialized_ = false;
};
