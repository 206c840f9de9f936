/*
 * Builds camera pictures in memory, computed from format, size and frame number with no state kept
 * between calls, so equal arguments give equal bytes. FormatCode turns a name into the code that
 * RowBytes and DrawFrame switch on. RowBytes sets the row length, and with it the buffer size; its
 * 0 tells DrawFrame to take the compressed path. BarLeft places the bar, and DrawFrame then tests
 * each pixel against it and packs the colour in the format's byte order.
 */
#include "FramePattern.h"

#include <string>

namespace mediafoundation {

namespace {

// The first character lands in the lowest byte, so NV12 becomes 0x3231564E.
constexpr DWORD Code(char a, char b, char c, char d) {
    return DWORD(BYTE(a)) | DWORD(BYTE(b)) << 8 | DWORD(BYTE(c)) << 16 | DWORD(BYTE(d)) << 24;
}

// The RGB codes are plain numbers, not packed characters.
constexpr DWORD kRgb32 = 22, kRgb24 = 20;
constexpr DWORD kAyuv = Code('A', 'Y', 'U', 'V'), kYuy2 = Code('Y', 'U', 'Y', '2'), kUyvy = Code('U', 'Y', 'V', 'Y'),
                kNv12 = Code('N', 'V', '1', '2'), kMjpg = Code('M', 'J', 'P', 'G');

struct Colour {
    BYTE r, g, b;
};
constexpr Colour kField{230, 40, 180};
constexpr Colour kBar{255, 255, 255};

struct Yuv {
    BYTE y, u, v;
};

BYTE Clamp(int value) { return static_cast<BYTE>(value < 0 ? 0 : value > 255 ? 255 : value); }

// Studio-range BT.601, as cameras deliver it.
Yuv ToYuv(Colour c) {
    // The weights are scaled by 256, and adding 128 rounds before the shift. The field colour 230,
    // 40, 180 gives Y 113, U 161, V 201; white gives 235, 128, 128.
    return {Clamp(((66 * c.r + 129 * c.g + 25 * c.b + 128) >> 8) + 16),
            Clamp(((-38 * c.r - 74 * c.g + 112 * c.b + 128) >> 8) + 128),
            Clamp(((112 * c.r - 94 * c.g - 18 * c.b + 128) >> 8) + 128)};
}

} // namespace

DWORD FormatCode(const std::u16string& name) {
    if (name == u"RGB32") return kRgb32;
    if (name == u"RGB24") return kRgb24;
    if (name == u"AYUV") return kAyuv;
    if (name == u"YUY2") return kYuy2;
    if (name == u"UYVY") return kUyvy;
    if (name == u"NV12") return kNv12;
    if (name == u"MJPG") return kMjpg;
    return 0;
}

// The width is widened before the multiplication, so a huge one cannot wrap;
// MFGetStrideForBitmapInfoHeader relies on that for its range check.
int64_t RowBytes(DWORD format, DWORD width) {
    switch (format) {
    case kRgb32:
    case kAyuv: return int64_t{width} * 4;
    // Rows are padded to a multiple of 4: a width of 5 needs 15 bytes and takes 16.
    case kRgb24: return (int64_t{width} * 3 + 3) & ~int64_t{3};
    // Whole pairs: an odd width's last pair carries the last pixel twice.
    case kYuy2:
    case kUyvy: return (int64_t{width} + 1) / 2 * 4;
    case kNv12: return width;
    default: return 0;
    }
}

DWORD BarLeft(DWORD width, uint64_t frame) { return static_cast<DWORD>((frame * 8) % (width ? width : 1)); }

std::vector<BYTE> DrawFrame(DWORD format, DWORD width, DWORD height, uint64_t frame) {
    const int64_t row = RowBytes(format, width);
    // A width of 0 also gives an empty row and ends here, so the modulo by width below cannot
    // divide by zero.
    if (row == 0) {
        // Compressed frames: opaque bytes that start like a JPEG picture.
        std::vector<BYTE> bytes(1024, BYTE(frame));
        bytes[0] = 0xFF;
        bytes[1] = 0xD8;
        return bytes;
    }
    const size_t planeBytes = static_cast<size_t>(row) * height;
    // NV12 adds a half-height chroma plane: 64 x 48 takes 3072 + 1536 bytes.
    std::vector<BYTE> bytes(format == kNv12 ? planeBytes + planeBytes / 2 : planeBytes);
    const DWORD left = BarLeft(width, frame), barWidth = width / 8 ? width / 8 : 1;
    // Adding width first keeps the unsigned difference from going below zero and wraps the bar at
    // the edge. With width 60 and left 56, the 7-pixel bar covers 56 to 59 and 0 to 2.
    auto colourAt = [&](DWORD x) { return (x + width - left) % width < barWidth ? kBar : kField; };
    for (DWORD y = 0; y < height; ++y) {
        BYTE* out = bytes.data() + static_cast<size_t>(row) * y;
        for (DWORD x = 0; x < width; ++x) {
            const Colour c = colourAt(x);
            const Yuv yuv = ToYuv(c);
            switch (format) {
            case kRgb32: {
                BYTE* p = out + 4 * x;
                p[0] = c.b, p[1] = c.g, p[2] = c.r, p[3] = 255;
                break;
            }
            case kRgb24: {
                BYTE* p = out + 3 * x;
                p[0] = c.b, p[1] = c.g, p[2] = c.r;
                break;
            }
            case kAyuv: {
                BYTE* p = out + 4 * x;
                p[0] = yuv.v, p[1] = yuv.u, p[2] = yuv.y, p[3] = 255;
                break;
            }
            case kYuy2: {
                BYTE* p = out + 2 * x;
                // A pair shares its chroma: U is taken from the even pixel, V from the odd one.
                p[0] = yuv.y, p[1] = (x & 1) ? yuv.v : yuv.u;
                break;
            }
            case kUyvy: {
                BYTE* p = out + 2 * x;
                p[0] = (x & 1) ? yuv.v : yuv.u, p[1] = yuv.y;
                break;
            }
            case kNv12: {
                out[x] = yuv.y;
                if ((y & 1) == 0) {
                    // One chroma row serves two luma rows, filled from the even one. Pixel x 5, y
                    // 2 writes V at byte 5 of chroma row 1.
                    BYTE* chroma = bytes.data() + planeBytes + static_cast<size_t>(row) * (y / 2) + (x & ~1u);
                    chroma[x & 1] = (x & 1) ? yuv.v : yuv.u;
                }
                break;
            }
            default: break;
            }
        }
        if ((format == kYuy2 || format == kUyvy) && width % 2 != 0) {
            // The pair's second half repeats the last pixel with its own V.
            const Yuv last = ToYuv(colourAt(width - 1));
            // At width 11 the loop fills 22 bytes of a 24-byte row; these are the remaining two.
            BYTE* p = out + 2 * static_cast<size_t>(width);
            if (format == kYuy2) {
                p[0] = last.y, p[1] = last.v;
            } else {
                p[0] = last.v, p[1] = last.y;
            }
        }
    }
    return bytes;
}

} // namespace mediafoundation
