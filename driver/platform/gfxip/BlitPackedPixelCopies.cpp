// Copies into packed-pixel targets: displays that take high-precision or
// luminance values spread over the channels of an ordinary colour target.
// One compute pass reads the source and packs each value by its type's
// matrix and placement words, which the composite shader interprets.
#include "core/Device.h"
#include "gfxip/BlitDraw.h"
#include "gfxip/BlitFormats.h"
#include "gfxip/BlitManager.h"
#include "gfxip/BlitSampling.h"

#include <cstring>

namespace GfxIp {

namespace {

// One row of the type table, flattened by CmdCopyImageToPackedPixelImage into the shader's
// constants. The matrix and placement are copied as raw memory, so their sizes and element order
// are part of the constant layout.
struct PackedPixelType {
    // Also a divisor in the sampling step, so it must not be zero.
    uint32_t kind; // 1, 2 or 3
    // When set, the placement words are not copied and their constants stay zero.
    uint32_t flagA;
    // Selects the half-scale sampling terms in place of those derived from the width.
    uint32_t flagB;
    // Sent together with its reciprocal, so it must not be zero.
    float maximum;
    float matrix[3][4];
    // Three blocks of eight words, which PlacePlacementWords distributes according to kind.
    uint32_t placement[24];
};

constexpr float Identity[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
// Three rows of the BT.709 luminance weights.
constexpr float Luma[3][4] = {
    {0.2126f, 0.7152f, 0.0722f, 0}, {0.2126f, 0.7152f, 0.0722f, 0}, {0.2126f, 0.7152f, 0.0722f, 0}};

// Runs at compile time to build the table. A short placement list leaves the remaining words zero,
// and a list of more than 24 words fails to compile because it would write past the array.
constexpr PackedPixelType Make(uint32_t kind, uint32_t a, uint32_t b, float maximum, const float (&matrix)[3][4],
                               std::initializer_list<uint32_t> placement) {
    PackedPixelType t = {kind, a, b, maximum, {}, {}};
    for (uint32_t r = 0; r < 3; ++r) {
        for (uint32_t c = 0; c < 4; ++c) {
            t.matrix[r][c] = matrix[r][c];
        }
    }
    uint32_t i = 0;
    for (uint32_t word : placement) {
        t.placement[i++] = word;
    }
    return t;
}

// These rows have the same four-value shape as the placement groups, but they travel in the matrix
// argument and so reach the shader as floats.
constexpr float Type4Rows[3][4] = {{0, 0, 255, 2}, {12, 0, 0, 2}, {0, 255, 0, 2}};

// Indexed directly by the caller's packed pixel type, so the order of the rows is fixed by those
// values.
constexpr PackedPixelType PackedPixelTypes[::Platform::PackedPixelTypeCount] = {
    Make(1, 1, 0, 255, Identity, {}),
    Make(2, 0, 1, 1023, Luma, {0, 255, 0, 2, 0, 0, 48, 4, 255, 0, 0, 2, 0, 0, 3, 0}),
    Make(2, 0, 1, 1023, Luma, {0, 0, 255, 2, 0, 3, 0, 0, 255, 0, 0, 2, 0, 192, 0, 6}),
    Make(2, 0, 0, 1023, Luma, {0, 255, 0, 2, 0, 0, 48, 4, 255, 0, 0, 2, 0, 0, 3, 0}),
    Make(2, 0, 0, 1023, Type4Rows, {192, 0, 0, 6}),
    Make(2, 0, 0, 4095, Luma, {0, 0, 255, 4, 15, 0, 0, 0, 0, 255, 0, 4, 240, 0, 0, 4}),
    Make(3, 0, 0, 255, Luma, {0, 0, 255, 0, 0, 0, 0, 0, 0, 255, 0, 0, 0, 0, 0, 0, 255}),
    Make(1, 0, 0, 1023, Luma, {255, 0, 0, 2, 0, 192, 0, 6}),
    Make(1, 0, 0, 1023, Luma, {0, 255, 0, 2, 0, 0, 48, 4}),
    Make(1, 1, 0, 1023, Identity, {}),
};

// Words 0 to 7 hold the sampling terms, 8 to 11 the flags, 12 to 23 the matrix, 24 to 47 the
// placement, 48 and 49 the maximum and its reciprocal, and 52 to 55 the sizes and bounds.
constexpr uint32_t ConstantDwords = 56;
constexpr uint32_t PlacementStart = 24;

// Where a type's placement words go among the constants: kind 1 fills the
// second block of eight, kind 2 the first and third, kind 3 all three.
void PlacePlacementWords(const PackedPixelType& type, uint32_t constants[ConstantDwords]) {
    if (type.flagA != 0) {
        return;
    }
    // Copies source block words to destination block at. For kind 2, block(1, 2) moves placement
    // words 8 to 15 into constants 40 to 47, while 32 to 39 keep their zeros.
    auto block = [&](uint32_t words, uint32_t at) {
        std::memcpy(&constants[PlacementStart + 8 * at], &type.placement[8 * words], 8 * sizeof(uint32_t));
    };
    if (type.kind == 1) {
        block(0, 1);
    } else if (type.kind == 2) {
        block(0, 0);
        block(1, 2);
    } else if (type.kind == 3) {
        block(0, 0);
        block(1, 1);
        block(2, 2);
    }
}

} // namespace

void BlitManager::CmdCopyImageToPackedPixelImage(BlitCmdBuffer* cmdBuffer, const BlitImage& src, const BlitImage& dst,
                                                 const ImageCopyRegion& region, uint32_t packedPixelType) const {
    if (packedPixelType >= ::Platform::PackedPixelTypeCount) {
        cmdBuffer->SetRecordedStatus(::Platform::ErrorInvalidValue);
        return;
    }
    const PackedPixelType& type = PackedPixelTypes[packedPixelType];
    const bool blockCompressed =
        IsBlockCompressed(src.Info().format.format) || IsBlockCompressed(dst.Info().format.format);
    const bool mipInView = UseDescriptorMipSelection(blockCompressed);
    const InternalPipeline* pipeline = Pipeline(cmdBuffer, ComputePipelineIndex::PackedPixelComposite);
    if (pipeline == nullptr) {
        return;
    }
    uint32_t group[3];
    // From here on each way out has to restore the compute state, including the failed allocation
    // below.
    BeginDispatches(cmdBuffer, pipeline, group);
    const uint32_t width = region.extent.width;
    const uint32_t height = region.extent.height;
    float p = 1.0f, q = 0.5f, r = 0.0f;
    // The step is one over width times kind, halved again for kind 2, and r starts one step to the
    // negative side. A width of 1920 gives 1/1920 for kind 1, 1/7680 for kind 2 and 1/5760 for
    // kind 3.
    if (type.flagB == 0) {
        q = 1.0f / (static_cast<float>(width) * static_cast<float>(type.kind));
        if (type.kind == 2) {
            q *= 0.5f;
        }
        r = -q;
    } else {
        // Here q keeps its initial 0.5 and r carries half the source x offset, so an offset of 16
        // gives 8.
        p = 0.5f;
        r = static_cast<float>(region.srcOffset.x) * 0.5f;
    }
    const uint32_t slot = descriptorSlotDwords_;
    // Three descriptor slots come first, for the destination, the source and the sampler; the
    // constants follow at 3 * slot.
    uint32_t* data = cmdBuffer->AllocateEmbeddedUserData(3 * slot + ConstantDwords, slot, BindPointCompute, 0);
    if (data == nullptr) {
        cmdBuffer->SetRecordedStatus(::Platform::ErrorOutOfMemory);
        cmdBuffer->CmdRestoreComputeState(SaveComputePipelineAndUserData);
        return;
    }
    // Without mip selection in the view, views start at mip 0 and the
    // shader picks the level.
    Subresource dstSub = region.dstSubres;
    Subresource srcSub = region.srcSubres;
    // A view starting at mip 0 must reach the wanted level, so level 3 needs 4 mips. These counts
    // have to be taken before the levels are reset below.
    const uint32_t dstMips = mipInView ? 1 : dstSub.mipLevel + 1;
    const uint32_t srcMips = mipInView ? 1 : srcSub.mipLevel + 1;
    if (!mipInView) {
        dstSub.mipLevel = 0;
        srcSub.mipLevel = 0;
    }
    // The format is looked up with the region's own subresource, because dstSub may have lost its
    // mip level by now.
    WriteImageView(data, dst, 1, dst.SubresourceFormat(region.dstSubres), dstSub, dstMips, 1, ImageViewFlag::Written);
    WriteImageView(data + slot, src, 1, src.SubresourceFormat(region.srcSubres), srcSub, srcMips, 1, 0);
    const SamplerInfo sampler = CopySampler(0, false);
    const ::Platform::Device* device = device_->GetPlatformDevice();
    device->createSamplerSrds(device, 1, &sampler, data + 2 * slot);

    // Words not listed start as zero, which the skipped placement blocks depend on. The two
    // comparisons on kind together tell its values apart: 1 gives 0 and 1, 2 gives 1 and 0, 3
    // gives 1 and 1.
    uint32_t constants[ConstantDwords] = {
        FloatBits(p),
        FloatBits(1.0f),
        FloatBits(r),
        0,
        FloatBits(p),
        FloatBits(1.0f),
        FloatBits(q),
        0,
        type.flagA,
        type.kind > 1 ? 1u : 0u,
        type.kind != 2 ? 1u : 0u,
        type.flagB,
    };
    std::memcpy(&constants[12], type.matrix, sizeof type.matrix);
    PlacePlacementWords(type, constants);
    constants[48] = FloatBits(type.maximum);
    constants[49] = FloatBits(1.0f / type.maximum);
    constants[52] = FloatBits(static_cast<float>(width));
    constants[53] = FloatBits(static_cast<float>(height));
    // The exclusive right and bottom edges in the destination: offset 100 with width 1920 gives
    // 2020.
    constants[54] = region.dstOffset.x + width;
    constants[55] = region.dstOffset.y + height;
    std::memcpy(data + 3 * slot, constants, sizeof constants);
    cmdBuffer->CmdDispatch(GroupsFor(width, group[0]), GroupsFor(height, group[1]), 1);
    cmdBuffer->CmdRestoreComputeState(SaveComputePipelineAndUserData);
}

} // namespace GfxIp
