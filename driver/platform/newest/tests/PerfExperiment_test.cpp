/*
 * Runs whole performance experiments against a simulated device description and checks the packets
 * they write. Each experiment is filled with counters or traces, finalised, then begun and ended
 * on a command stream, which the fixture walks and turns into short text lines that the tests
 * compare or count. The order matters: counters are refused after finalising, and pausing writes
 * nothing before the begin. One test drives an experiment through a universal command buffer, and
 * the last two use the block table derived from a chip's counts in place of the uniform one.
 */
#include "StreamFixture.h"

#include "newest/PerfBlockTable.h"
#include "newest/PerfExperiment.h"
#include "newest/Settings.h"
#include "newest/UniversalCmdBuffer.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using NewestTest::StreamFixture;
using Platform::PerfCounterInfo;

// The device's control registers.
constexpr uint32_t ExpGlobal = Ardo4::PerfGlobalControlRegister;
constexpr uint32_t ExpIndex = Ardo4::PerfIndexRegister;
constexpr uint32_t ExpRlc = Ardo4::PerfRlcControlRegister;
constexpr uint32_t ExpSq = Ardo4::PerfSqControlRegister;
constexpr int32_t ExpSpm = Ardo4::PerfSpmControlRegister;

// Every block has four instances of four counter slots and 100 events, SQ
// sixteen slots; registers as the counters' own tests use them.
Ardo4::PerfExperimentProperties ExpProperties(uint32_t hwLevel = 5) {
    Ardo4::PerfExperimentProperties p = {};
    p.hwLevel = hwLevel;
    p.globalControlRegister = ExpGlobal;
    p.indexRegister = ExpIndex;
    p.rlcControlRegister = ExpRlc;
    p.sqControlRegister = ExpSq;
    p.spmControlRegister = ExpSpm;
    const uint32_t controls[5] = {0x2AF6, 0xC3D, 0xDD43, 0xDD55, 0xD08};
    // These five registers and the ones below only need to be distinct enough to be recognised in
    // a listing.
    for (uint32_t i = 0; i < 5; ++i) {
        p.blockControlRegisters[i] = controls[i];
    }
    p.dmaSelectRegisters[0] = 0x12B7;
    p.dmaSelectRegisters[1] = 0x14B7;
    p.traceMarkerRegisters[0] = 0xC33E;
    p.traceMarkerRegisters[1] = 0x2E2F;
    for (Ardo4::ThreadTraceLimits& l : p.traceLimits) {
        l = {2, 10, 0x3F8, 0x4, ExpIndex};
    }
    p.packets.hwLevel = hwLevel;
    for (uint32_t b = 0; b < Ardo4::PerfExperimentProperties::BlockCount; ++b) {
        // The braces give the block's shared registers but none for the single slots, and the
        // counters then work through the shared ones, as the write to D000 in the begin test
        // shows.
        p.blocks[b] = {true, 4, b == 6 ? 16u : 4u, 100, 1, {2, 2, ExpIndex, 0xD000, 0xD001, 0xD100, 0xD101, 0xD010, 5}};
    }
    // One block is switched off so that the tests can ask for a block that has a valid number but
    // does not exist on the device.
    p.blocks[16].available = false;
    return p;
}

PerfCounterInfo ExpCounter(uint32_t block, uint32_t instance = 0, uint32_t eventId = 3) {
    return PerfCounterInfo{0, block, instance, eventId, 0, {}};
}

