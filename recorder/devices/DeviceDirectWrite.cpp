#include "devices/DeviceDirectWrite.h"

#include <cstdio>

#include "core/base/Logger.h"
#include "core/base/RecorderComponentId.h"

namespace {

template <typename T> void ReleaseAndClear(T*& object) {
    if (object) object->Release();
    object = nullptr;
}

} // namespace

DeviceDirectWrite::~DeviceDirectWrite() {
    ReleaseAndClear(d2dFactory_);
    ReleaseAndClear(dwriteFactory_);
    ReleaseAndClear(imagingFactory_);
    if (comInitialized_) CoUninitialize();
}

int32_t DeviceDirectWrite::Init() {
    comInitialized_ = SUCCEEDED(CoInitializeEx(nullptr, COINIT_DISABLE_OLE1DDE));
    bool made = SUCCEEDED(D2D1CreateFactory(D2D1_FACTORY_TYPE_SINGLE_THREADED, IID_ID2D1Factory, nullptr,
                                            reinterpret_cast<void**>(&d2dFactory_)));
    made = made && SUCCEEDED(DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, IID_IDWriteFactory,
                                                 reinterpret_cast<IUnknown**>(&dwriteFactory_)));
    made = made && SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory2, nullptr, CLSCTX_INPROC_SERVER,
                                              IID_IWICImagingFactory, reinterpret_cast<void**>(&imagingFactory_)));
    if (made) return 0;
    Release();
    return 1;
}

int32_t DeviceDirectWrite::Release() {
    ReleaseAndClear(d2dFactory_);
    ReleaseAndClear(dwriteFactory_);
    ReleaseAndClear(imagingFactory_);
    if (comInitialized_) CoUninitialize();
    comInitialized_ = false;
    return 0;
}

D2D1_COLOR_F DeviceDirectWrite::ColorOfCode(const std::string& code) {
    D2D1_COLOR_F color{1, 1, 1, 1};
    if (code.empty()) return color;
    unsigned a = 0, r = 0, g = 0, b = 0;
    if (std::sscanf(code.c_str(), "#%02x%02x%02x%02x", &a, &r, &g, &b) == 4) {
        return {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f};
    }
    if (std::sscanf(code.c_str(), "#%02x%02x%02x", &r, &g, &b) == 3) return {r / 255.0f, g / 255.0f, b / 255.0f, 1};
    Core::Logger::LogWarning(Core::kPipelineComponent, "Invalid chat color code %s", code.c_str());
    return color;
}

ID2D1SolidColorBrush* DeviceDirectWrite::CreateBrushFromColorCode(ID2D1RenderTarget* target, const std::string& code) {
    if (!target) return nullptr;
    ID2D1SolidColorBrush* brush = nullptr;
    if (FAILED(target->CreateSolidColorBrush(ColorOfCode(code), nullptr, &brush))) return nullptr;
    return brush;
}

HRESULT DeviceDirectWrite::LoadImageBitmap(const std::u16string& path, ID2D1RenderTarget* target,
                                           ID2D1Bitmap** bitmap) {
    if (!imagingFactory_ || !target || !bitmap) return E_POINTER;
    *bitmap = nullptr;
    IWICBitmapDecoder* decoder = nullptr;
    IWICBitmapFrameDecode* frame = nullptr;
    IWICFormatConverter* converter = nullptr;
    HRESULT hr = imagingFactory_->CreateDecoderFromFilename(path.c_str(), nullptr, GENERIC_READ,
                                                            WICDecodeMetadataCacheOnLoad, &decoder);
    if (SUCCEEDED(hr)) hr = decoder->GetFrame(0, &frame);
    if (SUCCEEDED(hr)) hr = imagingFactory_->CreateFormatConverter(&converter);
    if (SUCCEEDED(hr))
        hr = converter->Initialize(frame, GUID_WICPixelFormat32bppPBGRA, WICBitmapDitherTypeNone, nullptr, 0.0,
                                   WICBitmapPaletteTypeMedianCut);
    if (SUCCEEDED(hr)) hr = target->CreateBitmapFromWicBitmap(converter, nullptr, bitmap);
    ReleaseAndClear(converter);
    ReleaseAndClear(frame);
    ReleaseAndClear(decoder);
    return hr;
}
