// A game as the graphics API sees one: it links the loader, which loads the
// driver by name. It prints what it learns, one "key value" line each, and
// ends with "done". With "--leave-open" it ends as many games do: with its
// device, queue and memory still in place and no call to shut the loader down.
// "--engine NAME" names its engine (the driver offers some GPUs to its own
// engine only). With "--transfer" it has the GPU fill, copy and update
// memory and checks what it reads back. With "--image-transfer" it has the
// GPU copy, clear and clone images and checks the images' memory read back.
// With "--image" it makes images of
// the common formats on every GPU and prints their layouts and what memory
// they need. "--compute FILE" assembles the IL program in FILE, makes a
// compute pipeline of it and dispatches it. "--draw VS PS" assembles a vertex
// and a pixel program, makes a graphics pipeline of the pair and draws one
// triangle with it; "--geometry GS" adds a geometry program to that pipeline,
// "--tessellation HS DS" a hull and a domain program (it then draws one
// patch of three control points); "--states" binds a viewport, raster,
// MSAA, colour-blend and depth-stencil state before the draw.
#include "SubmissionListing.h"
#include "gr/GrLoader.h"
#include "gr/GrStates.h"
#include "tools/ILAssembler.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using gametest::KernelLog;
using gametest::NullQueueLog;

void Line(const char* key, unsigned long long value) { std::printf("%s %llu\n", key, value); }

} // namespace

// Creates a device with its universal queue and some memory, submits once,
// and returns from main with all of it open.
int LeaveOpen(GR_PHYSICAL_GPU gpu) {
    const GR_DEVICE_QUEUE_CREATE_INFO universal{GR_QUEUE_UNIVERSAL, 1};
    const GR_DEVICE_CREATE_INFO info{1, &universal, 0, nullptr, GR_VALIDATION_LEVEL_0, 0};
    GR_DEVICE device = nullptr;
    Line("createDevice", grCreateDevice(gpu, &info, &device));
    GR_MEMORY_ALLOC_INFO alloc{};
    alloc.size = 64 * 1024;
    alloc.heapCount = 1;
    alloc.memPriority = 0x1102;
    GR_GPU_MEMORY mem = nullptr;
    Line("allocMemory", grAllocMemory(device, &alloc, &mem));
    GR_QUEUE queue = nullptr;
    Line("getQueue", grGetDeviceQueue(device, GR_QUEUE_UNIVERSAL, 0, &queue));
    const GR_CMD_BUFFER_CREATE_INFO cbInfo{GR_QUEUE_UNIVERSAL, 0};
    GR_CMD_BUFFER cb = nullptr;
    Line("createCmdBuffer", grCreateCommandBuffer(device, &cbInfo, &cb));
    Line("begin", grBeginCommandBuffer(cb, 0));
    Line("end", grEndCommandBuffer(cb));
    Line("submit", grQueueSubmit(queue, 1, &cb, 0, nullptr, nullptr));
    std::printf("leaving\n");
    return 0;
}

// A device with one universal queue, as the modes that submit make it.
struct UniversalDevice {
    GR_DEVICE device;
    GR_QUEUE queue;
};

UniversalDevice OpenUniversalDevice(GR_PHYSICAL_GPU gpu) {
    const GR_DEVICE_QUEUE_CREATE_INFO universal{GR_QUEUE_UNIVERSAL, 1};
    const GR_DEVICE_CREATE_INFO info{1, &universal, 0, nullptr, GR_VALIDATION_LEVEL_0, 0};
    UniversalDevice made{nullptr, nullptr};
    Line("createDevice", grCreateDevice(gpu, &info, &made.device));
    Line("getQueue", grGetDeviceQueue(made.device, GR_QUEUE_UNIVERSAL, 0, &made.queue));
    return made;
}

// A universal command buffer, begun.
GR_CMD_BUFFER BeginUniversalCmdBuffer(GR_DEVICE device) {
    const GR_CMD_BUFFER_CREATE_INFO info{GR_QUEUE_UNIVERSAL, 0};
    GR_CMD_BUFFER cb = nullptr;
    Line("createCmdBuffer", grCreateCommandBuffer(device, &info, &cb));
    Line("begin", grBeginCommandBuffer(cb, 0));
    return cb;
}

// Destroys the device, lets the loader go and ends the game.
int EndGame(GR_DEVICE device) {
    Line("destroyDevice", grDestroyDevice(device));
    grLoaderShutdown();
    std::printf("done\n");
    return 0;
}

// Assembles the IL program in the file and makes a shader of it.
GR_SHADER MakeShader(GR_DEVICE device, const char* ilPath, const char* key) {
    std::ifstream in(ilPath);
    std::stringstream text;
    text << in.rdbuf();
    std::vector<uint32_t> tokens;
    std::string error;
    sc::ILAssembler assembler;
    Line("assemble", assembler.Assemble(text.str(), tokens, error) ? 1 : 0);
    const GR_SHADER_CREATE_INFO shaderInfo{tokens.size() * 4, tokens.data(), 0};
    GR_SHADER shader = nullptr;
    Line(key, grCreateShader(device, &shaderInfo, &shader));
    return shader;
}

// Submits the command buffer, waits for it and prints the listing of what
// the GPU was given, each line labelled.
void SubmitAndList(GR_DEVICE device, GR_QUEUE queue, GR_CMD_BUFFER cb, const char* label) {
    GR_FENCE fence = nullptr;
    const GR_FLAGS none = 0;
    Line("createFence", grCreateFence(device, &none, &fence));
    Line("submit", grQueueSubmit(queue, 1, &cb, 0, nullptr, fence));
    Line("wait", grWaitForFences(device, 1, &fence, 1, 5.0f));
    KernelLog log;
    if (log.Open()) {
        const std::vector<uint32_t> contexts = log.ContextsWithSubmissions();
        if (!contexts.empty()) {
            log.PrintLastSubmission(contexts.back(), label);
        }
    }
    Line("destroyFence", grDestroyObject(fence));
}

// Makes a shader of the corpus's compute program, a compute pipeline of it,
// binds it and dispatches two groups; the listing of what the GPU was given
// follows, labelled "compute ".
int Compute(GR_PHYSICAL_GPU gpu, const char* ilPath) {
    const UniversalDevice opened = OpenUniversalDevice(gpu);
    GR_DEVICE device = opened.device;
    GR_QUEUE queue = opened.queue;
    GR_SHADER shader = MakeShader(device, ilPath, "createShader");
    GR_COMPUTE_PIPELINE_CREATE_INFO pipelineInfo{};
    pipelineInfo.cs.shader = shader;
    pipelineInfo.cs.dynamicMemoryViewMapping.slotObjectType = GR_SLOT_UNUSED;
    GR_PIPELINE pipeline = nullptr;
    Line("createPipeline", grCreateComputePipeline(device, &pipelineInfo, &pipeline));
    GR_CMD_BUFFER cb = BeginUniversalCmdBuffer(device);
    grCmdBindPipeline(cb, GR_PIPELINE_BIND_POINT_COMPUTE, pipeline);
    grCmdDispatch(cb, 2, 1, 1);
    Line("end", grEndCommandBuffer(cb));
    SubmitAndList(device, queue, cb, "compute ");
    Line("destroyCmdBuffer", grDestroyObject(cb));
    Line("destroyPipeline", grDestroyObject(pipeline));
    Line("destroyShader", grDestroyObject(shader));
    return EndGame(device);
}