class PerfExperimentTest : public StreamFixture {
protected:
    // The fixture keeps ownership in made, so the returned pointer stays valid until TearDown,
    // also when further experiments are added, since the vector moves only the owning pointers.
    Ardo4::PerfExperiment* Make(uint32_t hwLevel = 5, uint32_t stageMask = 127) {
        const Platform::PerfExperimentCreateInfo info{4, false, false, stageMask};
        made.push_back(std::make_unique<Ardo4::PerfExperiment>(f.device, info, ExpProperties(hwLevel)));
        return made.back().get();
    }
    void TearDown() override {
        // The experiments were created on the fixture's device, so they must be gone before the
        // base class takes it down.
        made.clear();
        StreamFixture::TearDown();
    }
    // A stream's packets as short lines: events, user-configuration writes,
    // immediate copies by destination kind, register reads, SH writes.
    std::vector<std::string> Listing(const Platform::CmdStream* s) {
        const PlatformTest::GpuMemoryMap memory = Memory({s});
        PlatformTest::CmdStreamWalker walker(memory.Reader());
        EXPECT_TRUE(WalkStream(&walker, s)) << walker.Error();
        std::vector<std::string> out;
        char line[64];
        for (const PlatformTest::WalkedPacket& p : walker.Packets()) {
            const std::vector<uint32_t>& d = p.dwords;
            // Filler carries no meaning for these tests and would make the expected lists depend
            // on padding.
            if (p.IsNop()) {
                continue;
            }
            switch (p.Opcode()) {
            case 0x46: std::snprintf(line, sizeof line, "ev %X", d[1]); break;
            // Packets hold offsets from the start of their register range, so the base is added
            // back: an offset of 0x19F0 prints as D9F0. Only the first value of a packet is
            // printed.
            case 0x79: std::snprintf(line, sizeof line, "uc %X=%X", d[1] + 0xC000, d[2]); break;
            case 0x76: std::snprintf(line, sizeof line, "sh %X=%X", d[1] + 0x2C00, d[2]); break;
            case 0x40:
                // The low four bits of word 1 select the source. With 5 the value itself is in
                // word 2, and the line names the destination select, the target and the value. Any
                // other source is printed as a read from word 2 to word 4, with the low address
                // words only.
                if ((d[1] & 0xF) == 5) {
                    std::snprintf(line, sizeof line, "cp%u %X=%X", (d[1] >> 8) & 0xF, d[4], d[2]);
                } else {
                    std::snprintf(line, sizeof line, "rd %X>%X", d[2], d[4]);
                }
                break;
            default: std::snprintf(line, sizeof line, "op %X", p.Opcode()); break;
            }
            out.emplace_back(line);
        }
        return out;
    }
    // Records the experiment's begin, then what is asked, then its end.
    template <typename Between>
    std::vector<std::string> Record(Ardo4::PerfExperiment* e, uint32_t engineType, Between between) {
        Ardo4::CmdStream* s = NewStream(engineType);
        // EXPECT is used because an ASSERT returns without a value, which a function returning a
        // vector cannot do.
        EXPECT_EQ(s->Begin(0, nullptr), Platform::Success);
        e->IssueBegin(s);
        between(s);
        e->IssueEnd(s);
        EXPECT_EQ(s->End(), Platform::Success);
        return Listing(s);
    }
    std::vector<std::string> Record(Ardo4::PerfExperiment* e, uint32_t engineType = Platform::EngineTypeUniversal) {
        return Record(e, engineType, [](Ardo4::CmdStream*) {});
    }
    static size_t Count(const std::vector<std::string>& listing, const std::string& prefix) {
        size_t n = 0;
        for (const std::string& l : listing) {
            // Counts by prefix, so "uc D9F0" finds each write to that register whatever its value,
            // and a line shorter than the prefix does not match.
            n += l.compare(0, prefix.size(), prefix) == 0 ? 1 : 0;
        }
        return n;
    }
    std::vector<std::unique_ptr<Ardo4::PerfExperiment>> made;
};

