/*
 * Checks the create records of viewport, raster, MSAA, blend and depth-stencil states and
 * translates them into platform records. Enumerants become zero-based numbers by subtracting the
 * first value of their group, which is why range checks come before the subtraction or a fallback
 * replaces it. Viewports are split into one validating function and two converters that do not
 * check values, so validation has to run first. The other converters check and translate in one
 * call and write their outputs only once all checks have passed. Settings that are recorded
 * separately at bind time go into their own records.
 */
#include "api/StateConversion.h"

#include "api/Device.h"
#include "api/Messages.h"
#include "api/StateObjects.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Gr {

namespace {

// Bounds viewport origins on both sides of zero, and also the sizes and far edges.
constexpr float kViewportLimit = 32768.0f;
// The largest scissor offset and far edge: a rectangle at 0 may be 32767 wide, but not 32768.
constexpr int32_t kScissorLimit = 32767;

GR_RESULT InvalidValue() { return GR_RESULT_ERROR_INVALID_VALUE; }

bool InRange(uint32_t value, uint32_t first, uint32_t last) { return value >= first && value <= last; }
// Clearing the lowest set bit leaves zero only for a power of two: 8 & 7 is 0, while 6 & 5 is 4.
// Zero needs its own test because it would pass the bit test.
bool IsPowerOfTwoUpTo(uint32_t value, uint32_t limit) {
    return value != 0 && value <= limit && (value & (value - 1)) == 0;
}

// Truncation toward zero; outside the 32-bit range (and for NaN) the most
// negative value.
int32_t TruncateToInt(float value) {
    // Casting an out-of-range float to int is undefined, so those values leave early; NaN fails
    // both comparisons and leaves too. As a float the lower literal rounds to -2147483648, so that
    // exact value also returns here, with the same answer the cast would give.
    if (!(value > -2147483649.0f && value < 2147483648.0f)) {
        return INT32_MIN;
    }
    return static_cast<int32_t>(value);
}

// Indexed by factor minus GR_BLEND_ZERO, so the order must follow the enumerants. Lookups are made
// only after IsBlendFactor has accepted the value.
const char* const kBlendFactorNames[] = {
    "GR_BLEND_ZERO",
    "GR_BLEND_ONE",
    "GR_BLEND_SRC_COLOR",
    "GR_BLEND_ONE_MINUS_SRC_COLOR",
    "GR_BLEND_DST_COLOR",
    "GR_BLEND_ONE_MINUS_DST_COLOR",
    "GR_BLEND_SRC_ALPHA",
    "GR_BLEND_ONE_MINUS_SRC_ALPHA",
    "GR_BLEND_DST_ALPHA",
    "GR_BLEND_ONE_MINUS_DST_ALPHA",
    "GR_BLEND_CONSTANT_COLOR",
    "GR_BLEND_ONE_MINUS_CONSTANT_COLOR",
    "GR_BLEND_CONSTANT_ALPHA",
    "GR_BLEND_ONE_MINUS_CONSTANT_ALPHA",
    "GR_BLEND_SRC_ALPHA_SATURATE",
    "GR_BLEND_SRC1_COLOR",
    "GR_BLEND_ONE_MINUS_SRC1_COLOR",
    "GR_BLEND_SRC1_ALPHA",
    "GR_BLEND_ONE_MINUS_SRC1_ALPHA",
};
// Indexed by function minus GR_BLEND_FUNC_ADD, under the same ordering rule and after IsBlendFunc
// has passed.
const char* const kBlendFuncNames[] = {
    "GR_BLEND_FUNC_ADD", "GR_BLEND_FUNC_SUBTRACT", "GR_BLEND_FUNC_REVERSE_SUBTRACT",
    "GR_BLEND_FUNC_MIN", "GR_BLEND_FUNC_MAX",
};

bool IsBlendFactor(uint32_t v) { return InRange(v, GR_BLEND_ZERO, GR_BLEND_ONE_MINUS_SRC1_ALPHA); }
bool IsBlendFunc(uint32_t v) { return InRange(v, GR_BLEND_FUNC_ADD, GR_BLEND_FUNC_MAX); }
// Relies on the four SRC1 enumerants being consecutive.
bool IsDualSourceFactor(uint32_t v) { return InRange(v, GR_BLEND_SRC1_COLOR, GR_BLEND_ONE_MINUS_SRC1_ALPHA); }
// The factors that read colour, which alpha blending cannot use.
bool IsColorFactor(uint32_t v) {
    // The first range covers the source and destination colour factors with their inverses.
    // GR_BLEND_SRC_ALPHA_SATURATE is not counted as a colour factor, so alpha blending may use it.
    return InRange(v, GR_BLEND_SRC_COLOR, GR_BLEND_ONE_MINUS_DST_COLOR) || v == GR_BLEND_CONSTANT_COLOR ||
           v == GR_BLEND_ONE_MINUS_CONSTANT_COLOR || v == GR_BLEND_SRC1_COLOR || v == GR_BLEND_ONE_MINUS_SRC1_COLOR;
}
// Dual-source blending takes only the functions that blend both sources.
bool TakesDualSource(uint32_t func) { return InRange(func, GR_BLEND_FUNC_ADD, GR_BLEND_FUNC_REVERSE_SUBTRACT); }

// Turns an API enumerant into the platform's zero-based number: GR_BLEND_SRC_ALPHA becomes 6. A
// value outside the group becomes 0 instead of wrapping to a huge number, which matters for
// disabled blend targets because their fields are never checked.
uint32_t PlatformNumber(uint32_t value, uint32_t first, uint32_t last) {
    return InRange(value, first, last) ? value - first : 0;
}

// Shared by both MSAA converters; member names the offending field in the message.
GR_RESULT ReportBadSamples(Device* device, uint32_t value, const char* member) {
    GR_REPORT_FOR_DEVICE(device, device->GetHandle(), 281, "Invalid number of samples (%u) is " GR_TEXT_GIVEN " in %s.",
                         value, member);
    return InvalidValue();
}

// Called once a factor is known to read the second source. The target index is tested first, so on
// any target but 0 the function is not looked at. func is the colour or the alpha function,
// depending on which pair of factors led here.
GR_RESULT CheckTargetDualSource(Device* device, uint32_t target, uint32_t func) {
    if (target != 0) {
        GR_REPORT_FOR_DEVICE_AT(device, device->GetHandle(), target, 250,
                                "Invalid dual source blend state " GR_TEXT_GIVING_NOUN ". GR_BLEND_SRC1_COLOR, "
                                "GR_BLEND_ONE_MINUS_SRC1_COLOR, GR_BLEND_SRC1_ALPHA or GR_BLEND_ONE_MINUS_SRC1_ALPHA "
                                "could only be " GR_TEXT_GIVEN " for color target 0.");
        return InvalidValue();
    }
    // The caller has already range-checked func, so the name lookup below stays inside the table;
    // in practice it names GR_BLEND_FUNC_MIN or GR_BLEND_FUNC_MAX.
    if (!TakesDualSource(func)) {
        GR_REPORT_FOR_DEVICE(device, device->GetHandle(), 274,
                             "Invalid blend function (%s) is used with dual source blend. Only GR_BLEND_FUNC_ADD, "
                             "GR_BLEND_FUNC_SUBTRACT or GR_BLEND_FUNC_REVERSE_SUBTRACT are allowed.",
                             kBlendFuncNames[func - GR_BLEND_FUNC_ADD]);
        return InvalidValue();
    }
    return GR_RESULT_SUCCESS;
}

// Checks one enabled target, from plain ranges to combinations. The range checks must stay first,
// because the later messages use the values as indices into the name tables.
GR_RESULT CheckBlendTarget(Device* device, uint32_t index, const GR_COLOR_TARGET_BLEND_STATE& t) {
    for (const uint32_t func : {t.blendFuncColor, t.blendFuncAlpha}) {
        if (!IsBlendFunc(func)) {
            GR_REPORT_FOR_DEVICE(device, device->GetHandle(), 35,
                                 "Invalid blend function (0x%x) is " GR_TEXT_GIVEN " in %s.", func,
                                 "grCreateColorBlendState");
            return InvalidValue();
        }
    }
    for (const uint32_t factor : {t.srcBlendColor, t.destBlendColor, t.srcBlendAlpha, t.destBlendAlpha}) {
        if (!IsBlendFactor(factor)) {
            GR_REPORT_FOR_DEVICE(device, device->GetHandle(), 34,
                                 "Invalid blend argument (0x%x) is " GR_TEXT_GIVEN " in %s.", factor,
                                 "grCreateColorBlendState");
            return InvalidValue();
        }
    }
    // Only the alpha pair is restricted; the colour pair may use alpha factors freely.
    for (const uint32_t factor : {t.srcBlendAlpha, t.destBlendAlpha}) {
        if (IsColorFactor(factor)) {
            GR_REPORT_FOR_DEVICE_AT(device, device->GetHandle(), index, 275,
                                    "Alpha blend arguments cannot use %s color blend value.",
                                    kBlendFactorNames[factor - GR_BLEND_ZERO]);
            return InvalidValue();
        }
    }
    if (IsDualSourceFactor(t.srcBlendColor) || IsDualSourceFactor(t.destBlendColor)) {
        return CheckTargetDualSource(device, index, t.blendFuncColor);
    }
    // The SRC1 colour factors were already refused for alpha above, so only GR_BLEND_SRC1_ALPHA
    // and its inverse can lead here.
    if (IsDualSourceFactor(t.srcBlendAlpha) || IsDualSourceFactor(t.destBlendAlpha)) {
        return CheckTargetDualSource(device, index, t.blendFuncAlpha);
    }
    return GR_RESULT_SUCCESS;
}

} // namespace

