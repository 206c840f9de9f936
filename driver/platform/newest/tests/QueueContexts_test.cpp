/*
 * Checks the command streams a queue runs around its submissions, at two levels. The first tests
 * call builder functions that write packets into a plain array and return their length in dwords,
 * and compare the words with literal values. The later tests build a queue context over a queue
 * and an engine, pass submissions through it and read back the streams that the submit record
 * points to. A context needs a successful Init before its first submission. The packets checked
 * singly in the first group turn up again in the contexts' listings, so changing an image can mean
 * updating both.
 */
#include "StreamFixture.h"

#include "newest/Engines.h"
#include "newest/QueueContexts.h"
#include "newest/Settings.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace NewestTest;
using namespace Ardo4;

// Family and revision are the parameters because the shadow load and restore tests vary them;
// other facts are changed on the returned copy.
QueueImageFacts LevelFive(uint32_t family = 141, uint32_t revision = 1) {
    QueueImageFacts f = {};
    f.hwLevel = 5;
    f.microcodeVersion = 40;
    f.familyId = family;
    f.revisionId = revision;
    f.rbCount = 4;
    // Of the four back-ends, mask 0x2 takes out the second: 0xF & ~0x2 = 0xD, which the state
    // image's event carries from bit 11 up.
    f.rbDisableMask = 0x2;
    f.partitionValue = 0x1234;
    return f;
}

Settings Defaults() {
    Settings s;
    SetSettingDefaults(&s);
    return s;
}

TEST(QueueImages, InitImageByEngineTypeAndMicrocode) {
    uint32_t out[16];
    QueueImageFacts f = LevelFive();
    // A packet is its header's count field plus 2 dwords long, so 0xC0017900 takes 3 and each
    // 0xC0029B02 takes 4: 3 + 4 + 4 = 11.
    EXPECT_EQ(BuildQueueInitImage(f, 0, out), 11u);
    EXPECT_EQ(std::vector<uint32_t>(out, out + 11),
              (std::vector<uint32_t>{0xC0017900u, 0x7B, 0, 0xC0029B02u, 0x30000216u, 0xFFFFFFFFu, 0xFFFFFFFFu,
                                     0xC0029B02u, 0x30000219u, 0xFFFFFFFFu, 0xFFFFFFFFu}));
    // The length stays 11 with the older microcode, since both packet forms take 4 dwords. The
    // opcode changes from 0x9B to 0x76 and the offset loses its upper bits.
    f.microcodeVersion = 25;
    EXPECT_EQ(BuildQueueInitImage(f, 5, out), 11u);
    EXPECT_EQ(out[3], 0xC0027602u);
    EXPECT_EQ(out[4], 0x216u);
    // For these engine types the image is 3 dwords, the size of the 0x7B write alone.
    for (uint32_t type : {3u, 4u, 6u}) {
        EXPECT_EQ(BuildQueueInitImage(f, type, out), 3u) << type;
    }
}