TEST_F(PerfExperimentTest, CounterSlotsAndLimitsOfABlockInstance) {
    Ardo4::PerfExperiment* e = Make();
    // Block 6 has 16 slots an instance in ExpProperties, so these fill instance 0 exactly.
    for (uint32_t i = 0; i < 16; ++i) {
        ASSERT_EQ(e->AddCounter(ExpCounter(6)), Platform::Success) << i;
    }
    EXPECT_EQ(e->AddCounter(ExpCounter(6)), Platform::ErrorOutOfGpuMemory) << "the seventeenth on one instance";
    EXPECT_EQ(e->AddCounter(ExpCounter(6, 1)), Platform::Success) << "another instance has its own slots";
    EXPECT_TRUE(e->SlotTaken(6, 1, 0));
    EXPECT_FALSE(e->SlotTaken(6, 1, 1));

    struct Row {
        PerfCounterInfo info;
        Platform::Result result;
    };
    // The rows sit on both sides of each limit: events 0 to 99, instances 0 to 3 and blocks 0 to
    // 31. The three that succeed add to the 17 counters above, which makes the 20 expected from
    // the layout.
    const Row rows[] = {
        {ExpCounter(2, 0, 99), Platform::Success},
        {ExpCounter(2, 0, 100), Platform::ErrorInvalidValue},
        {ExpCounter(2, 3), Platform::Success},
        {ExpCounter(2, 4), Platform::ErrorInvalidValue},
        {ExpCounter(31), Platform::Success},
        {ExpCounter(32), Platform::ErrorInvalidValue},
        {ExpCounter(16), Platform::ErrorInvalidValue}, // not available
        {PerfCounterInfo{0, 2, 0, 3, 1, {1}}, Platform::ErrorUnavailable}, // options only for SQ
    };
    for (const Row& r : rows) {
        EXPECT_EQ(e->AddCounter(r.info), r.result) << r.info.block << "/" << r.info.instance << "/" << r.info.eventId;
    }
    // The refused counter with options gave its slot back: two were taken.
    EXPECT_TRUE(e->SlotTaken(2, 0, 0));
    EXPECT_FALSE(e->SlotTaken(2, 0, 1));
    uint32_t count = 0;
    ASSERT_EQ(e->Finalize(), Platform::Success);
    // A null layout pointer asks for the count alone.
    ASSERT_EQ(e->GetGlobalCounterLayout(&count, nullptr), Platform::Success);
    EXPECT_EQ(count, 20u);
    EXPECT_EQ(e->AddCounter(ExpCounter(3)), Platform::ErrorUnavailable);
    EXPECT_FALSE(e->SlotTaken(3, 0, 0)) << "a finalised experiment reserves nothing";
}

TEST_F(PerfExperimentTest, BlocksSetTheirFlagsAndTheShaderSequencerControl) {
    struct Row {
        uint32_t block;
        uint32_t flags;
        uint32_t sqControl;
    };
    // Bit 0 stands for needing an index select, and the other bits mark blocks that call for extra
    // control writes. The stage mask 0x83 given below is cut to seven bits for block 6, leaving
    // 0x3, while blocks 8 and 12 ask for all seven stages whatever the mask says.
    const Row rows[] = {
        {6, Ardo4::PerfExperiment::FlagSq | 1, 0x3}, // the stage mask's low bits
        {8, 1u << 9 | 1, 0x7F},
        {12, 1u << 13 | 1, 0x7F},
        {19, Ardo4::PerfExperiment::FlagRlc, 0},
        {29, 1u << 1 | 1, 0}, // EA takes an index select
        {26, 1u << 2, 0},
        {30, 1u << 5, 0},
        {31, 1u << 6 | 1, 0},
        {2, 1, 0},
        {17, 0, 0},
    };
    for (const Row& r : rows) {
        // A fresh experiment for each row, because the flags of several counters gather in one
        // value.
        Ardo4::PerfExperiment* e = Make(5, 0x83);
        ASSERT_EQ(e->AddCounter(ExpCounter(r.block)), Platform::Success) << r.block;
        EXPECT_EQ(e->BlockFlags(), r.flags) << r.block;
        EXPECT_EQ(e->SqControlValue(), r.sqControl) << r.block;
    }
}

