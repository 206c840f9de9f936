/*
 * Checks how a blit manager creates and frees its internal pipelines and states, and what it
 * records for buffer copies, fills and clears. Most tests call Init and then Run, which records
 * one command and returns it as text lines, with embedded tables kept in `last` and user data in
 * lastUserData. Settings and simulated failures in g_layer have to be in place before Init,
 * because Init creates the objects. The allocator's outstanding count, taken before Init and after
 * DestroyInternalObjects, shows whether everything was given back.
 */
#include "BlitFixture.h"

namespace {

// ---- Initialisation ----

TEST_F(BlitManagerTest, InternalPipelinesOffCreatesNothing) {
    // This setting turns the internal pipelines off and must be written before Init reads it. Init
    // still reports success, with neither pipelines nor states made.
    f.device->GetClientSettings()->tail[0] = 1;
    ASSERT_EQ(blit->Init(), Success);
    EXPECT_EQ(blit->LiveInternalObjects(), 0u);
    EXPECT_EQ(g_layer.states, 0);
}

// The 30 states are 9 depth-stencil, 20 multisample and 1 blend. Pipelines that the chip level
// lacks leave a null slot, as the first lookup shows, and are not counted as live.
TEST_F(BlitManagerTest, InitMakesThePipelinesOfTheLevelAndThirtyStates) {
    const uint64_t before = f.allocator.Outstanding();
    ASSERT_EQ(blit->Init(), Success);
    EXPECT_EQ(blit->DescriptorSlotDwords(), 8u);
    EXPECT_EQ(blit->ComputePipeline(ComputePipelineIndex::Ardo1GenerateCmdDraw), nullptr);
    EXPECT_NE(blit->ComputePipeline(ComputePipelineIndex::Ardo4InitCmaskSingleSample), nullptr);
    EXPECT_NE(blit->ComputePipeline(ComputePipelineIndex::ExpandMaskRam), nullptr);
    EXPECT_NE(blit->MsaaState(16, 8), nullptr);
    EXPECT_NE(blit->MsaaState(1, 8), nullptr) << "more fragments than samples too";
    EXPECT_NE(blit->BlendState(), nullptr);
    EXPECT_EQ(blit->LiveInternalObjects(), 95u + 92u + 30u);
    // Depth-stencil states in the order 1, 5, 6, 7, 9, 8, 4, 2, 3.
    ASSERT_EQ(g_layer.depthStencil.size(), 9u);
    // Columns are depth enable, depth write, stencil enable and stencil operation. Rows follow
    // creation order, not state number: the fifth row is state 9, which writes depth and stencil,
    // and the sixth is state 8, which writes stencil but not depth.
    const uint32_t expect[9][4] = {{0, 0, 0, 0}, {0, 1, 1, 0}, {0, 0, 0, 0}, {1, 1, 0, 0}, {1, 1, 1, 2},
                                   {1, 0, 1, 2}, {1, 1, 1, 2}, {1, 1, 0, 2}, {0, 1, 1, 2}};
    for (uint32_t i = 0; i < 9; ++i) {
        const DepthStencilStateCreateInfo& d = g_layer.depthStencil[i];
        EXPECT_EQ(d.depthEnable, expect[i][0]) << i;
        EXPECT_EQ(d.depthWriteEnable, expect[i][1]) << i;
        EXPECT_EQ(d.stencilEnable, expect[i][2]) << i;
        EXPECT_EQ(d.front.passOp, expect[i][3]) << i;
        EXPECT_EQ(d.back.depthFailOp, expect[i][3]) << i;
        EXPECT_EQ(d.front.compareFunc, 7u) << i;
        EXPECT_EQ(d.depthFunc, 7u) << i;
    }
    ASSERT_EQ(g_layer.msaa.size(), 20u);
    const MsaaStateCreateInfo& last = g_layer.msaa.back();
    // The last state made is the one for 16 samples and 8 fragments; its mask 0xFFFF has one bit
    // per sample.
    const uint32_t msaa[8] = {16, 8, 8, 8, 8, 0xFFFF, 8, 16};
    EXPECT_EQ(std::memcmp(last.values, msaa, sizeof msaa), 0);
    blit->DestroyInternalObjects();
    EXPECT_EQ(blit->LiveInternalObjects(), 0u);
    EXPECT_EQ(f.allocator.Outstanding(), before);
    // A second tear-down with nothing left alive must be harmless.
    blit->DestroyInternalObjects();
}

// Here the InternalObject base does not sit at the start of the pipeline object, so a pointer to
// it is not the address that was allocated. Freeing through the base pointer would count as a
// stray free; the tear-down has to find the start of the whole object.
TEST_F(BlitManagerTest, PipelinesWithAnotherFirstBaseAreFreedFromTheirStart) {
    g_layer.twoBaseCompute = true;
    const uint64_t before = f.allocator.Outstanding();
    ASSERT_EQ(blit->Init(), Success);
    const InternalObject* internal = blit->ComputePipeline(ComputePipelineIndex::ClearBuffer);
    ASSERT_NE(internal, nullptr);
    // dynamic_cast to void gives the start of the complete object. If the two addresses were
    // equal, the test would prove nothing.
    ASSERT_NE(static_cast<const void*>(internal), dynamic_cast<const void*>(internal));
    blit->DestroyInternalObjects();
    EXPECT_EQ(f.allocator.StrayFrees(), 0u);
    EXPECT_EQ(f.allocator.Outstanding(), before);
}

// The set of pipelines is not cumulative: index 81 exists at level 4 but is gone at level 5, while
// 27 appears at level 3.
TEST_F(BlitManagerTest, OlderLevelsLackTheNewestPipelines) {
    for (const auto& [level, index, present] :
         {std::tuple{2u, 27u, false}, std::tuple{3u, 27u, true}, std::tuple{2u, 83u, false}, std::tuple{4u, 81u, true},
          std::tuple{5u, 81u, false}, std::tuple{5u, 96u, true}}) {
        EXPECT_EQ(ChipHasComputePipeline(level, index), present) << level << " " << index;
    }
}

TEST_F(BlitManagerTest, AFailingStateCreationKeepsWhatWasMadeForTheTearDown) {
    const uint64_t before = f.allocator.Outstanding();
    // The index counts from zero, so four states, numbers 1, 5, 6 and 7, exist when the fifth
    // fails. Init does not undo them; the caller still has to call DestroyInternalObjects.
    g_layer.failStateAt = 4; // the fifth depth-stencil state (number 9)
    EXPECT_EQ(blit->Init(), ErrorOutOfGpuMemory);
    EXPECT_EQ(blit->LiveInternalObjects(), 95u + 92u + 4u);
    EXPECT_EQ(blit->DepthStencilState(9), nullptr);
    EXPECT_NE(blit->DepthStencilState(7), nullptr);
    blit->DestroyInternalObjects();
    EXPECT_EQ(f.allocator.Outstanding(), before) << "exactly what was made is freed";
}

// ---- Memory operations ----

TEST_F(BlitManagerTest, MemoryCopiesByDwordWhenAlignedElseByByte) {
    ASSERT_EQ(blit->Init(), Success);
    // Offsets 4 and 8 and size 12 are all multiples of 4, so the first region uses the dword
    // pipeline 5. Source offset 5 breaks that and selects the byte pipeline 4. Both regions share
    // one table of two views, because their offsets and sizes travel in user data.
    const MemoryCopyRegion regions[2] = {{4, 8, 12}, {5, 8, 12}};
    const Lines lines =
        Run([&](RecordingCmdBuffer* cb) { blit->CmdCopyMemory(cb, *memories[0], *memories[1], 2, regions); });
    const Lines expect = {"save 1",
                          "embedded 16 align 8 at 0:0",
                          "userdata 0:1 4 8 12",
                          "bind 0 5",
                          "dispatch 1 1 1",
                          "userdata 0:1 5 8 12",
                          "bind 0 4",
                          "dispatch 1 1 1",
                          "restore 1"};
    EXPECT_EQ(lines, expect);
    // Destination first, then source: raw views of the whole memories.
    ASSERT_EQ(last.size(), 1u);
    EXPECT_EQ(last[0][0], static_cast<uint32_t>(memories[1]->GpuVirtAddr()));
    EXPECT_EQ(last[0][2], 0x10000u);
    EXPECT_EQ(last[0][3], UntypedBufferWord3);
    EXPECT_EQ(last[0][8], static_cast<uint32_t>(memories[0]->GpuVirtAddr()));
}

TEST_F(BlitManagerTest, LargeCopiesDispatchEnoughGroups) {
    ASSERT_EQ(blit->Init(), Success);
    const MemoryCopyRegion region = {0, 0, 64 * 4 * 3 + 4};
    const Lines lines =
        Run([&](RecordingCmdBuffer* cb) { blit->CmdCopyMemory(cb, *memories[0], *memories[1], 1, &region); });
    EXPECT_EQ(lines[4], "dispatch 4 1 1") << "193 dwords in groups of 64";
}

// stride is the record size of the destination view, so size / stride is the record count the view
// must have.
struct FillCase {
    uint64_t size;
    uint32_t pipeline;
    uint32_t groups;
    uint32_t stride;
};

class BlitFills : public BlitManagerTest, public ::testing::WithParamInterface<FillCase> {};

// The fill passes its buffer view and value through user data, four dwords and one, so no table is
// embedded. 20 bytes are five dwords, not a multiple of four, and take pipeline 35 with 4-byte
// records. 1040 bytes make 65 records of 16 bytes, one more than a group of 64 holds, hence 2
// groups.
TEST_P(BlitFills, WholeSixteenByteUnitsUseTheFourDwordPipeline) {
    const FillCase& c = GetParam();
    ASSERT_EQ(blit->Init(), Success);
    const Lines lines =
        Run([&](RecordingCmdBuffer* cb) { blit->CmdFillMemory(cb, true, *memories[0], 0x100, c.size, 0xABCD); });
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "save 1");
    EXPECT_EQ(lines[1], "bind 0 " + std::to_string(c.pipeline));
    EXPECT_EQ(lines[3], "dispatch " + std::to_string(c.groups) + " 1 1");
    EXPECT_EQ(lines[4], "restore 1");
    ASSERT_EQ(lastUserData.size(), 1u);
    const std::vector<uint32_t>& entries = lastUserData[0];
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries[0], static_cast<uint32_t>(memories[0]->GpuVirtAddr() + 0x100));
    EXPECT_EQ(entries[1] >> 16, c.stride);
    EXPECT_EQ(entries[2], static_cast<uint32_t>(c.size / c.stride));
    EXPECT_EQ(entries[4], 0xABCDu);
}

