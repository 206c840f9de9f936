// The platform's compute and universal command-buffer bases, recording into
// this generation's streams.
#include "StreamFixture.h"

#include "core/ComputeCmdBuffer.h"
#include "core/PerfExperiment.h"
#include "core/UniversalCmdBuffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace Platform;
using PlatformTest::CmdStreamWalker;

// What the hardware layers add, as plain records of the calls.
template <typename Base> class Recording : public Base {
public:
    using Base::Base;
    Result AddPreamble() override { return Success; }
    void WriteEventCmd(GpuMemory*, uint64_t, uint32_t, uint32_t) override {}
    // The entry is logged before the base runs and the call is still forwarded, so the log shows
    // the order while the base does its own work.
    void StartQueryKind(uint32_t kind) override {
        log.push_back("start " + std::to_string(kind));
        Base::StartQueryKind(kind);
    }
    void StopQueryKind(uint32_t kind) override {
        log.push_back("stop " + std::to_string(kind));
        Base::StopQueryKind(kind);
    }
    void CmdBindPipeline(uint32_t bindPoint, const Pipeline* pipeline) override {
        log.push_back("bind " + std::to_string(bindPoint));
        Base::CmdBindPipeline(bindPoint, pipeline);
    }
    void CmdBindBorderColorPalette(uint32_t bindPoint, const BorderColorPalette*) override {
        log.push_back("palette " + std::to_string(bindPoint));
    }
    void Fail() { this->SetRecordingError(ErrorInvalidValue); }
    CmdStreamChunk* Generated() { return this->GetNextGeneratedDataChunk(); }
    std::vector<std::string> log;
};

// Where each command writer of an experiment was asked to write.
class StreamExperiment final : public PerfExperiment {
public:
    using PerfExperiment::PerfExperiment;
    void IssueBegin(CmdStream* stream) const override { issued.push_back({"begin", stream, 0}); }
    void IssueUpdate(CmdStream* stream, uint32_t value) const override { issued.push_back({"update", stream, value}); }
    void IssueEnd(CmdStream* stream) const override { issued.push_back({"end", stream, 0}); }
    PerfCounter* CreateCounter(const PerfCounterInfo&) override { return nullptr; }
    ThreadTrace* CreateThreadTrace(const ThreadTraceInfo&) override { return nullptr; }
    SpmTrace* CreateSpmTrace() override { return nullptr; }
    SpmCounter* CreateSpmCounter(uint32_t, uint32_t, uint32_t) override { return nullptr; }
    void NoteSpmBlock(uint32_t, bool) override {}
    uint32_t GetBlockSubUnitCount(uint32_t) const override { return 0; }
    struct Issue {
        std::string what;
        CmdStream* stream;
        uint32_t value;
        bool operator==(const Issue&) const = default;
    };
    mutable std::vector<Issue> issued;
};

// Each user-data write the restore makes.
std::vector<std::pair<uint32_t, uint32_t>> g_writes;
// Goes into the user-data function table as a plain function pointer, so it cannot capture and
// logs into a global. It passes the write on, because the tests also read the values back from the
// compute state.
void RecordWrite(CmdBuffer* cb, uint32_t first, uint32_t count, const uint32_t* values) {
    g_writes.emplace_back(first, count);
    GfxCmdBuffer::WriteComputeUserData(cb, first, count, values);
}

// No object lives at these addresses: 1 gives 64, 2 gives 128. They are distinct, non-null and fit
// for storing and comparing; a code path that dereferences a pipeline cannot be tested with them.
const Pipeline* FakePipeline(uintptr_t n) { return reinterpret_cast<const Pipeline*>(n * 64); }

class CmdBufferBases : public NewestTest::StreamFixture {
protected:
    // With 16 registers per stage a full user-data rewrite is 16 entries from 0 and the written
    // mask is 0xFFFF, numbers the save and restore tests rely on. The global log is emptied
    // because it outlives a test.
    void SetUp() override {
        StreamFixture::SetUp();
        f.device->ChipProps().userDataRegistersPerStage = 16;
        g_writes.clear();
    }
    CmdBufferCreateInfo Info(uint32_t queueType) const { return {allocator, queueType, queueType, 0}; }
    CmdBufferBuildInfo Build(uint32_t flags = 0) { return {flags, nullptr, nullptr, &linear}; }
    // Mask 0x1 is on from the start and 0x6 can be switched by a build flag: Begin leaves 0x1 |
    // 0x6 = 0x7 with the flag and 0x1 without it.
    PrefetchControl prefetch{0x1, 0x6};
};

