#pragma once
// What a barrier needs of images that carry no compression metadata: no
// layout of theirs is compressed, so a transition only waits and flushes the
// caches over the image's memory, and there is nothing to expand,
// decompress or initialise. Images with a hardware image (metadata this
// layer does not describe yet) stay undescribed.
#include "newest/BarrierTransitions.h"

#include <cstdint>

namespace Platform {
class Image;
}

namespace Ardo4 {

// The GPU range an image's caches are flushed over: its bound memory, or
// all memory while it is unbound.
void ImageMemoryRange(const ::Platform::Image& image, uint64_t* base, uint64_t* size);

class UncompressedImages final : public TransitionServices {
public:
    bool Describe(const ::Platform::BarrierTransition& transition, ImageTransitionState* out) const override;
    // No operation is ever asked for an uncompressed image.
    ::Platform::Result Process(::Platform::CmdBuffer* cmdBuffer, TransitionOp op,
                               const ::Platform::BarrierTransition& transition) override;

    static UncompressedImages& Instance();
};

} // namespace Ardo4
