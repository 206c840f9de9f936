// Scaled copies: a compute pass samples the source over each destination
// box, so a copy may stretch, mirror, rotate and filter, and may leave
// pixels of a colour key untouched.
#include "core/Device.h"
#include "gfxip/BlitDraw.h"
#include "gfxip/BlitFormats.h"
#include "gfxip/BlitManager.h"
#include "gfxip/BlitSampling.h"
#include "gfxip/DescriptorRecords.h"

#include <cmath>
#include <cstring>

namespace GfxIp {

namespace {

using ::Platform::SwizzledFormat;

// Each rotation as a 2x3 matrix over normalised coordinates.
constexpr float RotationMatrices[::Platform::ScaledCopyRotationCount][6] = {
    {1, 0, 0, 1, 0, 0},
    {0, -1, 1, 0, 1, 0},
    {-1, 0, 0, -1, 1, 1},
    {0, 1, -1, 0, 0, 1},
};

constexpr uint32_t KeyFromSource = 1;
constexpr uint32_t KeyFromDestination = 2;
constexpr uint32_t AlphaModeKey = 4;
constexpr uint32_t ConstantDwords = 28;

// A key on a four-channel format whose swizzle never reads its alpha does
// not weigh alpha.
float KeyAlphaWeight(const SwizzledFormat& format) {
    const ::Platform::FormatInfo* info = ::Platform::GetFormatInfo(format.format);
    if (info == nullptr || info->componentCount != 4) {
        return 1.0f;
    }
    for (uint8_t s : format.swizzle) {
        if (s == ::Platform::SwizzleW) {
            return 1.0f;
        }
    }
    return 0.0f;
}

// Half a step of the widest channel, squared, just below it.
float KeyTolerance(const SwizzledFormat& format) {
    const ::Platform::FormatInfo* info = ::Platform::GetFormatInfo(format.format);
    uint32_t widest = 0;
    for (uint32_t i = 0; info != nullptr && i < 4; ++i) {
        widest = info->bitCount[i] > widest ? info->bitCount[i] : widest;
    }
    const int m = static_cast<int>(widest);
    return static_cast<float>(std::ldexp(1.0, -2 * m) - std::ldexp(1.0, -2 * m - 24));
}

// Point sampling of texel centres needs no half-texel shift.
float HalfTexelOffset(uint32_t filter) {
    const uint32_t mode = (filter >> 4) & 3;
    return mode == 1 || (mode == 0 && (filter & 0xF) == 0) ? 0.0f : 0.5f;
}

} // namespace

void BlitManager::CmdScaledCopyImage(BlitCmdBuffer* cmdBuffer, const ScaledCopyInfo& copy, uint32_t flags) const {
    using I = ComputePipelineIndex;
    using namespace ::Platform::ScaledCopyFlag;
    const bool keyed = (copy.flags & (SrcColorKey | DstColorKey)) != 0;
    if (copy.srcImage == nullptr || copy.dstImage == nullptr || copy.rotation >= ::Platform::ScaledCopyRotationCount ||
        (keyed && copy.colorKey == nullptr) || (copy.regionCount != 0 && copy.regions == nullptr)) {
        cmdBuffer->SetRecordedStatus(::Platform::ErrorInvalidValue);
        return;
    }
    const BlitImage& src = *copy.srcImage;
    const BlitImage& dst = *copy.dstImage;
    const BlitImageInfo& s = src.Info();
    const BlitImageInfo& d = dst.Info();
    const bool volume = ViewTypeOf(src) == 2 && ViewTypeOf(dst) == 2;
    const bool depth = ((s.usage | d.usage) & ImageUsage::DepthStencilTarget) != 0;
    const I index = volume                   ? I::ScaledCopyImage3d
                    : s.samples < 2 || depth ? I::ScaledCopyImage2d
                                             : I::MsaaFmaskScaledCopy;
    const bool fmask = index == I::MsaaFmaskScaledCopy;
    const InternalPipeline* pipeline = Pipeline(cmdBuffer, index);
    if (pipeline == nullptr) {
        return;
    }

    uint32_t keyMode = (copy.flags & AlphaMode) != 0 ? AlphaModeKey : 0;
    float keyWeight = 0.0f;
    float tolerance = 0.0f;
    uint32_t key[4] = {};
    if (keyed) {
        const bool fromSource = (copy.flags & SrcColorKey) != 0;
        keyMode = fromSource ? KeyFromSource : KeyFromDestination;
        const SwizzledFormat& keyFormat = (fromSource ? s : d).format;
        std::memcpy(key, copy.colorKey, sizeof key);
        Formats::ConvertRawColorToFloat(keyFormat, keyFormat.format, key);
        keyWeight = KeyAlphaWeight(keyFormat);
        tolerance = KeyTolerance(keyFormat);
    }

    uint32_t group[3];
    BeginDispatches(cmdBuffer, pipeline, group);
    const uint32_t slot = descriptorSlotDwords_;
    const uint32_t slots = fmask ? 4 : 3;
    const uint32_t viewType = volume ? 2 : 1;
    const SamplerInfo sampler = CopySampler(copy.filter, true);
    const ::Platform::Device* device = device_->GetPlatformDevice();
    for (uint32_t i = 0; i < copy.regionCount; ++i) {
        const ScaledCopyRegion& r = copy.regions[i];
        if (r.dstExtent.width == 0 || r.dstExtent.height == 0 || r.dstExtent.depth == 0) {
            continue;
        }
        int32_t dstX = r.dstOffset.x, dstY = r.dstOffset.y, dstZ = r.dstOffset.z;
        int32_t srcX = r.srcOffset.x, srcY = r.srcOffset.y, srcZ = r.srcOffset.z;
        int32_t srcW = r.srcExtent.width, srcH = r.srcExtent.height, srcD = r.srcExtent.depth;
        MirrorAxis(&dstX, r.dstExtent.width, &srcX, &srcW);
        MirrorAxis(&dstY, r.dstExtent.height, &srcY, &srcH);
        MirrorAxis(&dstZ, r.dstExtent.depth, &srcZ, &srcD);
        const Extent3d extent = src.MipExtent(r.srcSubres.mipLevel);
        const float w = static_cast<float>(extent.width);
        const float h = static_cast<float>(extent.height);
        const float dz = static_cast<float>(extent.depth);

        SwizzledFormat dstFormat = dst.SubresourceFormat(r.dstSubres);
        const bool encode =
            NumericOf(dstFormat.format) == ::Platform::NumericSrgb && (flags & ScaledCopyOption::SrgbAsUnorm) == 0;
        StripSrgb(&dstFormat);
        SwizzledFormat srcFormat = src.SubresourceFormat(r.srcSubres);
        if ((flags & ScaledCopyOption::SrgbAsUnorm) != 0) {
            StripSrgb(&srcFormat);
        }

        uint32_t* data = cmdBuffer->AllocateEmbeddedUserData(slots * slot + ConstantDwords, slot, BindPointCompute, 0);
        if (data == nullptr) {
            cmdBuffer->SetRecordedStatus(::Platform::ErrorOutOfMemory);
            continue;
        }
        WriteImageView(data, dst, viewType, dstFormat, r.dstSubres, 1, r.numSlices, ImageViewFlag::Written);
        WriteImageView(data + slot, src, viewType, srcFormat, r.srcSubres, 1, r.numSlices, 0);
        if (fmask) {
            const FmaskViewInfo view = {src.DescriptorImage(), r.srcSubres.arraySlice, r.numSlices, 0};
            device->createFmaskViewSrds(device, 1, &view, data + 2 * slot);
        }
        device->createSamplerSrds(device, 1, &sampler, data + (slots - 1) * slot);

        const uint32_t width = Magnitude(r.dstExtent.width);
        const uint32_t height = Magnitude(r.dstExtent.height);
        const uint32_t depthExtent = Magnitude(r.dstExtent.depth);
        const float* rotation = RotationMatrices[copy.rotation];
        const uint32_t constants[ConstantDwords] = {
            FloatBits(static_cast<float>(srcX) / w),
            FloatBits(static_cast<float>(srcY) / h),
            static_cast<uint32_t>(srcZ),
            width,
            static_cast<uint32_t>(dstX),
            static_cast<uint32_t>(dstY),
            static_cast<uint32_t>(dstZ),
            height,
            FloatBits(static_cast<float>(srcX + srcW) / w),
            FloatBits(static_cast<float>(srcY + srcH) / h),
            FloatBits(static_cast<float>(srcZ + srcD) / dz),
            depthExtent,
            encode ? 1u : 0u,
            FloatBits(HalfTexelOffset(copy.filter)),
            s.samples,
            keyMode,
            FloatBits(rotation[0]),
            FloatBits(rotation[1]),
            FloatBits(rotation[2]),
            FloatBits(rotation[3]),
            FloatBits(rotation[4]),
            FloatBits(rotation[5]),
            FloatBits(keyWeight),
            FloatBits(tolerance),
            key[0],
            key[1],
            key[2],
            key[3],
        };
        std::memcpy(data + slots * slot, constants, sizeof constants);
        const uint32_t z = volume ? depthExtent : r.numSlices;
        cmdBuffer->CmdDispatch(GroupsFor(width, group[0]), GroupsFor(height, group[1]), GroupsFor(z, group[2]));
    }
    cmdBuffer->CmdRestoreComputeState(SaveComputePipelineAndUserData);
}

} // namespace GfxIp