TEST_F(CmdBufferBases, ComputeUserDataIsMarkedAndOnlyWrittenEntriesAreInherited) {
    ComputeState state{};
    const uint32_t values[] = {30, 40};
    // Two values from entry 3 set bits 3 and 4, 0x08 + 0x10 = 0x18. The mask, not the values,
    // decides what is inherited, so the 55 planted in entry 5 has to survive.
    GfxCmdBuffer::MarkUserDataWritten(&state, 3, 2, values);
    EXPECT_EQ(state.userDataWritten[0], 0x18);
    ComputeState fresh{};
    fresh.userData[5] = 55;
    GfxCmdBuffer::InheritPipelineState(state, &fresh, 16);
    EXPECT_EQ(fresh.userData[3], 30u);
    EXPECT_EQ(fresh.userData[4], 40u);
    EXPECT_EQ(fresh.userData[5], 55u) << "never written by the source";
    EXPECT_EQ(fresh.userDataWritten[0], 0x18);
    EXPECT_EQ(fresh.pipelineStateFlags, 0u) << "nothing bound in the source";

    // Entries at and past the entry count are not inherited; writes past the
    // 16 entries the state holds are dropped.
    ComputeState limited{};
    // With a count of 4, entry 3 is the last one taken; entry 4 stays 0 although its written bit
    // is set in the source.
    GfxCmdBuffer::InheritPipelineState(state, &limited, 4);
    EXPECT_EQ(limited.userData[3], 30u);
    EXPECT_EQ(limited.userData[4], 0u);
    const uint32_t many[] = {1, 2, 3};
    // Entries 15, 16 and 17 are asked for and just 15 exists: its bit 0x8000 joins 0x18 to make
    // 0x8018.
    GfxCmdBuffer::MarkUserDataWritten(&state, 15, 3, many);
    EXPECT_EQ(state.userData[15], 1u);
    EXPECT_EQ(state.userDataWritten[0], 0x8018);
}

TEST_F(CmdBufferBases, ComputeSaveAndRestoreAroundInternalWork) {
    Ardo4::CmdStream* stream = NewStream(EngineTypeCompute);
    Recording<ComputeCmdBuffer> cb(f.device, Info(QueueTypeCompute), &prefetch, stream);
    ASSERT_EQ(cb.Init({}), Success);
    EXPECT_NE(cb.TimestampMemory(), nullptr) << "the barriers' end-of-pipe word";
    ASSERT_EQ(cb.Begin(Build()), Success);
    EXPECT_EQ(cb.PendingWorkMask(), 0x2BCu) << "graphics level 5";
    // The recorder replaces the table entry so that the restore's own user-data writes, which go
    // through this table, show up in g_writes.
    cb.funcTable.setUserData[0] = &RecordWrite;
    cb.CmdBindPipeline(0, FakePipeline(1));
    const uint32_t values[] = {7, 8};
    cb.funcTable.setUserData[0](&cb, 0, 2, values);
    cb.QueryKindCounter(1) = 1;
    cb.log.clear();
    g_writes.clear();

    cb.CmdSaveComputeState(ComputeStatePipelineAndUserData);
    EXPECT_TRUE(cb.InInternalOperation());
    EXPECT_FALSE(cb.QueryKindActive(1)) << "active queries are suspended";
    // With the pending work cleared, the mask checked after the restore shows just what the
    // restore adds: compute work and compute caches.
    cb.ClearPendingWork(0xFFFFFFFF);
    cb.CmdRestoreComputeState(ComputeStatePipelineAndUserData);
    EXPECT_FALSE(cb.InInternalOperation());
    EXPECT_EQ(cb.log, (std::vector<std::string>{"stop 1", "start 1"})) << "same pipeline: nothing rebound";
    ASSERT_EQ(g_writes.size(), 1u);
    EXPECT_EQ(g_writes[0], (std::pair<uint32_t, uint32_t>{0, 16})) << "every entry is rewritten";
    EXPECT_EQ(cb.PendingWorkMask(), uint32_t(PendingComputeWork | PendingComputeCaches));

    // A changed pipeline and palette are rebound.
    cb.CmdSaveComputeState(ComputeStatePipelineAndUserData | ComputeStatePalette);
    // Binding another pipeline between save and restore makes the current one differ from the
    // saved one, which triggers the rebind that the first round did without.
    cb.CmdBindPipeline(0, FakePipeline(2));
    cb.log.clear();
    cb.CmdRestoreComputeState(ComputeStatePipelineAndUserData | ComputeStatePalette);
    EXPECT_EQ(cb.log.front(), "bind 0");
    EXPECT_EQ(cb.GetComputeState().pipeline, FakePipeline(1));
    EXPECT_EQ(cb.GetComputeState().userData[1], 8u);
    ASSERT_EQ(cb.End(), Success);
}

