/*
 * Copies a rendered frame into one of the two shared slots and then posts the host window a
 * message that it is there. The caller keeps hostWindow between calls as a cache, which Export
 * fills, tests by posting and clears when it no longer works.
 */
#include "FrameExport.h"

#include "DVRSharedMemory.h"

#include <cstring>

namespace UI_Common {

namespace {

constexpr uint32_t kFormatOnePlane32Bits = 0x200001;

BOOL CALLBACK FindHostWindow(HWND window, LPARAM out) {
    WCHAR name[64] = {};
    if (GetClassNameW(window, name, 64) > 0 && std::u16string_view(name) == u"DVREventWindowClass") {
        *reinterpret_cast<HWND*>(out) = window;
        // Returning FALSE ends the enumeration at the first match.
        return FALSE;
    }
    return TRUE;
}

} // namespace

bool FrameExport::WriteSlot(DVRSharedMemoryLayout* block, int constructionUiId, const QImage& frame) {
    const QImage image = frame.format() == QImage::Format_ARGB32_Premultiplied
                             ? frame
                             : frame.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // 64-bit sizes keep the product below from overflowing. A 2048 x 2048 frame needs exactly
    // 16777216 bytes and fits; one more row does not.
    const qint64 width = image.width();
    const qint64 height = image.height();
    const qint64 rowBytes = width * 4;
    // Nothing may be written past the slot's pixel area.
    if (width <= 0 || height <= 0 || rowBytes * height > DVRFrameSlot::kPixelCapacity) return false;
    DVRFrameSlot& slot = constructionUiId == kMetricsUiId ? block->performanceUi : block->inGameUi;
    slot.header.x = -1;
    slot.header.y = -1;
    slot.header.reserved = 0;
    slot.header.width = static_cast<uint32_t>(width);
    slot.header.height = static_cast<uint32_t>(height);
    slot.header.rowPitch = static_cast<uint32_t>(rowBytes);
    slot.header.format = kFormatOnePlane32Bits;
    slot.header.opacity = 1.0f;
    // An image over a foreign buffer can have padded lines; the slot has none, so those rows are
    // copied one by one.
    if (image.bytesPerLine() == rowBytes) {
        std::memcpy(slot.pixels, image.constBits(), static_cast<size_t>(rowBytes * height));
    } else {
        for (qint64 row = 0; row < height; ++row)
            std::memcpy(slot.pixels + row * rowBytes, image.constScanLine(static_cast<int>(row)),
                        static_cast<size_t>(rowBytes));
    }
    return true;
}

FrameExport::Result FrameExport::Export(DVRSharedMemoryLayout* block, int constructionUiId, const QImage& frame,
                                        HWND& hostWindow) {
    if (!block) return NoBlock;
    if (!WriteSlot(block, constructionUiId, frame)) return TooLarge;
    // Must follow the same id test as WriteSlot, so that the message names the slot just filled.
    const UINT message = constructionUiId == kMetricsUiId ? kPerformanceUiMessage : kInGameUiMessage;
    if (hostWindow) {
        if (PostMessageW(hostWindow, message, 0, 0)) return Exported;
        // The host was restarted: look its window up again.
        hostWindow = nullptr;
    }
    EnumWindows(FindHostWindow, reinterpret_cast<LPARAM>(&hostWindow));
    if (!hostWindow) return HostNotFound;
    if (!PostMessageW(hostWindow, message, 0, 0)) {
        // Forgotten so that the next export searches again.
        hostWindow = nullptr;
        return HostNotFound;
    }
    return Exported;
}

} // namespace UI_Common
