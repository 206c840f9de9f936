/*
 * Gives the compute pipelines their fixed numbers and sets the lengths of the compute and graphics
 * slot ranges that the creation loops walk.
 */
#pragma once
// The driver's internal pipelines by index, as the embedded pipeline tables
// list them.
#include <cstdint>

namespace GfxIp {

// The values are explicit because the numbering has gaps, such as 28 to 33 and 84 to 95.
// ChipHasComputePipeline tests the same numbers as literals, so renumbering here has to be matched
// there and in the order of the tables.
enum class ComputePipelineIndex : uint32_t {
    ClearBuffer = 0,
    ClearImage1d = 1,
    ClearImage2d = 2,
    ClearImage3d = 3,
    CopyBufferByte = 4,
    CopyBufferDword = 5,
    CopyImage2d = 6,
    CopyImage2dms2x = 7,
    CopyImage2dms4x = 8,
    CopyImage2dms8x = 9,
    CopyImage2dShaderMipLevel = 10,
    CopyImageGammaCorrect2d = 11,
    CopyImgToMem1d = 12,
    CopyImgToMem2d = 13,
    CopyImgToMem2dms2x = 14,
    CopyImgToMem2dms4x = 15,
    CopyImgToMem2dms8x = 16,
    CopyImgToMem3d = 17,
    CopyMemToImg1d = 18,
    CopyMemToImg2d = 19,
    CopyMemToImg2dms2x = 20,
    CopyMemToImg2dms4x = 21,
    CopyMemToImg2dms8x = 22,
    CopyMemToImg3d = 23,
    CopyTypedBuffer1d = 24,
    CopyTypedBuffer2d = 25,
    CopyTypedBuffer3d = 26,
    ExpandMaskRam = 27,
    FillMem4xDword = 34,
    FillMemDword = 35,
    MsaaFmaskCopyImage = 37,
    MsaaFmaskCopyImageOptimized = 38,
    MsaaFmaskScaledCopy = 61,
    PackedPixelComposite = 71,
    RgbToYuvPacked = 75,
    RgbToYuvPlanar = 76,
    ScaledCopyImage2d = 77,
    ScaledCopyImage3d = 78,
    YuvIntToRgb = 79,
    YuvToRgb = 80,
    Ardo1GenerateCmdDispatch = 81,
    Ardo1GenerateCmdDraw = 82,
    Ardo4BuildHtileLookupTable = 83,
    Ardo4InitCmaskSingleSample = 96,
};

// One past the highest index, 96, and not the number of enumerators.
inline constexpr uint32_t ComputePipelineCount = 97;
inline constexpr uint32_t GraphicsPipelineCount = 92;

} // namespace GfxIp
