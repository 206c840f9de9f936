/*
 * Hands out a picture from a slot of the shared block after checking its header against the slot's
 * size. The header is a private copy, while the pixels stay in shared memory and are reached by
 * pointer.
 */
#include "overlays/SharedSlotPicture.h"

#include <cstring>

#include "core/Configurations.h"
#include "core/ServiceLocator.h"
#include "core/base/Logger.h"

namespace Pipelines {
namespace {

constexpr int kPipelineComponent = 7;

} // namespace

bool SharedSlotPictureFits(const Core::SharedSlotHeader& header) {
    // Widened to 64 bits so the products cannot wrap: 65536 rows of 65536 bytes would come out as
    // 0 in 32 bits and pass the size check. The bound on width keeps a row's bytes within a signed
    // 32-bit integer.
    const uint64_t width = header.width, height = header.height, pitch = header.pitch;
    return width > 0 && height > 0 && width <= 0x7FFFFFFF / 4 && pitch >= width * 4 &&
           height * pitch <= Core::kSlotPixelBytes;
}

bool TakeSharedSlotPicture(Core::SharedSlot Core::SharedBlockLayout::*slot, const char* missingLine, const char* what,
                           SharedSlotPicture* picture) {
    // Stored in the result so the caller's picture keeps the block alive. It is set on failure
    // too, so callers go by the return value.
    picture->block = Core::ServiceLocator::GetConfigurations()->GetSharedMemory();
    if (!picture->block || !picture->block->Block()) {
        Core::Logger::LogError(kPipelineComponent, "%s", missingLine);
        return false;
    }
    const Core::SharedSlot& s = picture->block->Block()->*slot;
    // The settings application writes the slot while the host reads it: the
    // header is copied once and only the copy is believed.
    std::memcpy(&picture->header, &s.header, sizeof picture->header);
    if (!SharedSlotPictureFits(picture->header)) {
        Core::Logger::LogError(kPipelineComponent, "%s picture %ux%u pitch %u does not fit its slot", what,
                               picture->header.width, picture->header.height, picture->header.pitch);
        return false;
    }
    picture->pixels = s.pixels;
    return true;
}

} // namespace Pipelines
