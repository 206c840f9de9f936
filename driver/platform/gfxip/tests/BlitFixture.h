/*
 * Runs the blit manager against a fake hardware layer and turns what it does into text lines and
 * saved records that tests can compare. The base fixture registers the layer, builds the device
 * over it and exposes a blit manager; Run then gives an operation a fresh recording command buffer
 * and returns its log. Graphics and compute calls write to that same log, so their relative order
 * is kept. Creation, view and sampler records go to globals, because the hooks that fill them are
 * plain functions with no fixture argument.
 */
#pragma once
// The blit manager's test bench: test pipelines and states of a hardware
// layer, a command buffer that records what the blit manager asks of it, and
// a newest-generation device with two GPU memories.
#include "TestDoubles.h"
#include "core/GpuMemory.h"
#include "gfxip/BlitImage.h"
#include "gfxip/BlitManager.h"
#include "gfxip/DescriptorRecords.h"
#include "gfxip/DescriptorWriters.h"
#include "gfxip/HwLayer.h"
#include "gfxip/NewestDevice.h"
#include "core/VirtualLinearAllocator.h"
#include "gfxip/StateCreateInfo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace ::Platform;
using namespace GfxIp;

// ---- Test pipelines and states of a hardware layer ----

struct TestPipeline final : InternalPipeline {
    // The slot number is the pipeline's identity in the log: a bind is printed with it, as in
    // "bind 0 76".
    TestPipeline(uint32_t index, uint32_t x, uint32_t y, uint32_t z) : index(index), x(x), y(y), z(z) {}
    // The group counts in a dispatch depend on these sizes: with 64 threads in x, a width of 100
    // is recorded as 2 groups.
    void ThreadsPerGroup(uint32_t* px, uint32_t* py, uint32_t* pz) const override {
        *px = x;
        *py = y;
        *pz = z;
    }
    uint32_t index, x, y, z;
};

// Holds no data; StateName tells states apart by address alone.
struct TestState final : InternalObject {};

// A pipeline that is a client pipeline first, as the newest generation's
// compute pipeline is: its internal base does not start the allocation.
struct ClientSide {
    // The virtual destructor and the array give this base a size of its own, which pushes the
    // InternalPipeline part to a non-zero offset.
    virtual ~ClientSide() = default;
    uint64_t words[3] = {};
};
// Not for tests that bind a compute pipeline: CmdBindPipeline casts to TestPipeline and reads an
// index that this type lacks.
struct TwoBasePipeline final : ClientSide, InternalPipeline {
    void ThreadsPerGroup(uint32_t* x, uint32_t* y, uint32_t* z) const override { *x = *y = *z = 1; }
};

// Switches the layer's functions obey and the records they leave. SetUp assigns a fresh value to
// the whole global, so a switch set earlier than that is lost.
struct LayerControl {
    // CreatePipelines asks about slots with this level and not with the chip's own, which SetUp
    // puts at 5 as well; a test that changes one has to keep the other in step.
    uint32_t gfxLevel = 5;
    int failStateAt = -1; // the n-th state construction fails
    int states = 0;
    std::vector<DepthStencilStateCreateInfo> depthStencil;
    std::vector<MsaaStateCreateInfo> msaa;
    std::vector<uint32_t> missing; // compute slots left empty
    std::vector<uint32_t> missingGraphics;
    bool twoBaseCompute = false; // compute slots hold TwoBasePipelines
    std::vector<ColorTargetViewCreateInfo> colorViews;
    std::vector<ColorTargetViewInternalInfo> colorViewFlags;
    std::vector<DepthStencilViewCreateInfo> depthViews;
    std::vector<DepthStencilViewInternalInfo> depthViewFlags;
};
LayerControl g_layer;