// Has to succeed before ConvertViewportInfo and ConvertScissorInfo are used, as they take the
// values as given. The first failing viewport ends the check, and its index goes into the message.
GR_RESULT ValidateViewportStateInfo(Device* device, const GR_VIEWPORT_STATE_CREATE_INFO& info) {
    const GR_OBJECT source = device->GetHandle();
    // This count also bounds the loop over the viewport and scissor arrays, so it must be checked
    // before either is read.
    if (info.viewportCount < 1 || info.viewportCount > 16) {
        GR_REPORT_FOR_DEVICE(device, source, 131, "Invalid number (%u) of viewports " GR_TEXT_GIVEN ".",
                             info.viewportCount);
        return InvalidValue();
    }
    // Written as a negated in-range test so that NaN counts as outside; a plain v < low || v >
    // limit would let NaN through. Origins pass a low of -32768, sizes and far edges a low of 0.
    auto outside = [](float v, float low) { return !(v >= low && v <= kViewportLimit); };
    for (uint32_t i = 0; i < info.viewportCount; ++i) {
        const GR_VIEWPORT& v = info.viewports[i];
        if (outside(v.originX, -kViewportLimit) || outside(v.originY, -kViewportLimit)) {
            GR_REPORT_FOR_DEVICE_AT(device, source, i, 132, "Invalid viewport origin (%f, %f) is " GR_TEXT_GIVEN ".",
                                    v.originX, v.originY);
            return InvalidValue();
        }
        if (outside(v.width, 0.0f) || outside(v.height, 0.0f)) {
            GR_REPORT_FOR_DEVICE_AT(device, source, i, 133, "Invalid viewport size (%f x %f) is " GR_TEXT_GIVEN ".",
                                    v.width, v.height);
            return InvalidValue();
        }
        // Origin and size can each be valid while their sum is not: an origin of -100 with a width
        // of 50 ends at -50 and is refused, as is an origin of 32768 with a width of 1.
        if (outside(v.originX + v.width, 0.0f) || outside(v.originY + v.height, 0.0f)) {
            GR_REPORT_FOR_DEVICE_AT(device, source, i, 134,
                                    "Invalid viewport bottom-right corner is " GR_TEXT_GIVEN
                                    " by (%f, %f) origin and (%f x %f) size.",
                                    v.originX, v.originY, v.width, v.height);
            return InvalidValue();
        }
        // Together the three tests put both depths in 0 to 1, and equal depths are allowed. The
        // negated form refuses NaN here as well.
        if (!(v.minDepth >= 0.0f) || !(v.maxDepth <= 1.0f) || !(v.minDepth <= v.maxDepth)) {
            GR_REPORT_FOR_DEVICE_AT(device, source, i, 135,
                                    "Invalid viewport depth range (%f to %f) is " GR_TEXT_GIVEN ".", v.minDepth,
                                    v.maxDepth);
            return InvalidValue();
        }
        // Scissors are examined only if they will be used; ConvertScissorInfo applies the same ==
        // 1 test, and the two must stay in step.
        if (info.scissorEnable == 1) {
            const GR_RECT& r = info.scissors[i];
            const auto offsetOutside = [](int32_t o) { return o < 0 || o > kScissorLimit; };
            // In 64 bits: an offset and a size near the 32-bit limit must not
            // wrap into range.
            const bool farEdge = int64_t{r.offset.x} + r.extent.width > kScissorLimit ||
                                 int64_t{r.offset.y} + r.extent.height > kScissorLimit;
            // An offset of 32000 with a width of 800 is refused, since each number fits but the
            // far edge at 32800 does not. Empty rectangles pass.
            if (offsetOutside(r.offset.x) || offsetOutside(r.offset.y) || r.extent.width < 0 || r.extent.height < 0 ||
                farEdge) {
                GR_REPORT_FOR_DEVICE_AT(device, source, i, 136,
                                        "Invalid scissor rectangle with (%d, %d) offset and (%d, %d) size.", r.offset.x,
                                        r.offset.y, r.extent.width, r.extent.height);
                return InvalidValue();
            }
        }
    }
    return GR_RESULT_SUCCESS;
}

