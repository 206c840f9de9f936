#include "devices/KernelProgram.h"

namespace KernelProgram {
namespace {

// DVR_BGRA_VER exchanges the first and third components of sampled colours;
// DVR_READ_WRITE_IMAGE (OpenCL 2.0 devices) blends frames in place.
constexpr char kSource[] = R"CL(
#ifdef DVR_BGRA_VER
#define SWAPPED(c) ((c).zyxw)
#else
#define SWAPPED(c) (c)
#endif

__constant sampler_t nearestSampler = CLK_NORMALIZED_COORDS_FALSE | CLK_ADDRESS_CLAMP_TO_EDGE | CLK_FILTER_NEAREST;
__constant sampler_t linearSampler = CLK_NORMALIZED_COORDS_FALSE | CLK_ADDRESS_CLAMP_TO_EDGE | CLK_FILTER_LINEAR;
__constant sampler_t normalizedLinearSampler = CLK_NORMALIZED_COORDS_TRUE | CLK_ADDRESS_CLAMP_TO_EDGE | CLK_FILTER_LINEAR;

float lumaOf(__constant float4* mat, float4 p) { return mat[0].x + mat[0].y * p.x + mat[0].z * p.y + mat[0].w * p.z; }
float uOf(__constant float4* mat, float4 p) { return mat[1].x + mat[1].y * p.x + mat[1].z * p.y + mat[1].w * p.z; }
float vOf(__constant float4* mat, float4 p) { return mat[2].x + mat[2].y * p.x + mat[2].z * p.y + mat[2].w * p.z; }

__kernel void copyImage(__read_only image2d_t imageIn, __write_only image2d_t imageOut, int srcX, int srcY, int destX,
                        int destY) {
    int x = get_global_id(0);
    int y = get_global_id(1);
    float4 c = SWAPPED(read_imagef(imageIn, nearestSampler, (int2)(x + srcX, y + srcY)));
    write_imagef(imageOut, (int2)(x + destX, y + destY), c);
}

float4 overlayColour(__read_only image2d_t imageOverlay, int useNormalizedLinearSampler) {
    int x = get_global_id(0);
    int y = get_global_id(1);
    if (useNormalizedLinearSampler == 0) return read_imagef(imageOverlay, nearestSampler, (int2)(x, y));
    float2 at = (float2)((float)x / (float)get_global_size(0), (float)y / (float)get_global_size(1));
    return read_imagef(imageOverlay, normalizedLinearSampler, at);
}

int2 framePosition(int srcAngle, int srcWidth, int srcHeight, int offsetX, int offsetY) {
    int x = get_global_id(0);
    int y = get_global_id(1);
    if (srcAngle == 90) return (int2)(offsetY + y, srcHeight - offsetX - x);
    if (srcAngle == 270) return (int2)(srcWidth - offsetY - y, offsetX + x);
    if (srcAngle == 180) return (int2)(srcWidth - offsetX - x, srcHeight - offsetY - y);
    return (int2)(offsetX + x, offsetY + y);
}

#ifdef DVR_READ_WRITE_IMAGE
__kernel void alphablend(__read_write image2d_t imageIn, int srcAngle, int srcWidth, int srcHeight, int offsetX,
                         int offsetY, __read_only image2d_t imageOverlay, int useNormalizedLinearSampler,
                         float overlayOpacity) {
#else
__kernel void alphablend(__read_only image2d_t imageIn, __write_only image2d_t imageOut, int srcAngle, int srcWidth,
                         int srcHeight, int offsetX, int offsetY, __read_only image2d_t imageOverlay,
                         int useNormalizedLinearSampler, float overlayOpacity) {
#endif
    float4 overlay = SWAPPED(overlayColour(imageOverlay, useNormalizedLinearSampler));
    int2 at = framePosition(srcAngle, srcWidth, srcHeight, offsetX, offsetY);
    if (at.x < 0 || at.y < 0 || at.x >= srcWidth || at.y >= srcHeight) return;
    float a = overlay.w * overlayOpacity;
#ifdef DVR_READ_WRITE_IMAGE
    float4 frame = read_imagef(imageIn, at);
#else
    float4 frame = read_imagef(imageIn, nearestSampler, at);
#endif
    float4 result = (float4)(overlay.xyz * a + frame.xyz * (1.0f - a), 1.0f);
#ifdef DVR_READ_WRITE_IMAGE
    write_imagef(imageIn, at, result);
#else
    write_imagef(imageOut, at, result);
#endif
}

#ifdef DVR_READ_WRITE_IMAGE
__kernel void alphablend_nv12(__read_write image2d_t imageInY, __read_write image2d_t imageInUV, __constant float4* mat,
                              int srcAngle, int srcWidth, int srcHeight, int offsetX, int offsetY,
                              __read_only image2d_t imageOverlay, int useNormalizedLinearSampler, float overlayOpacity) {
#else
__kernel void alphablend_nv12(__read_only image2d_t imageInY, __read_only image2d_t imageInUV,
                              __write_only image2d_t imageOutY, __write_only image2d_t imageOutUV,
                              __constant float4* mat, int srcAngle, int srcWidth, int srcHeight, int offsetX,
                              int offsetY, __read_only image2d_t imageOverlay, int useNormalizedLinearSampler,
                              float overlayOpacity) {
#endif
    float4 overlay = overlayColour(imageOverlay, useNormalizedLinearSampler);
    int2 at = framePosition(srcAngle, srcWidth, srcHeight, offsetX, offsetY);
    if (at.x < 0 || at.y < 0 || at.x >= srcWidth || at.y >= srcHeight) return;
    float a = overlay.w * overlayOpacity;
    int2 chromaAt = at / 2;
#ifdef DVR_READ_WRITE_IMAGE
    float luma = read_imagef(imageInY, at).x;
    float4 chroma = read_imagef(imageInUV, chromaAt);
#else
    float luma = read_imagef(imageInY, nearestSampler, at).x;
    float4 chroma = read_imagef(imageInUV, nearestSampler, chromaAt);
#endif
    float newLuma = lumaOf(mat, overlay) * a + luma * (1.0f - a);
    float2 newChroma = (float2)(uOf(mat, overlay), vOf(mat, overlay)) * a + chroma.xy * (1.0f - a);
    // One pixel of each 2 x 2 block writes the shared chroma sample: four
    // writers would blend it again over each other's results.
    bool chromaWriter = ((at.x | at.y) & 1) == 0;
#ifdef DVR_READ_WRITE_IMAGE
    write_imagef(imageInY, at, (float4)(newLuma, 0.0f, 0.0f, 1.0f));
    if (chromaWriter) write_imagef(imageInUV, chromaAt, (float4)(newChroma, 0.0f, 1.0f));
#else
    write_imagef(imageOutY, at, (float4)(newLuma, 0.0f, 0.0f, 1.0f));
    if (chromaWriter) write_imagef(imageOutUV, chromaAt, (float4)(newChroma, 0.0f, 1.0f));
#endif
}

__kernel void blackframe_nv12(__write_only image2d_t imageY, __write_only image2d_t imageUV) {
    int x = get_global_id(0);
    int y = get_global_id(1);
    write_imagef(imageY, (int2)(x, y), (float4)(0.0f, 0.0f, 0.0f, 1.0f));
    if ((x & 1) == 0 && (y & 1) == 0) write_imagef(imageUV, (int2)(x / 2, y / 2), (float4)(0.5f, 0.5f, 0.0f, 1.0f));
}

__constant float blurWeights[5] = {0.2f, 0.2f, 0.1f, 0.08f, 0.02f};

float4 blur(__read_only image2d_t imageIn, float2 centre, float2 step) {
    float4 sum = blurWeights[0] * read_imagef(imageIn, linearSampler, centre);
    for (int i = 1; i < 5; ++i)
        sum += blurWeights[i] * (read_imagef(imageIn, linearSampler, centre + step * (float)i) +
                                 read_imagef(imageIn, linearSampler, centre - step * (float)i));
    sum.w = 1.0f;
    return sum;
}

__kernel void blur_h(__read_only image2d_t imageIn, __write_only image2d_t imageOut, int srcX, int srcY, int destX,
                     int destY) {
    int x = get_global_id(0);
    int y = get_global_id(1);
    float2 centre = (float2)(srcX + x + 0.5f, srcY + y + 0.5f);
    write_imagef(imageOut, (int2)(x + destX, y + destY), blur(imageIn, centre, (float2)(1.0f, 0.0f)));
}

__kernel void blur_v(__read_only image2d_t imageIn, __write_only image2d_t imageOut, int srcX, int srcY, int destX,
                     int destY) {
    int x = get_global_id(0);
    int y = get_global_id(1);
    float2 centre = (float2)(srcX + x + 0.5f, srcY + y + 0.5f);
    write_imagef(imageOut, (int2)(x + destX, y + destY), blur(imageIn, centre, (float2)(0.0f, 1.0f)));
}

__kernel void capture(__read_only image2d_t imageIn, __write_only image2d_t imageY, __write_only image2d_t imageUV,
                      __constant float4* mat, int srcLeft, int srcTop, int srcWidth, int srcHeight, int destLeft,
                      int destTop, int destWidth, int destHeight) {
    int x = get_global_id(0);
    int y = get_global_id(1);
    bool chromaSite = (x & 1) == 0 && (y & 1) == 0;
    if (x < destLeft || x >= destLeft + destWidth || y < destTop || y >= destTop + destHeight) {
        write_imagef(imageY, (int2)(x, y), (float4)(0.0f, 0.0f, 0.0f, 1.0f));
        if (chromaSite) write_imagef(imageUV, (int2)(x / 2, y / 2), (float4)(0.5f, 0.5f, 0.0f, 1.0f));
        return;
    }
    float4 colour;
    if (srcWidth == destWidth && srcHeight == destHeight) {
        colour = read_imagef(imageIn, nearestSampler, (int2)(x + srcLeft - destLeft, y + srcTop - destTop));
    } else {
        float W = (float)get_image_width(imageIn);
        float H = (float)get_image_height(imageIn);
        float2 at = (float2)(((float)(x - destLeft) / (float)destWidth) * ((float)srcWidth / W) + (float)srcLeft / W,
                             ((float)(y - destTop) / (float)destHeight) * ((float)srcHeight / H) + (float)srcTop / H);
        colour = read_imagef(imageIn, normalizedLinearSampler, at);
    }
    colour = SWAPPED(colour);
    write_imagef(imageY, (int2)(x, y), (float4)(lumaOf(mat, colour), 0.0f, 0.0f, 1.0f));
    if (chromaSite)
        write_imagef(imageUV, (int2)(x / 2, y / 2), (float4)(uOf(mat, colour), vOf(mat, colour), 0.0f, 1.0f));
}

__kernel void chromakey(__read_only image2d_t imageIn, __write_only image2d_t imageOut, float r1, float r2,
                        float uValue, float vValue) {
    int x = get_global_id(0);
    int y = get_global_id(1);
    float4 p = read_imagef(imageIn, nearestSampler, (int2)(x, y));
    float u = -0.101f * p.x - 0.338f * p.y + 0.439f * p.z + 0.5f;
    float v = 0.439f * p.x - 0.399f * p.y - 0.040f * p.z + 0.5f;
    float d = fast_distance((float2)(uValue, vValue), (float2)(u, v));
    float alpha = d <= r1 ? 0.0f : (d <= r2 ? (d - r1) / (r2 - r1) : 1.0f);
    write_imagef(imageOut, (int2)(x, y), (float4)(alpha, 0.0f, 0.0f, 0.0f));
}

__kernel void alphaMask(__read_only image2d_t imageIn, __write_only image2d_t imageOut, __read_only image2d_t imageAlpha) {
    int x = get_global_id(0);
    int y = get_global_id(1);
    float4 c = read_imagef(imageIn, nearestSampler, (int2)(x, y));
    c.w = read_imagef(imageAlpha, nearestSampler, (int2)(x, y)).x;
    write_imagef(imageOut, (int2)(x, y), c);
}
)CL";

} // namespace

std::string_view Source() { return {kSource, sizeof(kSource) - 1}; }

} // namespace KernelProgram
