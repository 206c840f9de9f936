#pragma once
// One emote inside a chat line: a 24 × 24 box of the line in which the
// emote's picture is drawn, fitted to the box and standing on its bottom.
// A picture that cannot be loaded leaves the box empty.
#include <windows.h>

#include <atomic>
#include <string>

#include "gfx/d2d1.h"
#include "gfx/dwrite.h"

class DeviceDirectWrite;

class EmoteInline : public IDWriteInlineObject {
public:
    static constexpr FLOAT kSize = 24.0f;

    EmoteInline() = default;

    HRESULT WINAPI QueryInterface(REFIID iid, void** object) override;
    ULONG WINAPI AddRef() override;
    // Deletes the object at 0.
    ULONG WINAPI Release() override;
    HRESULT WINAPI Draw(void* context, IDWriteTextRenderer* renderer, FLOAT originX, FLOAT originY, BOOL sideways,
                        BOOL rightToLeft, IUnknown* effect) override;
    HRESULT WINAPI GetMetrics(DWRITE_INLINE_OBJECT_METRICS* metrics) override;
    HRESULT WINAPI GetOverhangMetrics(DWRITE_OVERHANG_METRICS* overhangs) override;
    HRESULT WINAPI GetBreakConditions(DWRITE_BREAK_CONDITION* before, DWRITE_BREAK_CONDITION* after) override;

    void SetRenderTarget(ID2D1RenderTarget* target) { renderTarget_ = target; }
    void SetDevice(DeviceDirectWrite* device) { device_ = device; }
    void SetImagePath(const std::u16string& path) { imagePath_ = path; }

    // Where a picture of w × h goes in the box at (x, y).
    static D2D1_RECT_F FitIntoBox(FLOAT x, FLOAT y, FLOAT w, FLOAT h);

private:
    virtual ~EmoteInline() = default;

    std::atomic<ULONG> references_{0};
    ID2D1RenderTarget* renderTarget_ = nullptr;
    DeviceDirectWrite* device_ = nullptr;
    std::u16string imagePath_;
};