// Starts from a cleared record, so entries beyond the viewport count stay zero.
void ConvertViewportInfo(const GR_VIEWPORT_STATE_CREATE_INFO& info, Platform::ViewportParams* viewports) {
    *viewports = {};
    viewports->count = info.viewportCount;
    for (uint32_t i = 0; i < info.viewportCount && i < Platform::MaxViewports; ++i) {
        const GR_VIEWPORT& v = info.viewports[i];
        viewports->viewports[i] = {v.originX, v.originY, v.width, v.height, v.minDepth, v.maxDepth, 1};
    }
    // These four values are the same for every state and do not depend on the viewports; the last
    // two are the largest finite float.
    const float tail[4] = {1.0f, 1.0f, 3.4028235e38f, 3.4028235e38f};
    std::memcpy(viewports->tail, tail, sizeof tail);
}

// Each rectangle is the viewport's area in whole pixels, intersected with the application's
// scissor if enabled. A viewport from 10.5 with a width of 100.25 gives edges 10 and 110; a
// scissor at 50 with a width of 200 moves the left edge to 50 and leaves the right at 110, so x is
// 50 and the width 60.
void ConvertScissorInfo(const GR_VIEWPORT_STATE_CREATE_INFO& info, Platform::ScissorRectParams* scissors) {
    *scissors = {};
    scissors->count = info.viewportCount;
    for (uint32_t i = 0; i < info.viewportCount && i < Platform::MaxViewports; ++i) {
        const GR_VIEWPORT& v = info.viewports[i];
        // The edges are held in 64 bits so the sums and differences below cannot overflow.
        // Truncation goes toward zero, so an origin of -0.5 gives edge 0. The right edge is
        // truncated from the float sum, not built from a truncated origin and width.
        int64_t left = TruncateToInt(v.originX);
        int64_t top = TruncateToInt(v.originY);
        int64_t right = TruncateToInt(v.originX + v.width);
        int64_t bottom = TruncateToInt(v.originY + v.height);
        // Intersection takes the larger near edge and the smaller far edge. The application's far
        // edge is again added in 64 bits.
        if (info.scissorEnable == 1) {
            const GR_RECT& r = info.scissors[i];
            left = std::max<int64_t>(left, r.offset.x);
            top = std::max<int64_t>(top, r.offset.y);
            right = std::min<int64_t>(right, int64_t{r.offset.x} + r.extent.width);
            bottom = std::min<int64_t>(bottom, int64_t{r.offset.y} + r.extent.height);
        }
        scissors->scissors[i] = {static_cast<int32_t>(left), static_cast<int32_t>(top),
                                 static_cast<int32_t>(right - left), static_cast<int32_t>(bottom - top)};
    }
}

