/*
 * Maps a status code to a Result through one switch, with ErrorUnknown for codes not listed. The
 * answers 7 and 10 are positive, so a caller that tests only for negative results does not take
 * them as failures.
 */
#include "core/KernelStatus.h"

namespace Platform {

Result MapKernelStatus(uint32_t status) {
    switch (status) {
    case 0x00000000: return Success;
    case 0x00000102: return Timeout;
    case 0x00000103: return NotReady;
    case 0xC0000002: return Unsupported;
    case 0xC000000D: return ErrorInvalidValue;
    case 0xC0000017: return ErrorOutOfMemory;
    case 0xC0000034: return 10;
    case 0xC00002B6: return ErrorDeviceLost;
    case 0xC01E0000:
    case 0xC01E0005:
    case 0xC01E0342: return -33;
    case 0xC01E0006: return 7;
    case 0xC01E0100: return ErrorOutOfGpuMemory;
    case 0xC01E0102: return -24;
    case 0xC01E0304:
    case 0xC01E0333: return -34;
    default: return ErrorUnknown;
    }
}

} // namespace Platform
