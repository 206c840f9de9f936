#include "api/Formats.h"

#include "api/Device.h"
#include "api/Driver.h"
#include "api/Messages.h"
#include "api/ObjectInfo.h"
#include "api/TypeNames.h"

#include <cstring>

namespace Gr {

namespace {

// Swizzle bytes: 0 zero, 1 one, 2-5 the stored components X-W.
constexpr uint8_t X = 2, Y = 3, Z = 4, W = 5;

struct FormatRow {
    uint8_t swizzle[4];
    // Platform formats by numeric format 1-8 (UNORM, SNORM, UINT, SINT,
    // FLOAT, SRGB, DS, YUV); column 0 is always undefined.
    uint8_t formats[8];
};

constexpr FormatRow kFormats[ChannelFormatCount] = {
    {{X, 0, 0, 1}, {0, 0, 0, 0, 0, 0, 0, 0}}, // undefined
    {{X, Y, 0, 1}, {3, 0, 0, 0, 0, 0, 0, 0}}, // R4G4
    {{X, Y, Z, W}, {6, 0, 0, 0, 0, 0, 0, 0}}, // R4G4B4A4
    {{X, Y, Z, 1}, {8, 0, 0, 0, 0, 0, 0, 0}}, // R5G6B5
    {{Z, Y, X, 1}, {8, 0, 0, 0, 0, 0, 0, 0}}, // B5G6R5
    {{X, Y, Z, W}, {10, 0, 0, 0, 0, 0, 0, 0}}, // R5G5B5A1
    {{X, 0, 0, 1}, {14, 15, 18, 19, 0, 20, 18, 0}}, // R8
    {{X, Y, 0, 1}, {24, 25, 28, 29, 0, 30, 0, 0}}, // R8G8
    {{X, Y, Z, W}, {32, 33, 36, 37, 0, 38, 0, 0}}, // R8G8B8A8
    {{Z, Y, X, W}, {32, 33, 36, 37, 0, 38, 0, 0}}, // B8G8R8A8
    {{X, Y, Z, 1}, {0, 0, 0, 0, 40, 0, 0, 0}}, // R10G11B11
    {{X, Y, Z, 1}, {0, 0, 0, 0, 41, 0, 0, 0}}, // R11G11B10
    {{X, Y, Z, W}, {42, 0, 46, 0, 41, 0, 0, 0}}, // R10G10B10A2
    {{X, 0, 0, 1}, {50, 51, 54, 55, 56, 0, 50, 0}}, // R16
    {{X, Y, 0, 1}, {58, 59, 62, 63, 64, 0, 0, 0}}, // R16G16
    {{X, Y, Z, W}, {65, 66, 69, 70, 71, 0, 0, 0}}, // R16G16B16A16
    {{X, 0, 0, 1}, {0, 0, 72, 73, 74, 0, 74, 0}}, // R32
    {{X, Y, 0, 1}, {0, 0, 75, 76, 77, 0, 0, 0}}, // R32G32
    {{X, Y, Z, 1}, {0, 0, 78, 79, 80, 0, 0, 0}}, // R32G32B32
    {{X, Y, Z, W}, {0, 0, 81, 82, 83, 0, 0, 0}}, // R32G32B32A32
    {{X, Y, 0, 1}, {0, 0, 0, 0, 0, 0, 84, 0}}, // R16G8
    {{X, Y, 0, 1}, {0, 0, 0, 0, 0, 0, 85, 0}}, // R32G8
    {{X, Y, Z, 1}, {0, 0, 0, 0, 86, 0, 0, 0}}, // R9G9B9E5
    {{X, Y, Z, W}, {87, 0, 0, 0, 0, 88, 0, 0}}, // BC1
    {{X, Y, Z, W}, {89, 0, 0, 0, 0, 90, 0, 0}}, // BC2
    {{X, Y, Z, W}, {91, 0, 0, 0, 0, 92, 0, 0}}, // BC3
    {{X, 0, 0, 1}, {93, 94, 0, 0, 0, 0, 0, 0}}, // BC4
    {{X, Y, 0, 1}, {95, 96, 0, 0, 0, 0, 0, 0}}, // BC5
    {{X, Y, Z, 1}, {0, 0, 0, 0, 97, 0, 0, 0}}, // BC6U
    {{X, Y, Z, 1}, {0, 0, 0, 0, 98, 0, 0, 0}}, // BC6S
    {{X, Y, Z, W}, {99, 0, 0, 0, 0, 100, 0, 0}}, // BC7
    {{Z, Y, X, W}, {42, 0, 46, 0, 41, 0, 0, 0}}, // B10G10R10A2
    {{X, Y, Z, 1}, {0, 0, 0, 0, 0, 0, 0, 164}}, // NV12
    {{X, Y, Z, 1}, {0, 0, 0, 0, 0, 0, 0, 163}}, // NV11
    {{X, Y, Z, 1}, {0, 0, 0, 0, 0, 0, 0, 167}}, // P010
    {{X, Y, Z, 1}, {0, 0, 0, 0, 0, 0, 0, 166}}, // P016
};

// Feature words by numeric format 1-8, linear then optimal; rows of
// channel formats that share their words share one entry.
struct FeatureRow {
    FormatFeatures words[8];
};

constexpr FormatFeatures kNone = {0, 0};
constexpr FormatFeatures kFull = {0x23F, 0x33F};
constexpr FormatFeatures kInteger = {0x21F, 0x31F};
constexpr FormatFeatures kSrgb = {0x35, 0x135};
constexpr FormatFeatures kDepth = {0x0, 0x145};
constexpr FormatFeatures kPacked = {0x237, 0x237};
constexpr FormatFeatures kCompressed = {0x4, 0x5};
constexpr FormatFeatures kYuv = {0x207, 0x207};

constexpr FeatureRow kPlain = {{kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone}};
constexpr FeatureRow kPackedRow = {{kPacked, kNone, kNone, kNone, kNone, kNone, kNone, kNone}};
constexpr FeatureRow kRgba8 = {{kFull, kFull, kInteger, kInteger, kNone, kSrgb, kNone, kNone}};
constexpr FeatureRow k1010102 = {{kFull, kNone, kInteger, kNone, kNone, kNone, kNone, kNone}};
constexpr FeatureRow k16 = {{kFull, kFull, kInteger, kInteger, kFull, kNone, kNone, kNone}};
constexpr FeatureRow k32 = {{kNone, kNone, kInteger, kInteger, kFull, kNone, kNone, kNone}};
constexpr FeatureRow kStencil = {{kNone, kNone, kNone, kNone, kNone, kNone, {0x0, 0x1C5}, kNone}};
constexpr FeatureRow kBcRgba = {{kCompressed, kNone, kNone, kNone, kNone, kCompressed, kNone, kNone}};
constexpr FeatureRow kBcRg = {{kCompressed, kCompressed, kNone, kNone, kNone, kNone, kNone, kNone}};
constexpr FeatureRow kBcFloat = {{kNone, kNone, kNone, kNone, kCompressed, kNone, kNone, kNone}};
constexpr FeatureRow kYuvRow = {{kNone, kNone, kNone, kNone, kNone, kNone, kNone, kYuv}};

constexpr FeatureRow kFeatures[ChannelFormatCount] = {
    kPlain, // undefined
    {{{0x5, 0x5}, kNone, kNone, kNone, kNone, kNone, kNone, kNone}}, // R4G4
    kPackedRow, // R4G4B4A4
    kPackedRow, // R5G6B5
    kPackedRow, // B5G6R5
    kPackedRow, // R5G5B5A1
    {{kFull, kFull, kInteger, kInteger, kNone, kSrgb, {0x0, 0x185}, kNone}}, // R8
    {{kFull, kFull, kInteger, kInteger, kNone, kNone, kNone, kNone}}, // R8G8
    kRgba8, // R8G8B8A8
    kRgba8, // B8G8R8A8
    {{kNone, kNone, kNone, kNone, kFull, kNone, kNone, kNone}}, // R10G11B11
    {{kNone, kNone, kNone, kNone, {0x237, 0x337}, kNone, kNone, kNone}}, // R11G11B10
    k1010102, // R10G10B10A2
    {{kFull, kFull, kInteger, kInteger, kFull, kNone, kDepth, kNone}}, // R16
    k16, // R16G16
    k16, // R16G16B16A16
    {{kNone, kNone, kInteger, kInteger, kFull, kNone, kDepth, kNone}}, // R32
    k32, // R32G32
    {{kNone, kNone, {0xD, 0x0}, {0xD, 0x0}, {0xD, 0x0}, kNone, kNone, kNone}}, // R32G32B32
    k32, // R32G32B32A32
    kStencil, // R16G8
    kStencil, // R32G8
    {{kNone, kNone, kNone, kNone, {0x5, 0x5}, kNone, kNone, kNone}}, // R9G9B9E5
    kBcRgba, // BC1
    kBcRgba, // BC2
    kBcRgba, // BC3
    kBcRg, // BC4
    kBcRg, // BC5
    kBcFloat, // BC6U
    kBcFloat, // BC6S
    kBcRgba, // BC7
    k1010102, // B10G10R10A2
    kYuvRow, // NV12
    kYuvRow, // NV11
    kYuvRow, // P010
    kYuvRow, // P016
};

// Channel formats whose depth-stencil form is looked up as a plain one.
constexpr uint32_t kChannelR8 = 6;
constexpr uint32_t kChannelR16 = 13;
constexpr uint32_t kChannelR32 = 16;

} // namespace

bool IsWellFormedFormat(GR_UINT32 format) {
    return ChannelOf(format) < ChannelFormatCount && NumericOf(format) < NumericFormatCount;
}

bool NamesRealFormat(GR_UINT32 format) {
    return IsWellFormedFormat(format) && ChannelOf(format) != 0 && NumericOf(format) != 0;
}

Platform::SwizzledFormat ConvertFormat(GR_UINT32 format) {
    Platform::SwizzledFormat out{};
    if (!IsWellFormedFormat(format)) {
        return out;
    }
    const FormatRow& row = kFormats[ChannelOf(format)];
    const uint32_t numeric = NumericOf(format);
    // A YUV cell of a row that is no YUV format is wholly zero.
    if (numeric == 0 || row.formats[numeric - 1] != 0 || numeric != NumericFormatCount - 1) {
        std::memcpy(out.swizzle, row.swizzle, sizeof out.swizzle);
    }
    out.format = numeric == 0 ? 0 : row.formats[numeric - 1];
    return out;
}

Platform::SwizzledFormat ConvertImageFormat(GR_UINT32 format, GR_ENUM tiling) {
    if (IsWellFormedFormat(format) && NumericOf(format) == NumericFormat::Ds) {
        const uint32_t channel = ChannelOf(format);
        if (tiling == LinearTiling) {
            return ConvertFormat(MakeFormat(channel, NumericFormat::Undefined));
        }
        const uint32_t plain = channel == kChannelR8    ? NumericFormat::Uint
                               : channel == kChannelR16 ? NumericFormat::Unorm
                               : channel == kChannelR32 ? NumericFormat::Float
                                                        : NumericFormat::Ds;
        return ConvertFormat(MakeFormat(channel, plain));
    }
    return ConvertFormat(format);
}

GR_UINT32 ApiFormatOf(const Platform::SwizzledFormat& format) {
    if (format.format == 0) {
        return 0;
    }
    for (uint32_t channel = 0; channel < ChannelFormatCount; ++channel) {
        for (uint32_t numeric = 1; numeric < NumericFormatCount; ++numeric) {
            const Platform::SwizzledFormat candidate = ConvertFormat(MakeFormat(channel, numeric));
            if (candidate.format == format.format &&
                std::memcmp(candidate.swizzle, format.swizzle, sizeof candidate.swizzle) == 0) {
                return MakeFormat(channel, numeric);
            }
        }
    }
    return 0;
}

namespace {

// The API format word a platform format goes back to for the validation
// layer's and the views' texts: the channel row and numeric column that
// make the platform format. Rows that share a platform format are told
// apart by the whole swizzle where one row has it, and otherwise by its
// first component: a swizzle that starts with the third stored component
// reads blue-first. The earliest column of the row answers (R8's UINT
// before its DS). A format no row makes is
// undefined, but for one that reads blue-first: that is taken as the
// blue-first 10-bit row, numeric format undefined.
GR_UINT32 ReverseFormat(const Platform::SwizzledFormat& format) {
    constexpr uint32_t B10G10R10A2 = 31;
    if (const GR_UINT32 exact = ApiFormatOf(format); exact != 0) {
        return exact;
    }
    const bool blueFirst = format.swizzle[0] == Z;
    GR_UINT32 first = 0;
    for (uint32_t channel = 1; channel < ChannelFormatCount; ++channel) {
        for (uint32_t numeric = 1; numeric < NumericFormatCount && format.format != 0; ++numeric) {
            if (kFormats[channel].formats[numeric - 1] != format.format) {
                continue;
            }
            if ((kFormats[channel].swizzle[0] == Z) == blueFirst) {
                return MakeFormat(channel, numeric);
            }
            first = first != 0 ? first : MakeFormat(channel, numeric);
            break;
        }
    }
    if (first != 0) {
        return first;
    }
    const bool zyxw = blueFirst && format.swizzle[1] == Y && format.swizzle[2] == X && format.swizzle[3] == W;
    return zyxw ? MakeFormat(B10G10R10A2, NumericFormat::Undefined) : 0;
}

} // namespace

uint32_t ChannelFormatOf(const Platform::SwizzledFormat& format) { return ChannelOf(ReverseFormat(format)); }

uint32_t NumericFormatOf(const Platform::SwizzledFormat& format) { return NumericOf(ReverseFormat(format)); }

FormatFeatures FormatFeaturesOf(GR_UINT32 format) {
    if (!IsWellFormedFormat(format) || NumericOf(format) == 0) {
        return kNone;
    }
    return kFeatures[ChannelOf(format)].words[NumericOf(format) - 1];
}

GR_RESULT GetFormatInfoEntry(GR_DEVICE deviceHandle, GR_UINT32 format, GR_ENUM infoType, GR_SIZE* pDataSize,
                             void* pData) {
    Device* device = ObjectAs<Device>(deviceHandle);
    if (pDataSize == nullptr) {
        return GR_RESULT_ERROR_INVALID_POINTER;
    }
    const Driver* driver = Driver::Instance();
    if (driver != nullptr ? !driver->IsValidInfoType(infoType) : !IsValidInfoType(infoType)) {
        return GR_RESULT_ERROR_INVALID_VALUE;
    }
    if (!NamesRealFormat(format)) {
        GR_REPORT_FOR_DEVICE(device, deviceHandle, 42, "Invalid format (%u, %u) is " GR_TEXT_GIVEN " in %s.",
                             ChannelOf(format), NumericOf(format), "grGetFormatInfo");
        return GR_RESULT_ERROR_INVALID_FORMAT;
    }
    const uint32_t index = driver != nullptr ? driver->InfoTypeIndex(infoType) : InfoTypeIndex(infoType);
    if (infoType != GR_INFO_TYPE_FORMAT_PROPERTIES) {
        return ReportInfoUnavailable(device, device, index);
    }
    bool fill = false;
    const GR_RESULT result = GetInfoPrologue(device, device, index, pDataSize, pData, &fill, "grGetFormatInfo");
    if (fill) {
        const FormatFeatures words = FormatFeaturesOf(format);
        std::memcpy(pData, &words, sizeof words);
    }
    return result;
}

} // namespace Gr