TEST_F(CmdBufferBases, PendingWorkAndWaitPoints) {
    struct Case {
        uint32_t mask;
        uint32_t point;
    };
    Ardo4::CmdStream* stream = NewStream(EngineTypeCompute);
    Recording<ComputeCmdBuffer> cb(f.device, Info(QueueTypeCompute), &prefetch, stream);
    ASSERT_EQ(cb.Init({}), Success);
    // The bits combine: 0x30 (bits 4 and 5) gives 5, while 0x60 (bits 5 and 6) gives 1 just as bit
    // 6 alone does, and 0x388, which has none of bits 4 to 6, gives 0. The mask is cleared before
    // each case so that bits of the previous one cannot add to it.
    for (const Case c : {Case{0x2BC, 7}, Case{0x30, 5}, Case{0x40, 1}, Case{0x60, 1}, Case{0x388, 0}}) {
        cb.ClearPendingWork(0xFFFFFFFF);
        cb.SetPendingWork(c.mask);
        EXPECT_EQ(cb.GetPendingWaitPoint(), c.point) << std::hex << c.mask;
    }
    // The level changes before the second buffer is built and reset, so its start mask follows the
    // new level. That mask has bit 8 where level 5 has bit 7: 0x33C against 0x2BC.
    f.device->ChipProps().gfxIpLevel = 1;
    Recording<ComputeCmdBuffer> older(f.device, Info(QueueTypeCompute), &prefetch, stream);
    older.ResetState();
    EXPECT_EQ(older.PendingWorkMask(), 0x33Cu);
}

TEST_F(CmdBufferBases, ComputeStreamQueriesAndBinds) {
    Ardo4::CmdStream* stream = NewStream(EngineTypeCompute);
    Recording<ComputeCmdBuffer> cb(f.device, Info(QueueTypeCompute), &prefetch, stream);
    ASSERT_EQ(cb.Init({}), Success);
    // 6 contains the values 2 and 4 and lacks 1, so the engine lookup with 1 finds nothing and the
    // one with 2 finds the stream.
    cb.SetSupportedEngineMask(6);
    EXPECT_EQ(cb.GetCmdStreamCount(), 1u);
    EXPECT_EQ(cb.GetCmdStream(0), stream);
    // The index makes no difference here: with a single stream, 5 answers like 0. The universal
    // buffer differs and returns null past its two streams.
    EXPECT_EQ(cb.GetCmdStream(5), stream);
    EXPECT_EQ(cb.GetCmdStreamByEngine(1), nullptr);
    EXPECT_EQ(cb.GetCmdStreamByEngine(2), stream);
    EXPECT_FALSE(cb.IsQueryKindSupported(0));
    EXPECT_TRUE(cb.IsQueryKindSupported(1));
    EXPECT_FALSE(cb.IsQueryKindSupported(2));

    // Build flag bit 3 turns the controllable prefetches on.
    ASSERT_EQ(cb.Begin(Build(1u << 3)), Success);
    EXPECT_EQ(prefetch.enabledMask, 0x7u);
    cb.CmdBindPipeline(1, FakePipeline(3));
    EXPECT_EQ(cb.GetPipelineState(1)->pipeline, FakePipeline(3)) << "the bind point is not looked at";
    // Padding written through the command buffer is what the stream walks.
    uint32_t* p = stream->ReserveCommands();
    stream->CommitCommands(cb.WriteNops(p, 5));
    ASSERT_EQ(cb.End(), Success);
    const PlatformTest::GpuMemoryMap memory = Memory({stream});
    CmdStreamWalker walker(memory.Reader());
    ASSERT_TRUE(WalkStream(&walker, stream)) << walker.Error();
    // Just the first six characters are compared, because closing the stream may put packets of
    // its own behind the padding.
    EXPECT_EQ(walker.Listing(true).substr(0, 6), "NOP 5\n");

    ASSERT_EQ(cb.Begin(Build()), Success);
    EXPECT_EQ(prefetch.enabledMask, 0x1u);
    p = stream->ReserveCommands();
    stream->CommitCommands(cb.WriteNops(p, 3));
    // The error set during recording surfaces at End. The chunk has dwords in use, so its final
    // size of 0 comes from the skipped close and not from an empty stream.
    cb.Fail();
    EXPECT_EQ(cb.End(), ErrorInvalidValue);
    ASSERT_GT(stream->FirstChunk()->usedDwords, 0u);
    EXPECT_EQ(stream->FirstChunk()->finalDwords, 0u) << "a failed recording leaves the stream open";
}