TEST_F(PerfExperimentTest, BeginSamplesThenStartsAndEndSamplesThenStops) {
    Ardo4::PerfExperiment* e = Make();
    // Block 17 needs no index select and sets no flags, so the listing holds just the common
    // sequence and this one counter.
    ASSERT_EQ(e->AddCounter(ExpCounter(17, 0, 5)), Platform::Success);
    ASSERT_EQ(e->Finalize(), Platform::Success);
    const std::vector<std::string> got = Record(e);
    char endLow[32];
    // The end half's place depends on the layout made by Finalize, so its two lines are formatted
    // from the offset and not written out. The begin half starts at 0.
    std::snprintf(endLow, sizeof endLow, "rd D100>%X", static_cast<uint32_t>(e->EndResultsOffset()));
    char endHigh[32];
    std::snprintf(endHigh, sizeof endHigh, "rd D101>%X", static_cast<uint32_t>(e->EndResultsOffset() + 4));
    // In the global control register D9F0, 0 resets, 1 starts and 402 takes a sample. Each sample
    // is followed by an idle and a cache action before the counter registers are read, so the
    // reads come after the sample has settled. The control in D810 differs between begin and end
    // in bits 24 and 25 alone, 362C688 against 62C688.
    const std::vector<std::string> want = {// begin: idle, streaming-monitor control, counting on, reset
                                           "ev 407", "op 58", "uc D810=362C688", "cp4 2E0B=1", "uc D9F0=0", "ev 18",
                                           // program, sample into the begin half, start
                                           "uc D000=5", "ev 1B", "ev 18", "cp4 2E0B=1", "uc D9F0=402", "ev 407",
                                           "op 58", "rd D100>0", "rd D101>4", "ev 17", "uc D9F0=1",
                                           // end: idle, sample into the end half, reset
                                           "ev 407", "op 58", "ev 1B", "ev 18", "cp4 2E0B=1", "uc D9F0=402", "ev 407",
                                           "op 58", endLow, endHigh, "uc D9F0=0", "ev 18",
                                           // streaming-monitor control back, counting off
                                           "ev 407", "op 58", "uc D810=62C688", "cp4 2E0B=0"};
    EXPECT_EQ(got, want);
}

TEST_F(PerfExperimentTest, AComputeQueueCountsThroughItsEnableRegister) {
    Ardo4::PerfExperiment* e = Make();
    ASSERT_EQ(e->AddCounter(ExpCounter(2)), Platform::Success);
    ASSERT_EQ(e->Finalize(), Platform::Success);
    const std::vector<std::string> got = Record(e, Platform::EngineTypeCompute);
    EXPECT_EQ(Count(got, "ev 17"), 0u);
    EXPECT_EQ(Count(got, "ev 18"), 0u);
    // The same five idles as in the universal listing: one ahead of each of begin's and end's
    // work, one after each of the two samples, and one before the streaming-monitor control is put
    // back.
    EXPECT_EQ(Count(got, "ev 80000407"), 5u) << "the idle event carries the compute bit";
    std::vector<std::string> enables;
    for (const std::string& l : got) {
        if (l.compare(0, 7, "sh 2E0B") == 0) {
            enables.push_back(l);
        }
    }
    // On this queue register 2E0B is written directly as a shader register, where the universal
    // queue uses an immediate copy, and it takes the place of the start and stop events.
    EXPECT_EQ(enables, (std::vector<std::string>{"sh 2E0B=0", "sh 2E0B=1", "sh 2E0B=0"}));
    EXPECT_EQ(Count(got, "uc C200=E0000000"), 3u) << "index-selected counters broadcast after programming and samples";
}

TEST_F(PerfExperimentTest, ThreadTracesAloneWriteNoCounterControl) {
    Ardo4::PerfExperiment* e = Make();
    Platform::ThreadTraceInfo trace = {};
    // The first trace uses engine 0 from the zeroed structure and the second engine 2, so the
    // counts below can tell what is written once for the experiment from what is written for each
    // trace.
    ASSERT_EQ(e->AddThreadTrace(trace), Platform::Success);
    trace.shaderEngine = 2;
    ASSERT_EQ(e->AddThreadTrace(trace), Platform::Success);
    ASSERT_EQ(e->Finalize(), Platform::Success);
    const std::vector<std::string> got = Record(e, Platform::EngineTypeUniversal, [e](Ardo4::CmdStream* s) {
        // Marker index 1 picks the second of the traceMarkerRegisters, 2E2F, which is the register
        // counted below.
        e->InsertTraceMarker(s, 1, 0xABC);
        e->PauseCounters(s); // no counters: nothing
    });
    EXPECT_EQ(Count(got, "uc D9F0"), 0u);
    EXPECT_EQ(Count(got, "ev 17"), 0u);
    EXPECT_EQ(Count(got, "ev 33"), 1u);
    EXPECT_EQ(Count(got, "ev 410"), 1u);
    EXPECT_EQ(Count(got, "ev 34"), 1u);
    EXPECT_EQ(Count(got, "cp4 2E2F=ABC"), 2u) << "one marker a trace";

    Ardo4::PerfExperiment* compute = Make();
    ASSERT_EQ(compute->AddThreadTrace(Platform::ThreadTraceInfo{}), Platform::Success);
    ASSERT_EQ(compute->Finalize(), Platform::Success);
    EXPECT_EQ(Count(Record(compute, Platform::EngineTypeCompute), "ev 410"), 0u);
}