// Group sizes: 64 x 1 x 1, 8 x 8 x 1 for the 2D typed copy, 4 x 4 x 4 for 3D.
Result CreatePipelines(GfxIp::Device* device, InternalPipeline** compute, InternalPipeline** graphics) {
    const AllocCallbacks& cb = device->GetPlatformDevice()->GetAllocCallbacks();
    for (uint32_t i = 0; i < ComputePipelineCount; ++i) {
        // A slot that the chip level lacks or the test lists is skipped without a write, and the
        // function still reports success, so the entry keeps whatever the caller put there.
        bool missing = !ChipHasComputePipeline(g_layer.gfxLevel, i);
        for (uint32_t m : g_layer.missing) {
            missing = missing || m == i;
        }
        if (missing) {
            continue;
        }
        const uint32_t x = i == 25 ? 8 : (i == 26 ? 4 : 64);
        const uint32_t y = i == 25 ? 8 : (i == 26 ? 4 : 1);
        const uint32_t z = i == 26 ? 4 : 1;
        if (g_layer.twoBaseCompute) {
            compute[i] = New<TwoBasePipeline>(cb, AllocInternal);
        } else {
            compute[i] = New<TestPipeline>(cb, AllocInternal, i, x, y, z);
        }
    }
    for (uint32_t i = 0; i < GraphicsPipelineCount; ++i) {
        bool missing = false;
        for (uint32_t m : g_layer.missingGraphics) {
            missing = missing || m == i;
        }
        if (!missing) {
            graphics[i] = New<TestPipeline>(cb, AllocInternal, i, 1, 1, 1);
        }
    }
    return Success;
}

// Target views remember their create records; the view's number is its
// place among the views made.
struct TestView final : InternalObject {
    explicit TestView(uint32_t number) : number(number) {}
    uint32_t number;
};

// Copies both records before building the view, so size() - 1 is the number of this very view and
// the first one gets 0. The object goes into storage the caller supplies, whose size MakeLayer
// states.
Result ConstructColorView(void* placement, GfxIp::Device*, const void* info, const void* extra, void** object) {
    g_layer.colorViews.push_back(*static_cast<const ColorTargetViewCreateInfo*>(info));
    g_layer.colorViewFlags.push_back(*static_cast<const ColorTargetViewInternalInfo*>(extra));
    *object = new (placement) TestView(static_cast<uint32_t>(g_layer.colorViews.size() - 1));
    return Success;
}

// Depth views are numbered in their own list, so c0 and d0 can stand in one target line for
// different views.
Result ConstructDepthView(void* placement, GfxIp::Device*, const void* info, const void* extra, void** object) {
    g_layer.depthViews.push_back(*static_cast<const DepthStencilViewCreateInfo*>(info));
    g_layer.depthViewFlags.push_back(*static_cast<const DepthStencilViewInternalInfo*>(extra));
    *object = new (placement) TestView(static_cast<uint32_t>(g_layer.depthViews.size() - 1));
    return Success;
}

// One body serves the three state kinds; Info merely selects the list that keeps the create
// record.
template <typename Info>
Result ConstructState(void* placement, GfxIp::Device*, const void* info, const void*, void** object) {
    // The counter moves on even when construction fails. With failStateAt at 2 the first two
    // states succeed, the third fails and the fourth succeeds again; -1 matches no count.
    if (g_layer.states++ == g_layer.failStateAt) {
        return ErrorOutOfGpuMemory;
    }
    // Blend states match neither branch and leave no record.
    if constexpr (std::is_same_v<Info, DepthStencilStateCreateInfo>) {
        g_layer.depthStencil.push_back(*static_cast<const Info*>(info));
    } else if constexpr (std::is_same_v<Info, MsaaStateCreateInfo>) {
        g_layer.msaa.push_back(*static_cast<const Info*>(info));
    }
    *object = new (placement) TestState();
    return Success;
}

// Each size must be that of the type its function builds, since the object is placed in storage
// the caller provides. Entries not named here stay zeroed.
HwLayer MakeLayer() {
    HwLayer layer = {};
    layer.objects[uint32_t(HwObject::DepthStencilState)] = {sizeof(TestState),
                                                            &ConstructState<DepthStencilStateCreateInfo>};
    layer.objects[uint32_t(HwObject::ColorBlendState)] = {sizeof(TestState),
                                                          &ConstructState<ColorBlendStateCreateInfo>};
    layer.objects[uint32_t(HwObject::MsaaState)] = {sizeof(TestState), &ConstructState<MsaaStateCreateInfo>};
    layer.objects[uint32_t(HwObject::ColorTargetView)] = {sizeof(TestView), &ConstructColorView};
    layer.objects[uint32_t(HwObject::DepthStencilView)] = {sizeof(TestView), &ConstructDepthView};
    layer.createInternalPipelines = &CreatePipelines;
    return layer;
}

// ---- A command buffer that records what the blit manager asks of it ----

struct RecordingCmdBuffer;

