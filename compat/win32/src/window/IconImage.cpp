/*
 * Turns the bitmap bytes of an Icon into top-down BGRA pixels and an AND mask. The header is
 * checked first; from it come the offsets of the palette, the colour rows and the mask rows, and
 * their end is compared with the buffer size, so the pixel loops can read without further checks.
 * One pass fills colour and mask together, and a second writes the alpha from the mask if no pixel
 * brought its own.
 */
#include "window/IconImage.h"

#include <vector>

namespace win32::window {

namespace {

constexpr uint32_t kHeaderSize = 40;
constexpr int32_t kMaxSide = 256;

// Little-endian read of up to four bytes, without a bounds check: callers compare sizes first. The
// inner cast to uint8_t keeps bytes of 0x80 and above from being sign-extended.
uint32_t Read(const std::string& bytes, size_t at, int width) {
    uint32_t v = 0;
    for (int i = 0; i < width; ++i) v |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + i])) << (8 * i);
    return v;
}

// Rows are padded to four bytes: at 1 bit a pixel, width 17 takes 4 bytes and width 33 takes 8.
size_t Stride(int32_t width, int bits) { return (static_cast<size_t>(width) * bits + 31) / 32 * 4; }

} // namespace

std::optional<IconPixels> DecodeIconImage(const Icon& icon) {
    const std::string& b = icon.image;
    if (b.size() < kHeaderSize || Read(b, 0, 4) != kHeaderSize) return std::nullopt;
    const auto width = static_cast<int32_t>(Read(b, 4, 4));
    // The height counts the colour rows and the mask rows.
    const auto fullHeight = static_cast<int32_t>(Read(b, 8, 4));
    const int bits = static_cast<int>(Read(b, 14, 2));
    const uint32_t compression = Read(b, 16, 4);
    uint32_t colours = Read(b, 32, 4);
    // A 32 x 32 icon has a full height of 64 here. The cap on both sides also keeps the size
    // arithmetic below small.
    if (width <= 0 || width > kMaxSide || fullHeight <= 0 || fullHeight % 2 != 0 || fullHeight > 2 * kMaxSide ||
        compression != 0) {
        return std::nullopt;
    }
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return std::nullopt;
    const int32_t height = fullHeight / 2;
    // Above 8 bits no palette is expected. A count of zero or one too large means the full table:
    // 4 bits with 0 gives 16 entries, 64 bytes.
    if (bits > 8)
        colours = 0;
    else if (colours == 0 || colours > (1u << bits))
        colours = 1u << bits;
    const size_t palette = kHeaderSize;
    const size_t xorAt = palette + 4 * size_t(colours);
    const size_t xorStride = Stride(width, bits);
    const size_t andAt = xorAt + xorStride * size_t(height);
    const size_t andStride = Stride(width, 1);
    if (b.size() < andAt + andStride * size_t(height)) return std::nullopt;

    IconPixels out;
    out.width = width;
    out.height = height;
    out.colour.assign(size_t(width) * size_t(height) * 4, '\0');
    // The output mask is padded to 16 bits, not 32 as in the source: width 16 takes 2 bytes here
    // and 4 there.
    const size_t maskRow = (size_t(width) + 15) / 16 * 2;
    out.mask.assign(maskRow * size_t(height), '\0');
    bool anyAlpha = false;
    for (int32_t y = 0; y < height; ++y) {
        // Rows are stored bottom row first.
        const size_t src = xorAt + xorStride * size_t(height - 1 - y);
        const size_t andSrc = andAt + andStride * size_t(height - 1 - y);
        for (int32_t x = 0; x < width; ++x) {
            uint32_t pixel = 0;
            if (bits == 32) {
                pixel = Read(b, src + 4 * size_t(x), 4);
            } else if (bits == 24) {
                pixel = Read(b, src + 3 * size_t(x), 3);
            } else {
                // The leftmost pixel sits in the high bits: at 4 bits, x = 3 gives bit 12, so byte
                // 1 with shift 0.
                const size_t bit = size_t(x) * bits;
                const unsigned shift = 8 - bits - (bit % 8);
                const uint32_t index = (static_cast<uint8_t>(b[src + bit / 8]) >> shift) & ((1u << bits) - 1);
                // With a short palette an index past its end becomes black instead of reading into
                // the colour rows.
                pixel = index < colours ? Read(b, palette + 4 * index, 3) : 0;
            }
            const bool transparent = (static_cast<uint8_t>(b[andSrc + size_t(x) / 8]) >> (7 - x % 8)) & 1;
            if (transparent) out.mask[maskRow * size_t(y) + size_t(x) / 8] |= static_cast<char>(0x80 >> (x % 8));
            if (bits == 32 && (pixel >> 24) != 0) anyAlpha = true;
            for (int i = 0; i < 4; ++i) {
                out.colour[(size_t(y) * size_t(width) + size_t(x)) * 4 + size_t(i)] =
                    static_cast<char>((pixel >> (8 * i)) & 0xFF);
            }
        }
    }
    // Images without an alpha channel take their transparency from the mask.
    if (!anyAlpha) {
        for (int32_t y = 0; y < height; ++y) {
            for (int32_t x = 0; x < width; ++x) {
                const bool transparent =
                    (static_cast<uint8_t>(out.mask[maskRow * size_t(y) + size_t(x) / 8]) >> (7 - x % 8)) & 1;
                out.colour[(size_t(y) * size_t(width) + size_t(x)) * 4 + 3] = transparent ? '\0' : '\xff';
            }
        }
    }
    return out;
}

} // namespace win32::window