TEST_F(PerfExperimentTest, PausesAndResumesOnlyWhileBegunWithCounters) {
    Ardo4::PerfExperiment* e = Make();
    ASSERT_EQ(e->AddCounter(ExpCounter(19)), Platform::Success);
    ASSERT_EQ(e->AddCounter(ExpCounter(31)), Platform::Success);
    ASSERT_EQ(e->Finalize(), Platform::Success);
    // A stream of its own, so that even one stray word would show: a stream that was never written
    // to has no first chunk.
    Ardo4::CmdStream* before = NewStream();
    ASSERT_EQ(before->Begin(0, nullptr), Platform::Success);
    e->PauseCounters(before);
    e->ResumeCounters(before);
    ASSERT_EQ(before->End(), Platform::Success);
    EXPECT_EQ(before->FirstChunk(), nullptr) << "nothing written before the begin";

    // Blocks 19 and 31 are used because each adds a control register of its own, DCC0 and DD06,
    // which must be stopped and restarted along with the global one.
    const std::vector<std::string> got = Record(e, Platform::EngineTypeUniversal, [e](Ardo4::CmdStream* s) {
        e->PauseCounters(s);
        e->ResumeCounters(s);
    });
    // What begin alone writes, to find the pause after it.
    Ardo4::CmdStream* beginOnly = NewStream();
    // Begins the same experiment again on a second stream. Its listing has the same length as the
    // begin part of the one above, which gives the position where the pause starts.
    ASSERT_EQ(beginOnly->Begin(0, nullptr), Platform::Success);
    e->IssueBegin(beginOnly);
    ASSERT_EQ(beginOnly->End(), Platform::Success);
    const std::vector<std::string> between = Listing(beginOnly);
    // Guards the iterators below, which would run past the end if fewer than nine lines followed
    // the begin.
    ASSERT_GE(got.size(), between.size() + 9);
    const std::vector<std::string> pauseResume(got.begin() + static_cast<long>(between.size()),
                                               got.begin() + static_cast<long>(between.size()) + 9);
    // The pause writes the first four lines and the resume the next four. The ninth is the idle
    // that opens the end, and shows that nothing else follows the resume.
    EXPECT_EQ(pauseResume, (std::vector<std::string>{"uc D9F0=2", "cp0 DCC0=2", "uc DD06=2A", "ev 18", "cp0 DCC0=1",
                                                     "uc DD06=82255", "ev 17", "uc D9F0=1", "ev 407"}));
    // The first start also sets bit 25 in DD06, 2082255 against the 82255 of a resume, so a resume
    // must not repeat the first start's value.
    EXPECT_EQ(Count(got, "uc DD06=2082255"), 1u) << "the first start";
}