// The draw side; states are named after the blit manager's own objects.
struct RecordingGraphics final : BlitGraphicsCmdBuffer {
    explicit RecordingGraphics(RecordingCmdBuffer* owner) : owner(owner) {}
    std::ostringstream& Log();
    // Finds the name by comparing the pointer with the blit manager's states: depth-stencil
    // numbers from 1, then the MSAA pairs, then blend. Without a blit manager a non-null state can
    // be called nothing but "other".
    std::string StateName(const InternalObject* state) const {
        if (blit != nullptr) {
            for (uint32_t n = 1; n <= BlitManager::DepthStencilStateCount; ++n) {
                if (state == blit->DepthStencilState(n)) {
                    return "ds " + std::to_string(n);
                }
            }
            // s runs through 1, 2, 4, 8, 16 and f through 1, 2, 4, 8, so a name such as "msaa 4 2"
            // gives both arguments of the lookup that matched.
            for (uint32_t s = 1; s <= 16; s *= 2) {
                for (uint32_t f = 1; f <= 8; f *= 2) {
                    if (state == blit->MsaaState(s, f)) {
                        return "msaa " + std::to_string(s) + " " + std::to_string(f);
                    }
                }
            }
            if (state == blit->BlendState()) {
                return "blend";
            }
        }
        return state == nullptr ? "none" : "other";
    }
    void CmdSaveGraphicsState() override { Log() << "gsave"; }
    void CmdRestoreGraphicsState() override { Log() << "grestore"; }
    void CmdBindMsaaState(const InternalObject* state) override { Log() << "bind " << StateName(state); }
    void CmdBindColorBlendState(const InternalObject* state) override { Log() << "bind " << StateName(state); }
    void CmdBindDepthStencilState(const InternalObject* state) override { Log() << "bind " << StateName(state); }
    void CmdSetInputAssemblyState(const InputAssemblyStateParams& p) override { Log() << "topology " << p.topology; }
    void CmdSetTriangleRasterState(const TriangleRasterStateParams& p) override {
        Log() << "raster " << p.fillMode << " " << p.cullMode << " " << p.frontFace;
    }
    void CmdSetPointLineRasterState(const PointLineRasterStateParams& p) override {
        Log() << "pointline " << p.pointSize << " " << p.lineWidth;
    }
    // Floats are printed in the stream's default form of six significant digits, so 1.0f appears
    // as 1 and finer differences vanish.
    void CmdSetDepthBiasState(const DepthBiasParams& p) override {
        Log() << "bias " << p.depthBias << " " << p.depthBiasClamp << " " << p.slopeScaledDepthBias;
    }
    void CmdSetStencilRefMasks(const StencilRefMaskParams& p) override {
        auto& line = Log() << "stencil";
        for (uint8_t v : p.values) {
            // Widened because a stream prints a uint8_t as a character.
            line << " " << uint32_t{v};
        }
        line << " / " << uint32_t{p.updateMask};
    }
    void CmdSetMsaaQuadSamplePattern(uint32_t samples, const MsaaQuadSamplePattern&) override {
        Log() << "pattern " << samples;
    }
    void CmdSetViewports(const ViewportParams& p) override {
        auto& line = Log() << "viewports";
        for (uint32_t i = 0; i < p.count; ++i) {
            const auto& v = p.viewports[i];
            line << " " << v.originX << "," << v.originY << "," << v.width << "," << v.height;
        }
        // The four values of the tail are kept out of the log, and a later call replaces them.
        viewportTail.assign(p.tail, p.tail + 4);
    }
    void CmdSetScissorRects(const ScissorRectParams& p) override {
        auto& line = Log() << "scissors";
        for (uint32_t i = 0; i < p.count; ++i) {
            const auto& r = p.scissors[i];
            line << " " << r.x << "," << r.y << "," << r.width << "," << r.height;
        }
    }
    void CmdSetPredication(const PredicationParams& p) override {
        if (p.memory == nullptr) {
            Log() << "predication off";
        } else {
            Log() << "predication " << p.offset << " " << p.predicateType << " " << p.polarity;
        }
    }
    void CmdBindTargets(const BindTargetParams& p) override {
        auto& line = Log() << "targets";
        // Targets are cast to TestView, so they must come from this layer's construct functions. A
        // counted colour target needs a view, while a null depth view means there is none. Layouts
        // are in hex, and std::dec puts the stream back for the numbers that follow.
        for (uint32_t i = 0; i < p.colorTargetCount; ++i) {
            line << " c" << reinterpret_cast<const TestView*>(p.colorTargets[i].view)->number << "@" << std::hex
                 << p.colorTargets[i].layout << std::dec;
        }
        if (p.depthTarget.view != nullptr) {
            line << " d" << reinterpret_cast<const TestView*>(p.depthTarget.view)->number << "@" << std::hex
                 << p.depthTarget.depthLayout << "," << p.depthTarget.stencilLayout << std::dec;
        }
        if (p.colorTargetCount == 0 && p.depthTarget.view == nullptr) {
            line << " none";
        }
    }
    void CmdDraw(uint32_t firstVertex, uint32_t vertexCount, uint32_t firstInstance, uint32_t instances) override {
        Log() << "draw " << firstVertex << " " << vertexCount << " " << firstInstance << " " << instances;
    }
    void OverrideColorExportFormat(const SwizzledFormat& format, uint32_t slot) override {
        Log() << "export " << format.format << " at " << slot;
    }
    bool ClientPredicationActive() const override { return clientPredication; }
    VirtualLinearAllocator* LinearAllocator() override { return allocator; }

