#pragma once
// Hands a rendered in-game frame to the recording host: copies it into the
// frame slot of the shared block that belongs to the window and posts the
// slot's message to the host's event window.
#include <windows.h>

#include <QImage>

namespace UI_Common {

struct DVRSharedMemoryLayout;

class FrameExport {
public:
    enum Result {
        Exported,
        NoBlock, // the recording host has not created the block
        TooLarge, // the frame does not fit the slot; skipped
        HostNotFound, // slot written, the message could not be delivered
    };

    static constexpr int kMetricsUiId = 71;
    static constexpr UINT kInGameUiMessage = 0x800E;
    static constexpr UINT kPerformanceUiMessage = 0x800F;

    // The window's construction UI id picks the slot: the metrics window
    // writes the performance slot, every other window the in-game slot.
    // hostWindow caches the host's event window between frames.
    static Result Export(DVRSharedMemoryLayout* block, int constructionUiId, const QImage& frame, HWND& hostWindow);

    // Writes the slot only; false when the frame does not fit.
    static bool WriteSlot(DVRSharedMemoryLayout* block, int constructionUiId, const QImage& frame);
};

} // namespace UI_Common
