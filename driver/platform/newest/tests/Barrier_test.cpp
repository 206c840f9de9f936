/*
 * Records barriers into command buffers and checks what they leave behind: the packets of the
 * draw-engine stream, the developer-callback events and the error kept in the tracking state. The
 * usual path is to open a recording, issue one barrier, end it, walk the stream back into packets
 * and compare a text listing. Layout transitions replace the image services with a double that
 * describes one image and records the operations asked of it. Tables hold most of the cases, so a
 * new rule is usually a new row.
 */
#include "StreamFixture.h"

#include "core/GpuEvent.h"
#include "newest/Barrier.h"
#include "newest/BarrierTransitions.h"
#include "newest/Settings.h"
#include "newest/UniversalCmdBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace NewestTest;
using Ardo4::UniversalCmdBuffer;
using PlatformTest::WalkedPacket;

// The memory barrier the API records for one memory-state change, without
// the API: wait point, the pipe points the old state's work reaches, and the
// caches it wrote.
struct MemoryBarrierCase {
    const char* name;
    uint32_t waitPoint;
    // Info points into this vector and the next one, so the case has to outlive the barrier call
    // that uses it.
    std::vector<uint32_t> pipePoints;
    std::vector<Platform::BarrierTransition> transitions;
    // The barrier's packets between the prologue and the epilogue.
    const char* listing;
};

// Used by rows that do not name their destination caches.
constexpr uint32_t ApiDestinationCaches = 0xBA7;

Platform::BarrierTransition Caches(uint32_t src, uint32_t dst = ApiDestinationCaches) {
    // Zeroed first, so the image stays null and the transition is one of memory alone until a test
    // sets an image.
    Platform::BarrierTransition t{};
    t.srcCacheMask = src;
    t.dstCacheMask = dst;
    return t;
}

// Collects the barrier's developer-callback events while a test records. Tests read the order of
// events, the operations reported at the end and the reason reported at the start.
class BarrierTest : public StreamFixture {
protected:
    void SetUp() override {
        StreamFixture::SetUp();
        // The callback is a plain function pointer and cannot capture, so the fixture travels as
        // the user pointer.
        f.platform->InstallDeveloperCallback(
            [](void* user, uint32_t, uint32_t type, void* data) {
                auto* self = static_cast<BarrierTest*>(user);
                if (type != Ardo4::BarrierStartEvent && type != Ardo4::LayoutTransitionEvent &&
                    type != Ardo4::BarrierEndEvent) {
                    return; // memory events of the recording's own allocations
                }
                self->events.push_back(type);
                if (type == Ardo4::BarrierEndEvent) {
                    self->endOps = static_cast<Ardo4::BarrierEndData*>(data)->operations;
                } else if (type == Ardo4::BarrierStartEvent) {
                    self->startReason = static_cast<Ardo4::BarrierStartData*>(data)->reason;
                }
            },
            this);
    }
    void TearDown() override {
        // Removed before the base fixture is torn down, so that no later event reaches a test
        // object that is going away.
        f.platform->InstallDeveloperCallback(nullptr, nullptr);
        StreamFixture::TearDown();
    }
    // Hands back a buffer that is still recording, with default settings and its temporary memory
    // taken from the fixture's linear allocator. Ending it is left to the test.
    std::unique_ptr<UniversalCmdBuffer> Recording() {
        Ardo4::Settings settings;
        Ardo4::SetSettingDefaults(&settings);
        Platform::CmdBufferCreateInfo info = {allocator, Platform::QueueTypeUniversal, Platform::EngineTypeUniversal,
                                              0};
        auto cb = std::make_unique<UniversalCmdBuffer>(f.device, info, settings);
        // These are EXPECT and not ASSERT because a fatal assertion can be used only in a function
        // that returns void.
        EXPECT_EQ(cb->Init(Platform::CmdBufferInternalCreateInfo{}), Platform::Success);
        Platform::CmdBufferBuildInfo build = {0, nullptr, nullptr, &linear};
        EXPECT_EQ(cb->Begin(build), Platform::Success);
        return cb;
    }
    // The draw-engine stream's packets, the prologue's four and the
    // epilogue's counter left out.
    std::vector<WalkedPacket> BarrierPackets(UniversalCmdBuffer* cb, std::string* listing) {
        const Platform::CmdStream* s = cb->GetCmdStream(1);
        const PlatformTest::GpuMemoryMap memory = Memory({s});
        PlatformTest::CmdStreamWalker walker(memory.Reader());
        EXPECT_TRUE(WalkStream(&walker, s)) << walker.Error();
        std::vector<WalkedPacket> all;
        for (const WalkedPacket& p : walker.Packets()) {
            if (!p.IsNop()) {
                all.push_back(p);
            }
        }
        // Four prologue packets and one epilogue packet are the least a recording holds; a barrier
        // that writes nothing leaves exactly these five and an empty listing.
        EXPECT_GE(all.size(), 5u);
        std::vector<WalkedPacket> middle(all.begin() + 4, all.end() - 1);
        listing->clear();
        // The end-of-pipe wait's timestamp lies in the recording's embedded
        // data; the listing names it.
        char timestamp[32];
        // The address differs between recordings, and its low 32 bits are what the packet text
        // shows. Putting a fixed word in their place lets the expected listings be constants.
        std::snprintf(timestamp, sizeof timestamp, "0x%x",
                      static_cast<uint32_t>(cb->GetBarrierTracking().timestampAddress));
        for (const WalkedPacket& p : middle) {
            std::string line = PlatformTest::DescribePacket(p);
            const size_t at = line.find(timestamp);
            if (at != std::string::npos) {
                line.replace(at, std::strlen(timestamp), "timestamp");
            }
            *listing += line + "\n";
        }
        return middle;
    }
    static Platform::BarrierInfo Info(const MemoryBarrierCase& c) {
        Platform::BarrierInfo info{};
        info.waitPoint = c.waitPoint;
        info.pipePointWaitCount = static_cast<uint32_t>(c.pipePoints.size());
        info.pipePoints = c.pipePoints.data();
        info.transitionCount = static_cast<uint32_t>(c.transitions.size());
        info.transitions = c.transitions.data();
        // The table test reads this reason back from the start event.
        info.reason = 1;
        return info;
    }