    RecordingCmdBuffer* owner;
    const BlitManager* blit = nullptr;
    VirtualLinearAllocator* allocator = nullptr;
    bool clientPredication = false;
    std::vector<float> viewportTail;
};

struct RecordingCmdBuffer final : BlitCmdBuffer {
    void CmdSaveComputeState(uint32_t flags) override { Log() << "save " << flags; }
    void CmdRestoreComputeState(uint32_t flags) override { Log() << "restore " << flags; }
    void CmdBindPipeline(PipelineBindPoint point, const InternalPipeline* p) override {
        Log() << "bind " << point << " " << static_cast<const TestPipeline*>(p)->index;
    }
    // The block starts as 0xEEEEEEEE, so a dword the blit manager leaves out shows in the result.
    // Its address stays good while later blocks are added: growth of the outer vector moves the
    // inner vectors, but not their heap buffers.
    uint32_t* AllocateEmbeddedUserData(uint32_t dwords, uint32_t align, PipelineBindPoint point,
                                       uint32_t entry) override {
        Log() << "embedded " << dwords << " align " << align << " at " << point << ":" << entry;
        embedded.emplace_back(dwords, 0xEEEEEEEEu);
        return embedded.back().data();
    }
    void CmdSetUserData(PipelineBindPoint point, uint32_t first, uint32_t count, const uint32_t* values) override {
        auto& line = Log() << "userdata " << point << ":" << first;
        for (uint32_t i = 0; i < count; ++i) {
            line << " " << values[i];
        }
        userData.emplace_back(values, values + count);
    }
    void CmdDispatch(uint32_t x, uint32_t y, uint32_t z) override { Log() << "dispatch " << x << " " << y << " " << z; }
    void BeginTransferWindows(const GpuMemory*, uint32_t count, const uint64_t*) override {
        Log() << "windows " << count;
    }
    void SetTransferWindow(uint64_t base) override { Log() << "window " << base; }
    void EndTransferWindows() override { Log() << "end windows"; }
    void SetRecordedStatus(Result status) override {
        Log() << "status " << status;
        this->status = status;
    }

    // A transition reads [source>destination caches, followed for an image by aspect/first
    // slice+slice count and old>new layout in hex]. Mip levels are not printed.
    void CmdBarrier(const BarrierInfo& b) override {
        auto& line = Log() << "barrier " << b.waitPoint << " " << std::hex << b.reason << std::dec;
        for (uint32_t i = 0; i < b.pipePointWaitCount; ++i) {
            line << " pipe " << b.pipePoints[i];
        }
        for (uint32_t i = 0; i < b.transitionCount; ++i) {
            const BarrierTransition& t = b.transitions[i];
            line << " [" << t.srcCacheMask << ">" << t.dstCacheMask;
            if (t.image != nullptr) {
                line << " " << t.range.aspect << "/" << t.range.baseArraySlice << "+" << t.range.arraySize << " "
                     << std::hex << t.oldLayout << ">" << t.newLayout << std::dec;
            }
            line << "]";
        }
    }
    uint32_t EngineType() const override { return engineType; }
    bool IsComputeCapable() const override { return computeCapable; }
    // A null answer tells the blit manager that this buffer cannot draw; a test gets one unless
    // its fixture sets graphicsCapable.
    BlitGraphicsCmdBuffer* Graphics() override { return graphicsCapable ? &graphics : nullptr; }

