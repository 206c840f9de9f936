/*
 * Sorts chips into graphics and DMA levels and tells which swizzle components a format can supply.
 */
#include "core/ChipIpLevels.h"

#include "core/Formats.h"

namespace Platform {

bool GetChipIpLevels(uint32_t family, uint32_t revision, uint32_t version, ChipIpLevels* levels) {
    *levels = {};
    switch (family) {
    case 110:
        // An older adapter version loses only the graphics level; the DMA level still makes the
        // result true.
        levels->gfxIpLevel = version > 24 ? 1 : 0;
        levels->dmaIpLevel = 1;
        break;
    case 120:
    case 125:
        levels->gfxIpLevel = version > 24 ? 2 : 0;
        levels->dmaIpLevel = 2;
        break;
    case 130:
        levels->gfxIpLevel = 3;
        levels->dmaIpLevel = 3;
        break;
    case 135:
        // From version 29 on, revision 96 gives level 3 and 97 gives 4.
        levels->gfxIpLevel = version < 29 ? 0 : (revision >= 97 && revision <= 254 ? 4 : 3);
        levels->dmaIpLevel = 3;
        break;
    case 141:
    case 142:
        levels->gfxIpLevel = 5;
        levels->dmaIpLevel = 4;
        break;
    default: break;
    }
    return levels->gfxIpLevel != 0 || levels->dmaIpLevel != 0;
}

bool FormatHasSwizzleChannel(uint32_t format, uint32_t component) {
    if (component <= 1) {
        return true;
    }
    if (component > 5) {
        return false;
    }
    const FormatInfo* info = GetFormatInfo(format);
    // Component 2 tests mask bit 0, and an unknown format has no channels.
    return info != nullptr && (info->channelMask & (1u << (component - 2))) != 0;
}

} // namespace Platform
