#include "devices/EmoteInline.h"

#include "devices/DeviceDirectWrite.h"

HRESULT WINAPI EmoteInline::QueryInterface(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IDWriteInlineObject) {
        AddRef();
        *object = static_cast<IDWriteInlineObject*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG WINAPI EmoteInline::AddRef() { return ++references_; }

ULONG WINAPI EmoteInline::Release() {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
}

D2D1_RECT_F EmoteInline::FitIntoBox(FLOAT x, FLOAT y, FLOAT w, FLOAT h) {
    FLOAT width = kSize, height = kSize;
    if (w > h)
        height = kSize * h / w;
    else
        width = kSize * w / h;
    const FLOAT left = x + (kSize - width) * 0.5f;
    const FLOAT top = y + kSize - height;
    return {left, top, left + width, top + height};
}

HRESULT WINAPI EmoteInline::Draw(void*, IDWriteTextRenderer*, FLOAT x, FLOAT y, BOOL, BOOL, IUnknown*) {
    if (!renderTarget_) return S_OK;
    ID2D1Bitmap* bitmap = nullptr;
    if (!device_ || FAILED(device_->LoadImageBitmap(imagePath_, renderTarget_, &bitmap)) || !bitmap) {
        // The place stays: an outline nobody sees.
        if (ID2D1SolidColorBrush* clear =
                device_ ? device_->CreateBrushFromColorCode(renderTarget_, "#00000000") : nullptr) {
            renderTarget_->DrawRectangle({x, y, x + kSize, y + kSize}, clear, 1.0f, nullptr);
            clear->Release();
        }
        return S_OK;
    }
    const D2D1_SIZE_F size = bitmap->GetSize();
    if (size.width > 0 && size.height > 0) {
        const D2D1_RECT_F box = FitIntoBox(x, y, size.width, size.height);
        const D2D1_RECT_F whole{0, 0, size.width, size.height};
        renderTarget_->DrawBitmap(bitmap, &box, 1.0f, D2D1_BITMAP_INTERPOLATION_MODE_LINEAR, &whole);
    }
    bitmap->Release();
    return S_OK;
}

HRESULT WINAPI EmoteInline::GetMetrics(DWRITE_INLINE_OBJECT_METRICS* metrics) {
    if (!metrics) return E_POINTER;
    *metrics = {kSize, kSize, kSize, FALSE};
    return S_OK;
}

HRESULT WINAPI EmoteInline::GetOverhangMetrics(DWRITE_OVERHANG_METRICS* overhangs) {
    if (!overhangs) return E_POINTER;
    *overhangs = {0, 0, 0, 0};
    return S_OK;
}

HRESULT WINAPI EmoteInline::GetBreakConditions(DWRITE_BREAK_CONDITION* before, DWRITE_BREAK_CONDITION* after) {
    if (!before || !after) return E_POINTER;
    *before = DWRITE_BREAK_CONDITION_NEUTRAL;
    *after = DWRITE_BREAK_CONDITION_NEUTRAL;
    return S_OK;
}