INSTANTIATE_TEST_SUITE_P(Sizes, BlitFills,
                         ::testing::Values(FillCase{16, 34, 1, 16}, FillCase{18, 34, 1, 16}, FillCase{20, 35, 1, 4},
                                           FillCase{16 * 64 + 16, 34, 2, 16}),
                         [](const auto& info) { return "Bytes" + std::to_string(info.param.size); });

// With false as the second argument, saving and restoring the compute state is up to the caller,
// so the bind comes first and the dispatch last.
TEST_F(BlitManagerTest, FillsInsideTheCallersSavedStateSaveNothing) {
    ASSERT_EQ(blit->Init(), Success);
    const Lines lines = Run([&](RecordingCmdBuffer* cb) { blit->CmdFillMemory(cb, false, *memories[0], 0, 64, 1); });
    EXPECT_EQ(lines.front(), "bind 0 34");
    EXPECT_EQ(lines.back(), "dispatch 1 1 1");
}

TEST_F(BlitManagerTest, AnEmptyPipelineSlotRecordsNothingAndMarksTheCommandBuffer) {
    // The 20-byte fill needs pipeline 35. The aligned 16-byte copy would run on pipeline 5 alone,
    // but it is refused because the byte pipeline 4 is missing too.
    g_layer.missing = {35, 4};
    ASSERT_EQ(blit->Init(), Success);
    Lines lines = Run([&](RecordingCmdBuffer* cb) { blit->CmdFillMemory(cb, true, *memories[0], 0, 20, 1); });
    EXPECT_EQ(lines, Lines{"status -2"});
    EXPECT_EQ(lastStatus, ErrorUnavailable);
    const MemoryCopyRegion region = {0, 0, 16};
    lines = Run([&](RecordingCmdBuffer* cb) { blit->CmdCopyMemory(cb, *memories[0], *memories[1], 1, &region); });
    EXPECT_EQ(lines, Lines{"status -2"}) << "a copy needing either copy pipeline checks both first";
    lines = Run([&](RecordingCmdBuffer* cb) { blit->CmdFillMemory(cb, true, *memories[0], 0, 16, 1); });
    EXPECT_EQ(lines.size(), 5u) << "the four-dword fill still works";
}

