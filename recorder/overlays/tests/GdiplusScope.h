#pragma once
// GDI+ started for as long as a test fixture lives: the overlays draw their
// pictures with it.
#include "gfx/gdiplus.h"

namespace overlaytest {

class GdiplusScope {
public:
    GdiplusScope() {
        Gdiplus::GdiplusStartupInput input;
        status = Gdiplus::GdiplusStartup(&token_, &input, nullptr);
    }
    ~GdiplusScope() {
        if (status == Gdiplus::Ok) Gdiplus::GdiplusShutdown(token_);
    }
    GdiplusScope(const GdiplusScope&) = delete;
    GdiplusScope& operator=(const GdiplusScope&) = delete;

    Gdiplus::Status status;

private:
    ULONG_PTR token_ = 0;
};

} // namespace overlaytest
