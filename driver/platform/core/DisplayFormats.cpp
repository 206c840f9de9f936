/*
 * Translates between 32-bit display format codes and the platform's swizzled formats, using
 * constant tables that are searched linearly. FromDisplayFormat takes a code to a format, a
 * swizzle and two flags, typeless and depth. ToDisplayFormat takes the same four things back to a
 * code, because the format and swizzle alone can stand for several codes. The two directions have
 * separate tables, since neither mapping is one to one: code DXT1 reads as format 87, which is
 * written back as 405. LinearDisplayFormat stands apart and works on platform format numbers only,
 * not on display codes. Nothing here keeps state between calls.
 */
#include "core/DisplayFormats.h"

#include <cstddef>

namespace Formats {

namespace {

using Platform::SwizzledFormat;

// Swizzles are written as the four letters of the result's components.
constexpr uint8_t Component(char c) {
    switch (c) {
    case 'X': return Platform::SwizzleX;
    case 'Y': return Platform::SwizzleY;
    case 'Z': return Platform::SwizzleZ;
    case 'W': return Platform::SwizzleW;
    case '1': return Platform::SwizzleOne;
    // Takes '0', and also any letter not listed above, so a mistyped swizzle letter in a table
    // becomes a zero component without a compile error.
    default: return Platform::SwizzleZero;
    }
}

// A four-character code as the 32-bit little-endian number of its letters.
constexpr uint32_t FourCc(const char (&s)[5]) {
    // The first letter lands in the lowest byte: "DXT1" gives 0x31545844. Each char goes through
    // uint8_t first so that a negative char cannot sign-extend into the higher bytes. The
    // parameter type accepts only arrays of five chars, that is four letters and the terminator.
    return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
           uint32_t(uint8_t(s[3])) << 24;
}

// One display code and what it reads as. Codes may share a format and differ only in swizzle: 21
// and 32 both give format 32, the first as ZYXW and the second as XYZW.
struct ForwardEntry {
    uint32_t code;
    uint32_t format;
    const char* swizzle;
    // Handed to the caller beside the format, because the format number does not show it: 371 and
    // 373 both give format 36 with XYZW, and only 371 is typeless.
    bool typeless;
    // Set for codes 80 and 381 only. It tells code 80 from 393, which gives the same format 50 and
    // swizzle X001.
    bool depth;
};

// Formats first to last share the (swizzle, code) pair; a format's pairs
// are searched in table order.
struct ReverseEntry {
    // Both ends of the range are inclusive; a single format has first equal to last.
    uint32_t first;
    uint32_t last;
    const char* swizzle;
    uint32_t code;
};

// Each code appears once, so the order of the entries does not affect the result. Some typeless
// codes, such as 364 and 384, are listed with format 0: the code is recognised and reported as
// typeless, but has no format of its own.
constexpr ForwardEntry kForward[] = {
    {21, 32, "ZYXW", false, false},
    {22, 32, "ZYX1", false, false},
    {23, 8, "ZYX1", false, false},
    {24, 10, "ZYX1", false, false},
    {25, 10, "ZYXW", false, false},
    {26, 6, "ZYXW", false, false},
    {28, 21, "000W", false, false},
    {31, 42, "XYZW", false, false},
    {32, 32, "XYZW", false, false},
    {33, 32, "XYZ1", false, false},
    {34, 58, "XY01", false, false},
    {35, 42, "ZYXW", false, false},
    {36, 65, "XYZW", false, false},
    {41, 23, "XXX1", false, false},
    {50, 22, "XXX1", false, false},
    {51, 31, "XXXY", false, false},
    {52, 5, "XXXY", false, false},
    {62, 39, "XYZ1", false, false},
    {67, 49, "XYZW", false, false},
    {80, 50, "X001", false, true},
    {81, 57, "XXX1", false, false},
    {111, 56, "X001", false, false},
    {112, 64, "XY01", false, false},
    {113, 71, "XYZW", false, false},
    {114, 74, "X001", false, false},
    {115, 77, "XY01", false, false},
    {116, 83, "XYZW", false, false},
    {119, 48, "XYZW", false, false},
    {350, 81, "XYZW", true, false},
    {351, 81, "XYZW", false, false},
    {352, 82, "XYZW", false, false},
    {353, 78, "XYZ1", true, false},
    {354, 80, "XYZ1", false, false},
    {355, 78, "XYZ1", false, false},
    {356, 79, "XYZ1", false, false},
    {357, 69, "XYZW", true, false},
    {358, 69, "XYZW", false, false},
    {359, 66, "XYZW", false, false},
    {360, 70, "XYZW", false, false},
    {361, 75, "XY01", true, false},
    {362, 75, "XY01", false, false},
    {363, 76, "XY01", false, false},
    {364, 0, "X001", true, false},
    {366, 0, "X001", true, false},
    {367, 0, "X001", true, false},
    {368, 46, "XYZW", true, false},
    {369, 46, "XYZW", false, false},
    {370, 41, "XYZ1", false, false},
    {371, 36, "XYZW", true, false},
    {372, 38, "XYZW", false, false},
    {373, 36, "XYZW", false, false},
    {374, 33, "XYZW", false, false},
    {375, 37, "XYZW", false, false},
    {376, 62, "XY01", true, false},
    {377, 62, "XY01", false, false},
    {378, 59, "XY01", false, false},
    {379, 63, "XY01", false, false},
    {380, 72, "X001", true, false},
    {381, 74, "X001", false, true},
    {382, 72, "X001", false, false},
    {383, 73, "X001", false, false},
    {384, 0, "X001", true, false},
    {385, 0, "X001", true, false},
    {386, 0, "X001", true, false},
    {387, 28, "XY01", true, false},
    {388, 24, "XY01", false, false},
    {389, 28, "XY01", false, false},
    {390, 25, "XY01", false, false},
    {391, 29, "XY01", false, false},
    {392, 54, "X001", true, false},
    {393, 50, "X001", false, false},
    {394, 54, "X001", false, false},
    {395, 51, "X001", false, false},
    {396, 55, "X001", false, false},
    {397, 18, "X001", true, false},
    {398, 14, "X001", false, false},
    {399, 18, "X001", false, false},
    {400, 15, "X001", false, false},
    {401, 19, "X001", false, false},
    {402, 1, "X001", false, false},
    {403, 86, "XYZ1", false, false},
    {404, 87, "XYZW", true, false},
    {405, 87, "XYZW", false, false},
    {406, 88, "XYZW", false, false},
    {407, 89, "XYZW", true, false},
    {408, 89, "XYZW", false, false},
    {409, 90, "XYZW", false, false},
    {410, 91, "XYZW", true, false},
    {411, 91, "XYZW", false, false},
    {412, 92, "XYZW", false, false},
    {413, 93, "X001", true, false},
    {414, 93, "X001", false, false},
    {415, 94, "X001", false, false},
    {416, 95, "XY01", true, false},
    {417, 95, "XY01", false, false},
    {418, 96, "XY01", false, false},
    {419, 38, "ZYXW", true, false},
    {420, 38, "ZYXW", false, false},
    {421, 38, "ZYX1", true, false},
    {422, 38, "ZYX1", false, false},
    {423, 97, "XYZ1", true, false},
    {424, 97, "XYZ1", false, false},
    {425, 98, "XYZ1", false, false},
    {426, 99, "XYZW", true, false},
    {427, 99, "XYZW", false, false},
    {428, 100, "XYZW", false, false},
    {FourCc("DXT1"), 87, "XYZW", false, false},
    {FourCc("DXT2"), 89, "XYZW", false, false},
    {FourCc("DXT3"), 89, "XYZW", false, false},
    {FourCc("DXT4"), 91, "XYZW", false, false},
    {FourCc("DXT5"), 91, "XYZW", false, false},
    {FourCc("RGBG"), 153, "XYZ1", false, false},
    {FourCc("GRGB"), 155, "XYZ1", false, false},
    {FourCc("AYUV"), 157, "XYZW", false, false},
    {FourCc("UYVY"), 158, "XYZ1", false, false},
    {FourCc("YUY2"), 160, "XYZ1", false, false},
    {FourCc("YV12"), 162, "XYZ1", false, false},
    {FourCc("NV11"), 163, "XYZ1", false, false},
    {FourCc("NV12"), 164, "XYZ1", false, false},
    {FourCc("NV21"), 165, "XYZ1", false, false},
    {FourCc("P010"), 167, "XYZ1", false, false},
};
// Codes for typed requests, one format per entry. The swizzle picks among codes that share a
// format: format 32 gives 32, 33, 21 or 22 for XYZW, XYZ1, ZYXW or ZYX1. Formats with one or two
// channels are often listed twice, as X001 and X111 or XY01 and XY11, so that either filler
// reaches the same code. A format and swizzle pair absent from here has no typed code.
constexpr ReverseEntry kTyped[] = {
    {1, 1, "X001", 402},
    {5, 5, "XXXY", 52},
    {6, 6, "ZYXW", 26},
    {8, 8, "ZYX1", 23},
    {10, 10, "ZYXW", 25},
    {10, 10, "ZYX1", 24},
    {14, 14, "X001", 398},
    {14, 14, "X111", 398},
    {15, 15, "X001", 400},
    {15, 15, "X111", 400},
    {18, 18, "X001", 399},
    {18, 18, "X111", 399},
    {19, 19, "X001", 401},
    {19, 19, "X111", 401},
    {21, 21, "000X", 28},
    {22, 22, "XXX1", 50},
    {23, 23, "XXX1", 41},
    {24, 24, "XY01", 388},
    {24, 24, "XY11", 388},
    {25, 25, "XY01", 390},
    {25, 25, "XY11", 390},
    {28, 28, "XY01", 389},
    {28, 28, "XY11", 389},
    {29, 29, "XY01", 391},
    {29, 29, "XY11", 391},
    {31, 31, "XXXY", 51},
    {32, 32, "XYZW", 32},
    {32, 32, "XYZ1", 33},
    {32, 32, "ZYXW", 21},
    {32, 32, "ZYX1", 22},
    {33, 33, "XYZW", 374},
    {36, 36, "XYZW", 373},
    {37, 37, "XYZW", 375},
    {38, 38, "XYZW", 372},
    {38, 38, "ZYXW", 420},
    {38, 38, "ZYX1", 422},
    {39, 39, "XYZ1", 62},
    {41, 41, "XYZ1", 370},
    {42, 42, "XYZW", 31},
    {42, 42, "ZYXW", 35},
    {46, 46, "XYZW", 369},
    {48, 48, "XYZW", 119},
    {49, 49, "XYZW", 67},
    {50, 50, "X001", 393},
    {50, 50, "X111", 393},
    {51, 51, "X001", 395},
    {51, 51, "X111", 395},
    {54, 54, "X001", 394},
    {54, 54, "X111", 394},
    {55, 55, "X001", 396},
    {55, 55, "X111", 396},
    {56, 56, "X001", 111},
    {56, 56, "X111", 111},
    {57, 57, "XXX1", 81},
    {58, 58, "XY01", 34},
    {58, 58, "XY11", 34},
    {59, 59, "XY01", 378},
    {59, 59, "XY11", 378},
    {62, 62, "XY01", 377},
    {62, 62, "XY11", 377},
    {63, 63, "XY01", 379},
    {63, 63, "XY11", 379},
    {64, 64, "XY01", 112},
    {64, 64, "XY11", 112},
    {65, 65, "XYZW", 36},
    {66, 66, "XYZW", 359},
    {69, 69, "XYZW", 358},
    {70, 70, "XYZW", 360},
    {71, 71, "XYZW", 113},
    {72, 72, "X001", 382},
    {72, 72, "X111", 382},
    {73, 73, "X001", 383},
    {73, 73, "X111", 383},
    {74, 74, "X001", 114},
    {74, 74, "X111", 114},
    {75, 75, "XY01", 362},
    {75, 75, "XY11", 362},
    {76, 76, "XY01", 363},
    {76, 76, "XY11", 363},
    {77, 77, "XY01", 115},
    {77, 77, "XY11", 115},
    {78, 78, "XYZ1", 355},
    {79, 79, "XYZ1", 356},
    {80, 80, "XYZ1", 354},
    {81, 81, "XYZW", 351},
    {82, 82, "XYZW", 352},
    {83, 83, "XYZW", 116},
    {84, 84, "XY01", 80},
    {85, 85, "XY01", 381},
    {86, 86, "XYZ1", 403},
    {87, 87, "XYZW", 405},
    {88, 88, "XYZW", 406},
    {89, 89, "XYZW", 408},
    {90, 90, "XYZW", 409},
    {91, 91, "XYZW", 411},
    {92, 92, "XYZW", 412},
    {93, 93, "X001", 414},
    {94, 94, "X001", 415},
    {95, 95, "XY01", 417},
    {96, 96, "XY01", 418},
    {97, 97, "XYZ1", 424},
    {98, 98, "XYZ1", 425},
    {99, 99, "XYZW", 427},
    {100, 100, "XYZW", 428},
    {153, 153, "XYZ1", FourCc("RGBG")},
    {155, 155, "XYZ1", FourCc("GRGB")},
    {157, 157, "XYZW", FourCc("AYUV")},
    {158, 158, "XYZ1", FourCc("UYVY")},
    {159, 159, "XYZ1", FourCc("UYVY")},
    {160, 160, "XYZ1", FourCc("YUY2")},
    {161, 161, "XYZ1", FourCc("YUY2")},
    {162, 162, "XYZ1", FourCc("YV12")},
    {163, 163, "XYZ1", FourCc("NV11")},
    {164, 164, "XYZ1", FourCc("NV12")},
    {165, 165, "XYZ1", FourCc("NV21")},
    {166, 166, "XYZ1", FourCc("P010")},
    {167, 167, "XYZ1", FourCc("P010")},
};
// Codes for typeless requests. A range folds a family of formats into one code: 32 to 38 with XYZW
// all give 371, which reads back as format 36, so the exact member is lost. Where a format has no
// typeless code, the entry may hold an ordinary one, as format 41 does with 370, so a result from
// this table does not prove that the code itself is typeless.
constexpr ReverseEntry kTypeless[] = {
    {1, 1, "X001", 402},
    {6, 6, "ZYXW", 26},
    {8, 8, "ZYX1", 23},
    {10, 10, "ZYXW", 25},
    {14, 20, "X001", 397},
    {24, 30, "XY01", 387},
    {32, 38, "XYZW", 371},
    {32, 38, "ZYXW", 419},
    {32, 38, "ZYX1", 421},
    {41, 41, "XYZ1", 370},
    {42, 42, "XYZW", 368},
    {42, 42, "ZYXW", 35},
    {43, 43, "XYZW", 368},
    {43, 43, "ZYXW", 35},
    {45, 45, "XYZW", 368},
    {45, 45, "ZYXW", 35},
    {47, 47, "XYZW", 368},
    {47, 47, "ZYXW", 35},
    {44, 44, "XYZW", 368},
    {46, 46, "XYZW", 368},
    {50, 56, "X001", 392},
    {50, 56, "X111", 392},
    {58, 64, "XY01", 376},
    {58, 64, "XY11", 376},
    {65, 71, "XYZW", 357},
    {72, 74, "X001", 380},
    {72, 74, "X111", 380},
    {75, 77, "XY01", 361},
    {75, 77, "XY11", 361},
    {78, 80, "XYZ1", 353},
    {81, 83, "XYZW", 350},
    {84, 84, "XY01", 80},
    {85, 85, "XY01", 381},
    {86, 86, "XYZ1", 403},
    {87, 88, "XYZW", 404},
    {89, 90, "XYZW", 407},
    {91, 92, "XYZW", 410},
    {93, 94, "X001", 413},
    {95, 96, "XY01", 416},
    {97, 98, "XYZ1", 423},
    {99, 100, "XYZW", 426},
    {153, 154, "XYZ1", FourCc("RGBG")},
    {155, 156, "XYZ1", FourCc("GRGB")},
    {157, 157, "XYZW", FourCc("AYUV")},
    {158, 159, "XYZ1", FourCc("UYVY")},
    {160, 161, "XYZ1", FourCc("YUY2")},
    {162, 162, "XYZ1", FourCc("YV12")},
    {163, 163, "XYZ1", FourCc("NV11")},
    {164, 164, "XYZ1", FourCc("NV12")},
    {165, 165, "XYZ1", FourCc("NV21")},
    {166, 167, "XYZ1", FourCc("P010")},
};

// Compares all four components, constants included, so XYZ1 does not match XYZW. The string must
// hold at least four letters, as four are read without a length check.
bool SameSwizzle(const SwizzledFormat& format, const char* swizzle) {
    for (size_t i = 0; i < 4; ++i) {
        if (format.swizzle[i] != Component(swizzle[i])) {
            return false;
        }
    }
    return true;
}

// The first entry whose range holds the format and whose swizzle matches wins; a new entry that
// overlaps an older one must therefore be placed with care. For format 35 with XYZW, kTypeless
// gives 371 through its range 32 to 38, while kTyped has no entry for 35 and gives 0.
template <size_t N> uint32_t Lookup(const ReverseEntry (&table)[N], const SwizzledFormat& format) {
    for (const ReverseEntry& e : table) {
        if (format.format >= e.first && format.format <= e.last && SameSwizzle(format, e.swizzle)) {
            return e.code;
        }
    }
    // Zero can mean "no code" because no table entry uses it as a code.
    return 0;
}

} // namespace

SwizzledFormat FromDisplayFormat(uint32_t code, bool* typeless, bool* depth) {
    // The answer for an unknown code: format 0 with swizzle X001. The typeless entries with format
    // 0 return the same value, so only the typeless flag tells them apart from an unknown code.
    SwizzledFormat out{0, {Platform::SwizzleX, Platform::SwizzleZero, Platform::SwizzleZero, Platform::SwizzleOne}};
    bool t = false, d = false;
    for (const ForwardEntry& e : kForward) {
        if (e.code == code) {
            out.format = e.format;
            for (size_t i = 0; i < 4; ++i) {
                out.swizzle[i] = Component(e.swizzle[i]);
            }
            t = e.typeless;
            d = e.depth;
            break;
        }
    }
    // Either flag pointer may be null. A flag that is asked for is written even when the code is
    // unknown, as false.
    if (typeless != nullptr) {
        *typeless = t;
    }
    if (depth != nullptr) {
        *depth = d;
    }
    return out;
}

// Returns 0 when the combination has no display code. Passing back the flags from
// FromDisplayFormat matters: code 80 reads as format 50 with depth set, and without that flag the
// same format and swizzle would give 393.
uint32_t ToDisplayFormat(const SwizzledFormat& format, bool depth, bool typeless) {
    // Depth requests bypass the tables and ignore the swizzle. Only the four formats below have a
    // depth code.
    if (depth) {
        switch (format.format) {
        case 50: return typeless ? 392 : 80;
        case 74: return typeless ? 380 : 381;
        // Formats 84 and 85 give the same code whether or not typeless is asked for.
        case 84: return 80;
        case 85: return 381;
        default: return 0;
        }
    }
    return typeless ? Lookup(kTypeless, format) : Lookup(kTyped, format);
}

// Gives the non-sRGB counterpart of an sRGB platform format. Any other format comes back
// unchanged, including one that has no format information, so the result needs no failure check.
uint32_t LinearDisplayFormat(uint32_t format) {
    const Platform::FormatInfo* info = Platform::GetFormatInfo(format);
    if (info == nullptr || info->numericFormat != Platform::NumericSrgb) {
        return format;
    }
    const uint32_t unorm = ToUnorm(format);
    // An sRGB format for which ToUnorm gives 0 keeps its own number, so that 0 is not passed on as
    // a format.
    return unorm != 0 ? unorm : format;
}

} // namespace Formats