    // Starts a new line per call. The reference holds until the next Log(), because growing the
    // vector moves the streams, so a caller finishes one line before starting another.
    std::ostringstream& Log() {
        lines.emplace_back();
        return lines.back();
    }
    std::vector<std::string> Lines() const {
        std::vector<std::string> out;
        for (const auto& l : lines) {
            out.push_back(l.str());
        }
        return out;
    }

    std::vector<std::ostringstream> lines;
    // One block per allocation, in call order, so block 1 of an RGB to two-plane conversion is the
    // chroma plane.
    std::vector<std::vector<uint32_t>> embedded;
    std::vector<std::vector<uint32_t>> userData;
    Result status = Success;
    uint32_t engineType = 0;
    bool computeCapable = true;
    bool graphicsCapable = false;
    // Holds a pointer back to this object, so a command buffer has to stay where it was built; Run
    // keeps it as a local and passes its address.
    RecordingGraphics graphics{this};
};

inline std::ostringstream& RecordingGraphics::Log() { return owner->Log(); }

// Descriptor writers that keep the view records and mark each descriptor
// with 0xD0000000 | the record's number.
std::vector<ImageViewInfo> g_imageViews;
std::vector<FmaskViewInfo> g_fmaskViews;

// Descriptors are eight dwords apart and only the first dword is written; in embedded data the
// other seven keep 0xEEEEEEEE. The mark is taken before the push, so the first record after a
// clear is 0xD0000000.
void RecordImageViews(const ::Platform::Device*, uint32_t count, const void* views, void* out) {
    for (uint32_t i = 0; i < count; ++i) {
        static_cast<uint32_t*>(out)[8 * i] = 0xD0000000u | static_cast<uint32_t>(g_imageViews.size());
        g_imageViews.push_back(static_cast<const ImageViewInfo*>(views)[i]);
    }
}

void RecordFmaskViews(const ::Platform::Device*, uint32_t count, const void* views, void* out) {
    for (uint32_t i = 0; i < count; ++i) {
        static_cast<uint32_t*>(out)[8 * i] = 0xF0000000u | static_cast<uint32_t>(g_fmaskViews.size());
        g_fmaskViews.push_back(static_cast<const FmaskViewInfo*>(views)[i]);
    }
}