TEST_F(PerfExperimentTest, DmaSelectsGatherTheInstancesCounters) {
    Ardo4::PerfExperiment* e = Make();
    // The first and third counters share instance 0 while the second is on instance 1, so that the
    // third has to be merged into a register that was already written.
    ASSERT_EQ(e->AddCounter(ExpCounter(20, 0, 5)), Platform::Success);
    ASSERT_EQ(e->AddCounter(ExpCounter(20, 1, 9)), Platform::Success);
    ASSERT_EQ(e->AddCounter(ExpCounter(20, 0, 7)), Platform::Success);
    ASSERT_EQ(e->Finalize(), Platform::Success);
    std::vector<std::string> selects;
    for (const std::string& l : Record(e)) {
        // Both select registers, 12B7 and 14B7, begin with 1, and this prefix picks out their
        // writes.
        if (l.compare(0, 5, "cp0 1") == 0) {
            selects.push_back(l);
        }
    }
    char both[32];
    // The first event sits at bit 2 with its enable in bit 0, so event 5 gives 0x15. The second
    // event goes to bit 12 with its enable in bit 10. The rewrite carries both counters, as
    // writing the second alone would switch the first off.
    std::snprintf(both, sizeof both, "cp0 12B7=%X", 5u << 2 | 1u | 7u << 12 | 1u << 10);
    EXPECT_EQ(selects, (std::vector<std::string>{"cp0 12B7=15", "cp0 14B7=25", both}));
}

TEST_F(PerfExperimentTest, TracesNeedTheNewestLevel) {
    // Level 4 has no streaming control value, and both kinds of trace are refused there with the
    // same error, although the requests themselves are valid.
    Ardo4::PerfExperiment* older = Make(4);
    EXPECT_EQ(older->SpmControlValue(), 0u);
    EXPECT_EQ(older->AddThreadTrace(Platform::ThreadTraceInfo{}), Platform::ErrorOutOfMemory);
    const Platform::SpmCounterRequest request{0, 3, 0, 20};
    EXPECT_EQ(older->AddSpmTrace(Platform::SpmTraceInfo{0, 1 << 16, 1, &request}), Platform::ErrorOutOfMemory);

    Ardo4::PerfExperiment* e = Make();
    Platform::ThreadTraceInfo badTrace = {};
    badTrace.options.flags = 1u << 4;
    // Equals the limit of 10 in traceLimits, so it is the first value refused.
    badTrace.options.computeUnit = 10;
    EXPECT_EQ(e->AddThreadTrace(badTrace), Platform::ErrorInvalidValue) << "the engine's limits";
    struct Row {
        Platform::SpmCounterRequest request;
        Platform::Result result;
    };
    // The same limits as for plain counters: block 32 is past the table, block 16 is switched off,
    // and instance 4 and event 100 are one too far. Instance 3 with event 99 is the last pair
    // accepted.
    const Row rows[] = {
        {{0, 32, 0, 1}, Platform::ErrorInvalidValue}, {{0, 16, 0, 1}, Platform::ErrorInvalidValue},
        {{0, 3, 4, 1}, Platform::ErrorInvalidValue},  {{0, 3, 0, 100}, Platform::ErrorInvalidValue},
        {{0, 3, 3, 99}, Platform::Success},
    };
    for (const Row& r : rows) {
        // Each request gets its own experiment, so an accepted trace cannot affect the next row.
        Ardo4::PerfExperiment* x = Make();
        EXPECT_EQ(x->AddSpmTrace(Platform::SpmTraceInfo{0, 1 << 16, 1, &r.request}), r.result) << r.request.block;
    }
    // The experiment is still usable after the refused thread trace above.
    EXPECT_EQ(e->AddSpmTrace(Platform::SpmTraceInfo{0, 1 << 16, 1, &request}), Platform::Success);
    EXPECT_EQ(e->BlockFlags() & 1u, 1u) << "a streaming counter of block 3 takes an index select";
}

