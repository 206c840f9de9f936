// Copies between RGB and YUV images: a compute pass reads one side through
// views of its planes and writes the other through the caller's 3 x 4
// matrix, one dispatch per region (and per written plane).
#include "core/Device.h"
#include "gfxip/BlitDraw.h"
#include "gfxip/BlitFormats.h"
#include "gfxip/BlitManager.h"
#include "gfxip/BlitSampling.h"

#include <cstring>

namespace GfxIp {

namespace {

using I = ComputePipelineIndex;
using ::Platform::ColorSpaceConversionRegion;
using ::Platform::ColorSpaceConversionTable;
using ::Platform::SwizzledFormat;

// Short names for the component selectors in the tables below. O puts zero and L puts one in a
// position, whatever the plane holds, so a view can fill only the channels its plane supplies.
constexpr uint8_t X = ::Platform::SwizzleX, Y = ::Platform::SwizzleY, Z = ::Platform::SwizzleZ,
                  W = ::Platform::SwizzleW, O = ::Platform::SwizzleZero, L = ::Platform::SwizzleOne;
// Marks a matrix row that the written plane doesn't use. Real row numbers are 0 to 2, so it cannot
// clash with one, and the constants of such a row keep the zeros they were initialised with.
constexpr uint16_t ZeroRow = 0xFFFF;
// The table is indexed by format number minus this value, so its entries must stay in numeric
// order without gaps, and YuvFormatCount must match.
constexpr uint32_t FirstYuvFormat = 157;
constexpr uint32_t YuvFormatCount = 11;
// Tested in the format's properties when writing YUV; without it a plane other than aspect 4 is
// not treated as subsampled.
constexpr uint32_t PlanarProperty = 1u << 3;

// One view through which a YUV source is read. The swizzle moves the plane's components to their
// own channels: the three views of format 162 each take X from a plane and place it in the first,
// second and third channel.
struct PlaneView {
    uint32_t aspect;
    SwizzledFormat format;
};

// One target of an RGB to YUV dispatch. Entry n of rows names the matrix row that becomes the n-th
// row handed to the shader, so the order here decides which component lands in which channel.
struct WrittenPlane {
    uint32_t aspect;
    SwizzledFormat format;
    uint16_t rows[3]; // rows of the conversion matrix, ZeroRow for none
};

// Only the first readCount entries of reads and the first planeCount entries of planes are filled
// in; loops must stop at those counts. Three reads is the limit that the descriptor layout in
// ConvertYuvToRgb allows for.
struct YuvFormat {
    I toRgb;
    uint32_t readCount;
    PlaneView reads[3];
    I fromRgb;
    uint32_t planeCount;
    WrittenPlane planes[3];
};

constexpr WrittenPlane Packed32 = {8, {32, {Z, Y, X, W}}, {0, 1, 2}};
constexpr WrittenPlane Packed16 = {8, {54, {X, O, O, O}}, {0, 1, 2}};
// Differs from Packed16 only in exchanging matrix rows 1 and 2, which swaps the two chroma results
// without a separate pipeline.
constexpr WrittenPlane Packed16Swapped = {8, {54, {X, O, O, O}}, {0, 2, 1}};
constexpr WrittenPlane Luma8 = {4, {14, {X, O, O, O}}, {0, ZeroRow, ZeroRow}};
// Both chroma components go out in one pass: rows 1 and 2 feed the first two channels and the
// third row stays zero.
constexpr WrittenPlane Chroma88 = {5, {24, {X, Y, O, O}}, {1, 2, ZeroRow}};

// Formats 157-167, the YUV formats: how each is read and written.
constexpr YuvFormat YuvFormats[YuvFormatCount] = {
    {I::YuvIntToRgb, 2, {{8, {32, {Z, O, O, W}}}, {8, {32, {O, Y, X, L}}}}, I::RgbToYuvPlanar, 1, {Packed32}},
    {I::YuvIntToRgb, 2, {{8, {153, {Y, O, O, L}}}, {8, {153, {O, W, Z, L}}}}, I::RgbToYuvPacked, 1, {Packed16}},
    {I::YuvIntToRgb, 2, {{8, {153, {Y, O, O, L}}}, {8, {153, {O, Z, X, L}}}}, I::RgbToYuvPacked, 1, {Packed16Swapped}},
    {I::YuvIntToRgb, 2, {{8, {155, {Y, O, O, L}}}, {8, {155, {O, W, Z, L}}}}, I::RgbToYuvPacked, 1, {Packed16}},
    {I::YuvIntToRgb, 2, {{8, {155, {Y, O, O, L}}}, {8, {155, {O, Z, X, L}}}}, I::RgbToYuvPacked, 1, {Packed16Swapped}},
    {I::YuvToRgb,
     3,
     {{4, {14, {X, O, O, L}}}, {7, {14, {O, X, O, L}}}, {6, {14, {O, O, X, L}}}},
     I::RgbToYuvPlanar,
     3,
     {Luma8, {7, {14, {X, O, O, O}}, {1, ZeroRow, ZeroRow}}, {6, {14, {X, O, O, O}}, {2, ZeroRow, ZeroRow}}}},
    {I::YuvIntToRgb, 2, {{4, {14, {X, O, O, L}}}, {5, {24, {O, X, Y, L}}}}, I::RgbToYuvPlanar, 2, {Luma8, Chroma88}},
    {I::YuvIntToRgb, 2, {{4, {14, {X, O, O, L}}}, {5, {24, {O, X, Y, O}}}}, I::RgbToYuvPlanar, 2, {Luma8, Chroma88}},
    {I::YuvIntToRgb,
     2,
     {{4, {14, {X, O, O, L}}}, {5, {24, {O, Y, X, L}}}},
     I::RgbToYuvPlanar,
     2,
     {Luma8, {5, {24, {X, Y, O, O}}, {2, 1, ZeroRow}}}},
    {I::YuvIntToRgb,
     2,
     {{4, {50, {X, O, O, L}}}, {5, {58, {O, X, Y, L}}}},
     I::RgbToYuvPlanar,
     2,
     {{4, {50, {X, O, O, O}}, {0, ZeroRow, ZeroRow}}, {5, {58, {X, Y, O, O}}, {1, 2, ZeroRow}}}},
    {I::YuvIntToRgb,
     2,
     {{4, {50, {X, O, O, L}}}, {5, {58, {O, X, Y, L}}}},
     I::RgbToYuvPlanar,
     2,
     {{4, {50, {X, O, O, O}}, {0, ZeroRow, ZeroRow}}, {5, {58, {X, Y, O, O}}, {1, 2, ZeroRow}}}},
};

// Goes by the numeric type, not by the range of the table, so a format can pass here and still get
// null from YuvFormatOf. The converters check for that and record ErrorInvalidFormat.
bool IsYuv(uint32_t format) { return NumericOf(format) == ::Platform::NumericYuv; }

// Format 157 gives entry 0 and 167 gives entry 10; 156 and 168 give null.
const YuvFormat* YuvFormatOf(uint32_t format) {
    return format >= FirstYuvFormat && format < FirstYuvFormat + YuvFormatCount ? &YuvFormats[format - FirstYuvFormat]
                                                                                : nullptr;
}

// The region's source rectangle in coordinates normalised by the source's
// first subresource, after mirroring; the destination rectangle's start.
struct Rectangles {
    // Left, top, right and bottom, in that order. They are edges rather than a start and a size,
    // so a mirrored axis can be expressed by a right edge smaller than the left one.
    float src[4];
    int32_t dstX;
    int32_t dstY;
    uint32_t width;
    uint32_t height;
};

// MirrorAxis gets pointers to the destination start and the source span, so it can adjust them,
// while the destination extent goes in by value and loses its sign in Magnitude. With srcX 480 and
// srcW 960 after mirroring and a source 1920 wide, the horizontal edges become 0.25 and 0.75.
Rectangles Normalise(const ColorSpaceConversionRegion& r, const Extent3d& source) {
    int32_t dstX = r.dstOffset.x, dstY = r.dstOffset.y;
    int32_t srcX = r.srcOffset.x, srcY = r.srcOffset.y;
    int32_t srcW = r.srcExtent.width, srcH = r.srcExtent.height;
    MirrorAxis(&dstX, r.dstExtent.width, &srcX, &srcW);
    MirrorAxis(&dstY, r.dstExtent.height, &srcY, &srcH);
    const float w = static_cast<float>(source.width);
    const float h = static_cast<float>(source.height);
    return {{static_cast<float>(srcX) / w, static_cast<float>(srcY) / h, static_cast<float>(srcX + srcW) / w,
             static_cast<float>(srcY + srcH) / h},
            dstX,
            dstY,
            Magnitude(r.dstExtent.width),
            Magnitude(r.dstExtent.height)};
}

// Layout in dwords: 0 to 3 source edges, 4 and 5 destination start, 6 and 7 destination size, 8
// the sRGB encode flag, 9 the reciprocal source width, 10 the chroma order, 12 to 23 three matrix
// rows of four. Each direction fills just the entries it needs and leaves the others zero.
constexpr uint32_t ConstantDwords = 24;

// The user data of one dispatch: slots descriptors, then the constants.
// Null (and "out of memory" recorded) when there is no room.
uint32_t* ConversionData(BlitCmdBuffer* cmdBuffer, uint32_t slots, uint32_t slot) {
    // With 5 slots of 8 dwords this asks for 40 + 24 = 64 dwords, and the constants start at dword
    // 40. Callers must use the same slots and slot values to find that place.
    uint32_t* data = cmdBuffer->AllocateEmbeddedUserData(slots * slot + ConstantDwords, slot, BindPointCompute, 0);
    if (data == nullptr) {
        cmdBuffer->SetRecordedStatus(::Platform::ErrorOutOfMemory);
    }
    return data;
}

// Puts the rectangles first among the constants (the written one scaled
// down by 2^sx across and 2^sy down for a subsampled plane), stores them and
// dispatches over the written rectangle.
void Dispatch(BlitCmdBuffer* cmdBuffer, const Rectangles& rect, uint32_t sx, uint32_t sy, uint32_t slices,
              const uint32_t group[3], uint32_t (&constants)[ConstantDwords], uint32_t* out) {
    // For a rectangle of 64 x 32 at (16, 8) and shifts of 1 and 1, the shader gets 32 x 16 at (8,
    // 4). The source edges are not shifted, since they are normalised and don't depend on the size
    // of the written plane. The start is shifted as an unsigned number, so it has to be zero or
    // more.
    const uint32_t first[8] = {FloatBits(rect.src[0]),
                               FloatBits(rect.src[1]),
                               FloatBits(rect.src[2]),
                               FloatBits(rect.src[3]),
                               static_cast<uint32_t>(rect.dstX) >> sx,
                               static_cast<uint32_t>(rect.dstY) >> sy,
                               rect.width >> sx,
                               rect.height >> sy};
    // Overwrites dwords 0 to 7, so callers may set constants only from dword 8 upwards.
    std::memcpy(constants, first, sizeof first);
    std::memcpy(out, constants, sizeof constants);
    // The slices form the third dimension of the dispatch, so one call covers every slice of the
    // region.
    cmdBuffer->CmdDispatch(GroupsFor(rect.width >> sx, group[0]), GroupsFor(rect.height >> sy, group[1]),
                           GroupsFor(slices, group[2]));
}

} // namespace

// The frame shared by both directions: one pipeline, one compute state restore, and perRegion
// called for each region that isn't empty. perRegion must allocate its own user data and dispatch;
// returning early from it drops only that region.
template <typename PerRegion>
void BlitManager::ConvertRegions(BlitCmdBuffer* cmdBuffer, ComputePipelineIndex index, const BlitImage& src,
                                 uint32_t regionCount, const ColorSpaceConversionRegion* regions,
                                 PerRegion perRegion) const {
    const InternalPipeline* pipeline = Pipeline(cmdBuffer, index);
    // Leaves before BeginDispatches, so the restore at the end is not owed.
    if (pipeline == nullptr) {
        return;
    }
    uint32_t group[3];
    BeginDispatches(cmdBuffer, pipeline, group);
    const Extent3d source = src.MipExtent(0);
    for (uint32_t i = 0; i < regionCount; ++i) {
        const ColorSpaceConversionRegion& r = regions[i];
        // Only a zero extent is skipped. A negative one is valid and means mirroring, which
        // Normalise resolves.
        if (r.dstExtent.width != 0 && r.dstExtent.height != 0) {
            perRegion(r, Normalise(r, source), group);
        }
    }
    cmdBuffer->CmdRestoreComputeState(SaveComputePipelineAndUserData);
}

void BlitManager::CmdColorSpaceConversionCopy(BlitCmdBuffer* cmdBuffer, const BlitImage& src, ImageLayout srcLayout,
                                              const BlitImage& dst, ImageLayout dstLayout, uint32_t regionCount,
                                              const ColorSpaceConversionRegion* regions, uint32_t filter,
                                              const ColorSpaceConversionTable& table) const {
    (void)srcLayout, (void)dstLayout;
    if (regionCount != 0 && regions == nullptr) {
        cmdBuffer->SetRecordedStatus(::Platform::ErrorInvalidValue);
        return;
    }
    // Lives on this stack frame and is handed on by address, so the converters must turn it into
    // descriptors before they return, as they do with createSamplerSrds.
    const SamplerInfo sampler = CopySampler(filter, true);
    const bool srcYuv = IsYuv(src.Info().format.format);
    const bool dstYuv = IsYuv(dst.Info().format.format);
    // Exactly one side has to be YUV. If both or neither are, no branch is taken and nothing is
    // recorded.
    if (dstYuv && !srcYuv) {
        ConvertRgbToYuv(cmdBuffer, src, dst, regionCount, regions, &sampler, table);
    } else if (srcYuv && !dstYuv) {
        ConvertYuvToRgb(cmdBuffer, src, dst, regionCount, regions, &sampler, table);
    }
}

void BlitManager::ConvertYuvToRgb(BlitCmdBuffer* cmdBuffer, const BlitImage& src, const BlitImage& dst,
                                  uint32_t regionCount, const ColorSpaceConversionRegion* regions, const void* sampler,
                                  const ColorSpaceConversionTable& table) const {
    // The written view, up to three plane views and the sampler. The sampler follows the last view
    // in use, so with two reads it sits in slot 3 and slot 4 stays unused, but the constants still
    // begin after all five slots.
    constexpr uint32_t Slots = 5;
    const YuvFormat* yuv = YuvFormatOf(src.Info().format.format);
    if (yuv == nullptr) {
        cmdBuffer->SetRecordedStatus(::Platform::ErrorInvalidFormat);
        return;
    }
    const uint32_t slot = descriptorSlotDwords_;
    const ::Platform::Device* device = device_->GetPlatformDevice();
    ConvertRegions(cmdBuffer, yuv->toRgb, src, regionCount, regions,
                   [&](const ColorSpaceConversionRegion& r, const Rectangles& rect, const uint32_t group[3]) {
                       SwizzledFormat dstFormat = dst.SubresourceFormat(r.rgbSubres);
                       // Has to be read before StripSrgb removes the information. The image is
                       // then written through the plain format, and constant 8 tells the shader
                       // whether to encode.
                       const bool encode = NumericOf(dstFormat.format) == ::Platform::NumericSrgb;
                       StripSrgb(&dstFormat);
                       uint32_t* data = ConversionData(cmdBuffer, Slots, slot);
                       if (data == nullptr) {
                           return;
                       }
                       WriteImageView(data, dst, 1, dstFormat, r.rgbSubres, 1, r.sliceCount, ImageViewFlag::Written);
                       for (uint32_t v = 0; v < yuv->readCount; ++v) {
                           // Planes are read at mip 0, starting at the region's YUV slice; the RGB
                           // side may name its own subresource.
                           const Subresource plane = {yuv->reads[v].aspect, 0, r.yuvSlice};
                           WriteImageView(data + (1 + v) * slot, src, 1, yuv->reads[v].format, plane, 1, r.sliceCount,
                                          0);
                       }
                       device->createSamplerSrds(device, 1, sampler, data + (1 + yuv->readCount) * slot);
                       uint32_t constants[ConstantDwords] = {};
                       constants[8] = encode ? 1u : 0u;
                       // Here the matrix is copied whole, because a single dispatch produces all
                       // the RGB channels.
                       std::memcpy(&constants[12], table.rows, sizeof table.rows);
                       // No shifts: the RGB image is written at full size even when the source's
                       // chroma planes are smaller.
                       Dispatch(cmdBuffer, rect, 0, 0, r.sliceCount, group, constants, data + Slots * slot);
                   });
}

void BlitManager::ConvertRgbToYuv(BlitCmdBuffer* cmdBuffer, const BlitImage& src, const BlitImage& dst,
                                  uint32_t regionCount, const ColorSpaceConversionRegion* regions, const void* sampler,
                                  const ColorSpaceConversionTable& table) const {
    // The RGB source view, the written plane's view and the sampler, in that order; this count is
    // fixed, unlike the reads of the other direction.
    constexpr uint32_t Slots = 3;
    const uint32_t format = dst.Info().format.format;
    const YuvFormat* yuv = YuvFormatOf(format);
    if (yuv == nullptr) {
        cmdBuffer->SetRecordedStatus(::Platform::ErrorInvalidFormat);
        return;
    }
    const ::Platform::FormatInfo* info = ::Platform::GetFormatInfo(format);
    // A format without format info counts as not planar, and its planes are then written without
    // subsampling.
    const bool planar = info != nullptr && (info->properties & PlanarProperty) != 0;
    // Told from the pipeline in the table. Format 157 has a single plane too but uses
    // RgbToYuvPlanar, so it isn't packed here and keeps its full width.
    const bool packed = yuv->fromRgb == I::RgbToYuvPacked;
    // The packed formats 160 and 161 keep their chroma in the other order.
    const uint32_t order = packed && (format == 160 || format == 161) ? 1u : 0u;
    const uint32_t slot = descriptorSlotDwords_;
    const ::Platform::Device* device = device_->GetPlatformDevice();
    const Extent3d source = src.MipExtent(0);
    ConvertRegions(
        cmdBuffer, yuv->fromRgb, src, regionCount, regions,
        [&](const ColorSpaceConversionRegion& r, const Rectangles& rect, const uint32_t group[3]) {
            const SwizzledFormat srcFormat = src.SubresourceFormat(r.rgbSubres);
            // Each plane gets its own user data and dispatch but samples the same source
            // rectangle; format 162 therefore takes three dispatches per region.
            for (uint32_t p = 0; p < yuv->planeCount; ++p) {
                const WrittenPlane& plane = yuv->planes[p];
                // Chroma planes are subsampled: by two both ways (4:2:0), by
                // four across (4:1:1); packed formats share chroma between
                // pixel pairs.
                uint32_t sx = 0, sy = 0;
                if (planar && plane.aspect != 4) {
                    // A 64 x 32 region gives chroma of 16 x 32 for format 163 and 32 x 16 for the
                    // other planar formats.
                    sx = format == 163 ? 2 : 1;
                    sy = format == 163 ? 0 : 1;
                } else if (packed) {
                    // Halves the dispatch across only: 64 x 32 pixels are written as 32 x 32
                    // items, one for each pixel pair.
                    sx = 1;
                }
                uint32_t* data = ConversionData(cmdBuffer, Slots, slot);
                if (data == nullptr) {
                    // Skips this plane only; the error is already recorded, and later planes and
                    // the state restore still go ahead.
                    continue;
                }
                WriteImageView(data, src, 1, srcFormat, r.rgbSubres, 1, r.sliceCount, 0);
                const Subresource written = {plane.aspect, 0, r.yuvSlice};
                WriteImageView(data + slot, dst, 1, plane.format, written, 1, r.sliceCount, ImageViewFlag::Written);
                device->createSamplerSrds(device, 1, sampler, data + 2 * slot);
                uint32_t constants[ConstantDwords] = {};
                // The width of one source texel in normalised coordinates, for example 1/1024 for
                // a source 1024 wide.
                constants[9] = FloatBits(1.0f / static_cast<float>(source.width));
                constants[10] = order;
                // Gathers the rows this plane needs. For Chroma88, dwords 12 to 15 come from table
                // row 1, 16 to 19 from row 2, and 20 to 23 stay zero.
                for (uint32_t row = 0; row < 3; ++row) {
                    if (plane.rows[row] != ZeroRow) {
                        std::memcpy(&constants[12 + 4 * row], table.rows[plane.rows[row]], sizeof table.rows[0]);
                    }
                }
                Dispatch(cmdBuffer, rect, sx, sy, r.sliceCount, group, constants, data + Slots * slot);
            }
        });
}

} // namespace GfxIp