// The colour target a draw may render into: a 64 x 64 rgba8 image in memory
// of its own and a view of it.
struct DrawTarget {
    GR_GPU_MEMORY memory = nullptr;
    GR_IMAGE image = nullptr;
    GR_COLOR_TARGET_VIEW view = nullptr;
};
DrawTarget MakeDrawTarget(GR_DEVICE device);
void DestroyDrawTarget(const DrawTarget& target);

// Makes a graphics pipeline of a vertex and a pixel program (and the hull,
// domain or geometry programs between them that are named) drawing into one
// blended 8-bit RGBA target, binds it and draws one triangle (into a colour
// target of its own when asked); the listing of what the GPU was given
// follows, labelled "draw ".
struct DrawPrograms {
    const char* vs = nullptr;
    const char* hs = nullptr;
    const char* ds = nullptr;
    const char* gs = nullptr;
    const char* ps = nullptr;
    bool intoTarget = false;
    bool states = false;
};

// The five fixed-function states of a 64 x 64 draw with four samples, each
// made and bound to its point; destroyed again by DestroyDrawStates.
struct DrawStates {
    GR_OBJECT objects[5] = {};
};

DrawStates BindDrawStates(GR_DEVICE device, GR_CMD_BUFFER cb) {
    DrawStates made;
    GR_VIEWPORT_STATE_CREATE_INFO viewport{};
    viewport.viewportCount = 1;
    viewport.viewports[0] = {0.0f, 0.0f, 64.0f, 64.0f, 0.0f, 1.0f};
    Line("createViewportState", grCreateViewportState(device, &viewport, &made.objects[0]));
    const GR_RASTER_STATE_CREATE_INFO raster{GR_FILL_SOLID, GR_CULL_NONE, GR_FRONT_FACE_CCW, 0, 0.0f, 0.0f};
    Line("createRasterState", grCreateRasterState(device, &raster, &made.objects[1]));
    const GR_MSAA_STATE_CREATE_INFO msaa{4, 0xF};
    Line("createMsaaState", grCreateMsaaState(device, &msaa, &made.objects[2]));
    GR_COLOR_BLEND_STATE_CREATE_INFO blend{};
    blend.target[0] = {GR_TRUE,       GR_BLEND_SRC_ALPHA, GR_BLEND_ONE_MINUS_SRC_ALPHA, GR_BLEND_FUNC_ADD, GR_BLEND_ONE,
                       GR_BLEND_ZERO, GR_BLEND_FUNC_ADD};
    Line("createColorBlendState", grCreateColorBlendState(device, &blend, &made.objects[3]));
    GR_DEPTH_STENCIL_STATE_CREATE_INFO depth{};
    depth.depthFunc = GR_COMPARE_ALWAYS;
    depth.maxDepth = 1.0f;
    depth.front = {GR_STENCIL_OP_KEEP, GR_STENCIL_OP_KEEP, GR_STENCIL_OP_KEEP, GR_COMPARE_ALWAYS, 0};
    depth.back = depth.front;
    Line("createDepthStencilState", grCreateDepthStencilState(device, &depth, &made.objects[4]));
    const GR_ENUM points[5] = {GR_STATE_BIND_VIEWPORT, GR_STATE_BIND_RASTER, GR_STATE_BIND_MSAA,
                               GR_STATE_BIND_COLOR_BLEND, GR_STATE_BIND_DEPTH_STENCIL};
    for (int i = 0; i < 5; ++i) {
        grCmdBindStateObject(cb, points[i], made.objects[i]);
    }
    return made;
}

void DestroyDrawStates(const DrawStates& states) {
    for (GR_OBJECT state : states.objects) {
        Line("destroyState", grDestroyObject(state));
    }
}