// A universal command buffer holds a begun experiment's counters around the
// internal work of a compute or graphics state save and its restore, on
// its draw engine's stream; after the end it leaves the experiment alone.
TEST_F(PerfExperimentTest, AUniversalCommandBufferPausesAroundItsInternalWork) {
    Ardo4::PerfExperiment* e = Make();
    ASSERT_EQ(e->AddCounter(ExpCounter(17)), Platform::Success);
    ASSERT_EQ(e->Finalize(), Platform::Success);
    Ardo4::Settings settings;
    Ardo4::SetSettingDefaults(&settings);
    const Platform::CmdBufferCreateInfo info = {allocator, Platform::QueueTypeUniversal, Platform::EngineTypeUniversal,
                                                0};
    auto cb = std::make_unique<Ardo4::UniversalCmdBuffer>(f.device, info, settings);
    ASSERT_EQ(cb->Init(Platform::CmdBufferInternalCreateInfo{}), Platform::Success);
    ASSERT_EQ(cb->Begin(Platform::CmdBufferBuildInfo{0, nullptr, nullptr, &linear}), Platform::Success);
    // No experiment has begun yet, so this pair must add no control write. The same holds for the
    // graphics pair after the end, and the exact list at the bottom would show either.
    cb->CmdSaveComputeState(Platform::ComputeStatePipelineAndUserData); // before the begin: nothing
    cb->CmdRestoreComputeState(Platform::ComputeStatePipelineAndUserData);
    cb->CmdBeginPerfExperiment(e);
    // The save pauses the counters with 2 and the restore resumes them with 1, so the internal
    // work between the two is not counted. The graphics pair below does the same.
    cb->CmdSaveComputeState(Platform::ComputeStatePipelineAndUserData);
    cb->CmdRestoreComputeState(Platform::ComputeStatePipelineAndUserData);
    cb->CmdSaveGraphicsState();
    cb->CmdRestoreGraphicsState();
    cb->CmdEndPerfExperiment(e);
    cb->CmdSaveGraphicsState();
    cb->CmdRestoreGraphicsState();
    ASSERT_EQ(cb->End(), Platform::Success);
    const std::vector<std::string> got = Listing(cb->GetCmdStream(1));
    std::vector<std::string> control;
    for (const std::string& l : got) {
        // Keeps only the global control register, since the state saves write much else to the
        // same stream.
        if (l.compare(0, 7, "uc D9F0") == 0) {
            control.push_back(l);
        }
    }
    // Begin: reset, sample, start; two pauses and resumes; end: sample, reset.
    EXPECT_EQ(control, (std::vector<std::string>{"uc D9F0=0", "uc D9F0=402", "uc D9F0=1", "uc D9F0=2", "uc D9F0=1",
                                                 "uc D9F0=2", "uc D9F0=1", "uc D9F0=402", "uc D9F0=0"}));
}

