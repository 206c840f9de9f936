/*
 * Folds a record into a wrapping 32-bit sum; the checksum's own slot still adds its index.
 */
#include "wddm/AdapterInfo.h"

namespace Wddm {

uint32_t XorIndexChecksum(const void* record, uint32_t size, uint32_t checksumOffset) {
    uint32_t sum = 0;
    for (uint32_t i = 0; i < size / 4; ++i) {
        const uint32_t d = i * 4 == checksumOffset ? 0 : ReadAt<uint32_t>(record, i * 4);
        sum += d ^ i;
    }
    return sum;
}

} // namespace Wddm