TEST_F(CmdBufferBases, UniversalStreamsAndMaskedState) {
    Ardo4::CmdStream* draw = NewStream(EngineTypeUniversal);
    Ardo4::CmdStream* ce = NewStream(EngineTypeUniversal);
    // The constructor takes the draw stream before the constant-engine stream, while GetCmdStream
    // counts the constant-engine stream as 0. The last argument is true for a nested buffer.
    Recording<UniversalCmdBuffer> cb(f.device, Info(QueueTypeUniversal), &prefetch, draw, ce, false);
    ASSERT_EQ(cb.Init({}), Success);
    EXPECT_EQ(cb.GetCmdStreamCount(), 2u);
    EXPECT_EQ(cb.GetCmdStream(0), ce);
    EXPECT_EQ(cb.GetCmdStream(1), draw);
    EXPECT_EQ(cb.GetCmdStream(2), nullptr);
    EXPECT_EQ(cb.TargetFormat(7).a, 1u);

    // Mask 0x05 selects bytes 0 and 2. Byte 1 keeps its 9, and the masks are joined, 0x10 | 0x05 =
    // 0x15, so bytes that were valid before stay valid.
    MaskedBytes source{{1, 2, 3, 4, 5, 6, 7, 8}, 0x05};
    MaskedBytes destination{{9, 9, 9, 9, 9, 9, 9, 9}, 0x10};
    UniversalCmdBuffer::MergeMaskedState(source, &destination);
    EXPECT_EQ(destination.values[0], 1);
    EXPECT_EQ(destination.values[1], 9);
    EXPECT_EQ(destination.values[2], 3);
    EXPECT_EQ(destination.validMask, 0x15);
    source.validMask = 0xFF;
    UniversalCmdBuffer::MergeMaskedState(source, &destination);
    EXPECT_EQ(destination.values[7], 8);
    EXPECT_EQ(destination.validMask, 0xFF);

    // The inherited state arrives at Begin; the leak word takes the dirty
    // word at a successful End.
    InheritedGraphicsState inherited{2, {32, 38}, 84, 1};
    CmdBufferBuildInfo build = Build();
    build.inheritedState = &inherited;
    ASSERT_EQ(cb.Begin(build), Success);
    EXPECT_EQ(cb.GetGraphicsState().resetWord, 0xFFu);
    EXPECT_EQ(cb.GetGraphicsState().inherited.colorTargetFormats[1], 38u);
    // Binding index data is the one change in this recording, so the leak word must equal that
    // single dirty bit; inheriting state at Begin adds none.
    cb.CmdBindIndexData(0x1000, 6, 1);
    ASSERT_EQ(cb.End(), Success);
    EXPECT_EQ(cb.GetGraphicsState().leak, uint32_t(DirtyIndexData));
}

