#include "gdi/DibSections.h"

namespace win32::gdi {
namespace {

constexpr uintptr_t kSectionBase = 0x3C000000;
constexpr uintptr_t kContextBase = 0x5D000000;
constexpr uintptr_t kRange = 0x00FFFFFF;
// What a fresh memory context holds: a one-pixel stock bitmap, here a
// handle that names nothing else.
constexpr uintptr_t kStockBitmap = kSectionBase + kRange + 1;

} // namespace

DibSections& DibSections::Instance() {
    static DibSections* instance = new DibSections;
    return *instance;
}

bool DibSections::IsSectionHandle(HGDIOBJ handle) {
    const auto h = reinterpret_cast<uintptr_t>(handle);
    return h >= kSectionBase && h < kSectionBase + kRange;
}

HBITMAP DibSections::Add(std::unique_ptr<DibSection> section) {
    std::lock_guard<std::mutex> guard(lock_);
    uintptr_t h = 0;
    do h = kSectionBase + (nextSection_++ % kRange);
    while (sections_.count(h));
    sections_[h] = std::move(section);
    return reinterpret_cast<HBITMAP>(h);
}

bool DibSections::Describe(HGDIOBJ handle, BITMAP* header) {
    std::lock_guard<std::mutex> guard(lock_);
    auto s = sections_.find(reinterpret_cast<uintptr_t>(handle));
    if (s == sections_.end()) return false;
    *header = BITMAP{};
    header->bmWidth = s->second->width;
    header->bmHeight = s->second->Rows();
    header->bmWidthBytes = s->second->RowBytes();
    header->bmPlanes = 1;
    header->bmBitsPixel = 32;
    header->bmBits = s->second->bits.data();
    return true;
}

bool DibSections::Delete(HGDIOBJ handle) {
    std::lock_guard<std::mutex> guard(lock_);
    const auto h = reinterpret_cast<uintptr_t>(handle);
    // A section still selected into a context stays, as GDI keeps it.
    for (const auto& [dc, selected] : contexts_)
        if (selected == h) return false;
    return sections_.erase(h) == 1;
}

HDC DibSections::AddContext() {
    std::lock_guard<std::mutex> guard(lock_);
    uintptr_t h = 0;
    do h = kContextBase + (nextContext_++ % kRange);
    while (contexts_.count(h));
    contexts_[h] = kStockBitmap;
    return reinterpret_cast<HDC>(h);
}

bool DibSections::DeleteContext(HDC dc) {
    std::lock_guard<std::mutex> guard(lock_);
    return contexts_.erase(reinterpret_cast<uintptr_t>(dc)) == 1;
}

bool DibSections::Select(HDC dc, HGDIOBJ object, HGDIOBJ* previous) {
    std::lock_guard<std::mutex> guard(lock_);
    auto c = contexts_.find(reinterpret_cast<uintptr_t>(dc));
    const auto h = reinterpret_cast<uintptr_t>(object);
    if (c == contexts_.end() || (h != kStockBitmap && !sections_.count(h))) return false;
    *previous = reinterpret_cast<HGDIOBJ>(c->second);
    c->second = h;
    return true;
}

} // namespace win32::gdi