// The block table from the chip's counts: counts, instances, slots and
// each slot's registers at the edges the table gives (a negative stride, a
// stride of 0 with an extra register, the second select registers of the
// first slots only), and the blocks left unavailable.
TEST(PerfBlockTable, BlocksTakeTheirCountsAndEachSlotItsRegisters) {
    // The counts are chosen so that the products can be checked by hand, such as 4 engines with 1
    // array of 16 compute units each, 64 instances in all.
    Platform::NewestChipProperties chip{};
    chip.numShaderEngines = 4;
    chip.numShaderArrays = 1;
    chip.numRbPerShaderEngine = 4;
    chip.numCuPerShaderArray = 16;
    chip.numL2Channels = 16;
    Ardo4::PerfExperimentProperties p{};
    Ardo4::DescribePerfCounterBlocks(chip, &p);

    // The second slot's registers lie two below the first's, the negative stride: D00A and D00B
    // for slot 0, D008 and D009 for slot 1. Slot 1 has no second select register, which reads as
    // 0.
    const Ardo4::PerfExperimentBlock& cpf = p.blocks[0];
    ASSERT_TRUE(cpf.available);
    EXPECT_EQ(cpf.counterCount, 2u);
    EXPECT_EQ(cpf.slots[0].counterLow, 0xD00Au);
    EXPECT_EQ(cpf.slots[1].counterLow, 0xD008u);
    EXPECT_EQ(cpf.slots[0].counterHigh, 0xD00Bu);
    EXPECT_EQ(cpf.slots[1].counterHigh, 0xD009u);
    EXPECT_EQ(cpf.slots[0].select0, 0xD807u);
    EXPECT_EQ(cpf.slots[0].select1, 0xD806u);
    EXPECT_EQ(cpf.slots[1].select1, 0u);

    // Both slots read the same counter registers, the stride of 0, so the extra select register
    // has to choose which counter they show.
    const Ardo4::PerfExperimentBlock& ea = p.blocks[29];
    EXPECT_EQ(ea.instanceCount, 16u);
    EXPECT_EQ(ea.slots[0].counterLow, 0x2AF7u);
    EXPECT_EQ(ea.slots[1].counterLow, 0x2AF7u);
    EXPECT_EQ(ea.slots[1].counterHigh, 0x2AF8u);
    EXPECT_EQ(ea.registers.extraSelectRegister, 0x2AFBu);

    const Ardo4::PerfExperimentBlock& sq = p.blocks[6];
    EXPECT_EQ(sq.counterCount, 16u);
    EXPECT_EQ(sq.instanceCount, 4u) << "one a shader engine";
    EXPECT_EQ(sq.eventCount, 374u);
    EXPECT_EQ(sq.slots[15].select0, 0xD9CFu);
    EXPECT_EQ(sq.slots[15].counterLow, 0xD1DEu);
    for (const Ardo4::PerfSlotRegisters& slot : sq.slots) {
        EXPECT_EQ(slot.select1, 0u) << "no second select registers";
    }
    EXPECT_EQ(p.blocks[14].instanceCount, 4u * 1 * 4) << "CB: engines x arrays x back ends an array";
    EXPECT_EQ(p.blocks[11].instanceCount, 16u) << "TCC: one an L2 channel";
    EXPECT_EQ(p.blocks[8].instanceCount, 4u * 1 * 16) << "TA: one a compute unit";
    EXPECT_EQ(p.blocks[1].instanceCount, 2u) << "IA: half the engines";
    EXPECT_EQ(p.blocks[31].instanceCount, 4u * 1 * 2);
    EXPECT_EQ(p.blocks[31].slots[1].select1, 0u);
    // A second select register need not belong to the leading slots: here slot 1 has none and slot
    // 2 does.
    EXPECT_EQ(p.blocks[31].slots[2].select1, 0xDD04u);
    EXPECT_EQ(p.blocks[20].slots[1].counterLow, 0x12B8u + 511);
    for (uint32_t b : {16u, 21u, 25u}) {
        EXPECT_FALSE(p.blocks[b].available) << b;
    }
}

// Two counters of one block instance program and read their own slots'
// registers, not the block's first slot twice.
TEST_F(PerfExperimentTest, EachCounterSlotUsesItsOwnRegisters) {
    // Starts from the usual properties for the control registers and then replaces the uniform
    // blocks by the chip's table. Make cannot be used here because it passes the uniform ones.
    Ardo4::PerfExperimentProperties p = ExpProperties();
    Platform::NewestChipProperties chip{};
    chip.numShaderEngines = 1;
    chip.numShaderArrays = 1;
    Ardo4::DescribePerfCounterBlocks(chip, &p);
    const Platform::PerfExperimentCreateInfo info{4, false, false, 127};
    made.push_back(std::make_unique<Ardo4::PerfExperiment>(f.device, info, p));
    Ardo4::PerfExperiment* e = made.back().get();
    // Both counters go to block 0, instance 0, so they take slots 0 and 1, and the different
    // events 7 and 9 show which select each one wrote.
    ASSERT_EQ(e->AddCounter(ExpCounter(0, 0, 7)), Platform::Success);
    ASSERT_EQ(e->AddCounter(ExpCounter(0, 0, 9)), Platform::Success);
    ASSERT_EQ(e->Finalize(), Platform::Success);
    const std::vector<std::string> listing = Record(e);
    // Selects are written once, when the counters are programmed, while the counter registers are
    // read twice, into the begin and the end half. Were the slots mixed up, D807 would be written
    // with both events and D008 would not be read at all.
    EXPECT_EQ(Count(listing, "uc D807=7"), 1u) << "slot 0 selects through its register";
    EXPECT_EQ(Count(listing, "uc D805=9"), 1u) << "slot 1 selects through its own";
    EXPECT_EQ(Count(listing, "rd D00A>"), 2u) << "slot 0's low half, at begin and end";
    EXPECT_EQ(Count(listing, "rd D008>"), 2u) << "slot 1's low half";
    EXPECT_EQ(Count(listing, "rd D009>"), 2u) << "slot 1's high half";
}

} // namespace