    std::vector<uint32_t> events;
    Ardo4::BarrierOperations endOps{};
    uint32_t startReason = 0;
};

// Wait-on-memory, end-of-pipe, write-data, cache-acquire, event and
// prefetcher-sync packets as the walker names them.
const MemoryBarrierCase kCases[] = {
    // The API's data transfer to shader read-only: the transfer is done at
    // the point where the reads wait.
    {"DataTransferToShaderReadOnly", 1, {1}, {}, ""},
    // Queue atomics wrote through the L2: write back and invalidate, then
    // the shader caches.
    {"QueueAtomicToDataTransfer", 1, {1}, {Caches(0x200)}, "OP 0x58 7\nOP 0x58 7\n"},
    // Both rows in one call, as the API records them together.
    {"BothRowsTogether", 1, {1, 1}, {Caches(0x200)}, "OP 0x58 7\nOP 0x58 7\n"},
    {"PipePoint7AtTop", 0, {7}, {}, "WRITE_DATA timestamp = 0x11111111\nOP 0x49 8\nOP 0x3c 7\nOP 0x42 2\n"},
    {"PipePoint7AtPoint1", 1, {7}, {}, "WRITE_DATA timestamp = 0x11111111\nOP 0x49 8\nOP 0x3c 7\n"},
    {"PixelWorkBeforeVertexWait", 1, {4}, {}, "OP 0x46 2\nOP 0x46 2\n"},
    {"VertexWorkAtTop", 0, {3}, {}, "OP 0x46 2\nOP 0x42 2\n"},
    {"ComputeWorkAtTop", 0, {5}, {}, "OP 0x46 2\nOP 0x42 2\n"},
    {"PrefetcherOnly", 0, {1}, {}, "OP 0x42 2\n"},
    {"WaitAtOrAfterThePoint", 5, {5, 3}, {}, ""},
    {"TargetWritesFlushAtEndOfPipe",
     1,
     {},
     {Caches(0x8, 0x4)},
     "WRITE_DATA timestamp = 0x11111111\nOP 0x49 8\nOP 0x3c 7\nOP 0x58 7\n"},
    // A fresh recording assumes earlier work left data in every cache.
    {"FreshRecordingFlushesWhatEarlierWorkMayHaveWritten",
     1,
     {},
     {Caches(0x4, 0x1)},
     "WRITE_DATA timestamp = 0x11111111\nOP 0x49 8\nOP 0x3c 7\nOP 0x58 7\n"},
};

