// The core's graphics-engine command buffers reach the blit manager through
// the graphics device: a forwarded fill records the blit manager's dispatch.
#include "BlitFixture.h"

#include "core/ComputeCmdBuffer.h"
#include "core/GfxCmdStream.h"

#include <cstring>
#include <functional>

namespace {

// A stream nothing is recorded into: the blit side below takes the work.
class IdleStream final : public GfxCmdStream {
public:
    explicit IdleStream(::Platform::Device* device)
        : GfxCmdStream(device, nullptr, EngineTypeCompute, 0, 4, 0, 4, false, false) {}
    uint32_t WriteNop(uint32_t, uint32_t*) override { return 0; }
    uint32_t WriteConditionalCall(uint32_t, uint64_t, uint64_t, uint64_t, uint32_t*) override { return 0; }
    uint32_t WriteCall(uint64_t, uint32_t, uint32_t, bool, uint32_t*) override { return 0; }
    void PatchConditionalCall(const PendingPatch&, uint64_t, uint32_t) override {}
};

class PlainCompute : public ComputeCmdBuffer {
public:
    explicit PlainCompute(::Platform::Device* device, GfxCmdStream* stream)
        : ComputeCmdBuffer(device, CmdBufferCreateInfo{nullptr, QueueTypeCompute, EngineTypeCompute, 0}, nullptr,
                           stream) {}
    Result AddPreamble() override { return Success; }
    void WriteEventCmd(GpuMemory*, uint64_t, uint32_t, uint32_t) override {}
};

// A compute command buffer whose blit side is the fixture's recorder.
class BlitCompute final : public PlainCompute, public BlitCmdBuffer {
public:
    using PlainCompute::PlainCompute;
    void CmdSaveComputeState(uint32_t flags) override { rec.CmdSaveComputeState(flags); }
    void CmdRestoreComputeState(uint32_t flags) override { rec.CmdRestoreComputeState(flags); }
    void CmdBindPipeline(PipelineBindPoint point, const InternalPipeline* pipeline) override {
        rec.CmdBindPipeline(point, pipeline);
    }
    uint32_t* AllocateEmbeddedUserData(uint32_t dwords, uint32_t align, PipelineBindPoint point,
                                       uint32_t entry) override {
        return rec.AllocateEmbeddedUserData(dwords, align, point, entry);
    }
    void CmdSetUserData(PipelineBindPoint point, uint32_t first, uint32_t count, const uint32_t* values) override {
        rec.CmdSetUserData(point, first, count, values);
    }
    void CmdDispatch(uint32_t x, uint32_t y, uint32_t z) override { rec.CmdDispatch(x, y, z); }
    void BeginTransferWindows(const GpuMemory* memory, uint32_t count, const uint64_t* bases) override {
        rec.BeginTransferWindows(memory, count, bases);
    }
    void SetTransferWindow(uint64_t base) override { rec.SetTransferWindow(base); }
    void EndTransferWindows() override { rec.EndTransferWindows(); }
    void SetRecordedStatus(Result status) override { SetRecordingError(status); }
    void CmdBarrier(const BarrierInfo& barrier) override { rec.CmdBarrier(barrier); }
    uint32_t EngineType() const override { return rec.EngineType(); }
    bool IsComputeCapable() const override { return rec.IsComputeCapable(); }
    BlitGraphicsCmdBuffer* Graphics() override { return rec.Graphics(); }
    RecordingCmdBuffer rec;
};

class BlitForwardingTest : public BlitManagerTest {};

TEST_F(BlitForwardingTest, ForwardedFillsRecordTheBlitManagersDispatch) {
    ASSERT_EQ(blit->Init(), Success);
    const ResourceProcessing* forwarding = gfx->GetResourceProcessing();
    ASSERT_NE(forwarding, nullptr);
    IdleStream stream(f.device);
    BlitCompute cb(f.device, &stream);
    cb.SetResourceProcessing(forwarding);
    cb.CmdFillMemory(*memories[0], 0, 64, 1);
    const std::vector<std::string> lines = cb.rec.Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "save 1") << "outside an internal operation the fill saves the compute state";
    EXPECT_EQ(lines[1], "bind 0 34");
    EXPECT_EQ(lines.back(), "restore 1");
    EXPECT_EQ(cb.RecordingError(), Success);

    // A command buffer without a blit side gets no copy run on a guess.
    PlainCompute plain(f.device, &stream);
    plain.SetResourceProcessing(forwarding);
    plain.CmdFillMemory(*memories[0], 0, 64, 1);
    EXPECT_EQ(plain.RecordingError(), ErrorUnavailable);
}

// The clears of buffers, buffer views and bound targets reach the blit
// manager with their arguments unchanged: each records through the
// forwarding exactly what the blit manager records when called directly,
// and without a blit side the recording fails "unavailable".
class ClearForwardingTest : public BlitDrawTest {};