// Solid fill becomes 2 and wireframe 1, while cull mode and front face are numbered from zero. The
// depth bias is converted to float, and both outputs are left untouched if a check fails.
GR_RESULT ConvertRasterStateInfo(Device* device, const GR_RASTER_STATE_CREATE_INFO& info,
                                 Platform::TriangleRasterStateParams* triangles, Platform::DepthBiasParams* depthBias) {
    const GR_OBJECT source = device->GetHandle();
    if (info.fillMode != GR_FILL_SOLID && info.fillMode != GR_FILL_WIREFRAME) {
        GR_REPORT_FOR_DEVICE(device, source, 31, "Invalid fill mode (0x%x) is " GR_TEXT_GIVEN " in %s.", info.fillMode,
                             "grCreateRasterState");
        return InvalidValue();
    }
    // The range check is what keeps the later subtraction of GR_CULL_NONE from wrapping; the front
    // face check below does the same for its own base.
    if (!InRange(info.cullMode, GR_CULL_NONE, GR_CULL_BACK)) {
        GR_REPORT_FOR_DEVICE(device, source, 32, "Invalid cull mode (0x%x) is " GR_TEXT_GIVEN " in %s.", info.cullMode,
                             "grCreateRasterState");
        return InvalidValue();
    }
    if (!InRange(info.frontFace, GR_FRONT_FACE_CCW, GR_FRONT_FACE_CW)) {
        GR_REPORT_FOR_DEVICE(device, source, 33, "Invalid face orientation (0x%x) is " GR_TEXT_GIVEN " in %s.",
                             info.frontFace, "grCreateRasterState");
        return InvalidValue();
    }
    // The state's depth bias always applies: the values are the state's.
    *triangles = {info.fillMode == GR_FILL_SOLID ? 2u : 1u, info.cullMode - GR_CULL_NONE,
                  info.frontFace - GR_FRONT_FACE_CCW, 0, 1};
    *depthBias = {static_cast<float>(info.depthBias), info.depthBiasClamp, info.slopeScaledDepthBias};
    return GR_RESULT_SUCCESS;
}