// Joins the recording fixture with one table row per test.
class MemoryBarrierTable : public BarrierTest, public ::testing::WithParamInterface<MemoryBarrierCase> {};

// Each row gets a fresh recording, so cache state left by one barrier cannot hide a flush that
// another row expects.
TEST_P(MemoryBarrierTable, RecordsTheFewestWaitsAndCacheActions) {
    const MemoryBarrierCase& c = GetParam();
    auto cb = Recording();
    cb->CmdBarrier(Info(c));
    ASSERT_EQ(cb->End(), Platform::Success);
    std::string listing;
    BarrierPackets(cb.get(), &listing);
    EXPECT_EQ(listing, c.listing);
    // No row names an image, so no layout event may come between the start and the end.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0], Ardo4::BarrierStartEvent);
    EXPECT_EQ(events[1], Ardo4::BarrierEndEvent);
    EXPECT_EQ(startReason, 1u);
}

INSTANTIATE_TEST_SUITE_P(Rows, MemoryBarrierTable, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<MemoryBarrierCase>& i) { return i.param.name; });

TEST_F(BarrierTest, QueueAtomicCacheActionsCarryTheirGroupsAndFlags) {
    auto cb = Recording();
    // The name and the listing stay empty because Info does not use them.
    const MemoryBarrierCase c{"", 1, {1}, {Caches(0x200)}, ""};
    cb->CmdBarrier(Info(c));
    ASSERT_EQ(cb->End(), Platform::Success);
    std::string listing;
    const auto packets = BarrierPackets(cb.get(), &listing);
    ASSERT_EQ(packets.size(), 2u);
    // Write back and invalidate the L2 with the vector and scalar caches
    // (flags from the word's bits 1 and 2), then the further invalidation;
    // the wait point is not the top, so both run on the micro engine.
    EXPECT_EQ(packets[0].dwords[1], 0xC8840000u);
    EXPECT_EQ(packets[1].dwords[1], 0x80800020u);
    // The whole address space.
    EXPECT_EQ(packets[0].dwords[4], 0u);
    EXPECT_EQ(packets[0].dwords[5], 0u);
    // 0x7E shifted by 8 is 0x7E00, that is bits 9 to 14. The layout part is zero because no image
    // changes its layout.
    EXPECT_EQ(endOps.pipelineOps, 0x7Eu << 8);
    EXPECT_EQ(endOps.layoutOps, 0u);
}

TEST_F(BarrierTest, EndOfPipeWaitWritesAndWaitsOnTheTimestamp) {
    auto cb = Recording();
    const MemoryBarrierCase c{"", 0, {7}, {}, ""};
    cb->CmdBarrier(Info(c));
    const uint64_t timestamp = cb->GetBarrierTracking().timestampAddress;
    // A zero address would mean that the barrier took no memory for its timestamp, and the
    // comparisons below would prove nothing.
    ASSERT_NE(timestamp, 0u);
    ASSERT_EQ(cb->End(), Platform::Success);
    std::string listing;
    const auto packets = BarrierPackets(cb.get(), &listing);
    ASSERT_EQ(packets.size(), 4u);
    // This is the same barrier as the PipePoint7AtTop row, so the packets are the initial write,
    // the end-of-pipe event, the wait and the prefetcher sync. The event and the wait have to name
    // the same address, or the wait would not see the value that the event writes.
    EXPECT_EQ(packets[1].dwords[1] & 0x3Fu, 40u);
    EXPECT_EQ(packets[1].dwords[3], static_cast<uint32_t>(timestamp));
    EXPECT_EQ(packets[2].dwords[2], static_cast<uint32_t>(timestamp));
}

TEST_F(BarrierTest, FlushedCachesAreNotFlushedAgain) {
    auto cb = Recording();
    const MemoryBarrierCase c{"", 1, {}, {Caches(0x4, 0x1)}, ""};
    cb->CmdBarrier(Info(c));
    // The first barrier has to clear the recorded cache state, since that is what lets the second
    // one skip its flush.
    EXPECT_EQ(cb->GfxStateFlags(), 0u);
    cb->CmdBarrier(Info(c));
    ASSERT_EQ(cb->End(), Platform::Success);
    std::string listing;
    BarrierPackets(cb.get(), &listing);
    // One set of packets for two equal barriers: the second adds neither a wait nor a cache
    // action.
    EXPECT_EQ(listing, "WRITE_DATA timestamp = 0x11111111\nOP 0x49 8\nOP 0x3c 7\nOP 0x58 7\n");
}