// Base fixture. A test sets the capability members before calling Run, which copies them into the
// command buffer, and afterwards reads the results from `last`, lastUserData, lastStatus and
// viewportTail.
class BlitManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(f.device, nullptr);
        g_layer = {};
        layer = MakeLayer();
        // The registry is given the address of a member, so TearDown must unregister it before the
        // fixture goes.
        RegisterHwLayer(GfxIpFamilyNewest, &layer);
        ChipProperties& chip = f.device->ChipProps();
        chip.gfxIpLevel = 5;
        chip.descriptorSizes[0] = 16;
        chip.descriptorSizes[1] = 32;
        // Buffer descriptors come from the device's own writers, so tests see real descriptor
        // words there, while image and fmask descriptors are the marks of the recorders.
        f.device->createTypedBufferViewSrds = &Ardo4::WriteTypedBufferDescriptors;
        f.device->createUntypedBufferViewSrds = &Ardo4::WriteUntypedBufferDescriptors;
        f.device->createImageViewSrds = &RecordImageViews;
        f.device->createFmaskViewSrds = &RecordFmaskViews;
        g_imageViews.clear();
        g_fmaskViews.clear();
        linearAllocator = std::make_unique<VirtualLinearAllocator>(1u << 20);
        ASSERT_EQ(linearAllocator->Init(), Success);
        // Raw storage with placement new: the unique_ptr frees the bytes but does not run ~Device,
        // which TearDown calls itself.
        storage.reset(new unsigned char[sizeof(Ardo4::Device)]);
        gfx = new (storage.get()) Ardo4::Device(f.device);
        ASSERT_EQ(gfx->EarlyInit(), Success);
        blit = gfx->GetBlitManager();
        GpuMemoryCreateInfo info = {};
        info.size = 0x10000;
        info.heapCount = 1;
        info.heaps[0] = GpuHeapSysUswc;
        // By reference for two reasons: CreateGpuMemory stores its result in the array, and the
        // address tells the third element from the rest.
        for (GpuMemory*& m : memories) {
            // The third one the copy engines reach through the transfer window.
            info.flags = &m == &memories[2] ? 1u << 3 : 0;
            Result r = ErrorUnknown;
            // The device states how many bytes the object needs, and storageMem keeps them until
            // the fixture is destroyed, after TearDown has called Destroy.
            storageMem.emplace_back(new unsigned char[f.device->GetGpuMemorySize(info, &r)]);
            ASSERT_EQ(f.device->CreateGpuMemory(info, storageMem.back().get(), &m), Success);
        }
    }
    // The null checks cover a SetUp that stopped at a failed assertion. Memories go first, then
    // the internal objects, then the device, and the layer is unregistered last.
    void TearDown() override {
        for (GpuMemory* m : memories) {
            if (m != nullptr) {
                m->Destroy();
            }
        }
        if (gfx != nullptr) {
            gfx->DestroyInternalObjects();
            gfx->~Device();
        }
        RegisterHwLayer(GfxIpFamilyNewest, nullptr);
    }
    // Gives the operation a fresh command buffer, so no log or block carries over from an earlier
    // call, then replaces the saved results. The log is built from `lines`, which the moves do not
    // touch.
    std::vector<std::string> Run(auto&& op) {
        RecordingCmdBuffer cb;
        cb.graphicsCapable = graphicsCapable;
        cb.engineType = engineType;
        cb.computeCapable = computeCapable;
        cb.graphics.blit = blit;
        cb.graphics.allocator = linearAllocator.get();
        cb.graphics.clientPredication = clientPredication;
        op(&cb);
        viewportTail = cb.graphics.viewportTail;
        last = std::move(cb.embedded);
        lastUserData = std::move(cb.userData);
        lastStatus = cb.status;
        return cb.Lines();
    }

    TestDoubles::DeviceFixture f;
    HwLayer layer = {};
    bool graphicsCapable = false;
    uint32_t engineType = 0;
    bool computeCapable = true;
    bool clientPredication = false;
    std::unique_ptr<VirtualLinearAllocator> linearAllocator;
    std::vector<float> viewportTail;
    std::unique_ptr<unsigned char[]> storage;
    std::vector<std::unique_ptr<unsigned char[]>> storageMem;
    Ardo4::Device* gfx = nullptr;
    BlitManager* blit = nullptr;
    GpuMemory* memories[3] = {};
    std::vector<std::vector<uint32_t>> last;
    std::vector<std::vector<uint32_t>> lastUserData;
    Result lastStatus = Success;
};

using Lines = std::vector<std::string>;

// An image as the blit manager reads it: one format for every subresource
// and a linear layout for the transfer-window splitting.
struct TestImage final : BlitImage {
    // One sample, four mips and six slices, so a box of two slices starting at 2 or 3 fits. The
    // members are open, and a test changes what it needs after construction.
    TestImage(uint32_t format, Extent3d extent, uint32_t viewType = 1) : viewType(viewType) {
        info.imageType = viewType;
        info.format = {format, {2, 3, 4, 5}};
        info.extent = extent;
        info.mipLevels = 4;
        info.arraySize = 6;
        info.samples = info.fragments = 1;
        info.tiling = 1;
    }
    const BlitImageInfo& Info() const override { return info; }
    // Ignores the subresource, so the planes of a YUV image report the image's own format too.
    SwizzledFormat SubresourceFormat(const Subresource&) const override { return info.format; }
    uint32_t ViewType() const override { return viewType; }
    bool IsFormatReplaceable(const Subresource&, ImageLayout layout) const override {
        lastLayout = layout;
        return replaceable;
    }
    const GpuMemory* BoundMemory() const override { return memory; }
    uint64_t MultisampleMaskSize() const override { return maskSize; }
    const void* DescriptorImage() const override { return this; }
    // The list is indexed by mip; mips past its end, and so every mip when the list is empty, are
    // cleared by dispatch.
    ClearMethod SubresourceClearMethod(const Subresource& s) const override {
        return s.mipLevel < clearMethods.size() ? clearMethods[s.mipLevel] : ClearByDispatch;
    }
    uint32_t ResolveMethods() const override { return resolveMethods; }
    // The colour is kept even when the answer is no, so a test can check what was offered.
    bool CanFastClearColor(BlitCmdBuffer*, ImageLayout, const uint32_t color[4], const SubresRange&) const override {
        lastFastColor.assign(color, color + 4);
        return fastClear;
    }
    bool CanFastClearDepthStencil(ImageLayout, ImageLayout, float, uint8_t, const SubresRange& r) const override {
        return r.baseMipLevel < fastRanges.size() && fastRanges[r.baseMipLevel];
    }
    bool MipHasMetadata(uint32_t mip) const override { return mip < metadataMips.size() && metadataMips[mip]; }
    bool NeedsMetadataFixUp() const override { return metadataFixUp; }
    // Gives a tightly packed layout of the base level for whatever subresource is asked. At 4
    // bytes per element, 128 by 64 gives a row pitch of 512 and a depth pitch of 32768. Without
    // bound memory the address is 0.
    bool Layout(const Subresource&, SubresourceLayout* out) const override {
        *out = {};
        out->bytesPerElement = GetFormatInfo(info.format.format)->bitsPerElement / 8;
        out->rowPitch = uint64_t{info.extent.width} * out->bytesPerElement;
        out->depthPitch = out->rowPitch * info.extent.height;
        out->extent = out->paddedExtent = info.extent;
        out->linear = true;
        out->imageAddress = memory != nullptr ? memory->GpuVirtAddr() : 0;
        return true;
    }