TEST_F(ClearForwardingTest, BufferAndBoundTargetClearsRecordWhatTheBlitManagerRecords) {
    DecodingBlitManager decoding(gfx);
    decoding.SetDescriptorSlotDwords(8);
    ASSERT_EQ(decoding.Init(), Success);
    const BlitManager* manager = blit;
    const BlitForwarding forwarding(&manager);
    const BlitManager* decodingManager = &decoding;
    const BlitForwarding decodingForwarding(&decodingManager);
    const ClearColor color = {0, {9, 0, 0, 0}};
    const SwizzledFormat format = {14, {2, 3, 4, 5}};
    const BufferRange ranges[2] = {{3, 5}, {40, 7}};
    const uint64_t viewDescriptor[2] = {memories[0]->GpuVirtAddr() + 40, 80};
    BoundColorTarget target = {3, {32, {2, 3, 4, 5}}, 8, 4, {ClearColor::TypeFloat, {}}};
    const float half = 0.5f;
    std::memcpy(&target.color.values[1], &half, sizeof half);
    const BoundClearRegion regions[2] = {{4, 5, 6, 7, 2, 3}, {0, 0, 16, 16, 0, 1}};
    struct Case {
        const char* name;
        std::function<void(GfxCmdBuffer*)> forwarded;
        std::function<void(BlitCmdBuffer*)> direct;
        const BlitForwarding* through = nullptr;
    };
    const Case cases[] = {
        {"buffer ranges",
         [&](GfxCmdBuffer* cb) { cb->CmdClearColorBuffer(*memories[0], color, format, 16, 200, 2, ranges); },
         [&](BlitCmdBuffer* cb) { blit->CmdClearColorBuffer(cb, *memories[0], color, format, 16, 200, 2, ranges); }},
        {"whole buffer",
         [&](GfxCmdBuffer* cb) { cb->CmdClearColorBuffer(*memories[1], color, format, 0, 64, 0, nullptr); },
         [&](BlitCmdBuffer* cb) { blit->CmdClearColorBuffer(cb, *memories[1], color, format, 0, 64, 0, nullptr); }},
        {"buffer view",
         [&](GfxCmdBuffer* cb) { cb->CmdClearBufferView(*memories[0], color, viewDescriptor, 1, ranges); },
         [&](BlitCmdBuffer* cb) { decoding.CmdClearBufferView(cb, *memories[0], color, viewDescriptor, 1, ranges); },
         &decodingForwarding},
        {"bound colour targets", [&](GfxCmdBuffer* cb) { cb->CmdClearBoundColorTargets(1, &target, 2, regions); },
         [&](BlitCmdBuffer* cb) { blit->CmdClearBoundColorTargets(cb, 1, &target, 2, regions); }},
        {"bound depth and stencil",
         [&](GfxCmdBuffer* cb) { cb->CmdClearBoundDepthStencilTargets(0.25f, 7, 4, 2, 3, 2, regions); },
         [&](BlitCmdBuffer* cb) { blit->CmdClearBoundDepthStencilTargets(cb, 0.25f, 7, 4, 2, 3, 2, regions); }},
        {"bound depth only",
         [&](GfxCmdBuffer* cb) { cb->CmdClearBoundDepthStencilTargets(1.0f, 0, 1, 1, 1, 1, regions); },
         [&](BlitCmdBuffer* cb) { blit->CmdClearBoundDepthStencilTargets(cb, 1.0f, 0, 1, 1, 1, 1, regions); }},
    };
    IdleStream stream(f.device);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Lines direct = Run([&](RecordingCmdBuffer* cb) { c.direct(cb); });
        const Result directStatus = lastStatus;
        ASSERT_FALSE(direct.empty());
        g_imageViews.clear();
        BlitCompute cb(f.device, &stream);
        cb.rec.graphicsCapable = graphicsCapable;
        cb.rec.graphics.blit = blit;
        cb.rec.graphics.allocator = linearAllocator.get();
        const BlitForwarding* through = c.through != nullptr ? c.through : &forwarding;
        cb.SetResourceProcessing(through);
        c.forwarded(&cb);
        EXPECT_EQ(cb.rec.Lines(), direct);
        EXPECT_EQ(cb.RecordingError(), directStatus);

        PlainCompute plain(f.device, &stream);
        plain.SetResourceProcessing(through);
        c.forwarded(&plain);
        EXPECT_EQ(plain.RecordingError(), ErrorUnavailable) << "no blit side";
        PlainCompute bare(f.device, &stream);
        c.forwarded(&bare);
        EXPECT_EQ(bare.RecordingError(), ErrorUnavailable) << "no resource processing";
    }
    decoding.DestroyInternalObjects();
}

} // namespace