TEST_F(BarrierTest, PredicationIsOffDuringTheBarrierAndRestoredAfter) {
    auto cb = Recording();
    cb->SetPredicateEnable(true);
    const MemoryBarrierCase c{"", 0, {7}, {}, ""};
    cb->CmdBarrier(Info(c));
    EXPECT_TRUE(cb->PredicateEnable());
    // A failing barrier puts it back as well (UncompressedImages_test).
    cb->SetPredicateEnable(false);
    // The second half starts with predication off, which shows that the barrier puts back the
    // earlier value and does not simply turn predication on.
    cb->CmdBarrier(Info(c));
    EXPECT_FALSE(cb->PredicateEnable());
}

TEST_F(BarrierTest, BarrierAfterEndWritesNothing) {
    auto cb = Recording();
    ASSERT_EQ(cb->End(), Platform::Success);
    const Platform::CmdStream* s = cb->GetCmdStream(1);
    const uint32_t before = s->FirstChunk()->finalDwords;
    // While recording, this barrier would call for an end-of-pipe wait and a flush, so an
    // unchanged length means that it was turned away as a whole.
    const MemoryBarrierCase c{"", 0, {7}, {Caches(0x8, 0x4)}, ""};
    cb->CmdBarrier(Info(c));
    EXPECT_EQ(s->FirstChunk()->finalDwords, before);
    // A call after the end is ignored without becoming an error of the recording, and no start or
    // end event is reported.
    EXPECT_EQ(cb->RecordingError(), Platform::Success);
    EXPECT_TRUE(events.empty());
}

TEST_F(BarrierTest, PipePointStallsFollowTheWaitPoint) {
    using Ardo4::DeviceBarrier;
    struct Row {
        uint32_t wait, point, last;
        bool dma;
        uint32_t stalls;
    };
    // Bit 0x10 accompanies waits at point 0 in most rows: point 3 gives 0x12 from there but 0x2
    // from point 1. A point at or before the wait needs no stall, as in {7, 7}. Point 6 with 5 as
    // the last point is treated like point 5, giving 0x18, while with dma set it gives 0x21, or
    // 0x20 when the wait is already at 7.
    const Row rows[] = {
        {0, 1, 7, false, 0x10}, {1, 1, 7, false, 0x0}, {0, 3, 7, false, 0x12}, {1, 3, 7, false, 0x2},
        {0, 4, 7, false, 0x16}, {2, 4, 7, false, 0x6}, {0, 5, 7, false, 0x18}, {4, 5, 7, false, 0x8},
        {6, 7, 7, false, 0x1},  {7, 7, 7, false, 0x0}, {0, 6, 5, false, 0x18}, {0, 6, 7, true, 0x21},
        {7, 6, 7, true, 0x20},  {0, 5, 7, true, 0x18},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(DeviceBarrier::PipePointStalls(r.wait, r.point, r.last, r.dma), r.stalls)
            << "wait " << r.wait << " point " << r.point;
    }
}

// Image metadata and a resource-processing manager as the barrier sees
// them: one image's state, and a record of each operation asked for.
class FakeTransitionServices final : public Ardo4::TransitionServices {
public:
    // Gives the same state for whichever transition is asked about. The state is filled in even
    // when the answer is that the image is unknown.
    bool Describe(const Platform::BarrierTransition&, Ardo4::ImageTransitionState* out) const override {
        *out = state;
        return known;
    }
    Platform::Result Process(Platform::CmdBuffer*, Ardo4::TransitionOp op,
                             const Platform::BarrierTransition&) override {
        // Recorded before the result is returned, so an operation that fails still counts as asked
        // for.
        ops.push_back(op);
        return result;
    }
    Ardo4::ImageTransitionState state{};
    bool known = true;
    Platform::Result result = Platform::Success;
    std::vector<uint32_t> ops;
};

// Layout words: usage bits below bit 24, engine bits above. The image is
// compressed for usages 0xFF and partly compressed for 0xFFFF on engines 1
// and 2; bit 0 marks a layout never initialised.
constexpr uint32_t CompressedMask = 0x30000FF;
// Includes the whole compressed mask, so a layout that fits the narrower one has to be recognised
// there first.
constexpr uint32_t PartlyMask = 0x300FFFF;
// Usage 0x2 lies within 0xFF, so this layout is compressed.
constexpr uint32_t Compressed = 0x1000002;
constexpr uint32_t CompressedWithRead = 0x1000008;
// Usage 0x100 lies outside 0xFF but within 0xFFFF, so this one is partly compressed.
constexpr uint32_t Partly = 0x1000100;
// Usage 0x10000 lies outside both masks.
constexpr uint32_t Decompressed = 0x1010000;
constexpr uint32_t Uninitialised = 0x1000001;