TEST(QueueImages, StateImageWithDefaultsAndItsEdges) {
    uint32_t out[32];
    QueueImageFacts f = LevelFive();
    Settings s = Defaults();
    // Four dwords of event, four context writes of 3, one SH write of 3 and a final write of 5
    // make 24. The fixed indices below depend on this order.
    EXPECT_EQ(BuildStateImage(f, s, out), 24u);
    // Event with the enabled render back-ends: four, the second disabled.
    EXPECT_EQ(std::vector<uint32_t>(out, out + 4), (std::vector<uint32_t>{0xC0024600u, 0x138, 0xD << 11 | 0x400, 0}));
    EXPECT_EQ(std::vector<uint32_t>(out + 4, out + 10),
              (std::vector<uint32_t>{0xC0016900u, 0x317, 16, 0xC0016900u, 0x2D4, 0xD8181E28u}));
    EXPECT_EQ(out[14], 0x20Cu);
    EXPECT_EQ(out[15], 0u);
    EXPECT_EQ(std::vector<uint32_t>(out + 16, out + 19), (std::vector<uint32_t>{0xC0017602u, 0x24F, 0x1234}));
    EXPECT_EQ(std::vector<uint32_t>(out + 19, out + 24),
              (std::vector<uint32_t>{0xC0037900u, 0x248, 0xFFFFFFFFu, 0, 0}));
    // out[6] is the value written to 0x317. A setting of 31 gives 16, the same as the defaults,
    // and 32 gives 32, so the two cases sit on either side of the step.
    for (const auto& c : {std::pair{31u, 16u}, std::pair{32u, 32u}}) {
        s.h2495259643 = c.first;
        BuildStateImage(f, s, out);
        EXPECT_EQ(out[6], c.second) << c.first;
    }
    // Five dwords fewer, the length of the closing 0x248 packet. The 0x20C value is still at
    // out[15], which the loop below relies on.
    f.hwLevel = 4;
    EXPECT_EQ(BuildStateImage(f, s, out), 19u);
    // The 4-bit source of 0xA20C: bit 0 set, the others inverted and moved.
    const struct { uint32_t source, value; } cases[] = {{0, 0}, {0xF, 1}, {0x1, 0x17}, {0x8, 0x0F}, {0x6, 0x19}};
    // Source 0x6 has bits 0 and 3 clear; inverted, they become 0x08 and 0x10, and with the fixed
    // bit 0 the value is 0x19. A source of 0 is a case of its own: it gives 0, not 0x1F.
    for (const auto& c : cases) {
        f.a20cSource = c.source;
        BuildStateImage(f, s, out);
        EXPECT_EQ(out[15], c.value) << c.source;
    }
}

TEST(QueueImages, ShadowLoadsAndRestoreImageLengths) {
    // Bits 0 and 1 are set here so that the check on out[1] can see them removed.
    const uint64_t base = 0x0000001200001003ull;
    uint32_t out[256];
    const struct {
        const char* name;
        QueueImageFacts facts;
        uint32_t space, dwords, pairs;
    } cases[] = {
        {"configuration", LevelFive(), 0, 25, 11},
        {"context", LevelFive(), 1, 47, 22},
        {"graphics SH", LevelFive(), 2, 17, 7},
        {"graphics SH, late chip", LevelFive(142, 129), 2, 21, 9},
        {"graphics SH, 142 rev 128", LevelFive(142, 128), 2, 17, 7},
        {"compute SH", LevelFive(), 3, 17, 6},
        {"compute SH, late chip", LevelFive(142, 254), 3, 17, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BuildShadowLoad(c.facts, c.space, base, out), c.dwords);
        // A load is a header, a two-dword address and a pair of dwords for each range. Eleven
        // pairs give 3 + 22 = 25, the whole configuration load.
        EXPECT_EQ(((out[0] >> 16) & 0x3FFFu) + 2, 3 + 2 * c.pairs);
        EXPECT_EQ(out[1], 0x1000u) << "address bits 0-1 cleared";
        EXPECT_EQ(out[2], 0x12u);
        // Only the first compute case gets here: six pairs end at dword 15 of 17, and the
        // remaining two are a NOP whose count field is 0.
        if (3 + 2 * c.pairs < c.dwords) {
            EXPECT_EQ(out[3 + 2 * c.pairs], 0xC0001000u | (c.dwords - 3 - 2 * c.pairs - 2) << 16);
        }
    }
    // Reads the header left by the loop's last case, so a compute case has to stay last in the
    // table.
    EXPECT_EQ(out[0] & 2u, 2u) << "compute shader type";
    QueueImageFacts older = LevelFive();
    older.hwLevel = 4;
    // At level 4 the context load shrinks to 3 dwords, a header and an address with no ranges.
    const uint32_t noRanges[4] = {25, 3, 17, 17};
    for (uint32_t space = 0; space < 4; ++space) {
        EXPECT_EQ(BuildShadowLoad(older, space, base, out), noRanges[space]) << space;
    }
    // Five leading dwords and the four loads: 5 + 25 + 47 + 17 + 17 = 111. On the late chip the
    // graphics SH load has 21 instead of 17, hence 115. Without the loads only the five remain.
    EXPECT_EQ(BuildRestoreImage(LevelFive(), true, base, out), 111u);
    EXPECT_EQ(BuildRestoreImage(LevelFive(142, 200), true, base, out), 115u);
    EXPECT_EQ(BuildRestoreImage(LevelFive(), false, base, out), 5u);
    EXPECT_EQ(std::vector<uint32_t>(out, out + 5),
              (std::vector<uint32_t>{0xC0012800u, 0x81010002u, 0x80000000u, 0xC0001200u, 0}));
    QueueImageFacts shadowing = LevelFive();
    shadowing.engineShadowing = true;
    BuildRestoreImage(shadowing, false, base, out);
    EXPECT_EQ(out[1], 0x91018002u);
    EXPECT_EQ(out[2], 0x81018003u);
}