GR_RESULT ConvertMsaaInfo(Device* device, const GR_MSAA_STATE_CREATE_INFO& info, Platform::MsaaStateCreateInfo* msaa,
                          SamplePatternRecord* pattern) {
    // Accepts 1, 2, 4 and 8; sixteen samples can be had only through the advanced record.
    if (!IsPowerOfTwoUpTo(info.samples, 8)) {
        return ReportBadSamples(device, info.samples, "pCreateInfo->samples");
    }
    *msaa = {};
    // The one sample count fills every slot, the mask's included, so the mask has to be written
    // after this loop or it would be lost.
    for (uint32_t& v : msaa->values) {
        v = info.samples;
    }
    msaa->values[Platform::MsaaStateCreateInfo::SampleMask] = info.sampleMask;
    msaa->samplesC = info.samples;
    *pattern = {};
    // The custom flag stays zero from the reset above, so binding uses the standard positions for
    // this count.
    pattern->samples = info.samples;
    return GR_RESULT_SUCCESS;
}

// Unlike the basic form, each stage brings its own sample count. The coverage count is the one
// that also selects the sample pattern at bind time.
GR_RESULT ConvertAdvancedMsaaInfo(Device* device, const GR_ADVANCED_MSAA_STATE_CREATE_INFO& info,
                                  Platform::MsaaStateCreateInfo* msaa, SamplePatternRecord* pattern) {
    // Ties each count to its limit and to the member name for the message. Coverage, colour target
    // and alpha-to-coverage counts may reach 16; pixel shader and depth-stencil counts stop at 8.
    const struct {
        uint32_t value;
        uint32_t limit;
        const char* name;
    } counts[] = {
        {info.coverageSamples, 16, "pCreateInfo->coverageSamples"},
        {info.pixelShaderSamples, 8, "pCreateInfo->pixelShaderSamples"},
        {info.depthStencilSamples, 8, "pCreateInfo->depthStencilSamples"},
        {info.colorTargetSamples, 16, "pCreateInfo->colorTargetSamples"},
        {info.alphaToCoverageSamples, 16, "pCreateInfo->alphaToCoverageSamples"},
    };
    // Counts are tested in table order, so with several bad ones the first in the table is
    // reported.
    for (const auto& c : counts) {
        if (!IsPowerOfTwoUpTo(c.value, c.limit)) {
            return ReportBadSamples(device, c.value, c.name);
        }
    }
    using Info = Platform::MsaaStateCreateInfo;
    *msaa = {};
    msaa->values[Info::CoverageSamples] = info.coverageSamples;
    msaa->values[Info::PixelShaderSamples] = info.pixelShaderSamples;
    msaa->values[Info::DepthStencilSamples] = info.depthStencilSamples;
    msaa->values[Info::ColorTargetSamples] = info.colorTargetSamples;
    msaa->values[Info::SampleMask] = info.sampleMask;
    msaa->values[Info::SamplesB] = info.sampleClusters;
    msaa->values[Info::AlphaToCoverageSamples] = info.alphaToCoverageSamples;
    msaa->samplesC = info.coverageSamples;
    // Any nonzero API boolean is reduced to exactly 1.
    msaa->altDetailMode = info.disableAlphaToCoverageDither != 0 ? 1 : 0;
    pattern->samples = info.coverageSamples;
    pattern->custom = info.customSamplePatternEnable;
    // Positions are copied whether or not the custom pattern is enabled; QuadPattern reads them
    // only when the custom flag is set.
    std::memcpy(pattern->positions, info.samplePattern, sizeof pattern->positions);
    return GR_RESULT_SUCCESS;
}