    BlitImageInfo info = {};
    uint32_t viewType;
    bool replaceable = false;
    const GpuMemory* memory = nullptr;
    uint64_t maskSize = 0;
    mutable ImageLayout lastLayout = 0;
    std::vector<ClearMethod> clearMethods;
    uint32_t resolveMethods = ResolveMethod::Compute;
    bool fastClear = false;
    mutable std::vector<uint32_t> lastFastColor;
    std::vector<bool> fastRanges; // by the range's first mip
    std::vector<bool> metadataMips;
    bool metadataFixUp = false;
};

// A generation's blit manager as the tests need it: colour pipelines by
// family and slot, and the layer's operations written into the log.
struct LayerBlitManager final : BlitManager {
    using BlitManager::BlitManager;
    static std::ostringstream& Log(BlitCmdBuffer* cb) { return static_cast<RecordingCmdBuffer*>(cb)->Log(); }
    // Maps the pair to a graphics slot in steps of eight: family 3 with slot 2 is pipeline 19. The
    // format has no influence.
    const InternalPipeline* GetColorPipeline(uint32_t family, uint32_t slot, const SwizzledFormat&) const override {
        return GraphicsPipeline(family + 8 * slot);
    }
    void FastClearColor(BlitCmdBuffer* cb, const BlitImage&, const uint32_t color[4],
                        const SubresRange& range) const override {
        Log(cb) << "fast clear " << range.baseMipLevel << "+" << range.mipLevelCount << " colour " << color[0];
    }
    // Reads ranges[0] for the log, so count has to be at least 1.
    void FastClearDepthStencil(BlitCmdBuffer* cb, const BlitImage&, ImageLayout, ImageLayout, float, uint8_t,
                               uint32_t count, const SubresRange* ranges, bool fast, bool barriers, uint32_t boxCount,
                               const ClearBox*) const override {
        Log(cb) << "ds clear " << count << " from " << ranges[0].baseMipLevel << " fast " << fast << " barriers "
                << barriers << " boxes " << boxCount;
    }
    uint32_t GetTargetFlushMask(BlitCmdBuffer*, const InternalPipeline*, const BlitImage&,
                                uint32_t bits) const override {
        return bits;
    }
    void FlushAfterDraw(BlitCmdBuffer* cb, uint32_t mask) const override { Log(cb) << "flush " << mask; }
    // A descriptor here is simply a SubresRange that the test passes by address, and the format is
    // fixed. Null gives false and leaves both outputs unwritten.
    bool DecodeImageViewDescriptor(const void* descriptor, SwizzledFormat* format, SubresRange* range) const override {
        if (descriptor == nullptr) {
            return false;
        }
        *format = {32, {2, 3, 4, 5}};
        *range = *static_cast<const SubresRange*>(descriptor);
        return true;
    }
    bool CanResolveFixedFunction(const BlitImage&, const BlitImage&, ResolveMode, uint32_t,
                                 const ResolveRegion*) const override {
        return fixedFunction;
    }
    bool CanResolveDepthStencilByDraw(const BlitImage&, const BlitImage&, uint32_t,
                                      const ResolveRegion*) const override {
        return depthStencilByDraw;
    }
    void FixUpAfterDepthStencilResolve(BlitCmdBuffer* cb, const BlitImage&, const BlitImage&, uint32_t count,
                                       const ResolveRegion*) const override {
        Log(cb) << "fix up resolve " << count;
    }
    void FixUpDestinationMetadata(BlitCmdBuffer* cb, const BlitImage&, const SubresRange& r) const override {
        Log(cb) << "fix up " << r.baseMipLevel << " " << r.baseArraySlice << "+" << r.arraySize;
    }
    void FixUpAfterOptimizedMsaaCopy(BlitCmdBuffer* cb, const BlitImage&, const BlitImage&, uint32_t count,
                                     const ImageCopyRegion*, uint32_t) const override {
        Log(cb) << "fix up copy " << count;
    }