TEST(QueueImages, ContextDefaults) {
    std::vector<uint32_t> out(1024);
    const uint32_t dwords = BuildContextDefaults(out.data());
    // 570 register values, plus a header and an offset for each of 22 packets.
    EXPECT_EQ(dwords, 570u + 2 * 22);
    const struct {
        uint32_t reg, value;
    } cases[] = {{0xA000, 0},           {0xA00D, 0x40004000u}, {0xA07B, 0x80000000u}, {0xA08C, 0xAA99AAAAu},
                 {0xA094, 0x80000000u}, {0xA095, 0x40004000u}, {0xA0B3, 0x40004000u}, {0xA0B4, 0},
                 {0xA0B5, 0x3F800000u}, {0xA0D5, 0x3F800000u}, {0xA0D7, 0},           {0xA10C, 0x01000000u},
                 {0xA10A, 0x3F800000u}, {0xA182, 0x3F800000u}, {0xA18A, 0},           {0xA20C, 0x01000000u},
                 {0xA2F9, 5},           {0xA311, 3},           {0xA316, 0x1E},        {0xA36F, 0x20},
                 {0xA36A, 0x3F800000u}, {0xA372, 0x3F800000u}, {0xA38B, 0x3F800000u}, {0xA38C, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(ContextRegisterDefault(c.reg), c.value) << std::hex << c.reg;
    }
    // The range at 0xA20C stops before 0xA210.
    for (uint32_t i = 0; i < dwords;) {
        // In a register write the count field equals the number of values, because the offset
        // dword makes up for the one the field leaves out. Four values from 0x20C end at 0x20F.
        // Packet offsets are register numbers less 0xA000.
        const uint32_t count = ((out[i] >> 16) & 0x3FFFu);
        if (out[i + 1] == 0x20C) {
            EXPECT_EQ(count, 4u);
        }
        i += count + 2;
    }
}

class QueueContextTest : public StreamFixture {
protected:
    void SetUp() override {
        StreamFixture::SetUp();
        engine = std::make_unique<UniversalEngine>(f.device, 0, 0);
        ASSERT_EQ(engine->Init(), Platform::Success);
    }
    void TearDown() override {
        // The context was built from plain pointers to the queue and the engine, so it goes first,
        // and the engine goes before the base fixture is torn down.
        context.reset();
        // Destroy runs the queue's destructor: only the memory is left.
        for (auto& q : queues) {
            // release() below takes the pointer away from its owner, which would otherwise run the
            // destructor a second time.
            q->Destroy();
            ::operator delete(q.release());
        }
        queues.clear();
        engine.reset();
        StreamFixture::TearDown();
    }
    Platform::Queue* MakeQueue(bool shadowing, uint32_t ceRamDwords) {
        Platform::EngineInfo& info = f.device->EngineProps(Platform::EngineTypeUniversal);
        // The engine properties belong to the device and are edited in place, before the queue and
        // its context are initialised. Both bits are cleared first, so an earlier call's choice
        // does not linger.
        info.flags = (info.flags & ~(2u | 1u << 15)) | (shadowing ? 2u : 0u) | (ceRamDwords != 0 ? 1u << 15 : 0u);
        Platform::QueueCreateInfo ci = {};
        ci.queueType = Platform::QueueTypeUniversal;
        ci.engineType = Platform::EngineTypeUniversal;
        ci.ceRamOffset = 0x40;
        ci.ceRamSizeDwords = ceRamDwords;
        queues.push_back(std::make_unique<TestDoubles::TestQueue>(f.device, ci));
        // The queue keeps its block for its whole life. Growing the outer vector moves the inner
        // ones without moving their storage, so the addresses given to earlier queues stay valid.
        contextMemory.emplace_back(64);
        EXPECT_EQ(queues.back()->Init(contextMemory.back().data()), Platform::Success);
        return queues.back().get();
    }
    // Returns the record by value, but the stream pointers in it refer to streams of the context
    // and last no longer than it does.
    Platform::InternalSubmitInfo Submit(uint32_t cmdBuffers = 1) {
        Platform::InternalSubmitInfo record = {};
        Platform::SubmitInfo info = {};
        info.cmdBufferCount = cmdBuffers;
        EXPECT_EQ(context->PreProcessSubmit(&record, info), Platform::Success);
        context->PostProcessSubmit();
        return record;
    }
    // Walks the first chunk only, so a stream has to fit in one chunk to be listed whole.
    std::string Listing(const Platform::CmdStream& s) {
        const PlatformTest::GpuMemoryMap memory = Memory({&s});
        PlatformTest::CmdStreamWalker walker(memory.Reader());
        EXPECT_TRUE(walker.Walk(s.FirstChunk()->GpuVirtAddr(), s.FirstChunk()->usedDwords)) << walker.Error();
        return walker.Listing(false);
    }
    std::unique_ptr<UniversalEngine> engine;
    std::vector<std::unique_ptr<TestDoubles::TestQueue>> queues;
    std::vector<std::vector<uint64_t>> contextMemory;
    std::unique_ptr<UniversalQueueContext> context;
};

TEST_F(QueueContextTest, PlainQueueHasTwoPreamblesAndNoPostamble) {
    context = std::make_unique<UniversalQueueContext>(f.device, MakeQueue(false, 0), engine.get());
    ASSERT_EQ(context->Init(), Platform::Success);
    const Platform::InternalSubmitInfo record = Submit();
    ASSERT_EQ(record.preambleCount, 2u);
    EXPECT_EQ(record.preambleStreams[0], &context->RestorePreamble());
    EXPECT_EQ(record.preambleStreams[1], &context->StatePreamble());
    EXPECT_EQ(record.postambleCount, 0u);
    EXPECT_EQ(context->ShadowSize(), 0u);
    EXPECT_EQ(Listing(context->RestorePreamble()), "OP 0x28 3\nOP 0x12 2\nOP 0x58 7\n");
    const std::string state = Listing(context->StatePreamble());
    // rfind from position 0 can match only at the start, which makes this a prefix test: the state
    // image's packets in order, then the 0x7b write that opens the init image.
    EXPECT_EQ(state.rfind("OP 0x46 4\nSET_CONTEXT 0x317 x1\nSET_CONTEXT 0x2d4 x1\nSET_CONTEXT 0x109 x1\n"
                          "SET_CONTEXT 0x20c x1\nSET_SH 0x24f x1 typed\nSET_UCONFIG 0x248 x3\nSET_UCONFIG 0x7b x1\n",
                          0),
              0u)
        << state;
    // The three closing events follow the ring image.
    EXPECT_NE(state.find("OP 0x46 2\nOP 0x46 2\nOP 0x46 2\n"), std::string::npos) << state;
}

TEST_F(QueueContextTest, PersistentConstantEngineRamAddsItsStreams) {
    context = std::make_unique<UniversalQueueContext>(f.device, MakeQueue(false, 24), engine.get());
    ASSERT_EQ(context->Init(), Platform::Success);
    EXPECT_EQ(context->ShadowSize(), 4u * 24);
    const Platform::InternalSubmitInfo record = Submit();
    ASSERT_EQ(record.preambleCount, 3u);
    EXPECT_EQ(record.preambleStreams[0], &context->CePreamble());
    ASSERT_EQ(record.postambleCount, 2u);
    EXPECT_EQ(record.postambleStreams[0], &context->CePostamble());
    EXPECT_EQ(record.postambleStreams[1], &context->DePostamble());
    const uint32_t* load = context->CePreamble().FirstChunk()->writeAddr;
    EXPECT_EQ(load[0], 0xC0038000u);
    EXPECT_EQ(load[1] | uint64_t{load[2]} << 32, context->ShadowAddress());
    EXPECT_EQ(load[3], 24u);
    // MakeQueue's offset 0x40 plus 0x440 is 0x480, the same place the dump below names. Load and
    // dump must agree, or saved values would come back at another offset.
    EXPECT_EQ(load[4], 0x40u + 0x440u);
    const uint32_t* dump = context->CePostamble().FirstChunk()->writeAddr;
    EXPECT_EQ(dump[0], 0xC0038300u);
    EXPECT_EQ(dump[1], 0x480u);
    EXPECT_EQ(dump[5], 0xC0008400u);
    EXPECT_EQ(Listing(context->DePostamble()), "OP 0x86 2\nOP 0x85 2\n");
}

TEST_F(QueueContextTest, ShadowingRunsItsClearBlockOnTheFirstSubmissionOnly) {
    context = std::make_unique<UniversalQueueContext>(f.device, MakeQueue(true, 0), engine.get());
    ASSERT_EQ(context->Init(), Platform::Success);
    EXPECT_TRUE(context->StateShadowing());
    // The 0x440 bytes added to the register shadow match the 0x440 by which the persistent RAM's
    // offset is shifted in the test above.
    EXPECT_EQ(context->ShadowSize(), 0x19000u + 0x440u);
    auto restore = [&] { return Listing(context->RestorePreamble()); };

    Platform::InternalSubmitInfo record = Submit();
    EXPECT_EQ(record.preambleCount, 3u) << "the constant-engine save area is loaded";
    EXPECT_EQ(record.postambleCount, 0u) << "no persistent RAM and the dump setting off";
    std::string first = restore();
    ASSERT_NE(first.find("OP 0x22 5\n"), std::string::npos) << first;
    // The conditional execute points at the NOP's payload and the final
    // write at the execute's count, which it sets to the block's length.
    const Platform::CmdStreamChunk* chunk = context->RestorePreamble().FirstChunk();
    const uint32_t* p = chunk->writeAddr;
    uint32_t at = 0;
    while (((p[at] >> 8) & 0xFFu) != 0x22) {
        at += ((p[at] >> 16) & 0x3FFFu) + 2;
    }
    const uint64_t gpu = chunk->GpuVirtAddr() + uint64_t{at} * 4;
    // The execute is 5 dwords and the NOP's header one more, so the payload lies 6 * 4 = 24 bytes
    // on.
    EXPECT_EQ(p[at + 1] | uint64_t{p[at + 2]} << 32, gpu + 24);
    // The count starts at 2, which covers just the NOP. Once the final write has replaced it, the
    // execute governs the whole block.
    EXPECT_EQ(p[at + 4], 2u);
    EXPECT_EQ(p[at + 5], 0xC0001000u);
    uint32_t end = at + 5;
    while (!(p[end] == 0xC0033700u && p[end + 1] == 0x40100500u)) {
        end += ((p[end] >> 16) & 0x3FFFu) + 2;
    }
    EXPECT_EQ(p[end + 2] | uint64_t{p[end + 3]} << 32, gpu + 16);
    // The length runs from the NOP's header through the 5 dwords of the write itself.
    EXPECT_EQ(p[end + 4], end + 5 - (at + 5));
    EXPECT_EQ(context->SubmissionCount(), 1u);

    Submit();
    const std::string second = restore();
    EXPECT_EQ(second.find("OP 0x22 5\n"), std::string::npos) << second;
    // Six compute ranges: 15 dwords and a 2-dword filler.
    EXPECT_EQ(second, "OP 0x28 3\nOP 0x12 2\nOP 0x5e 25\nOP 0x61 47\nOP 0x5f 17\nOP 0x5f 15 typed\n"
                      "SET_CONTEXT 0x82 x1\nOP 0x58 7\n");
    // A rebuilt stream could list the same text, so the chunk's write address is compared instead.
    const uint32_t* before = context->RestorePreamble().FirstChunk()->writeAddr;
    Submit();
    EXPECT_EQ(context->RestorePreamble().FirstChunk()->writeAddr, before) << "the third rebuilds nothing";
    EXPECT_EQ(context->SubmissionCount(), 3u);
    Submit(0);
    EXPECT_EQ(context->SubmissionCount(), 3u) << "a submission without command buffers is not counted";
}

TEST_F(QueueContextTest, RingChangesRebuildTheStatePreamble) {
    context = std::make_unique<UniversalQueueContext>(f.device, MakeQueue(false, 0), engine.get());
    ASSERT_EQ(context->Init(), Platform::Success);
    Submit();
    // The mark serves as a probe: set by hand, it survives a submission that leaves the stream
    // alone and is gone after a rebuild.
    context->StatePreamble().SetSubmittedMark(true);
    Submit(0);
    EXPECT_NE(context->StatePreamble().Flags() & CmdStream::FlagSubmittedMark, 0u) << "nothing rebuilt";
    const uint64_t larger[GfxIp::RingSizeRecord::SizeCount] = {0, 0, 64, 0, 0, 0};
    // The offer goes to the engine, not the context; the next submission picks it up.
    engine->Request().Offer(larger);
    Submit();
    EXPECT_EQ(context->StatePreamble().Flags() & CmdStream::FlagSubmittedMark, 0u) << "rebuilt";
    context->StatePreamble().SetSubmittedMark(true);
    // An offer that grows nothing leaves the preamble as it is.
    engine->Request().Offer(larger);
    Submit();
    EXPECT_NE(context->StatePreamble().Flags() & CmdStream::FlagSubmittedMark, 0u) << "nothing grew";
}

TEST_F(QueueContextTest, ComputeQueuePreamblesStartWithTheCacheAcquire) {
    ComputeEngine computeEngine(f.device, Platform::EngineTypeCompute, 0);
    ASSERT_EQ(computeEngine.Init(), Platform::Success);
    // As locals, the context is destroyed before its engine, and both before TearDown destroys the
    // queue.
    ComputeQueueContext compute(f.device, MakeQueue(false, 0), &computeEngine);
    ASSERT_EQ(compute.Init(), Platform::Success);
    Platform::InternalSubmitInfo record = {};
    // Called directly, because Submit works on the fixture's universal context.
    ASSERT_EQ(compute.PreProcessSubmit(&record, Platform::SubmitInfo{}), Platform::Success);
    ASSERT_EQ(record.preambleCount, 2u);
    EXPECT_EQ(record.preambleStreams[0], &compute.CachePreamble());
    EXPECT_EQ(record.preambleStreams[1], &compute.StatePreamble());
    EXPECT_EQ(record.postambleCount, 0u);
    EXPECT_EQ(Listing(compute.StatePreamble()),
              "SET_SH 0x240 x1 typed\nSET_SH 0x218 x1 typed\nOP 0x46 2\nSET_UCONFIG 0x7b x1\n"
              "SET_SH 0x216 x2 typed\nSET_SH 0x219 x2 typed\nSET_SH 0x24f x1 typed\n");
    EXPECT_EQ(Listing(compute.CachePreamble()), "OP 0x58 7\n");
}

} // namespace