// The blend constants do not go into this record; they are recorded separately when the state is
// bound.
GR_RESULT ConvertColorBlendStateInfo(Device* device, const GR_COLOR_BLEND_STATE_CREATE_INFO& info,
                                     Platform::ColorBlendStateCreateInfo* blend) {
    for (uint32_t i = 0; i < 8; ++i) {
        // A disabled target may hold any values, even zeros that are no valid enumerants, so it is
        // not checked.
        if (info.target[i].blendEnable != 0) {
            const GR_RESULT checked = CheckBlendTarget(device, i, info.target[i]);
            if (checked != GR_RESULT_SUCCESS) {
                return checked;
            }
        }
    }
    // Both lambdas fall back to 0 for values outside their group, which gives disabled targets
    // with unchecked fields a defined number.
    const auto factor = [](uint32_t v) { return PlatformNumber(v, GR_BLEND_ZERO, GR_BLEND_ONE_MINUS_SRC1_ALPHA); };
    const auto func = [](uint32_t v) { return PlatformNumber(v, GR_BLEND_FUNC_ADD, GR_BLEND_FUNC_MAX); };
    // A second pass, so a bad target found above leaves the whole output unwritten. Ordinary alpha
    // blending with source alpha and its inverse comes out as factors 6 and 7 with function 0.
    for (uint32_t i = 0; i < 8; ++i) {
        const GR_COLOR_TARGET_BLEND_STATE& t = info.target[i];
        blend->targets[i] = {t.blendEnable != 0 ? 1u : 0u, factor(t.srcBlendColor), factor(t.destBlendColor),
                             func(t.blendFuncColor),       factor(t.srcBlendAlpha), factor(t.destBlendAlpha),
                             func(t.blendFuncAlpha)};
    }
    return GR_RESULT_SUCCESS;
}