    // Switches a test sets to steer which resolve path is reported as possible.
    bool fixedFunction = false;
    bool depthStencilByDraw = false;
};

// The bench with a generation's blit manager and graphics-capable command
// buffers.
// A generation's blit manager that decodes its own buffer descriptors.
struct DecodingBlitManager final : BlitManager {
    using BlitManager::BlitManager;
    // Reads the descriptor as two 64-bit words, address then range, so a test can hand in a plain
    // array. Format 72 is reported for any input.
    bool DecodeBufferViewDescriptor(const void* descriptor, uint64_t* address, uint64_t* range,
                                    SwizzledFormat* format) const override {
        const auto* d = static_cast<const uint64_t*>(descriptor);
        *address = d[0];
        *range = d[1];
        *format = {72, {2, 0, 0, 1}};
        return true;
    }
};

class BlitDrawTest : public BlitManagerTest {
protected:
    void SetUp() override {
        BlitManagerTest::SetUp();
        // A second blit manager over the same device. The slot size is set before Init, and `blit`
        // is redirected so that Run and StateName work with this manager's states.
        generation = std::make_unique<LayerBlitManager>(gfx);
        generation->SetDescriptorSlotDwords(8);
        ASSERT_EQ(generation->Init(), Success);
        blit = generation.get();
        graphicsCapable = true;
    }
    void TearDown() override {
        // These objects are released while the device still exists; the base TearDown destroys it.
        generation->DestroyInternalObjects();
        BlitManagerTest::TearDown();
    }
    // The lines from the first one starting with `from`.
    static std::vector<std::string> From(const std::vector<std::string>& lines, const std::string& from) {
        // rfind with position 0 can match at the start alone, which makes it a prefix test. The
        // result runs from the match to the end, or is empty if nothing matches.
        for (size_t i = 0; i < lines.size(); ++i) {
            if (lines[i].rfind(from, 0) == 0) {
                return {lines.begin() + static_cast<std::ptrdiff_t>(i), lines.end()};
            }
        }
        return {};
    }

    std::unique_ptr<LayerBlitManager> generation;
};

// Samplers the device writes are kept too, each marked 0x5A000000 | its
// number; the blit manager is initialised over them.
std::vector<SamplerInfo> g_samplers;

// Samplers are four dwords apart, not eight. Here the push comes first, so the number is size() -
// 1.
void RecordSamplers(const ::Platform::Device*, uint32_t count, const void* samplers, void* out) {
    for (uint32_t i = 0; i < count; ++i) {
        g_samplers.push_back(static_cast<const SamplerInfo*>(samplers)[i]);
        static_cast<uint32_t*>(out)[4 * i] = 0x5A000000u | static_cast<uint32_t>(g_samplers.size() - 1);
    }
}

class SamplingBlitTest : public BlitManagerTest {
protected:
    void SetUp() override {
        BlitManagerTest::SetUp();
        g_samplers.clear();
        f.device->createSamplerSrds = &RecordSamplers;
        ASSERT_EQ(blit->Init(), Success);
    }
};

// A constant dword read as the float it holds.
inline float AsFloat(uint32_t bits) {
    float f;
    // Copying the bytes avoids the undefined behaviour of reading a uint32_t through a float
    // pointer.
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

} // namespace
