/*
 * Validates an application's graphics pipeline description, compiles its shaders and creates the
 * platform pipeline from the result. The entry point runs the checks first, then asks the platform
 * for the object's size and has the object built in one allocation, with Init doing the compile
 * and the platform creation. Init relies on those checks: it indexes tables by topology and
 * subtracts enum bases without testing the ranges again. The five stages are kept in the order
 * vertex, hull, domain, geometry, pixel wherever they are listed, and the arrays are matched by
 * index.
 */
#include "api/GraphicsPipeline.h"

#include "api/ComputePipeline.h"
#include "api/Device.h"
#include "api/FormatNames.h"
#include "api/Formats.h"
#include "api/Messages.h"
#include "api/Shader.h"
#include "api/Translation.h"
#include "api/bridge/CompileContext.h"
#include "api/bridge/CompileInputs.h"
#include "api/bridge/IlShader.h"
#include "core/Device.h"

namespace Gr {

namespace {

// The ranges are contiguous, so a value minus its first one serves as a zero-based index. The
// first logic operation value also means that logic operations are off.
constexpr GR_ENUM kFirstTopology = 0x2000;
constexpr GR_ENUM kPatchTopology = 0x200C;
constexpr GR_ENUM kNoLogicOp = 0x2C00;
constexpr GR_ENUM kLastLogicOp = 0x2C0F;

// What the compiler and the platform need to know of a topology: its class, and whether its
// primitives carry adjacency.
struct PrimitiveClass {
    uint32_t type;
    uint8_t adjacency;
};

// The topology must already lie in 0x2000-0x200C, as the index is not checked here. For example
// 0x200A gives index 10, class 2 with adjacency, while the patch topology 0x200C gives index 12,
// class 5.
PrimitiveClass PrimitiveOf(GR_ENUM topology) {
    static const PrimitiveClass kClasses[13] = {{0, 0}, {1, 0}, {1, 0}, {2, 0}, {2, 0}, {3, 0}, {4, 0},
                                                {4, 0}, {1, 1}, {1, 1}, {2, 1}, {2, 1}, {5, 0}};
    return kClasses[topology - kFirstTopology];
}

// Packs the channel and numeric parts into one word; a word of 0 stands for an unused target in
// the checks below.
uint32_t FormatWord(const GR_FORMAT& format) { return MakeFormat(format.channelFormat, format.numericFormat); }

// Pipelines name no tiling; targets are drawn with optimal tiling, the only
// one that offers depth and stencil.
bool MayBe(uint32_t format, uint32_t features) { return (FormatFeaturesOf(format).optimal & features) != 0; }

// The checks of one colour target whose format is well formed and not 0;
// each runs even when an earlier one failed.
GR_RESULT CheckTargetFormat(Device* device, const GR_GRAPHICS_PIPELINE_CREATE_INFO& info, uint32_t i) {
    const GR_OBJECT source = device->GetHandle();
    const GR_PIPELINE_CB_TARGET_STATE& target = info.target[i];
    const uint32_t format = FormatWord(target.format);
    const char* channel = ChannelFormatName(ChannelOf(format));
    const char* numeric = NumericFormatName(NumericOf(format));
    GR_RESULT result = GR_RESULT_SUCCESS;
    // An unsupported format fails the pipeline, while a zero write mask on a supported one only
    // raises a warning and leaves the result alone. When several checks fail, the code of the last
    // one is returned.
    if (!MayBe(format, FormatFeature::ColorTarget)) {
        GR_REPORT_FOR_DEVICE_AT(device, source, i, 97, "(%s, %s) isn't an allowed color target format.", channel,
                                numeric);
        result = GR_RESULT_ERROR_INVALID_FORMAT;
    } else if (target.channelWriteMask == 0 && device->ShouldReportMessage(384)) {
        ReportMessageAt(GR_DBG_MSG_WARNING, GR_VALIDATION_LEVEL_0, source, i, 384,
                        "Color target %u uses format (%s, %s), however a zero channel write mask is " GR_TEXT_GIVEN
                        ". At least one valid channel has to be enabled.",
                        i, channel, numeric);
        device->AfterMessageReported(384);
    }
    // With a logic operation on, integer formats are required and blending is refused. With it
    // off, blending needs a format that offers the blend feature. A non-integer target that also
    // blends gets only message 227, since its format already rules it out.
    if (info.logicOp != kNoLogicOp) {
        const bool integer = NumericOf(format) == NumericFormat::Uint || NumericOf(format) == NumericFormat::Sint;
        if (integer && target.blendEnable != 0) {
            GR_REPORT_FOR_DEVICE(device, source, 100, "Color target logic operation is incompatible with blending.");
            result = GR_RESULT_ERROR_INVALID_VALUE;
        } else if (!integer) {
            GR_REPORT_FOR_DEVICE_AT(device, source, i, 227,
                                    "Color target %u format (%s, %s) " GR_TEXT_GIVEN
                                    " in grCreateGraphicsPipeline cannot be used with logic operation. Only UINT and "
                                    "SINT numeric formats can be used when logic op is enabled.",
                                    i, channel, numeric);
            result = GR_RESULT_ERROR_INVALID_FORMAT;
        }
    } else if (target.blendEnable != 0 && !MayBe(format, FormatFeature::Blend)) {
        GR_REPORT_FOR_DEVICE_AT(device, source, i, 99,
                                "Color target %u format (%s, %s) " GR_TEXT_GIVEN
                                " in grCreateGraphicsPipeline cannot be used with blending.",
                                i, channel, numeric);
        result = GR_RESULT_ERROR_INVALID_FORMAT;
    }
    return result;
}

// Needs both shaders. CheckGraphicsPipeline turns away a lone hull or domain shader beforehand, so
// false here means that neither is present.
bool Tessellated(const GR_GRAPHICS_PIPELINE_CREATE_INFO& info) {
    return info.hs.shader != nullptr && info.ds.shader != nullptr;
}

// Flag, topology and control point errors return at once. From the depth format on, errors are
// collected in result, so a bad depth format and a bad logic operation are both reported and the
// later code is returned.
GR_RESULT CheckFixedFunction(Device* device, const GR_GRAPHICS_PIPELINE_CREATE_INFO& info) {
    const GR_OBJECT source = device->GetHandle();
    // Bit 0 is the only flag accepted; the message shows just the offending bits, so flags of 0x5
    // are reported as 0x4.
    if ((info.flags & ~1u) != 0) {
        GR_REPORT_FOR_DEVICE(device, source, 41, "Invalid flags (0x%x) are specified in %s.", info.flags & ~1u,
                             "grCreateGraphicsPipeline");
        return GR_RESULT_ERROR_INVALID_FLAGS;
    }
    if (info.topology < kFirstTopology || info.topology > kPatchTopology) {
        GR_REPORT_FOR_DEVICE(device, source, 26, "Invalid primitive topology (0x%x) is specified in %s.", info.topology,
                             "grCreateGraphicsPipeline");
        return GR_RESULT_ERROR_INVALID_VALUE;
    }
    const bool tessellated = Tessellated(info);
    // Patches and tessellation require each other, so either one without the other is refused. The
    // control point count is checked for patches only.
    if (info.topology == kPatchTopology) {
        if (!tessellated) {
            GR_REPORT_FOR_DEVICE(device, source, 94,
                                 "Patch primitives are only available when tessellation is enabled.");
            return GR_RESULT_ERROR_INVALID_VALUE;
        }
        if (info.patchControlPoints < 1 || info.patchControlPoints > 32) {
            GR_REPORT_FOR_DEVICE(device, source, 93,
                                 "Number of control points (%u) is invalid for tessellation pipeline. Valid range is "
                                 "1-32.",
                                 info.patchControlPoints);
            return GR_RESULT_ERROR_INVALID_VALUE;
        }
    } else if (tessellated) {
        GR_REPORT_FOR_DEVICE(device, source, 95, "Only patch primitives are available when tessellation is enabled.");
        return GR_RESULT_ERROR_INVALID_VALUE;
    }
    GR_RESULT result = GR_RESULT_SUCCESS;
    const uint32_t depth = FormatWord(info.depthStencilFormat);
    if (!IsWellFormedFormat(depth)) {
        GR_REPORT_FOR_DEVICE(device, source, 42, "Invalid format (%u, %u) is specified in %s.", ChannelOf(depth),
                             NumericOf(depth), "grCreateGraphicsPipeline");
        result = GR_RESULT_ERROR_INVALID_FORMAT;
    } else if (depth != 0 && !MayBe(depth, FormatFeature::DepthTarget | FormatFeature::StencilTarget)) {
        GR_REPORT_FOR_DEVICE(device, source, 96, "(%s, %s) isn't an allowed depth-stencil format.",
                             ChannelFormatName(ChannelOf(depth)), NumericFormatName(NumericOf(depth)));
        result = GR_RESULT_ERROR_INVALID_FORMAT;
    }
    if (info.logicOp < kNoLogicOp || info.logicOp > kLastLogicOp) {
        GR_REPORT_FOR_DEVICE(device, source, 37, "Invalid color logic operation (0x%x) is specified in %s.",
                             info.logicOp, "grCreateGraphicsPipeline");
        result = GR_RESULT_ERROR_INVALID_VALUE;
    }
    // Runs only while nothing has failed, so the targets are skipped after a depth or logic
    // operation error, and the first bad target ends the loop. CheckTargetFormat can therefore
    // count on a logic operation within range.
    for (uint32_t i = 0; i < 8 && result == GR_RESULT_SUCCESS; ++i) {
        const GR_PIPELINE_CB_TARGET_STATE& target = info.target[i];
        const uint32_t format = FormatWord(target.format);
        if (!IsWellFormedFormat(format)) {
            GR_REPORT_FOR_DEVICE_AT(device, source, i, 42, "Invalid format (%u, %u) is specified in %s.",
                                    ChannelOf(format), NumericOf(format), "grCreateGraphicsPipeline");
            result = GR_RESULT_ERROR_INVALID_FORMAT;
        } else if (format != 0) {
            result = CheckTargetFormat(device, info, i);
        }
        // Dual source blending takes target 0 with blending on, and targets 1-7 with blending off
        // and format 0. This test runs even when the target's format has just failed, and its code
        // then replaces the earlier one.
        if (info.dualSourceBlendEnable != 0) {
            if (i == 0 && target.blendEnable == 0) {
                GR_REPORT_FOR_DEVICE(device, source, 225,
                                     "Cannot enable dual source blend without also enabling color blending.");
                result = GR_RESULT_ERROR_INVALID_VALUE;
            } else if (i > 0 && (target.blendEnable != 0 || format != 0)) {
                GR_REPORT_FOR_DEVICE(device, source, 226,
                                     "Dual source blend can be enabled only when color target 0 is used.");
                result = GR_RESULT_ERROR_INVALID_VALUE;
            }
        }
    }
    return result;
}

} // namespace

// Goes from the set of shaders to the fixed-function state and then to the single stages; each
// step starts only when the one before it passed.
GR_RESULT CheckGraphicsPipeline(Device* device, const GR_GRAPHICS_PIPELINE_CREATE_INFO& info) {
    const bool noVertex = info.vs.shader == nullptr;
    // True when exactly one of the two shaders is given. Both this and a missing vertex shader are
    // reported before returning, so one call shows the application both mistakes.
    const bool halfTessellated = (info.hs.shader == nullptr) != (info.ds.shader == nullptr);
    if (noVertex || halfTessellated) {
        if (noVertex) {
            GR_REPORT_FOR_DEVICE(device, device->GetHandle(), 251, "A vertex shader is always required.");
        }
        if (halfTessellated) {
            GR_REPORT_FOR_DEVICE(device, device->GetHandle(), 92,
                                 "For tessellation both hull and domain shaders have to be present.");
        }
        return GR_RESULT_ERROR_INVALID_HANDLE;
    }
    GR_RESULT result = CheckFixedFunction(device, info);
    if (result != GR_RESULT_SUCCESS) {
        return result;
    }
    const GR_PIPELINE_SHADER* stages[5] = {&info.vs, &info.hs, &info.ds, &info.gs, &info.ps};
    for (uint32_t i = 0; i < 5; ++i) {
        // The stage number passed is the index plus 2, so vertex is 2 and pixel is 6. Stages
        // without a shader go through the check as well.
        result = CheckShaderStage(device, *stages[i], i + 2);
        if (result != GR_RESULT_SUCCESS) {
            return result;
        }
    }
    return GR_RESULT_SUCCESS;
}

// Expects a description that passed CheckGraphicsPipeline and a device with a compiler. It fills
// the compile input and the platform's create info side by side, compiles, and then creates the
// platform pipeline at placement.
GR_RESULT GraphicsPipeline::Init(const GR_GRAPHICS_PIPELINE_CREATE_INFO& info, void* placement) {
    const GR_PIPELINE_SHADER* stages[5] = {&info.vs, &info.hs, &info.ds, &info.gs, &info.ps};
    for (const GR_PIPELINE_SHADER* stage : stages) {
        // The compile bridge maps no application user data yet.
        if (NeedsUserDataMapping(*stage)) {
            return GR_RESULT_ERROR_UNAVAILABLE;
        }
    }
    const GraphicsPipelineInfo copy = CopyGraphicsPipelineInfo(info);
    // The vertex shader is mandatory, so a null entry is an error by itself. For the other stages
    // null is an error only if the application did name a shader, which tells an unusable handle
    // from an absent stage.
    if (copy.shaders[0] == nullptr) {
        return GR_RESULT_ERROR_INVALID_HANDLE;
    }
    for (uint32_t i = 1; i < 5; ++i) {
        if (stages[i]->shader != nullptr && copy.shaders[i] == nullptr) {
            return GR_RESULT_ERROR_INVALID_HANDLE;
        }
    }
    CompileContext* context = device_->Compiler();
    GraphicsCompileInput input{};
    input.flags = PipelineCompileFlags(device_, info.flags);
    // These point into input, so writing through them fills the compile input directly.
    ShaderBinding* bindings[5] = {&input.vs, &input.hs, &input.ds, &input.gs, &input.ps};
    // Every stage learns where its user data went, the halves of a merged
    // program from the list they share.
    UserDataEntry views[5];
    for (uint32_t i = 0; i < 5; ++i) {
        if (copy.shaders[i] == nullptr) {
            continue;
        }
        bindings[i]->shader = copy.shaders[i]->Il();
        bindings[i]->slotCount = DynamicViewEntry(*stages[i], &views[i]);
        bindings[i]->slots = &views[i];
    }
    // No completion hook of the platform offers an on-chip geometry
    // layout, so none is tried.
    input.fixedFunction[2] = 0xFFFFFFFFu;
    const PrimitiveClass primitive = PrimitiveOf(info.topology);
    input.primitiveType = primitive.type;
    input.patchControlPoints = info.patchControlPoints;
    input.adjacency = primitive.adjacency;
    input.bridgeBoolean1 = info.disableVertexReuse != 0;
    input.bridgeBoolean2 = info.depthClipEnable != 0;
    input.alphaExport = info.alphaExportEnable != 0;
    input.dualSourceBlend = info.dualSourceBlendEnable != 0;
    // All eight targets are handed over, unused ones too. Format and write mask go to both the
    // compiler and the platform and must agree, because the compiled pixel shader's exports have
    // to fit the targets it is used with; the swizzle goes to the platform alone.
    for (uint32_t i = 0; i < 8; ++i) {
        const GR_PIPELINE_CB_TARGET_STATE& target = info.target[i];
        const Platform::SwizzledFormat format = ConvertFormat(FormatWord(target.format));
        input.targets[i].blendEnable = target.blendEnable != 0;
        input.targets[i].blendEnableAgain = target.blendEnable != 0;
        input.targets[i].format = format.format;
        input.targets[i].writeMask = static_cast<uint8_t>(target.channelWriteMask);
        createInfo_.targets[i].format = format.format;
        createInfo_.targets[i].writeMask = static_cast<uint8_t>(target.channelWriteMask);
        for (uint32_t c = 0; c < 4; ++c) {
            createInfo_.targets[i].swizzle[c] = format.swizzle[c];
        }
    }
    input.depthStencilFormat = ConvertFormat(FormatWord(info.depthStencilFormat)).format;
    createInfo_.topologyClass = primitive.type;
    createInfo_.patchControlPoints = info.patchControlPoints;
    createInfo_.adjacency = primitive.adjacency != 0;
    createInfo_.dualSourceBlend = info.dualSourceBlendEnable != 0;
    // Turns the API value into a zero-based one: 0x2C00 becomes 0 and 0x2C0F becomes 15. The
    // topology index is made the same way, 0x2005 becoming 5.
    createInfo_.logicOp = info.logicOp - kNoLogicOp;
    topologyIndex_ = info.topology - kFirstTopology;

    void* code = nullptr;
    size_t size = 0;
    // A failed compile returns before any code object is kept or any platform pipeline is made, so
    // platform_ is not written on that path.
    const GR_RESULT result = ConvertPlatformResult(context->CompileGraphicsPipeline(input, &code, &size));
    if (result != GR_RESULT_SUCCESS) {
        return result;
    }
    // The code object is kept before the platform pipeline is created, and only once the compile
    // has succeeded.
    KeepCodeObject(code, size);
    return PlacedResult(device_->Gpu()->platformDevice->CreateGraphicsPipeline(createInfo_, placement, &platform_),
                        &platform_);
}

const DispatchBlock& GraphicsPipeline::Block() {
    // Built on the first call and shared by all graphics pipelines; the language makes the
    // initialisation of a local static safe against concurrent first calls.
    static const DispatchBlock block = BuildBlock({}, BlockTraits{});
    return block;
}

GR_RESULT CreateGraphicsPipelineEntry(GR_DEVICE deviceHandle, const GR_GRAPHICS_PIPELINE_CREATE_INFO* pCreateInfo,
                                      GR_PIPELINE* pPipeline) {
    Device* device = ObjectAs<Device>(deviceHandle);
    if (pCreateInfo == nullptr || pPipeline == nullptr) {
        return GR_RESULT_ERROR_INVALID_POINTER;
    }
    // Validation precedes the compiler test, so a bad description gets its own error code and
    // messages even on a device that has no compiler.
    const GR_RESULT checked = CheckGraphicsPipeline(device, *pCreateInfo);
    if (checked != GR_RESULT_SUCCESS) {
        return checked;
    }
    // Init uses the compiler without testing it for null, so this check has to come before the
    // object is made.
    if (device->Compiler() == nullptr) {
        return GR_RESULT_ERROR_UNAVAILABLE;
    }
    Platform::Result sized = Platform::Success;
    // The size has to be known before the allocation, since the platform's pipeline is placed in
    // memory that belongs to the API object. Only error codes stop here; other results that are
    // not plain success go on.
    const size_t size = device->Gpu()->platformDevice->GetGraphicsPipelineSize(&sized);
    if (Platform::IsError(sized)) {
        return ConvertPlatformResult(sized);
    }
    return MakePlacedObject<GraphicsPipeline>(
        size, GraphicsPipeline::Block(), PlainExtensionTable(), pPipeline,
        [&](GraphicsPipeline* pipeline, void* placement) { return pipeline->Init(*pCreateInfo, placement); }, device);
}

} // namespace Gr