// Splits the record in two: enables, functions and operations go into the platform object's
// record, while references, masks and depth bounds go into the dynamics set at bind time.
GR_RESULT ConvertDepthStencilStateInfo(Device* device, const GR_DEPTH_STENCIL_STATE_CREATE_INFO& info,
                                       Platform::DepthStencilStateCreateInfo* depthStencil,
                                       DepthStencilDynamics* dynamics) {
    const GR_OBJECT source = device->GetHandle();
    // Checked even when depth or stencil is disabled, because the translation below subtracts the
    // base without a fallback and an unchecked zero would wrap.
    for (const uint32_t func : {info.depthFunc, info.front.stencilFunc, info.back.stencilFunc}) {
        if (!InRange(func, GR_COMPARE_NEVER, GR_COMPARE_ALWAYS)) {
            GR_REPORT_FOR_DEVICE(device, source, 30, "Invalid comparison function (0x%x) is " GR_TEXT_GIVEN " in %s.",
                                 func, "grCreateDepthStencilState");
            return InvalidValue();
        }
    }
    // Covers both faces for the same reason: the face lambda subtracts GR_STENCIL_OP_KEEP
    // directly.
    for (const uint32_t op : {info.front.stencilFailOp, info.front.stencilPassOp, info.front.stencilDepthFailOp,
                              info.back.stencilFailOp, info.back.stencilPassOp, info.back.stencilDepthFailOp}) {
        if (!InRange(op, GR_STENCIL_OP_KEEP, GR_STENCIL_OP_DEC_WRAP)) {
            GR_REPORT_FOR_DEVICE(device, source, 36, "Invalid stencil operation (0x%x) is " GR_TEXT_GIVEN " in %s.", op,
                                 "grCreateDepthStencilState");
            return InvalidValue();
        }
    }
    // The range matters only if the bounds test is enabled; a disabled test accepts any values,
    // which are still copied to the dynamics. The negated comparisons refuse NaN.
    if (info.depthBoundsEnable != 0 &&
        (!(info.minDepth >= 0.0f) || !(info.maxDepth <= 1.0f) || !(info.minDepth <= info.maxDepth))) {
        GR_REPORT_FOR_DEVICE(device, source, 137, "Invalid depth bounds range (%f to %f) is " GR_TEXT_GIVEN " in %s.",
                             info.minDepth, info.maxDepth, "grCreateDepthStencilState");
        return InvalidValue();
    }
    // Numbers operations and comparison from zero; GR_STENCIL_OP_KEEP and GR_COMPARE_NEVER both
    // become 0.
    const auto face = [](const GR_DEPTH_STENCIL_OP& f) {
        return Platform::StencilFace{f.stencilFailOp - GR_STENCIL_OP_KEEP, f.stencilPassOp - GR_STENCIL_OP_KEEP,
                                     f.stencilDepthFailOp - GR_STENCIL_OP_KEEP, f.stencilFunc - GR_COMPARE_NEVER};
    };
    *depthStencil = {info.depthEnable != 0 ? 1u : 0u,
                     info.depthWriteEnable != 0 ? 1u : 0u,
                     info.depthFunc - GR_COMPARE_NEVER,
                     info.depthBoundsEnable != 0 ? 1u : 0u,
                     info.stencilEnable != 0 ? 1u : 0u,
                     face(info.front),
                     face(info.back)};
    // Both faces take the one pair of masks.
    *dynamics = {{{info.front.stencilRef, info.stencilReadMask, info.stencilWriteMask, 1, info.back.stencilRef,
                   info.stencilReadMask, info.stencilWriteMask, 1},
                  0xFF},
                 info.minDepth,
                 info.maxDepth};
    return GR_RESULT_SUCCESS;
}

} // namespace Gr
