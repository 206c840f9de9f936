// The core's graphics-engine command buffers reach the blit manager through
// the graphics device: a forwarded fill records the blit manager's dispatch.
#include "BlitFixture.h"

#include "core/ComputeCmdBuffer.h"
#include "core/GfxCmdStream.h"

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

} // namespace