int Draw(GR_PHYSICAL_GPU gpu, const DrawPrograms& programs) {
    const UniversalDevice opened = OpenUniversalDevice(gpu);
    GR_DEVICE device = opened.device;
    GR_QUEUE queue = opened.queue;
    GR_SHADER vs = MakeShader(device, programs.vs, "createVertexShader");
    GR_SHADER hs = programs.hs != nullptr ? MakeShader(device, programs.hs, "createHullShader") : nullptr;
    GR_SHADER ds = programs.ds != nullptr ? MakeShader(device, programs.ds, "createDomainShader") : nullptr;
    GR_SHADER gs = programs.gs != nullptr ? MakeShader(device, programs.gs, "createGeometryShader") : nullptr;
    GR_SHADER ps = MakeShader(device, programs.ps, "createPixelShader");
    GR_GRAPHICS_PIPELINE_CREATE_INFO pipelineInfo{};
    for (GR_PIPELINE_SHADER* stage :
         {&pipelineInfo.vs, &pipelineInfo.hs, &pipelineInfo.ds, &pipelineInfo.gs, &pipelineInfo.ps}) {
        stage->dynamicMemoryViewMapping.slotObjectType = GR_SLOT_UNUSED;
    }
    pipelineInfo.vs.shader = vs;
    pipelineInfo.hs.shader = hs;
    pipelineInfo.ds.shader = ds;
    pipelineInfo.gs.shader = gs;
    pipelineInfo.ps.shader = ps;
    pipelineInfo.topology = hs != nullptr ? 0x200C : 0x2003; // patches or a triangle list
    pipelineInfo.patchControlPoints = hs != nullptr ? 3 : 0;
    pipelineInfo.logicOp = 0x2C00;
    pipelineInfo.target[0].blendEnable = 1;
    pipelineInfo.target[0].format = {8, 1}; // R8G8B8A8 UNORM
    pipelineInfo.target[0].channelWriteMask = 0xF;
    GR_PIPELINE pipeline = nullptr;
    Line("createPipeline", grCreateGraphicsPipeline(device, &pipelineInfo, &pipeline));
    const DrawTarget target = programs.intoTarget ? MakeDrawTarget(device) : DrawTarget{};
    GR_CMD_BUFFER cb = BeginUniversalCmdBuffer(device);
    if (target.view != nullptr) {
        // From its first use to target rendering (0x1309 to 0x1308).
        const GR_IMAGE_STATE_TRANSITION toRender{target.image, 0x1309, 0x1308, {0x1700, 0, 1, 0, 1}};
        grCmdPrepareImages(cb, 1, &toRender);
        const GR_COLOR_TARGET_BIND_INFO bind{target.view, 0x1308};
        grCmdBindTargets(cb, 1, &bind, nullptr);
    }
    const DrawStates states = programs.states ? BindDrawStates(device, cb) : DrawStates{};
    grCmdBindPipeline(cb, GR_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
    grCmdDraw(cb, 0, 3, 0, 1);
    Line("end", grEndCommandBuffer(cb));
    SubmitAndList(device, queue, cb, "draw ");
    Line("destroyCmdBuffer", grDestroyObject(cb));
    if (programs.states) {
        DestroyDrawStates(states);
    }
    if (programs.intoTarget) {
        DestroyDrawTarget(target);
    }
    Line("destroyPipeline", grDestroyObject(pipeline));
    Line("destroyPixelShader", grDestroyObject(ps));
    if (gs != nullptr) {
        Line("destroyGeometryShader", grDestroyObject(gs));
    }
    if (ds != nullptr) {
        Line("destroyDomainShader", grDestroyObject(ds));
    }
    if (hs != nullptr) {
        Line("destroyHullShader", grDestroyObject(hs));
    }
    Line("destroyVertexShader", grDestroyObject(vs));
    return EndGame(device);
}

DrawTarget MakeDrawTarget(GR_DEVICE device) {
    DrawTarget target;
    const GR_IMAGE_CREATE_INFO ci{0x1401, {8, 1}, 64, 64, 1, 1, 1, 1, 0x1501, 1u << 2, 0};
    Line("createTargetImage", grCreateImage(device, &ci, &target.image));
    GR_MEMORY_REQUIREMENTS req{};
    GR_SIZE size = sizeof req;
    Line("targetRequirements", grGetObjectInfo(target.image, GR_INFO_TYPE_MEMORY_REQUIREMENTS, &size, &req));
    GR_MEMORY_ALLOC_INFO alloc{};
    alloc.size = (req.size + 0xFFFF) / 0x10000 * 0x10000;
    alloc.heapCount = 1;
    alloc.memPriority = 0x1102;
    Line("allocTarget", grAllocMemory(device, &alloc, &target.memory));
    Line("bindTarget", grBindObjectMemory(target.image, target.memory, 0));
    const GR_COLOR_TARGET_VIEW_CREATE_INFO view{target.image, {8, 1}, 0, 0, 1};
    Line("createTargetView", grCreateColorTargetView(device, &view, &target.view));
    return target;
}

void DestroyDrawTarget(const DrawTarget& target) {
    Line("destroyTargetView", grDestroyObject(target.view));
    Line("destroyTargetImage", grDestroyObject(target.image));
    Line("freeTarget", grFreeMemory(target.memory));
}

// Fills one memory, copies part of it to another, updates a few words of
// that, and after the fence reads both back: "<step> 1" when every byte is
// as the GPU should have left it.
int Transfer(GR_PHYSICAL_GPU gpu) {
    const UniversalDevice opened = OpenUniversalDevice(gpu);
    GR_DEVICE device = opened.device;
    GR_QUEUE queue = opened.queue;
    constexpr GR_UINT64 kSize = 64 * 1024;
    GR_MEMORY_ALLOC_INFO alloc{};
    alloc.size = kSize;
    alloc.heapCount = 1;
    alloc.memPriority = 0x1102;
    GR_GPU_MEMORY src = nullptr;
    GR_GPU_MEMORY dst = nullptr;
    Line("allocSource", grAllocMemory(device, &alloc, &src));
    Line("allocDestination", grAllocMemory(device, &alloc, &dst));
    void* srcBytes = nullptr;
    void* dstBytes = nullptr;
    Line("mapSource", grMapMemory(src, 0, &srcBytes));
    Line("mapDestination", grMapMemory(dst, 0, &dstBytes));
    if (srcBytes == nullptr || dstBytes == nullptr) {
        return 1;
    }
    auto* s = static_cast<uint32_t*>(srcBytes);
    auto* d = static_cast<uint32_t*>(dstBytes);
    std::memset(srcBytes, 0, kSize);
    std::memset(dstBytes, 0, kSize);
    GR_CMD_BUFFER cb = BeginUniversalCmdBuffer(device);
    // Words 256-1279 of the source become 0x600DF00D; words 0-1535 of the
    // source then go to the destination from word 4096; words 4100-4101 of
    // the destination are updated last.
    grCmdFillMemory(cb, src, 1024, 4096, 0x600DF00Du);
    const GR_MEMORY_COPY region{0, 16384, 6144};
    grCmdCopyMemory(cb, src, dst, 1, &region);
    const GR_UINT32 words[2] = {0x0BADC0DEu, 0xFEEDFACEu};
    grCmdUpdateMemory(cb, dst, 16400, sizeof words, words);
    // An event in the destination memory that the GPU sets, and the GPU
    // clock at the top and at the bottom of the pipe.
    GR_FLAGS eventFlags = 0;
    GR_EVENT event = nullptr;
    Line("createEvent", grCreateEvent(device, &eventFlags, &event));
    Line("bindEvent", grBindObjectMemory(event, dst, 32768));
    grCmdSetEvent(cb, event);
    grCmdWriteTimestamp(cb, GR_TIMESTAMP_TOP, dst, 40960);
    grCmdWriteTimestamp(cb, GR_TIMESTAMP_BOTTOM, dst, 40968);
    Line("end", grEndCommandBuffer(cb));
    GR_FLAGS fenceFlags = 0;
    GR_FENCE fence = nullptr;
    Line("createFence", grCreateFence(device, &fenceFlags, &fence));
    const GR_MEMORY_REF refs[] = {{src, 0}, {dst, 0}};
    Line("submit", grQueueSubmit(queue, 1, &cb, 2, refs, fence));
    Line("wait", grWaitForFences(device, 1, &fence, 1, 5.0f));
    bool filled = true;
    for (uint32_t i = 0; i < 1536; ++i) {
        filled = filled && s[i] == (i >= 256 && i < 1280 ? 0x600DF00Du : 0u);
    }
    bool copied = true;
    for (uint32_t i = 0; i < 1536; ++i) {
        copied = copied && (i == 4 || i == 5 || d[4096 + i] == s[i]);
    }
    copied = copied && d[4095] == 0 && d[4096 + 1536] == 0;
    Line("fill", filled);
    Line("copy", copied);
    Line("update", d[4100] == words[0] && d[4101] == words[1]);
    Line("eventStatus", grGetEventStatus(event));
    uint64_t top = 0;
    uint64_t bottom = 0;
    std::memcpy(&top, d + 10240, 8);
    std::memcpy(&bottom, d + 10242, 8);
    Line("timestamps", top != 0 && bottom >= top);
    Line("destroyEvent", grDestroyObject(event));
    Line("destroyFence", grDestroyObject(fence));
    Line("destroyCmdBuffer", grDestroyObject(cb));
    Line("unmapSource", grUnmapMemory(src));
    Line("unmapDestination", grUnmapMemory(dst));
    Line("freeSource", grFreeMemory(src));
    Line("freeDestination", grFreeMemory(dst));
    return EndGame(device);
}

// Images bound one after another into one memory the CPU maps, and the
// command buffer that moves their data.
class ImageBench {
public:
    ImageBench(GR_DEVICE device, GR_GPU_MEMORY memory, uint8_t* bytes)
        : device_(device), memory_(memory), bytes_(bytes) {}

    struct Made {
        GR_IMAGE image = nullptr;
        GR_UINT64 offset = 0; // of the image in the memory
        GR_SUBRESOURCE_LAYOUT layout{}; // of its first subresource
        GR_UINT64 memorySize = 0;
    };
    // A 2D rgba8 image of w x h (unsigned normalised, or the numeric format
    // given), bound at the next offset its alignment allows; a null image
    // when anything fails.
    Made Make(const char* name, GR_UINT32 w, GR_UINT32 h, GR_ENUM tiling, GR_UINT32 samples, GR_UINT32 numeric = 1) {
        Made m;
        const GR_FLAGS usage = samples > 1 ? (1u << 2) : (1u << 0 | 1u << 2);
        const GR_IMAGE_CREATE_INFO ci{0x1401, {8, numeric}, w, h, 1, 1, 1, samples, tiling, usage, 0};
        GR_RESULT r = grCreateImage(device_, &ci, &m.image);
        GR_MEMORY_REQUIREMENTS req{};
        if (r == GR_RESULT_SUCCESS) {
            GR_SIZE size = sizeof req;
            r = grGetObjectInfo(m.image, GR_INFO_TYPE_MEMORY_REQUIREMENTS, &size, &req);
        }
        if (r == GR_RESULT_SUCCESS) {
            const GR_IMAGE_SUBRESOURCE sub{0x1700, 0, 0};
            GR_SIZE size = sizeof m.layout;
            r = grGetImageSubresourceInfo(m.image, &sub, GR_INFO_TYPE_SUBRESOURCE_LAYOUT, &size, &m.layout);
        }
        if (r == GR_RESULT_SUCCESS && req.alignment != 0) {
            m.offset = (next_ + req.alignment - 1) / req.alignment * req.alignment;
            m.memorySize = req.size;
            next_ = m.offset + req.size;
            r = grBindObjectMemory(m.image, memory_, m.offset);
        }
        std::printf("image %s %u\n", name, r);
        if (r != GR_RESULT_SUCCESS) {
            m.image = nullptr;
        } else {
            made_.push_back(m.image);
        }
        return m;
    }
    uint32_t* Words(const Made& m) const { return reinterpret_cast<uint32_t*>(bytes_ + m.offset + m.layout.offset); }
    size_t WordCount(const Made& m) const { return static_cast<size_t>(m.layout.size / 4); }
    // The texel at (x, y) of a linear image.
    uint32_t* Texel(const Made& m, uint32_t x, uint32_t y) const {
        return reinterpret_cast<uint32_t*>(bytes_ + m.offset + m.layout.offset + y * m.layout.rowPitch) + x;
    }
    bool Fits(GR_UINT64 size) const { return next_ <= size; }
    void DestroyAll() {
        for (GR_IMAGE image : made_) {
            Line("destroyImage", grDestroyObject(image));
        }
    }

private:
    GR_DEVICE device_;
    GR_GPU_MEMORY memory_;
    uint8_t* bytes_;
    GR_UINT64 next_ = 0;
    std::vector<GR_IMAGE> made_;
};

// Image copies, clones and clears that the GPU carries out: rows between
// memory and linear images, whole optimal and multisampled images onto
// images of the same description, clears of whole subresources, parts of
// images element by element, a resolve of integer texels, with the image
// state changes a game makes around them. "<step> 1" when
// the images' memory read back holds what each command wrote. A resolve
// that averages cannot run on this GPU yet: its command buffer ends
// "unavailable" and is never submitted.
int ImageTransfer(GR_PHYSICAL_GPU gpu) {
    const UniversalDevice opened = OpenUniversalDevice(gpu);
    GR_DEVICE device = opened.device;
    GR_QUEUE queue = opened.queue;
    constexpr GR_UINT64 kImageMemory = 4 * 1024 * 1024;
    constexpr GR_UINT64 kStaging = 64 * 1024;
    GR_MEMORY_ALLOC_INFO alloc{};
    alloc.size = kImageMemory;
    alloc.heapCount = 1;
    alloc.memPriority = 0x1102;
    GR_GPU_MEMORY images = nullptr;
    GR_GPU_MEMORY staging = nullptr;
    Line("allocImages", grAllocMemory(device, &alloc, &images));
    alloc.size = kStaging;
    Line("allocStaging", grAllocMemory(device, &alloc, &staging));
    void* imageBytes = nullptr;
    void* stagingBytes = nullptr;
    Line("mapImages", grMapMemory(images, 0, &imageBytes));
    Line("mapStaging", grMapMemory(staging, 0, &stagingBytes));
    if (imageBytes == nullptr || stagingBytes == nullptr) {
        return 1;
    }
    std::memset(imageBytes, 0xEE, kImageMemory);
    auto* st = static_cast<uint32_t*>(stagingBytes);
    for (uint32_t i = 0; i < kStaging / 4; ++i) {
        st[i] = 0xA0000000u + i;
    }
    ImageBench bench(device, images, static_cast<uint8_t*>(imageBytes));
    const ImageBench::Made linearA = bench.Make("linearA", 64, 16, 0x1500, 1);
    const ImageBench::Made linearB = bench.Make("linearB", 64, 16, 0x1500, 1);
    const ImageBench::Made optimalA = bench.Make("optimalA", 64, 64, 0x1501, 1);
    const ImageBench::Made optimalB = bench.Make("optimalB", 64, 64, 0x1501, 1);
    const ImageBench::Made optimalC = bench.Make("optimalC", 64, 64, 0x1501, 1);
    const ImageBench::Made msaaA = bench.Make("msaaA", 128, 128, 0x1501, 4);
    const ImageBench::Made msaaB = bench.Make("msaaB", 128, 128, 0x1501, 4);
    const ImageBench::Made msaaC = bench.Make("msaaC", 128, 128, 0x1501, 4);
    const ImageBench::Made resolved = bench.Make("resolved", 128, 128, 0x1501, 1);
    const ImageBench::Made optimalD = bench.Make("optimalD", 64, 64, 0x1501, 1);
    const ImageBench::Made optimalE = bench.Make("optimalE", 96, 40, 0x1501, 1);
    const ImageBench::Made msaaD = bench.Make("msaaD", 128, 128, 0x1501, 4);
    // Unsigned integer texels (numeric format 3).
    const ImageBench::Made msaaInt = bench.Make("msaaInt", 128, 128, 0x1501, 4, 3);
    const ImageBench::Made resolvedInt = bench.Make("resolvedInt", 64, 64, 0x1501, 1, 3);
    for (const ImageBench::Made* m : {&linearA, &linearB, &optimalA, &optimalB, &optimalC, &msaaA, &msaaB, &msaaC,
                                      &resolved, &optimalD, &optimalE, &msaaD, &msaaInt, &resolvedInt}) {
        if (m->image == nullptr) {
            return 1;
        }
    }
    Line("imagesFit", bench.Fits(kImageMemory));
    // Every sample has its place: 128 x 128 texels of 4 bytes, four samples
    // each.
    Line("samplesLaidOut", msaaA.layout.size >= 128 * 128 * 4 * 4);
    // What the CPU wrote into the source images before the GPU moves them.
    for (size_t i = 0; i < bench.WordCount(optimalA); ++i) {
        bench.Words(optimalA)[i] = 0xB0000000u + static_cast<uint32_t>(i);
    }
    for (size_t i = 0; i < bench.WordCount(msaaA); ++i) {
        bench.Words(msaaA)[i] = 0xC0000000u + static_cast<uint32_t>(i);
    }

    GR_CMD_BUFFER cb = BeginUniversalCmdBuffer(device);
    // As a game does before it writes images: the copies' destinations from
    // their first use to data transfer, a rendered target to the clear.
    // Image states: 0x1309 uninitialised, 0x1300 data transfer, 0x1301
    // shader read, 0x1308 target render, 0x130C clear.
    const GR_IMAGE_SUBRESOURCE_RANGE every{0x1700, 0, 0xFFFFFFFFu, 0, 0xFFFFFFFFu};
    const GR_IMAGE_STATE_TRANSITION before[] = {{optimalB.image, 0x1309, 0x1300, every},
                                                {msaaB.image, 0x1309, 0x1300, every},
                                                {optimalC.image, 0x1308, 0x130C, every}};
    grCmdPrepareImages(cb, 3, before);
    // Staging words 0-59 into linearA's box (5, 3) of 12 x 5, that box to
    // linearB at (0, 0), and linearB's box back to staging from word 8192.
    const GR_MEMORY_IMAGE_COPY in{0, {0x1700, 0, 0}, {5, 3, 0}, {12, 5, 1}};
    grCmdCopyMemoryToImage(cb, staging, linearA.image, 1, &in);
    const GR_IMAGE_COPY across{{0x1700, 0, 0}, {5, 3, 0}, {0x1700, 0, 0}, {0, 0, 0}, {12, 5, 1}};
    grCmdCopyImage(cb, linearA.image, linearB.image, 1, &across);
    const GR_MEMORY_IMAGE_COPY out{8192 * 4, {0x1700, 0, 0}, {0, 0, 0}, {12, 5, 1}};
    grCmdCopyImageToMemory(cb, linearB.image, staging, 1, &out);
    // Whole optimal and multisampled images onto images made alike.
    const GR_IMAGE_COPY whole{{0x1700, 0, 0}, {0, 0, 0}, {0x1700, 0, 0}, {0, 0, 0}, {64, 64, 1}};
    grCmdCopyImage(cb, optimalA.image, optimalB.image, 1, &whole);
    const GR_IMAGE_COPY wholeMultisampled{{0x1700, 0, 0}, {0, 0, 0}, {0x1700, 0, 0}, {0, 0, 0}, {128, 128, 1}};
    grCmdCopyImage(cb, msaaA.image, msaaB.image, 1, &wholeMultisampled);
    // Raw clears of every level and slice.
    const GR_UINT32 raw[4] = {0x11, 0x22, 0x33, 0x44};
    const GR_IMAGE_SUBRESOURCE_RANGE all{0x1700, 0, 0xFFFFFFFFu, 0, 0xFFFFFFFFu};
    grCmdClearColorImageRaw(cb, optimalC.image, raw, 1, &all);
    grCmdClearColorImageRaw(cb, msaaC.image, raw, 1, &all);
    // Parts of optimal images, placed element by element: staging words
    // 0-179 into optimalD's box (3, 5) of 20 x 9, that box into optimalE
    // (another size, so laid out otherwise) at (50, 30), and back to staging
    // from word 12288. A box of the multisampled msaaA, every sample, into
    // msaaD elsewhere.
    const GR_MEMORY_IMAGE_COPY intoOptimal{0, {0x1700, 0, 0}, {3, 5, 0}, {20, 9, 1}};
    grCmdCopyMemoryToImage(cb, staging, optimalD.image, 1, &intoOptimal);
    const GR_IMAGE_COPY betweenOptimal{{0x1700, 0, 0}, {3, 5, 0}, {0x1700, 0, 0}, {50, 30, 0}, {20, 9, 1}};
    grCmdCopyImage(cb, optimalD.image, optimalE.image, 1, &betweenOptimal);
    const GR_MEMORY_IMAGE_COPY outOfOptimal{12288 * 4, {0x1700, 0, 0}, {50, 30, 0}, {20, 9, 1}};
    grCmdCopyImageToMemory(cb, optimalE.image, staging, 1, &outOfOptimal);
    const GR_IMAGE_COPY partMultisampled{{0x1700, 0, 0}, {8, 8, 0}, {0x1700, 0, 0}, {100, 90, 0}, {16, 16, 1}};
    grCmdCopyImage(cb, msaaA.image, msaaD.image, 1, &partMultisampled);
    // The copies' results are read by shaders next.
    const GR_IMAGE_STATE_TRANSITION after[] = {{optimalB.image, 0x1300, 0x1301, every},
                                               {msaaB.image, 0x1300, 0x1301, every}};
    grCmdPrepareImages(cb, 2, after);
    Line("end", grEndCommandBuffer(cb));
    GR_FLAGS fenceFlags = 0;
    GR_FENCE fence = nullptr;
    Line("createFence", grCreateFence(device, &fenceFlags, &fence));
    const GR_MEMORY_REF refs[] = {{images, 0}, {staging, 0}};
    Line("submit", grQueueSubmit(queue, 1, &cb, 2, refs, fence));
    Line("wait", grWaitForFences(device, 1, &fence, 1, 5.0f));

    bool linear = true;
    for (uint32_t y = 0; y < 5; ++y) {
        for (uint32_t x = 0; x < 12; ++x) {
            const uint32_t expected = 0xA0000000u + y * 12 + x;
            linear = linear && *bench.Texel(linearA, 5 + x, 3 + y) == expected &&
                     *bench.Texel(linearB, x, y) == expected && st[8192 + y * 12 + x] == expected;
        }
    }
    // Texels beside the box kept what the CPU left there.
    linear = linear && *bench.Texel(linearA, 4, 3) == 0xEEEEEEEEu && *bench.Texel(linearA, 17, 3) == 0xEEEEEEEEu &&
             *bench.Texel(linearB, 12, 0) == 0xEEEEEEEEu && st[8192 + 60] == 0xA0000000u + 8192 + 60;
    Line("linearCopies", linear);
    const auto same = [&](const ImageBench::Made& a, const ImageBench::Made& b) {
        return a.layout.size == b.layout.size && std::memcmp(bench.Words(a), bench.Words(b), a.layout.size) == 0;
    };
    const auto cleared = [&](const ImageBench::Made& m) {
        for (size_t i = 0; i < bench.WordCount(m); ++i) {
            if (bench.Words(m)[i] != 0x44332211u) {
                return false;
            }
        }
        return true;
    };
    // Words of an image the GPU changed from what the CPU left there, and
    // whether each changed one holds a value of the range given.
    const auto changed = [&](const ImageBench::Made& m, uint32_t low, uint32_t high) {
        size_t n = 0;
        for (size_t i = 0; i < bench.WordCount(m); ++i) {
            const uint32_t w = bench.Words(m)[i];
            if (w != 0xEEEEEEEEu) {
                n = w >= low && w <= high ? n + 1 : bench.WordCount(m) + 1;
            }
        }
        return n;
    };
    bool partsRoundTrip = true;
    for (uint32_t i = 0; i < 180; ++i) {
        partsRoundTrip = partsRoundTrip && st[12288 + i] == 0xA0000000u + i;
    }
    Line("optimalPartsRoundTrip", partsRoundTrip && st[12288 + 180] == 0xA0000000u + 12288 + 180);
    // Each box wrote its 180 elements and nothing beside them.
    Line("optimalPartsInPlace", changed(optimalD, 0xA0000000u, 0xA0000000u + 179) == 180 &&
                                    changed(optimalE, 0xA0000000u, 0xA0000000u + 179) == 180);
    Line("multisamplePart", changed(msaaD, 0xC0000000u, 0xC0000000u + uint32_t(bench.WordCount(msaaA))) == 16 * 16 * 4);
    Line("optimalCopy", same(optimalA, optimalB));
    Line("multisampleCopy", same(msaaA, msaaB));
    Line("optimalClear", cleared(optimalC));
    Line("multisampleClear", cleared(msaaC));

    // A clone of the copied multisampled image onto the cleared one, framed
    // by its barriers.
    Line("resetClone", grResetCommandBuffer(cb));
    Line("beginClone", grBeginCommandBuffer(cb, 0));
    grCmdCloneImageData(cb, msaaB.image, 0x1300, msaaC.image, 0x1300);
    Line("endClone", grEndCommandBuffer(cb));
    Line("submitClone", grQueueSubmit(queue, 1, &cb, 2, refs, fence));
    Line("waitClone", grWaitForFences(device, 1, &fence, 1, 5.0f));
    Line("multisampleClone", same(msaaA, msaaC));

    // Integer texels are never averaged: a resolve gives each pixel its
    // first sample. A box of 32 x 32 lands at (10, 20) and writes nothing
    // beside it.
    for (size_t i = 0; i < bench.WordCount(msaaInt); ++i) {
        bench.Words(msaaInt)[i] = 0xD0000000u + static_cast<uint32_t>(i);
    }
    const GR_IMAGE_RESOLVE intBox{{0x1700, 0, 0}, {40, 50}, {0x1700, 0, 0}, {10, 20}, {32, 32}};
    Line("resetIntResolve", grResetCommandBuffer(cb));
    Line("beginIntResolve", grBeginCommandBuffer(cb, 0));
    grCmdResolveImage(cb, msaaInt.image, resolvedInt.image, 1, &intBox);
    Line("endIntResolve", grEndCommandBuffer(cb));
    Line("submitIntResolve", grQueueSubmit(queue, 1, &cb, 2, refs, fence));
    Line("waitIntResolve", grWaitForFences(device, 1, &fence, 1, 5.0f));
    Line("integerResolve",
         changed(resolvedInt, 0xD0000000u, 0xD0000000u + uint32_t(bench.WordCount(msaaInt))) == 32 * 32);

    // Averaging samples goes to the graphics device's resource processing,
    // which records it with its resolve pipelines; the queue runs it.
    const GR_IMAGE_RESOLVE resolve{{0x1700, 0, 0}, {0, 0}, {0x1700, 0, 0}, {0, 0}, {128, 128}};
    Line("resetResolve", grResetCommandBuffer(cb));
    Line("beginResolve", grBeginCommandBuffer(cb, 0));
    grCmdResolveImage(cb, msaaA.image, resolved.image, 1, &resolve);
    Line("endResolve", grEndCommandBuffer(cb));
    Line("submitResolve", grQueueSubmit(queue, 1, &cb, 2, refs, fence));
    Line("waitResolve", grWaitForFences(device, 1, &fence, 1, 5.0f));

    Line("destroyFence", grDestroyObject(fence));
    Line("destroyCmdBuffer", grDestroyObject(cb));
    bench.DestroyAll();
    Line("unmapImages", grUnmapMemory(images));
    Line("unmapStaging", grUnmapMemory(staging));
    Line("freeImages", grFreeMemory(images));
    Line("freeStaging", grFreeMemory(staging));
    return EndGame(device);
}

// A colour target, a depth buffer and a texture as a game makes them at
// load time, on every GPU: each line carries the creation result, then the
// first subresource's layout and the memory requirements.
int Images(GR_UINT32 count, const GR_PHYSICAL_GPU* gpus) {
    struct Kind {
        const char* name;
        GR_FORMAT format;
        GR_FLAGS usage;
        GR_ENUM aspect;
        GR_ENUM tiling;
    };
    // Shader read is usage bit 0, colour target bit 2, depth-stencil bit 3;
    // 0x1500 is linear tiling, 0x1501 optimal.
    const Kind kinds[] = {{"rgba8", {8, 1}, 1u << 0 | 1u << 2, 0x1700, 0x1501},
                          {"rgba8linear", {8, 1}, 1u << 0, 0x1700, 0x1500},
                          {"d16", {13, 7}, 1u << 3, 0x1701, 0x1501},
                          {"bc1", {23, 1}, 1u << 0, 0x1700, 0x1501}};
    for (GR_UINT32 i = 0; i < count; ++i) {
        const GR_DEVICE_CREATE_INFO info{0, nullptr, 0, nullptr, GR_VALIDATION_LEVEL_0, 0};
        GR_DEVICE device = nullptr;
        Line("createDevice", grCreateDevice(gpus[i], &info, &device));
        for (const Kind& k : kinds) {
            const GR_IMAGE_CREATE_INFO ci{0x1401, k.format, 256, 256, 1, 1, 1, 0, k.tiling, k.usage, 0};
            GR_IMAGE image = nullptr;
            const GR_RESULT made = grCreateImage(device, &ci, &image);
            GR_SUBRESOURCE_LAYOUT layout{};
            GR_MEMORY_REQUIREMENTS req{};
            GR_RESULT laid = made;
            GR_RESULT needs = made;
            if (made == GR_RESULT_SUCCESS) {
                const GR_IMAGE_SUBRESOURCE sub{k.aspect, 0, 0};
                GR_SIZE size = sizeof layout;
                laid = grGetImageSubresourceInfo(image, &sub, GR_INFO_TYPE_SUBRESOURCE_LAYOUT, &size, &layout);
                size = sizeof req;
                needs = grGetObjectInfo(image, GR_INFO_TYPE_MEMORY_REQUIREMENTS, &size, &req);
            }
            std::printf(
                "image %u %s %u %u %u offset %llu size %llu rowPitch %llu memory %llu alignment %llu heaps %u\n", i,
                k.name, made, laid, needs, static_cast<unsigned long long>(layout.offset),
                static_cast<unsigned long long>(layout.size), static_cast<unsigned long long>(layout.rowPitch),
                static_cast<unsigned long long>(req.size), static_cast<unsigned long long>(req.alignment),
                req.heapCount);
            if (image != nullptr) {
                Line("destroyImage", grDestroyObject(image));
            }
        }
        Line("destroyDevice", grDestroyDevice(device));
    }
    grLoaderShutdown();
    std::printf("done\n");
    return 0;
}

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    bool leaveOpen = false;
    bool transfer = false;
    const char* computeIl = nullptr;
    DrawPrograms draw;
    bool images = false;
    bool imageTransfer = false;
    const char* engine = "Test Engine";
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--leave-open") == 0) {
            leaveOpen = true;
        } else if (std::strcmp(argv[i], "--compute") == 0 && i + 1 < argc) {
            computeIl = argv[++i];
        } else if (std::strcmp(argv[i], "--draw") == 0 && i + 2 < argc) {
            draw.vs = argv[++i];
            draw.ps = argv[++i];
        } else if (std::strcmp(argv[i], "--target") == 0) {
            draw.intoTarget = true;
        } else if (std::strcmp(argv[i], "--states") == 0) {
            draw.states = true;
        } else if (std::strcmp(argv[i], "--geometry") == 0 && i + 1 < argc) {
            draw.gs = argv[++i];
        } else if (std::strcmp(argv[i], "--tessellation") == 0 && i + 2 < argc) {
            draw.hs = argv[++i];
            draw.ds = argv[++i];
        } else if (std::strcmp(argv[i], "--transfer") == 0) {
            transfer = true;
        } else if (std::strcmp(argv[i], "--image-transfer") == 0) {
            imageTransfer = true;
        } else if (std::strcmp(argv[i], "--image") == 0) {
            images = true;
        } else if (std::strcmp(argv[i], "--engine") == 0 && i + 1 < argc) {
            engine = argv[++i];
        }
    }
    const GR_APPLICATION_INFO app{"Test Game", GrMakeVersion(1, 0, 0), engine, 1, GrMakeVersion(1, 0, 0)};
    GR_UINT32 count = 0;
    GR_PHYSICAL_GPU gpus[GR_MAX_PHYSICAL_GPUS] = {};
    const GR_RESULT init = grLoaderInit(&app, nullptr, &count, gpus);
    Line("init", init);
    if (init != GR_RESULT_SUCCESS) {
        GR_LOADER_MESSAGE m{};
        for (GR_UINT32 i = 0; grLoaderGetMessage(i, &m); ++i) {
            std::printf("message %u %s\n", m.msgCode, m.text);
        }
        return 1;
    }
    if (leaveOpen) {
        return count > 0 ? LeaveOpen(gpus[0]) : 1;
    }
    if (computeIl != nullptr) {
        return count > 0 ? Compute(gpus[0], computeIl) : 1;
    }
    if (draw.vs != nullptr) {
        return count > 0 ? Draw(gpus[0], draw) : 1;
    }
    if (transfer) {
        return count > 0 ? Transfer(gpus[0]) : 1;
    }
    if (imageTransfer) {
        return count > 0 ? ImageTransfer(gpus[0]) : 1;
    }
    if (images) {
        return Images(count, gpus);
    }
    Line("version", grLoaderInterfaceVersion());
    Line("gpus", count);
    for (GR_UINT32 i = 0; i < count; ++i) {
        unsigned char props[320] = {};
        GR_SIZE size = sizeof props;
        Line("properties", grGetGpuInfo(gpus[i], GR_INFO_TYPE_PHYSICAL_GPU_PROPERTIES, &size, props));
        GR_UINT32 deviceId = 0;
        std::memcpy(&deviceId, props + 0x0C, 4);
        Line("deviceId", deviceId);
        Line("dma", grGetExtensionSupport(gpus[i], "GR_DMA_QUEUE"));
        Line("perf", grGetExtensionSupport(gpus[i], "GR_PERF_PROFILE"));
    }
    GR_LOADER_MESSAGE m{};
    for (GR_UINT32 i = 0; grLoaderGetMessage(i, &m); ++i) {
        std::printf("message %u %s\n", m.msgCode, m.text);
    }
    if (count > 0) {
        // A device without queues, and GPU memory the CPU writes through a
        // mapping.
        const GR_DEVICE_CREATE_INFO info{0, nullptr, 0, nullptr, GR_VALIDATION_LEVEL_0, 0};
        GR_DEVICE device = nullptr;
        Line("createDevice", grCreateDevice(gpus[0], &info, &device));
        GR_UINT32 heaps = 0;
        Line("heaps", grGetMemoryHeapCount(device, &heaps) == GR_RESULT_SUCCESS && heaps > 0);
        GR_MEMORY_ALLOC_INFO alloc{};
        alloc.size = 64 * 1024;
        alloc.heapCount = 1;
        alloc.memPriority = 0x1102;
        GR_GPU_MEMORY mem = nullptr;
        Line("allocMemory", grAllocMemory(device, &alloc, &mem));
        void* data = nullptr;
        Line("mapMemory", grMapMemory(mem, 0, &data));
        if (data != nullptr) {
            std::memset(data, 0xA5, 64 * 1024);
        }
        Line("unmapMemory", grUnmapMemory(mem));
        // A device handle where a queue belongs: the stub answers.
        Line("submitOnDevice", grQueueSubmit(device, 0, nullptr, 0, nullptr, nullptr));
        Line("freeMemory", grFreeMemory(mem));
        GR_FLAGS fenceFlags = 0;
        GR_FENCE fence = nullptr;
        Line("createFence", grCreateFence(device, &fenceFlags, &fence));
        Line("fenceStatus", grGetFenceStatus(fence));
        Line("destroyFence", grDestroyObject(fence));
        Line("destroyDevice", grDestroyDevice(device));

        // A device with its universal queue: an empty command buffer goes to
        // the GPU with a fence, and the game waits for it.
        const GR_DEVICE_QUEUE_CREATE_INFO universal{GR_QUEUE_UNIVERSAL, 1};
        const GR_DEVICE_CREATE_INFO withQueue{1, &universal, 0, nullptr, GR_VALIDATION_LEVEL_0, 0};
        Line("createDeviceWithQueue", grCreateDevice(gpus[0], &withQueue, &device));
        GR_QUEUE queue = nullptr;
        Line("getQueue", grGetDeviceQueue(device, GR_QUEUE_UNIVERSAL, 0, &queue));
        const GR_CMD_BUFFER_CREATE_INFO cbInfo{GR_QUEUE_UNIVERSAL, 0};
        GR_CMD_BUFFER cb = nullptr;
        Line("createCmdBuffer", grCreateCommandBuffer(device, &cbInfo, &cb));
        Line("begin", grBeginCommandBuffer(cb, 0));
        Line("end", grEndCommandBuffer(cb));
        Line("createSubmitFence", grCreateFence(device, &fenceFlags, &fence));
        // On null GPUs the null queue says what the GPU would have run.
        NullQueueLog nullLog;
        const bool nullGpu = std::getenv("QVX_NULL_GPU") != nullptr && nullLog.Start();
        Line("submit", grQueueSubmit(queue, 1, &cb, 0, nullptr, fence));
        if (nullGpu) {
            NullQueueLog::PrintSubmission(nullLog.Stop());
        }
        Line("wait", grWaitForFences(device, 1, &fence, 1, 5.0f));
        Line("fenceAfterWait", grGetFenceStatus(fence));
        KernelLog log;
        Line("kernelLog", log.Open());
        if (log.count != nullptr) {
            const std::vector<uint32_t> contexts = log.ContextsWithSubmissions();
            Line("contexts", contexts.size());
            if (!contexts.empty()) {
                log.PrintLastSubmission(contexts.back());
            }
        }
        // Memory the command buffer uses is made known to the kernel with
        // the submission (listed in it, or made resident on the queue around
        // it), and the queue's global set with every one.
        Line("allocReferenced", grAllocMemory(device, &alloc, &mem));
        const GR_MEMORY_REF ref{mem, GR_MEMORY_REF_READ_ONLY};
        Line("globalReferences", grQueueSetGlobalMemReferences(queue, 1, &ref));
        Line("submitWithReference", grQueueSubmit(queue, 1, &cb, 1, &ref, fence));
        Line("waitReferenced", grWaitForFences(device, 1, &fence, 1, 5.0f));
        Line("clearGlobalReferences", grQueueSetGlobalMemReferences(queue, 0, nullptr));
        // A barrier reaches the hardware layer, which says whether it can
        // record one; End reports what it said.
        Line("reset", grResetCommandBuffer(cb));
        Line("beginBarrier", grBeginCommandBuffer(cb, 0));
        const GR_MEMORY_STATE_TRANSITION transitions[] = {
            {mem, GR_MEMORY_STATE_DATA_TRANSFER, GR_MEMORY_STATE_GRAPHICS_SHADER_READ_ONLY, 0, alloc.size},
            {mem, GR_MEMORY_STATE_QUEUE_ATOMIC, GR_MEMORY_STATE_DATA_TRANSFER, 0, alloc.size}};
        grCmdPrepareMemoryRegions(cb, 2, transitions);
        Line("endBarrier", grEndCommandBuffer(cb));
        const bool nullBarrier = nullGpu && nullLog.Start();
        Line("submitBarrier", grQueueSubmit(queue, 1, &cb, 0, nullptr, fence));
        if (nullBarrier) {
            NullQueueLog::PrintSubmission(nullLog.Stop(), "barrier ");
        }
        Line("waitBarrier", grWaitForFences(device, 1, &fence, 1, 5.0f));
        if (log.count != nullptr) {
            const std::vector<uint32_t> contexts = log.ContextsWithSubmissions();
            if (!contexts.empty()) {
                log.PrintLastSubmission(contexts.back(), "barrier ");
            }
        }
        // Two command buffers in one submission: the first one's end chains
        // straight into the second within one IB.
        GR_CMD_BUFFER second = nullptr;
        Line("createSecond", grCreateCommandBuffer(device, &cbInfo, &second));
        Line("resetFirst", grResetCommandBuffer(cb));
        Line("beginFirst", grBeginCommandBuffer(cb, 0));
        Line("endFirst", grEndCommandBuffer(cb));
        Line("beginSecond", grBeginCommandBuffer(second, 0));
        Line("endSecond", grEndCommandBuffer(second));
        const GR_CMD_BUFFER both[] = {cb, second};
        Line("submitTwo", grQueueSubmit(queue, 2, both, 0, nullptr, fence));
        Line("waitTwo", grWaitForFences(device, 1, &fence, 1, 5.0f));
        if (log.count != nullptr) {
            const std::vector<uint32_t> contexts = log.ContextsWithSubmissions();
            if (!contexts.empty()) {
                log.PrintLastSubmission(contexts.back(), "two ");
            }
        }
        // A colour target rendered to, now read by shaders: the barrier
        // waits for the rendering over the image's memory.
        const GR_IMAGE_CREATE_INFO targetInfo{0x1401, {8, 1}, 64, 64, 1, 1, 1, 1, 0x1501, 1u << 0 | 1u << 2, 0};
        GR_IMAGE target = nullptr;
        Line("createTarget", grCreateImage(device, &targetInfo, &target));
        GR_MEMORY_REQUIREMENTS targetNeeds{};
        GR_SIZE needsSize = sizeof targetNeeds;
        Line("targetNeeds", grGetObjectInfo(target, GR_INFO_TYPE_MEMORY_REQUIREMENTS, &needsSize, &targetNeeds));
        GR_MEMORY_ALLOC_INFO targetAlloc = alloc;
        targetAlloc.size = (targetNeeds.size + alloc.size - 1) / alloc.size * alloc.size;
        GR_GPU_MEMORY targetMemory = nullptr;
        Line("allocTarget", grAllocMemory(device, &targetAlloc, &targetMemory));
        Line("bindTarget", grBindObjectMemory(target, targetMemory, 0));
        Line("resetForImage", grResetCommandBuffer(cb));
        Line("beginImageBarrier", grBeginCommandBuffer(cb, 0));
        const GR_IMAGE_STATE_TRANSITION rendered{target, 0x1308, 0x1301, {0x1700, 0, 1, 0, 1}};
        grCmdPrepareImages(cb, 1, &rendered);
        Line("endImageBarrier", grEndCommandBuffer(cb));
        Line("submitImageBarrier", grQueueSubmit(queue, 1, &cb, 0, nullptr, fence));
        Line("waitImageBarrier", grWaitForFences(device, 1, &fence, 1, 5.0f));
        if (log.count != nullptr) {
            const std::vector<uint32_t> contexts = log.ContextsWithSubmissions();
            if (!contexts.empty()) {
                log.PrintLastSubmission(contexts.back(), "imageBarrier ");
            }
        }
        Line("destroyTarget", grDestroyObject(target));
        Line("freeTarget", grFreeMemory(targetMemory));
        Line("destroySecond", grDestroyObject(second));
        Line("freeReferenced", grFreeMemory(mem));
        Line("destroyCmdBuffer", grDestroyObject(cb));
        Line("destroySubmitFence", grDestroyObject(fence));
        Line("destroyDeviceWithQueue", grDestroyDevice(device));
    }
    grLoaderShutdown();
    Line("afterShutdown",
         grGetGpuInfo(count > 0 ? gpus[0] : nullptr, GR_INFO_TYPE_PHYSICAL_GPU_PROPERTIES, nullptr, nullptr));
    std::printf("done\n");
    return 0;
}
