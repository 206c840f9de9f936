/*
 * Splits a register image into filter steps once, then stores its words behind those of earlier
 * images.
 */
#include "newest/PreparedImage.h"

#include "newest/RegisterFilter.h"

namespace Ardo4 {

bool PreparedImage::Append(const uint32_t* words, uint32_t dwords) {
    // Subtracting from the capacity cannot wrap, whereas adding a huge dwords to dwords_ could.
    if (dwords > CapacityDwords - dwords_) {
        return false;
    }
    lastPart_ = steps_;
    for (uint32_t in = 0; in < dwords;) {
        uint16_t entry = 0;
        const PreparedStep step = RegisterFilter::PrepareStep(words + in, dwords - in, &entry);
        in += step.dwords;
        const bool single = step.code == StepShSingles || step.code == StepContextSingles;
        if (single) {
            singleList_[singles_++] = entry;
        }
        // Single writes of one kind in a row make one step.
        if (single && steps_ > lastPart_ && stepList_[steps_ - 1].code == step.code) {
            stepList_[steps_ - 1].dwords += step.dwords;
        } else {
            stepList_[steps_++] = step;
        }
    }
    for (uint32_t k = 0; k < dwords; ++k) {
        words_[dwords_ + k] = words[k];
    }
    dwords_ += dwords;
    return true;
}

} // namespace Ardo4
