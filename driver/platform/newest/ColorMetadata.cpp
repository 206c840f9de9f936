/*
 * Answers colour-compression questions from plain values, with no state kept between calls. UseDcc
 * is a chain of refusals ending in a per-sample-count permission. The two clear-colour functions
 * both measure each component against GetComponentMax, so a change there shifts which colours
 * count as fast. The fragment-mask and layout functions are independent lookups.
 */
#include "newest/ColorMetadata.h"

#include "newest/MetaSurface.h"

namespace Ardo4 {

namespace {

bool Bit(uint32_t word, uint32_t bit) { return ((word >> bit) & 1u) != 0; }

// 1.0 in a float of the given width: 5 exponent bits below 32 bits, biased
// by 15, the rest mantissa.
uint32_t FloatOne(uint32_t bits) {
    switch (bits) {
    case 10: return 15u << 5;
    case 11: return 15u << 6;
    case 16: return 15u << 10;
    case 32: return 0x3F800000u;
    default: return 0;
    }
}

} // namespace

// Each test can only refuse, so the order does not affect the answer. The setting's mask lifts
// some refusals; the others hold whatever it contains.
bool UseDcc(const DccCandidate& image, uint32_t dccMask, bool shaderRead) {
    const uint32_t usage = image.usage;
    const uint32_t flags = image.createFlags;
    if (Bit(flags, 7) || image.metadataCapable == 0) {
        return false;
    }
    if (Bit(usage, 1) && (usage & (0xFu << 9)) == 0 && image.gfxLevel == 5) {
        return false;
    }
    if (Bit(usage, 5) || !Bit(usage, 4)) {
        return false;
    }
    // Either usage needs the shaderRead request or mask bit 2; create flag bit 12 exempts usage
    // bit 2 but not usage bit 0.
    if ((Bit(usage, 0) || (Bit(usage, 2) && !Bit(flags, 12))) && !shaderRead && !Bit(dccMask, 2)) {
        return false;
    }
    if (Bit(flags, 2) || Bit(flags, 3) || Bit(image.secondFlags, 3)) {
        return false;
    }
    // Compares areas, not sides: with a minimum of 256, a 512 by 128 image is refused and 257 by
    // 256 passes. The 64-bit products keep large sizes from wrapping; 65536 by 65536 would be 0 in
    // 32 bits.
    if (uint64_t{image.width} * image.height <= uint64_t{image.minimumSize} * image.minimumSize) {
        return false;
    }
    if (image.swizzleMode == 0 || image.swizzleMode == 32) {
        return false;
    }
    if ((image.numericFormat == ::Platform::NumericSrgb && !Bit(dccMask, 1)) ||
        image.numericFormat == ::Platform::NumericYuv) {
        return false;
    }
    if (Bit(flags, 6) && !Bit(dccMask, 3)) {
        return false;
    }
    bool allowed = true;
    // Sample counts other than these four are not restricted by the mask here.
    switch (image.samples) {
    case 1: allowed = Bit(dccMask, 0); break;
    case 2: allowed = Bit(dccMask, 4); break;
    case 4: allowed = Bit(dccMask, 5); break;
    case 8: allowed = Bit(dccMask, 6); break;
    default: break;
    }
    // An extra condition on top of the sample bit: 4 samples with 2 fragments need mask bits 5 and
    // 7, so 0xA0 allows them and 0x20 does not.
    if (image.fragments != image.samples) {
        allowed = allowed && Bit(dccMask, 7);
    }
    return allowed;
}

uint32_t GetComponentMax(const ::Platform::SwizzledFormat& format, uint32_t component) {
    const ::Platform::FormatInfo* info = ::Platform::GetFormatInfo(format.format);
    if (info == nullptr || component >= 4) {
        return 0;
    }
    const uint32_t bits = info->bitCount[component];
    // A shift by 32 is undefined for a 32-bit value, so full-width components get their mask
    // directly.
    const uint32_t mask = bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
    switch (info->numericFormat) {
    case ::Platform::NumericUnorm:
    case ::Platform::NumericUint:
    case ::Platform::NumericSrgb: return mask;
    // Clears the sign bit: 8 bits give 0x7F. An absent component is caught first because bits - 1
    // would wrap.
    case ::Platform::NumericSnorm: return bits == 0 ? 0 : mask & ~(1u << (bits - 1));
    case ::Platform::NumericSint: return mask >> 1;
    case ::Platform::NumericFloat: return FloatOne(bits);
    default: return 0;
    }
}

// Components are raw values in the format's own layout. For 8-bit unorm with alpha, colour 255 and
// alpha 0 give 0x80, colour 0 and alpha 255 give 0x40, and red 255 with green 0 is a slow clear.
uint8_t GetDccClearCode(const ::Platform::SwizzledFormat& format, bool subresourceHasDcc, uint32_t metadataCapable,
                        const uint32_t color[4], bool* slowClear) {
    *slowClear = false;
    const ::Platform::FormatInfo* info = ::Platform::GetFormatInfo(format.format);
    // An unknown format also ends here, with slowClear left false.
    if (!subresourceHasDcc || info == nullptr) {
        return 0x20;
    }
    bool mismatch = false;
    bool haveCommon = false;
    uint32_t common = 0;
    bool alphaSeen = false;
    bool alphaZero = false;
    for (uint32_t i = 0; i < info->componentCount && i < 4 && !mismatch; ++i) {
        const uint32_t value = color[i];
        // Applies to every component, including those whose selector is neither colour nor alpha.
        if (value != 0 && value != GetComponentMax(format, i)) {
            mismatch = true;
            break;
        }
        switch (format.swizzle[i]) {
        case ::Platform::SwizzleX:
        case ::Platform::SwizzleY:
        case ::Platform::SwizzleZ:
            if (!haveCommon) {
                haveCommon = true;
                common = value;
            } else if (value != common) {
                mismatch = true;
            }
            break;
        case ::Platform::SwizzleW:
            alphaSeen = true;
            alphaZero = value == 0;
            break;
        default: break;
        }
    }
    if (mismatch) {
        *slowClear = true;
        return 0x20;
    }
    // Without an alpha component the colour stands in for it, so such formats reach only 0x00 or
    // 0xC0. An alpha-only format keeps common at 0 and yields 0x00 or 0x40.
    const bool zero = alphaSeen ? alphaZero : common == 0;
    if (zero && common == 0) {
        return 0x00;
    }
    // With this value only the all-zero code above is available; the other three colours fall back
    // to a slow clear.
    if (metadataCapable == 1) {
        *slowClear = true;
        return 0x20;
    }
    if (!zero) {
        return common == 0 ? 0x40 : 0xC0;
    }
    return 0x80;
}

// The same component test as GetDccClearCode, but an unknown format is refused and alpha may
// differ freely from the colour.
bool IsFastClearColorCompatible(const ::Platform::SwizzledFormat& format, const uint32_t color[4]) {
    const ::Platform::FormatInfo* info = ::Platform::GetFormatInfo(format.format);
    if (info == nullptr) {
        return false;
    }
    bool haveCommon = false;
    uint32_t common = 0;
    for (uint32_t i = 0; i < info->componentCount && i < 4; ++i) {
        if (color[i] != 0 && color[i] != GetComponentMax(format, i)) {
            return false;
        }
        const uint8_t selector = format.swizzle[i];
        if (selector == ::Platform::SwizzleX || selector == ::Platform::SwizzleY || selector == ::Platform::SwizzleZ) {
            if (haveCommon && color[i] != common) {
                return false;
            }
            haveCommon = true;
            common = color[i];
        }
    }
    return true;
}

uint32_t GetFmaskIdentityValue(uint32_t samples, uint32_t fragments) {
    static constexpr uint32_t kIdentity[4][5] = {
        {0x00000000, 0x02020202, 0x0E0E0E0E, 0xFEFEFEFE, 0xFFFEFFFE},
        {0x00000000, 0x02020202, 0xA4A4A4A4, 0xAAA4AAA4, 0xAAAAAAA4},
        {0x00000000, 0x00000000, 0xE4E4E4E4, 0x44443210, 0x44443210},
        {0x00000000, 0x00000000, 0x00000000, 0x76543210, 0x76543210},
    };
    // Rows are fragments and columns samples, both as log2: 4 samples with 2 fragments read row 1,
    // column 2. Entries with more fragments than samples are 0, as is the answer outside the
    // table.
    const uint32_t row = Log2Of(fragments);
    const uint32_t column = Log2Of(samples);
    return row < 4 && column < 5 ? kIdentity[row][column] : 0;
}

uint32_t GetColorCompressionState(const uint32_t masks[2], uint32_t layout) {
    // A layout qualifies when it has no bit outside the mask. With masks 0x3 and 0x7, layout 0x1
    // gives 2, 0x4 gives 1 and 0x8 gives 0; an empty layout gives 2.
    if ((layout & ~masks[0]) == 0) {
        return 2;
    }
    return (layout & ~masks[1]) == 0 ? 1 : 0;
}

} // namespace Ardo4