// Height and depth of 1 select the 1D pipeline, depth 1 the 2D one, and the rest the 3D one. Their
// groups cover 64, 8 x 8 and 4 x 4 x 4 elements, so a width of 100 takes 2, 13 and 25 groups. The
// second region uses the same pipeline as the first and is not bound again. The tables hold two
// views plus 1, 4 or 7 constants.
TEST_F(BlitManagerTest, TypedCopiesPickTheirPipelineByExtent) {
    ASSERT_EQ(blit->Init(), Success);
    TypedBufferCopyRegion one = {};
    one.srcFormat = {72, {2, 0, 0, 1}};
    one.srcRowPitch = 400;
    one.dstRowPitch = 800;
    one.srcDepthPitch = one.dstDepthPitch = 8000;
    one.width = 100;
    one.height = 1;
    one.depth = 1;
    TypedBufferCopyRegion two = one;
    two.height = 2;
    TypedBufferCopyRegion three = one;
    three.height = 3;
    three.depth = 5;
    const TypedBufferCopyRegion regions[4] = {one, one, two, three};
    const Lines lines =
        Run([&](RecordingCmdBuffer* cb) { blit->CmdCopyTypedBuffer(cb, *memories[0], *memories[1], 4, regions); });
    const Lines expect = {"save 1",
                          "bind 0 24",
                          "embedded 17 align 8 at 0:0",
                          "dispatch 2 1 1",
                          "embedded 17 align 8 at 0:0",
                          "dispatch 2 1 1",
                          "bind 0 25",
                          "embedded 20 align 8 at 0:0",
                          "dispatch 13 1 1",
                          "bind 0 26",
                          "embedded 23 align 8 at 0:0",
                          "dispatch 25 1 2",
                          "restore 1"};
    EXPECT_EQ(lines, expect);
    EXPECT_EQ(last[0][16], 100u) << "1D: the width";
    const uint32_t c2[4] = {200, 100, 100, 2};
    EXPECT_EQ(std::memcmp(&last[2][16], c2, sizeof c2), 0) << "2D: pitches in elements, width, height";
    // Destination row and depth pitch, then the source's, all divided by the 4-byte element size,
    // followed by width, height and depth.
    const uint32_t c3[7] = {200, 2000, 100, 2000, 100, 3, 5};
    EXPECT_EQ(std::memcmp(&last[3][16], c3, sizeof c3), 0);
    // Destination view: range (height - 1) x row pitch + (depth - 1) x depth
    // pitch + width x element size, stride 4.
    EXPECT_EQ(last[3][2], (2u * 800 + 4u * 8000 + 400) / 4);
    EXPECT_EQ(last[3][1] >> 16, 4u);
}