TEST_F(CmdBufferBases, NestedStateComesBackByItsLeakWord) {
    Ardo4::CmdStream* s[4] = {NewStream(), NewStream(), NewStream(), NewStream()};
    Recording<UniversalCmdBuffer> caller(f.device, Info(QueueTypeUniversal), &prefetch, s[0], s[1], false);
    Recording<UniversalCmdBuffer> nested(f.device, Info(QueueTypeUniversal), &prefetch, s[2], s[3], true);
    ASSERT_EQ(caller.Init({}), Success);
    ASSERT_EQ(nested.Init({}), Success);
    GraphicsState& c = caller.MutableGraphicsState();
    c.viewports.count = 1;
    c.viewports.viewports[0].width = 640;
    GraphicsState& n = nested.MutableGraphicsState();
    n.scissorRects.count = 2;
    n.scissorRects.scissors[1].width = 99;
    n.viewports.count = 5;
    // The address serves as a non-null marker. It reaches the caller although the leak word names
    // just the scissors: that word gates the scissor and viewport copies, not this pointer.
    n.msaaState = &n;
    n.leak = DirtyScissorRects;
    n.viewInstanceMask = 3;
    const uint32_t values[] = {11};
    UniversalCmdBuffer::WriteGraphicsUserData(&nested, 6, 1, values);
    n.bind.pipeline = FakePipeline(4);
    // Bit 0 is replaced by the nested buffer's and bit 1 is or'ed in: caller 1 and nested 2 give
    // 2, where a plain or would give 3.
    n.inheritableFlags = 2;
    c.inheritableFlags = 1;

    caller.InheritNestedState(nested);
    EXPECT_EQ(c.scissorRects.count, 2u);
    EXPECT_EQ(c.scissorRects.scissors[1].width, 99);
    EXPECT_EQ(c.viewports.count, 1u) << "viewports were not in the leak word";
    EXPECT_EQ(c.viewports.viewports[0].width, 640.0f);
    EXPECT_EQ(c.msaaState, &n);
    EXPECT_EQ(c.depthStencilState, nullptr);
    EXPECT_EQ(c.bind.pipeline, FakePipeline(4));
    EXPECT_EQ(c.bind.userData[6], 11u);
    EXPECT_EQ(c.inheritableFlags, 2u) << "bit 0 taken over, bit 1 added";
    EXPECT_EQ(c.viewInstanceMask, 3u);
    EXPECT_EQ(c.dirty, uint32_t(DirtyScissorRects));
    EXPECT_EQ(caller.TargetFormat(0).a, 0u) << "the nested buffer's target formats";
}

TEST_F(CmdBufferBases, GraphicsRestoreRebindsWhatDiffers) {
    Recording<UniversalCmdBuffer> cb(f.device, Info(QueueTypeUniversal), &prefetch, NewStream(), NewStream(), false);
    ASSERT_EQ(cb.Init({}), Success);
    ASSERT_EQ(cb.Begin(Build()), Success);
    cb.CmdBindPipeline(1, FakePipeline(5));
    // Kind 0 counts two active queries but is restarted once, since suspending and resuming work
    // on the kind. The log is emptied after the save, so the restore's entries stand alone.
    cb.QueryKindCounter(0) = 2;
    cb.CmdSaveGraphicsState();
    cb.CmdBindPipeline(1, FakePipeline(6));
    cb.log.clear();
    cb.ClearPendingWork(0xFFFFFFFF);
    cb.CmdRestoreGraphicsState();
    EXPECT_EQ(cb.log, (std::vector<std::string>{"bind 1", "start 0"}));
    EXPECT_EQ(cb.GetGraphicsState().bind.pipeline, FakePipeline(5));
    EXPECT_EQ(cb.PendingWorkMask(), uint32_t(PendingGraphicsWork | PendingGraphicsCaches));
    EXPECT_EQ(cb.GetGraphicsState().bind.userDataWritten[0], 0xFFFF) << "every entry rewritten";
    ASSERT_EQ(cb.End(), Success);
}

} // namespace