// The memory waits of a barrier's packets: their control words.
std::vector<uint32_t> WaitControls(const std::vector<WalkedPacket>& packets) {
    std::vector<uint32_t> controls;
    for (const WalkedPacket& p : packets) {
        if (p.Opcode() == 0x3C) {
            controls.push_back(p.dwords[1]);
        }
    }
    return controls;
}

// Adds GPU events that live as long as the test, since a recording refers to them until its
// packets have been checked.
class BarrierEventTest : public BarrierTest {
protected:
    void TearDown() override {
        // The events are destroyed while the device still exists; the base teardown comes after.
        for (Platform::IGpuEvent* e : gpuEvents) {
            e->Destroy();
        }
        BarrierTest::TearDown();
    }
    const Platform::IGpuEvent* Event() {
        Platform::Result sized = Platform::ErrorUnknown;
        // The event is built in storage owned by the test. When the outer vector grows, its inner
        // vectors are moved and their buffers stay where they are, so earlier events keep their
        // addresses.
        places.emplace_back(f.device->GetGpuEventSize(Platform::GpuEventCreateInfo{}, &sized));
        Platform::IGpuEvent* event = nullptr;
        EXPECT_EQ(f.device->CreateGpuEvent(Platform::GpuEventCreateInfo{}, places.back().data(), &event),
                  Platform::Success);
        gpuEvents.push_back(event);
        return event;
    }
    std::vector<std::vector<unsigned char>> places;
    std::vector<Platform::IGpuEvent*> gpuEvents;
};