// The element is split into three 32-bit records, so a width of 10 becomes 30 in both the constant
// and the view.
TEST_F(BlitManagerTest, NinetySixBitFormatsCopyAsThreeDwords) {
    ASSERT_EQ(blit->Init(), Success);
    ASSERT_EQ(GetFormatInfo(78)->bitsPerElement, 96u);
    TypedBufferCopyRegion r = {};
    r.srcFormat = {78, {2, 3, 4, 1}};
    r.width = 10;
    r.height = 1;
    r.depth = 1;
    Run([&](RecordingCmdBuffer* cb) { blit->CmdCopyTypedBuffer(cb, *memories[0], *memories[1], 1, &r); });
    ASSERT_EQ(last.size(), 1u);
    EXPECT_EQ(last[0][16], 30u);
    EXPECT_EQ(last[0][2], 30u) << "120 bytes of 4-byte records";
}

// Offset 16 and extent 200 count elements of 4 bytes, so the view starts 64 bytes in. After the
// view come the four colour words and the range to clear, here 0 and 200; 200 elements in groups
// of 64 take 4 groups.
TEST_F(BlitManagerTest, BufferClearWithoutRangesClearsTheWholeExtent) {
    ASSERT_EQ(blit->Init(), Success);
    const ClearColor color = {0, {7, 0, 0, 0}};
    const SwizzledFormat format = {72, {2, 0, 0, 1}};
    Lines lines = Run([&](RecordingCmdBuffer* cb) {
        blit->CmdClearColorBuffer(cb, *memories[0], color, format, 16, 200, 0, nullptr);
    });
    const Lines expect = {"save 1", "bind 0 0", "embedded 14 align 8 at 0:0", "dispatch 4 1 1", "restore 1"};
    EXPECT_EQ(lines, expect);
    EXPECT_EQ(last[0][0], static_cast<uint32_t>(memories[0]->GpuVirtAddr() + 64));
    EXPECT_EQ(last[0][2], 200u);
    const uint32_t constants[6] = {7, 0, 0, 0, 0, 200};
    EXPECT_EQ(std::memcmp(&last[0][8], constants, sizeof constants), 0);
    // Each range embeds its own table and dispatches once under a single bind: save, bind, two
    // pairs and restore make 7 lines. Dwords 12 and 13 hold the offset and extent of the range.
    const BufferRange ranges[2] = {{0, 10}, {50, 100}};
    lines = Run([&](RecordingCmdBuffer* cb) {
        blit->CmdClearColorBuffer(cb, *memories[0], color, format, 16, 200, 2, ranges);
    });
    EXPECT_EQ(lines.size(), 7u);
    EXPECT_EQ(last[1][12], 50u);
    EXPECT_EQ(last[1][13], 100u);
}