namespace {

TEST_F(CmdBufferBases, GeneratedDataChunksFollowTheRecording) {
    Ardo4::CmdStream* stream = NewStream(EngineTypeCompute);
    Recording<ComputeCmdBuffer> cb(f.device, Info(QueueTypeCompute), &prefetch, stream);
    ASSERT_EQ(cb.Init({}), Success);
    ASSERT_EQ(cb.Begin(Build()), Success);
    uint32_t* p = stream->ReserveCommands();
    stream->CommitCommands(cb.WriteNops(p, 4));
    CmdStreamChunk* first = cb.Generated();
    CmdStreamChunk* second = cb.Generated();
    ASSERT_NE(first, second);
    // A final size of 0 marks a chunk still open, so End closes it at its used size of 10. The
    // second chunk already has a final size, 2, which stays although 3 dwords are used.
    first->usedDwords = 10;
    first->finalDwords = 0;
    second->usedDwords = 3;
    second->finalDwords = 2;
    ASSERT_EQ(cb.GeneratedDataChunks().Size(), 2u);
    ASSERT_EQ(cb.End(), Success);
    for (CmdStreamChunk* chunk : {first, second}) {
        EXPECT_EQ(chunk->root, stream->FirstChunk()) << "busy while the recording's last stream is";
        EXPECT_EQ(chunk->rootGenerationSeen, stream->FirstChunk()->generation);
    }
    EXPECT_EQ(first->finalDwords, 10u);
    EXPECT_EQ(first->submittedDwords, 10u);
    EXPECT_EQ(second->finalDwords, 2u) << "a size the layer closed is kept";

    // A reset that keeps memory hands the same chunks out again, the last
    // kept first; one that returns memory releases them.
    ASSERT_EQ(cb.Reset(nullptr, false), Success);
    EXPECT_EQ(cb.GeneratedDataChunks().Size(), 0u);
    ASSERT_EQ(cb.Begin(Build()), Success);
    // Second before first: kept chunks come back last in, first out. Its used size was 3 before
    // the reset, so the 0 below shows that it was emptied.
    EXPECT_EQ(cb.Generated(), second);
    EXPECT_EQ(second->usedDwords, 0u) << "kept chunks start empty";
    EXPECT_EQ(cb.Generated(), first);
    ASSERT_EQ(cb.End(), Success);
    ASSERT_EQ(cb.Reset(nullptr, true), Success);
    EXPECT_EQ(first->refCount.load(), 0u);
    EXPECT_EQ(second->refCount.load(), 0u);
    EXPECT_EQ(cb.RecordingError(), Success);
}

TEST_F(CmdBufferBases, PerfExperimentsSampleOnTheEngineStream) {
    StreamExperiment experiment(f.device, PerfExperimentCreateInfo{});
    using Issue = StreamExperiment::Issue;

    Ardo4::CmdStream* computeStream = NewStream(EngineTypeCompute);
    Recording<ComputeCmdBuffer> compute(f.device, Info(QueueTypeCompute), &prefetch, computeStream);
    ASSERT_EQ(compute.Init({}), Success);
    compute.SetSupportedEngineMask(6);
    ASSERT_EQ(compute.Begin(Build()), Success);
    EXPECT_FALSE(compute.InPerfExperiment());
    compute.CmdBeginPerfExperiment(&experiment);
    compute.CmdUpdatePerfExperiment(&experiment, 77);
    compute.CmdEndPerfExperiment(&experiment);
    // The end is issued to the stream but the pointer to the experiment is kept, so
    // InPerfExperiment still answers true and cannot be used to tell whether sampling is running.
    EXPECT_TRUE(compute.InPerfExperiment());
    EXPECT_EQ(compute.CurrentPerfExperiment(), &experiment) << "remembered past its end";
    const std::vector<Issue> onCompute = {
        {"begin", computeStream, 0}, {"update", computeStream, 77}, {"end", computeStream, 0}};
    EXPECT_EQ(experiment.issued, onCompute);
    ASSERT_EQ(compute.End(), Success);

    // A layer supporting the universal engine samples on its draw stream.
    experiment.issued.clear();
    Ardo4::CmdStream* draw = NewStream(EngineTypeUniversal);
    Ardo4::CmdStream* constant = NewStream(EngineTypeUniversal);
    Recording<UniversalCmdBuffer> universal(f.device, Info(QueueTypeUniversal), &prefetch, draw, constant, false);
    ASSERT_EQ(universal.Init({}), Success);
    // 7 adds value 1, the universal engine, to the 6 used above, and the sampling goes to the draw
    // stream, not to the constant-engine one.
    universal.SetSupportedEngineMask(7);
    ASSERT_EQ(universal.Begin(Build()), Success);
    universal.CmdBeginPerfExperiment(&experiment);
    ASSERT_EQ(experiment.issued.size(), 1u);
    EXPECT_EQ(experiment.issued[0].stream, draw);
    ASSERT_EQ(universal.End(), Success);
}

} // namespace
