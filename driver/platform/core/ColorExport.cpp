#include "core/ColorExport.h"

#include "core/ChannelFormat.h"

namespace Formats {

namespace {

using Platform::SwizzleOne;
using Platform::SwizzleW;
using Platform::SwizzleX;
using Platform::SwizzleY;
using Platform::SwizzleZ;

bool InRange(uint32_t format, ChannelFormat first, ChannelFormat last) { return format >= first && format <= last; }

} // namespace

uint32_t ExportFormatOf(uint32_t format) {
    if (InRange(format, X32_Uint, X32_Float)) {
        return 1;
    }
    if (format == X11Y11Z10_Float) {
        return 3;
    }
    if (format == X10Y10Z10W2_Unorm || format == X10Y10Z10W2_Uscaled) {
        return 4;
    }
    // Every 8-bit-channel format up to four channels except A8, which the
    // export sees as alpha alone.
    if (InRange(format, X8_Unorm, X8_Srgb) || format == L8_Unorm || format == P8_Uint ||
        InRange(format, X8Y8_Unorm, L8A8_Unorm) || InRange(format, X8Y8Z8W8_Unorm, X8Y8Z8W8_Srgb)) {
        return 5;
    }
    if (format == X5Y6Z5_Unorm || format == X5Y6Z5_Uscaled) {
        return 6;
    }
    if (format == X5Y5Z5W1_Unorm || format == X5Y5Z5W1_Uscaled) {
        return 7;
    }
    if (format == X4Y4Z4W4_Unorm || format == X4Y4Z4W4_Uscaled) {
        return 8;
    }
    if (InRange(format, X16Y16_Unorm, X16Y16_Float)) {
        return 9;
    }
    if (InRange(format, X16_Unorm, L16_Unorm)) {
        return 10;
    }
    return 0;
}

uint32_t ExportFormatAlphaCode(uint32_t exportFormat) {
    switch (exportFormat) {
    case 4: return 3;
    case 5: return 6;
    case 6: return 11;
    case 7: return 13;
    case 8: return 15;
    default: return 0;
    }
}

uint32_t GetComponentSwap(const Platform::SwizzledFormat& format) {
    const Platform::FormatInfo* info = Platform::GetFormatInfo(format.format);
    if (info == nullptr) {
        return 0;
    }
    const uint8_t x = format.swizzle[0];
    const uint8_t y = format.swizzle[1];
    const uint8_t z = format.swizzle[2];
    const uint8_t w = format.swizzle[3];
    switch (info->componentCount) {
    case 1:
        if (x == SwizzleX) {
            return 0;
        }
        if (y == SwizzleX) {
            return 1;
        }
        return w == SwizzleX ? 3 : 0;
    case 2:
        if (x == SwizzleX && y == SwizzleY) {
            return 0;
        }
        if (x == SwizzleX && w == SwizzleY) {
            return 1;
        }
        if (y == SwizzleX && x == SwizzleY) {
            return 2;
        }
        return w == SwizzleX && x == SwizzleY ? 3 : 0;
    case 3:
        if (x == SwizzleX && y == SwizzleY && z == SwizzleZ) {
            return 0;
        }
        if (x == SwizzleX && y == SwizzleY && w == SwizzleZ) {
            return 1;
        }
        if (z == SwizzleX && y == SwizzleY && x == SwizzleZ) {
            return 2;
        }
        return w == SwizzleX && y == SwizzleY && x == SwizzleZ ? 3 : 0;
    case 4: {
        const bool alpha = w == SwizzleW || w == SwizzleOne;
        if (x == SwizzleX && y == SwizzleY && z == SwizzleZ && alpha) {
            return 0;
        }
        if (z == SwizzleX && y == SwizzleY && x == SwizzleZ && alpha) {
            return 1;
        }
        if (w == SwizzleX && z == SwizzleY && y == SwizzleZ && x == SwizzleW) {
            return 2;
        }
        return w == SwizzleX && x == SwizzleY && y == SwizzleZ && z == SwizzleW ? 3 : 0;
    }
    default: return 0;
    }
}

} // namespace Formats