// The release half sets its event where the work it waits for ends and stops
// there; the acquire half waits on the event in place of the stalls and
// flushes that the event covers.
TEST_F(BarrierEventTest, SplitHalvesSetTheEventAndWaitOnItInPlaceOfTheirStalls) {
    const Platform::IGpuEvent* split = Event();
    const uint32_t endOfPipe = 7;
    const Platform::BarrierTransition flushTargets = Caches(0x8, 0x4);
    struct Row {
        const char* name;
        uint32_t flags;
        uint32_t reports; // developer-callback events of the barrier
        std::vector<uint32_t> waits;
        bool endOfPipeWait;
    };
    // Flag 1 is the release half, flag 2 the acquire half, and 0 does both in one call. A half
    // reports one event and the whole barrier two.
    const Row rows[] = {
        {"release", 1, 1, {}, false},
        {"acquire", 2, 1, {275}, false},
        {"whole", 0, 2, {}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The fixture collects events across the whole test, so each row starts from an empty
        // list.
        events.clear();
        auto cb = Recording();
        Platform::BarrierInfo info{};
        info.flags = row.flags;
        info.waitPoint = 1;
        info.pipePointWaitCount = 1;
        info.pipePoints = &endOfPipe;
        info.transitionCount = 1;
        info.transitions = &flushTargets;
        info.splitEvent = split;
        cb->CmdBarrier(info);
        ASSERT_EQ(cb->End(), Platform::Success);
        std::string listing;
        const std::vector<WalkedPacket> packets = BarrierPackets(cb.get(), &listing);
        EXPECT_EQ(events.size(), row.reports) << "the acquire half reports no start, the release half no end";
        // The whole barrier's end-of-pipe wait is itself a memory wait, so it is taken off before
        // the count is compared with the event waits.
        EXPECT_EQ(WaitControls(packets).size() - (row.endOfPipeWait ? 1 : 0), row.waits.size()) << listing;
        if (!row.waits.empty()) {
            EXPECT_EQ(WaitControls(packets).front(), row.waits.front()) << listing;
        }
        EXPECT_EQ(listing.find("WRITE_DATA timestamp") != std::string::npos, row.endOfPipeWait) << listing;
        if (row.flags == 1) {
            // The release resets the event, flushes the targets' caches and
            // sets the event at the end of the pipe.
            EXPECT_NE(listing.find("OP 0x46"), std::string::npos) << listing;
        }
    }
}

// GPU events are waited on by the micro engine when the wait is further down
// the pipe, else by the prefetcher.
TEST_F(BarrierEventTest, EventWaitsTakeTheEngineOfTheirWaitPoint) {
    const Platform::IGpuEvent* waited[] = {Event(), Event()};
    for (const uint32_t waitPoint : {0u, 1u}) {
        SCOPED_TRACE(waitPoint);
        auto cb = Recording();
        Platform::BarrierInfo info{};
        info.waitPoint = waitPoint;
        info.gpuEventWaitCount = 2;
        info.gpuEvents = waited;
        cb->CmdBarrier(info);
        ASSERT_EQ(cb->End(), Platform::Success);
        std::string listing;
        const std::vector<uint32_t> controls = WaitControls(BarrierPackets(cb.get(), &listing));
        // 275 is 19 with bit 8 added (256 + 19), and that bit picks the prefetcher. A wait at
        // point 0 has to hold the prefetcher back as well; one at point 1 does not.
        const uint32_t control = waitPoint == 0 ? 275u : 19u;
        // One wait for each of the two events, both on the same engine.
        EXPECT_EQ(controls, (std::vector<uint32_t>{control, control})) << listing;
    }
}

// A null flush target stands for all memory: one range flush, and the loop
// stops there.
TEST_F(BarrierTest, ANullFlushTargetFlushesAllMemoryOnce) {
    auto cb = Recording();
    // Two null entries are given so that a loop which went on past the first would show up as a
    // second cache action.
    const Platform::IImage* targets[] = {nullptr, nullptr};
    Platform::BarrierInfo info{};
    info.waitPoint = 1;
    info.targetWaitCount = 2;
    info.targets = targets;
    cb->CmdBarrier(info);
    ASSERT_EQ(cb->End(), Platform::Success);
    std::string listing;
    const std::vector<WalkedPacket> packets = BarrierPackets(cb.get(), &listing);
    const size_t acquires =
        std::count_if(packets.begin(), packets.end(), [](const WalkedPacket& p) { return p.Opcode() == 0x58; });
    EXPECT_EQ(acquires, 1u) << listing;
}

// What a transition's decision depends on: facts about the image, then the layouts on each side.
// The operations are compared in order, which matters for the multisampled case, where the
// decompress has to come before the expand.
struct TransitionCase {
    const char* name;
    bool depthStencil;
    bool colorMetadata;
    bool multisampled;
    bool fastCleared;
    bool needsInit;
    uint32_t oldLayout;
    uint32_t newLayout;
    std::vector<uint32_t> ops;
};

// Neighbouring rows tend to differ in one fact, so they show what decides. From compressed to
// decompressed, an image with colour metadata decompresses that, one without it and with single
// samples has its fast clear eliminated, and a multisampled one takes two steps. From partly
// compressed, work is needed only after a fast clear.
const TransitionCase kTransitions[] = {
    {"ColourMetadataDecompress",
     false,
     true,
     false,
     false,
     false,
     Compressed,
     Decompressed,
     {Ardo4::OpMetadataDecompress}},
    {"PartlyCompressedNotClearedStays", false, true, false, false, false, Partly, Decompressed, {}},
    {"PartlyCompressedFastClearedDecompresses",
     false,
     true,
     false,
     true,
     false,
     Partly,
     Decompressed,
     {Ardo4::OpMetadataDecompress}},
    {"SingleSampleWithoutMetadataEliminates",
     false,
     false,
     false,
     false,
     false,
     Compressed,
     Decompressed,
     {Ardo4::OpFastClearEliminate}},
    {"MultisampledDecompressesThenExpands",
     false,
     false,
     true,
     false,
     false,
     Compressed,
     Decompressed,
     {Ardo4::OpFmaskDecompress, Ardo4::OpFmaskColorExpand}},
    {"ToPartlyFastClearedEliminates",
     false,
     true,
     false,
     true,
     false,
     Compressed,
     Partly,
     {Ardo4::OpFastClearEliminate}},
    {"ToPartlyWithMetadataDecompresses",
     false,
     true,
     false,
     false,
     false,
     Compressed,
     Partly,
     {Ardo4::OpMetadataDecompress}},
    {"ToPartlyWithoutMetadataFmask", false, false, false, false, false, Compressed, Partly, {Ardo4::OpFmaskDecompress}},
    {"CompressedReadOfAFastClearEliminates",
     false,
     true,
     false,
     true,
     false,
     Compressed,
     CompressedWithRead,
     {Ardo4::OpFastClearEliminate}},
    {"CompressedToCompressedOtherwiseStays", false, true, false, false, false, Compressed, CompressedWithRead, {}},
    {"ColourIntoCompressionNeedsNothing", false, true, false, false, false, Decompressed, Compressed, {}},
    {"DepthExpand", true, false, false, false, false, Compressed, Decompressed, {Ardo4::OpDepthExpand}},
    {"DepthIntoCompressionResummarizes",
     true,
     false,
     false,
     false,
     false,
     Decompressed,
     Compressed,
     {Ardo4::OpGraphicsResummarize}},
    {"FirstUseInitialisesMetadata", false, true, false, true, true, Uninitialised, Compressed, {Ardo4::OpMetadataInit}},
    {"FirstUseWithoutMetadataDataDoesNothing", false, true, false, true, false, Uninitialised, Decompressed, {}},
    {"FirstUseNeverDecompresses", true, false, false, false, false, Uninitialised, Decompressed, {}},
};

class TransitionTable : public BarrierTest, public ::testing::WithParamInterface<TransitionCase> {};

TEST_P(TransitionTable, DecidesTheOperationsFromTheLayoutStates) {
    const TransitionCase& c = GetParam();
    auto cb = Recording();
    FakeTransitionServices services;
    services.state.depthStencil = c.depthStencil;
    services.state.colorMetadata = c.colorMetadata;
    services.state.multisampled = c.multisampled;
    services.state.firstFastCleared = c.fastCleared;
    services.state.metadataNeedsInit = c.needsInit;
    // The compressed mask sits in slot 0 and the partly compressed one in slot 1. If both stayed
    // zero, the layouts of the table would not count as compressed.
    services.state.masks[0][0] = CompressedMask;
    services.state.masks[0][1] = PartlyMask;
    services.state.memoryBase = 0x100000;
    services.state.memorySize = 0x10000;
    // A copy, so the double can be put in without changing the command buffer's own tracking. The
    // error is read from this copy too.
    Ardo4::BarrierTracking tracking = cb->GetBarrierTracking();
    tracking.services = &services;

    // Any non-null pointer will do as an image here, because the double answers without looking at
    // it.
    alignas(8) static const unsigned char fakeImage[64] = {};
    // With no source caches named, the transition itself asks for no write-back of earlier memory
    // work.
    Platform::BarrierTransition t = Caches(0, 0x20);
    t.image = reinterpret_cast<const Platform::IImage*>(fakeImage);
    t.oldLayout = c.oldLayout;
    t.newLayout = c.newLayout;
    const MemoryBarrierCase barrier{"", 1, {}, {t}, ""};
    // Taken right before the barrier and compared right after it, so memory used by the recording
    // itself does not count.
    const void* mark = cb->LinearAllocator()->Current();
    // Called directly and not through CmdBarrier, so that the tracking copy with the double is the
    // one used.
    Ardo4::DeviceBarrier::Barrier(cb.get(), cb->DrawEngineStream(), cb->Packets(), tracking, Info(barrier));
    EXPECT_EQ(services.ops, c.ops);
    EXPECT_EQ(tracking.error, Platform::Success);
    EXPECT_EQ(cb->LinearAllocator()->Current(), mark) << "temporary state is given back";
    const size_t reports = std::count(events.begin(), events.end(), Ardo4::LayoutTransitionEvent);
    EXPECT_EQ(reports, c.ops.size()) << "event 3 for each operation";
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front(), Ardo4::BarrierStartEvent);
    EXPECT_EQ(events.back(), Ardo4::BarrierEndEvent);
    ASSERT_EQ(cb->End(), Platform::Success);
    std::string listing;
    BarrierPackets(cb.get(), &listing);
    // Depth operations and metadata initialisation are left out of this check, as are rows without
    // any operation.
    if (!c.ops.empty() && !c.depthStencil && c.needsInit == false) {
        // Colour work done on the graphics engine is waited for at the end
        // of the pipe.
        EXPECT_NE(listing.find("WRITE_DATA timestamp"), std::string::npos) << listing;
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, TransitionTable, ::testing::ValuesIn(kTransitions),
                         [](const ::testing::TestParamInfo<TransitionCase>& i) { return std::string(i.param.name); });

// A colour image's transition out of compression, on an image that only the
// services double describes.
Platform::BarrierTransition Decompression() {
    // Static, because the returned transition still points at it after the function ends.
    alignas(8) static const unsigned char fakeImage[64] = {};
    Platform::BarrierTransition t = Caches(0, 0x20);
    t.image = reinterpret_cast<const Platform::IImage*>(fakeImage);
    t.oldLayout = Compressed;
    t.newLayout = Decompressed;
    return t;
}

TEST_F(BarrierTest, TransitionsTheServicesCannotServeLeaveTheirError) {
    const Platform::BarrierTransition t = Decompression();
    const MemoryBarrierCase barrier{"", 1, {}, {t}, ""};
    struct Row {
        bool known;
        Platform::Result processed;
        Platform::Result expected;
    };
    // An image the services cannot describe gives ErrorUnavailable before any operation is asked
    // for. Otherwise the result of the operation is passed on as it is.
    const Row rows[] = {
        {false, Platform::Success, Platform::ErrorUnavailable},
        {true, Platform::ErrorUnavailable, Platform::ErrorUnavailable},
        {true, Platform::ErrorOutOfMemory, Platform::ErrorOutOfMemory},
    };
    for (const Row& row : rows) {
        // A new recording and tracking copy for each row, so that an error kept from one row
        // cannot satisfy the next.
        auto cb = Recording();
        FakeTransitionServices services;
        services.known = row.known;
        services.result = row.processed;
        services.state.colorMetadata = true;
        services.state.masks[0][0] = CompressedMask;
        services.state.masks[0][1] = PartlyMask;
        Ardo4::BarrierTracking tracking = cb->GetBarrierTracking();
        tracking.services = &services;
        Ardo4::DeviceBarrier::Barrier(cb.get(), cb->DrawEngineStream(), cb->Packets(), tracking, Info(barrier));
        EXPECT_EQ(tracking.error, row.expected);
        // Colour metadata makes this transition a single decompress, so exactly one request is
        // expected when the image is known.
        EXPECT_EQ(services.ops.size(), row.known ? 1u : 0u);
    }
}

// With no room left for the state a decompress saves, the decompress is
// skipped, -4 stays in the command buffer and the barrier still ends.
TEST_F(BarrierTest, TemporaryStateThatCannotBeCommittedLeavesMinusFour) {
    auto cb = Recording();
    FakeTransitionServices services;
    services.state.colorMetadata = true;
    services.state.masks[0][0] = CompressedMask;
    services.state.masks[0][1] = PartlyMask;
    Ardo4::BarrierTracking tracking = cb->GetBarrierTracking();
    tracking.services = &services;
    const Platform::BarrierTransition t = Decompression();
    const MemoryBarrierCase barrier{"", 1, {}, {t}, ""};
    // The last free bytes of the reservation are fewer than the state takes.
    const uint64_t used = static_cast<char*>(linear.Current()) - static_cast<char*>(linear.Base());
    // Done after the recording has taken its share, which used accounts for. With 4096 bytes used,
    // 1048576 - 4096 - 512 = 1043968 are taken and at most 512 stay free.
    ASSERT_NE(linear.Allocate((uint64_t{1} << 20) - used - 512, 8), nullptr); // the fixture reserves 1 MiB
    Ardo4::DeviceBarrier::Barrier(cb.get(), cb->DrawEngineStream(), cb->Packets(), tracking, Info(barrier));
    EXPECT_EQ(tracking.error, Platform::ErrorOutOfMemory);
    // The state has to be saved before the operation is asked for, so the services see no request
    // at all.
    EXPECT_TRUE(services.ops.empty());
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), Ardo4::BarrierEndEvent);
}

TEST(BarrierTransitions, LayoutStatesFollowTheMasks) {
    using Ardo4::BarrierTransitions;
    struct Row {
        uint32_t layout;
        uint32_t state;
    };
    // A layout has the state of the narrowest mask that holds all of its bits, so a mask used as a
    // layout gets its own state. 0x4000002 has a fitting usage, but its engine bit 26 lies outside
    // bits 24 and 25, which gives 0.
    const Row rows[] = {
        {Compressed, 2},   {0x30000FF, 2}, {Partly, 1},    {0x300FFFF, 1},
        {Decompressed, 0}, {0x4000002, 0}, {0x0000002, 0}, // no engine bits: never compressed
    };
    for (const Row& r : rows) {
        EXPECT_EQ(BarrierTransitions::LayoutState(r.layout, CompressedMask, PartlyMask), r.state)
            << std::hex << r.layout;
    }
}

} // namespace
