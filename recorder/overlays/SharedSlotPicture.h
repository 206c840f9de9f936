#pragma once
// The settings application's pictures in the frame slots of the shared
// block are outside input: their header is checked before a pixel is read.
#include <memory>

#include "core/DVRSharedMemory.h"

namespace Pipelines {

// Whether a slot's picture lies within the slot: positive sizes, rows of at
// least width x 4 bytes, all rows within the slot.
bool SharedSlotPictureFits(const Core::SharedSlotHeader& header);

// One picture of a slot of the host's shared block: the header as it was
// read and the pixels, valid while the block is held.
struct SharedSlotPicture {
    std::shared_ptr<Core::DVRSharedMemory> block;
    Core::SharedSlotHeader header{};
    const uint8_t* pixels = nullptr;
};

// The slot's picture, or false with a log line: missingLine without the
// block, a line naming `what` for a header that does not fit.
bool TakeSharedSlotPicture(Core::SharedSlot Core::SharedBlockLayout::*slot, const char* missingLine, const char* what,
                           SharedSlotPicture* picture);

} // namespace Pipelines