TEST_F(BlitManagerTest, BufferViewClearsGoThroughTheDecodedView) {
    ASSERT_EQ(blit->Init(), Success);
    const ClearColor color = {0, {9, 0, 0, 0}};
    // DecodingBlitManager reads this as an address and a size in bytes. 40 bytes past the start of
    // the memory are 10 elements, and 80 bytes are 20.
    const uint64_t descriptor[2] = {memories[0]->GpuVirtAddr() + 40, 80};
    // The base has no descriptor to decode: nothing is recorded.
    Lines lines =
        Run([&](RecordingCmdBuffer* cb) { blit->CmdClearBufferView(cb, *memories[0], color, descriptor, 0, nullptr); });
    EXPECT_EQ(lines, Lines{"status -2"});
    DecodingBlitManager decoding(gfx);
    decoding.SetDescriptorSlotDwords(8);
    ASSERT_EQ(decoding.Init(), Success);
    lines = Run(
        [&](RecordingCmdBuffer* cb) { decoding.CmdClearBufferView(cb, *memories[0], color, descriptor, 0, nullptr); });
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(last[0][0], static_cast<uint32_t>(memories[0]->GpuVirtAddr() + 40)) << "offset 10 elements";
    EXPECT_EQ(last[0][13], 20u) << "extent 80 bytes of 4";
    decoding.DestroyInternalObjects();
}

} // namespace
