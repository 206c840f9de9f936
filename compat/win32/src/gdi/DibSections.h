#pragma once
// The DIB sections and memory device contexts of the process. Handles are
// numbers of ranges of their own, apart from cursor bitmaps and kernel
// objects, so GetObjectW and DeleteObject can tell them apart.
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "win32/cursorshape.h"

namespace win32::gdi {

struct DibSection {
    int32_t width = 0;
    int32_t height = 0; // as asked: negative for top-down rows
    std::vector<uint8_t> bits;

    int32_t RowBytes() const { return width * 4; }
    int32_t Rows() const { return height < 0 ? -height : height; }
};

class DibSections {
public:
    static DibSections& Instance();

    HBITMAP Add(std::unique_ptr<DibSection> section);
    // Fills the header; false when the handle is no DIB section.
    bool Describe(HGDIOBJ handle, BITMAP* header);
    bool Delete(HGDIOBJ handle);
    static bool IsSectionHandle(HGDIOBJ handle);

    HDC AddContext();
    bool DeleteContext(HDC dc);
    // The previous selection; false on a bad context or object.
    bool Select(HDC dc, HGDIOBJ object, HGDIOBJ* previous);
    // Runs fn on the section the context holds, under the lock; false when
    // it holds none.
    template <typename Fn> bool WithSelected(HDC dc, Fn fn) {
        std::lock_guard<std::mutex> guard(lock_);
        auto c = contexts_.find(reinterpret_cast<uintptr_t>(dc));
        if (c == contexts_.end()) return false;
        auto s = sections_.find(c->second);
        if (s == sections_.end()) return false;
        fn(*s->second);
        return true;
    }

private:
    std::mutex lock_;
    std::unordered_map<uintptr_t, std::unique_ptr<DibSection>> sections_;
    // Each context's selected section (its stand-in while none is).
    std::unordered_map<uintptr_t, uintptr_t> contexts_;
    uintptr_t nextSection_ = 0;
    uintptr_t nextContext_ = 0;
};

} // namespace win32::gdi
