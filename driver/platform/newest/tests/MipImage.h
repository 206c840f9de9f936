#pragma once
// A view image for target-view tests: mip levels halve, each aspect has its
// plane, and every subresource lies at an offset its numbers give.
#include "core/CmdStream.h"
#include "gfxip/ViewImage.h"
#include "newest/MetadataRecords.h"

#include <algorithm>
#include <cstdint>

namespace TargetTest {

inline constexpr uint64_t MemoryBase = 0x12340000;

// An image whose mip levels halve, with a plane per aspect: plane p starts
// at 0x10000 * p, slice s of mip m at a further 0x1000 * (8 m + s).
struct MipImage final : GfxIp::ViewImage {
    MipImage(uint32_t format, uint32_t type, uint32_t width, uint32_t height, uint32_t depthOrSlices, uint32_t mips) {
        info.imageType = type;
        info.format = {format, {2, 3, 4, 5}};
        info.extent = {width, height, type == GfxIp::ImageType3d ? depthOrSlices : 1};
        info.mipLevels = mips;
        info.arraySize = type == GfxIp::ImageType3d ? 1 : depthOrSlices;
        info.samples = info.fragments = 1;
        info.tiling = 1;
    }
    const GfxIp::BlitImageInfo& Info() const override { return info; }
    uint32_t Flags() const override { return 0; }
    uint32_t ViewType() const override { return info.imageType; }
    uint32_t PlaneCount() const override { return 2; }
    bool Subresource(const GfxIp::Subresource& s, GfxIp::ViewSubresource* out) const override {
        *out = {};
        const uint32_t plane = PlaneOf(s.aspect);
        out->format = {plane == 0 ? planeFormats[0] : planeFormats[1], {2, 3, 4, 5}};
        const uint32_t w = std::max(info.extent.width >> s.mipLevel, 1u);
        const uint32_t h = std::max(info.extent.height >> s.mipLevel, 1u);
        out->extent = out->elementExtent = {w, h, 1};
        out->paddedExtent = out->paddedElementExtent = {w, h, 1};
        out->offset = 0x10000ull * plane + 0x1000ull * (8 * s.mipLevel + s.arraySlice);
        out->tileSwizzle = swizzle;
        return true;
    }
    GfxIp::ViewPlane Plane(uint32_t plane) const override {
        return {0x10000ull * plane, plane == 0 ? 9u : 5u, plane == 0 ? 256u : 128u, 0, false};
    }
    bool GpuAddress(uint64_t* address) const override {
        *address = memory;
        return memory != 0;
    }
    uint32_t FirstMipTailLevel() const override { return info.mipLevels; }
    bool HasDepthMetadata() const override { return false; }
    uint64_t MetadataAddress(const GfxIp::Subresource&) const override { return 0; }
    uint32_t MetadataSwizzle() const override { return 0; }
    uint64_t MipMetadataOffset(uint32_t) const override { return 0; }
    bool Fmask(GfxIp::ViewFmask*) const override { return false; }
    uint64_t ZRangeAddress(uint32_t mipLevel) const override { return zRange == 0 ? 0 : zRange + 4ull * mipLevel; }
    bool HasFastClearState() const override { return records.dccStateOffset != 0; }
    uint32_t CompressedLayouts() const override { return compressedLayouts; }
    // The records of each mip level in their own reservation.
    void WriteFastClearState(const GfxIp::SubresRange& range, bool flag, ::Platform::CmdStream& stream) const override {
        for (uint32_t mip = range.baseMipLevel; mip < range.baseMipLevel + range.mipLevelCount; ++mip) {
            const Ardo4::MetadataRange one{mip, 1, range.baseArraySlice, range.arraySize};
            stream.CommitCommands(
                Ardo4::WriteDccStateRecords(records, memory, one, flag, 60, false, stream.ReserveCommands()));
        }
    }

    GfxIp::BlitImageInfo info = {};
    uint32_t planeFormats[2] = {};
    uint64_t memory = MemoryBase;
    uint32_t swizzle = 0;
    uint64_t zRange = 0; // the first mip level's z-range word, 0 for none
    Ardo4::MetadataRecords records = {}; // colour compression states at dccStateOffset
    uint32_t compressedLayouts = 0;
};

} // namespace TargetTest
