// The newest generation's packets, chunk prefetch and the register writers
// with their shadow.
#include "StreamFixture.h"

#include "core/CoreSettings.h"
#include "newest/Packets.h"

namespace {

using namespace NewestTest;
using PlatformTest::CmdStreamWalker;

// WriteNopPacket() fills the asked number of dwords with one packet, and the walker must see
// exactly one whatever the length. From two dwords up the header counts the packet's dwords less
// two in bits 16 to 29, so seven dwords give 5 and 0xC0051000. A single dword has no room for a
// body and gets the special header 0xFFFF1000.
TEST(Ardo4Packets, PaddingCoversExactlyTheDwordsAsked) {
    struct Case {
        uint32_t dwords;
        uint32_t header;
    };
    const Case cases[] = {{1, 0xFFFF1000u}, {2, 0xC0001000u}, {3, 0xC0011000u}, {7, 0xC0051000u}};
    for (const Case& c : cases) {
        uint32_t space[8] = {};
        EXPECT_EQ(Ardo4::WriteNopPacket(c.dwords, space), c.dwords);
        EXPECT_EQ(space[0], c.header) << c.dwords;
        PlatformTest::CmdStreamWalker walker(nullptr);
        EXPECT_TRUE(walker.WalkHost(space, c.dwords)) << walker.Error();
        EXPECT_EQ(walker.Packets().size(), 1u);
    }
    // A request for zero dwords returns zero and must leave memory alone, since the pointer may
    // already stand at the end of the caller's space.
    uint32_t untouched = 0x12345678;
    EXPECT_EQ(Ardo4::WriteNopPacket(0, &untouched), 0u);
    EXPECT_EQ(untouched, 0x12345678u);
}

using Ardo4Stream = StreamFixture;

// WriteCall() emits four dwords: header, low and high address, then a control dword with the size
// in its low bits. The table fixes what differs by engine: the constant engine (sub-engine 1) has
// its own opcode 0x33, bit 20 marks a chain on all of them, preemption sets bit 21 on the
// universal engine, and compute carries bit 23 whether or not preemption is asked for.
TEST_F(Ardo4Stream, CallPacketsCarryChainAndPreemptionByEngine) {
    struct Case {
        uint32_t engine;
        uint32_t subEngine;
        uint32_t preemption;
        bool chain;
        uint32_t header;
        uint32_t control;
    };
    const Case cases[] = {
        {Platform::EngineTypeUniversal, 0, 1, false, 0xC0023F00u, 24 | 1u << 21},
        {Platform::EngineTypeUniversal, 0, 0, true, 0xC0023F00u, 24 | 1u << 20},
        {Platform::EngineTypeUniversal, 1, 1, true, 0xC0023300u, 24 | 1u << 20 | 1u << 21}, // constant engine
        {Platform::EngineTypeCompute, 0, 1, false, 0xC0023F00u, 24 | 1u << 23}, // never bit 21
        {Platform::EngineTypeCompute, 0, 0, true, 0xC0023F00u, 24 | 1u << 20 | 1u << 23},
    };
    for (const Case& c : cases) {
        Ardo4::CmdStream s(f.device, &setup, allocator, c.engine, c.subEngine, false, false);
        uint32_t space[4] = {};
        EXPECT_EQ(s.WriteCall(0x1234567890ull, 24, c.preemption, c.chain, space), 4u);
        EXPECT_EQ(space[0], c.header);
        EXPECT_EQ(space[1], 0x34567890u);
        EXPECT_EQ(space[2], 0x12u);
        EXPECT_EQ(space[3], c.control) << c.engine << " " << c.preemption;
    }
}

TEST_F(Ardo4Stream, ConditionalPacketMapsTheCompareFunctionAndFillsItsBranchesLater) {
    Ardo4::CmdStream s(f.device, &setup, allocator, Platform::EngineTypeUniversal, 0, false, false);
    // Indexed by the driver's compare function, this gives the engine's code: function 2 becomes 3
    // and function 4 becomes 6. The codes are not in the same order, so passing the function
    // straight through would compare wrongly. Function 7 gives 0, as function 0 does.
    const uint32_t engineFunc[8] = {0, 1, 3, 2, 6, 4, 5, 0};
    for (uint32_t func = 0; func < 8; ++func) {
        uint32_t p[14];
        // The space starts as all ones so that the zeros expected in the branch dwords prove the
        // call wrote them, rather than finding them there.
        std::fill(std::begin(p), std::end(p), 0xFFFFFFFFu);
        EXPECT_EQ(s.WriteConditionalCall(func, 0xA00000010ull, 0x500000006ull, 0xF0000000Full, p), 14u);
        EXPECT_EQ(p[0], 0xC00C3F00u);
        EXPECT_EQ(p[1], 2u | engineFunc[func] << 8) << func;
        EXPECT_EQ(p[2], 0x10u);
        EXPECT_EQ(p[3], 0xAu);
        EXPECT_EQ(p[4], 0xFu);
        // The last 64-bit argument comes before the third one in the packet: 0xF0000000F fills
        // dwords 4 and 5, and 0x500000006 follows in dwords 6 and 7, low half first.
        EXPECT_EQ(p[5], 0xFu);
        EXPECT_EQ(p[6], 6u);
        EXPECT_EQ(p[7], 5u);
        // Dwords 8 to 13 hold two branches of three dwords each, address low, address high and
        // size. They stay zero until a patch supplies the target, which need not be known when the
        // packet is written.
        for (int i = 8; i < 14; ++i) {
            EXPECT_EQ(p[i], 0u);
        }
        // The patch names the branch and the start of its packet. Branch 2 owns dwords 11 to 13,
        // so 0x700000800 splits into 0x800 and 7, followed by the size 40.
        s.PatchConditionalCall({Platform::GfxCmdStream::PatchBranch2, p}, 0x700000800ull, 40);
        EXPECT_EQ(p[11], 0x800u);
        EXPECT_EQ(p[12], 7u);
        EXPECT_EQ(p[13], 40u);
        EXPECT_EQ(p[10], 0u) << "branch 1 untouched";
    }
}

TEST_F(Ardo4Stream, PrefetchMakesEveryChunkStartWithATransferOfItsWholeSize) {
    setup.prefetchMode = 3;
    Ardo4::CmdStream* s = NewStream();
    ASSERT_EQ(s->Begin(0, nullptr), Platform::Success);
    // Each register write takes three dwords, so 700 of them make 2100 dwords, enough to spill
    // into a second chunk. With one chunk the test would say nothing about the chunks that follow
    // the first.
    for (uint32_t i = 0; i < 700; ++i) {
        Raw(s, RegA, i);
    }
    ASSERT_EQ(s->End(), Platform::Success);
    ASSERT_GE(s->ChunkCount(), 2u);
    for (uint32_t i = 0; i < s->ChunkCount(); ++i) {
        const Platform::CmdStreamChunk* c = s->Chunk(i);
        // The transfer is a seven-dword packet (count field 5) and has to be the first thing in
        // the chunk, because it fetches the chunk it stands in.
        ASSERT_EQ(c->cpuAddr[0], 0xC0055000u) << i;
        EXPECT_EQ(c->cpuAddr[1], 0x60200001u);
        EXPECT_EQ(uint64_t{c->cpuAddr[2]} | uint64_t{c->cpuAddr[3]} << 32, c->GpuVirtAddr());
        // The byte size covers all dwords used in the chunk, the transfer itself included. That
        // number is final only when the chunk is complete, so it is checked after End().
        EXPECT_EQ(c->cpuAddr[6], c->usedDwords * 4) << i;
    }
    const PlatformTest::GpuMemoryMap memory = Memory({s});
    CmdStreamWalker walker(memory.Reader());
    ASSERT_TRUE(WalkStream(&walker, s)) << walker.Error();
    // One transfer for each chunk and all 700 writes show that the extra packet neither displaces
    // commands at a chunk boundary nor appears twice.
    EXPECT_EQ(walker.OfOpcode(Ardo4::OpDataTransfer).size(), s->ChunkCount());
    EXPECT_EQ(walker.OfOpcode(Ardo4::OpSetContextReg).size(), 700u);
}

// Mode 0 ignores a request for prefetch, and mode 1 follows bit 0 of the begin flags. Mode 2 turns
// prefetch on for the universal engine without the flag but leaves it off for compute even with
// it. Mode 3 turns it on for compute as well.
TEST_F(Ardo4Stream, PrefetchModeSettingDecidesTheBeginFlag) {
    struct Case {
        uint32_t mode;
        uint32_t engine;
        uint32_t beginFlags;
        bool prefetch;
    };
    const Case cases[] = {
        {0, Platform::EngineTypeUniversal, 1, false}, {1, Platform::EngineTypeUniversal, 1, true},
        {1, Platform::EngineTypeUniversal, 0, false}, {2, Platform::EngineTypeUniversal, 0, true},
        {2, Platform::EngineTypeCompute, 1, false},   {3, Platform::EngineTypeCompute, 0, true},
    };
    for (const Case& c : cases) {
        setup.prefetchMode = c.mode;
        Ardo4::CmdStream s(f.device, &setup, allocator, c.engine, 0, false, false);
        ASSERT_EQ(s.Init(), Platform::Success);
        ASSERT_EQ(s.Begin(c.beginFlags, nullptr), Platform::Success);
        EXPECT_EQ((s.Flags() & Platform::CmdStream::FlagPrefetch) != 0, c.prefetch) << c.mode << " " << c.engine;
    }
}

// A shadow remembers the last value written to each register and drops a write that would repeat
// it. Inside a conditional branch the writer cannot know whether the commands run, so the value 2
// is written there although the shadow holds it, and once more after EndIf(), where the register's
// content depends on the path taken.
TEST_F(Ardo4Stream, ShadowDropsRepeatedWritesUntilControlFlowStopsIt) {
    Ardo4::CmdStream* s = NewStream();
    ASSERT_EQ(s->Begin(0x2, &linear), Platform::Success);
    ASSERT_NE(s->Shadow(), nullptr);
    SetContext(s, RegA, 1);
    SetContext(s, RegA, 1); // dropped
    SetContext(s, RegA, 2);
    SetContext(s, RegB, 2);
    EXPECT_TRUE(s->RegistersChanged());
    s->If(1, 0x1000, 0, 1);
    SetContext(s, RegA, 2); // inside control flow: written
    s->EndIf();
    SetContext(s, RegA, 2);
    ASSERT_EQ(s->End(), Platform::Success);
    EXPECT_EQ(s->Shadow(), nullptr) << "the shadow lives in the rewound linear allocator";
    const PlatformTest::GpuMemoryMap memory = Memory({s});
    CmdStreamWalker walker(memory.Reader());
    ASSERT_TRUE(WalkStream(&walker, s)) << walker.Error();
    // Six SetContext() calls leave five packets: values 1 and 2 for 0x100, one for 0x101, one
    // inside the branch and one behind it. The listing gives registers and counts but not values,
    // so it is the number of lines that proves the drop.
    EXPECT_EQ(walker.Listing(false),
              "SET_CONTEXT 0x100 x1\nSET_CONTEXT 0x100 x1\nSET_CONTEXT 0x101 x1\nCOND f1 b1 8 b2 "
              "8\nSET_CONTEXT 0x100 x1\nCHAIN 8\nSET_CONTEXT 0x100 x1\n");
}

// Begin() gets the same flags as in the shadow tests but no linear allocator, so there is nowhere
// to keep a shadow. Writers must then work without one and emit repeated values in full.
TEST_F(Ardo4Stream, WritersWithoutAShadowWriteEverything) {
    Ardo4::CmdStream* s = NewStream();
    ASSERT_EQ(s->Begin(0x2, nullptr), Platform::Success) << "no linear allocator: no optimisation";
    ASSERT_EQ(s->Shadow(), nullptr);
    uint32_t space[64];
    uint32_t* p = s->WriteSetOneContextReg(RegA, 1, space);
    p = s->WriteSetOneContextReg(RegA, 1, p);
    p = s->WriteSetOneShReg(0x2C10, 5, p);
    p = s->WriteSetOneShReg(0x2C10, 5, p);
    p = s->WriteContextRegRmw(RegA, 0xF, 1, p);
    p = s->WriteSetIndexedContextReg(9, p);
    // Each call returns the position behind its packet, so the sum lists the packet sizes in call
    // order. The read-modify-write starts at dword 12 and the indexed write at dword 16, which is
    // why the checks below look at 12 and 17.
    EXPECT_EQ(p - space, 3 + 3 + 3 + 3 + 4 + 3);
    EXPECT_EQ(space[12], 0xC0025100u);
    // The register dword carries the offset 0x2D6 in its low bits and the index 2 in its top four.
    EXPECT_EQ(space[17], 0x200002D6u);
}

TEST_F(Ardo4Stream, ShRegisterFromAddressMakesItsValueUnknown) {
    Ardo4::CmdStream* s = NewStream();
    ASSERT_EQ(s->Begin(0x2, &linear), Platform::Success);
    uint32_t space[64];
    uint32_t* p = s->WriteSetOneShReg(0x2C10, 5, space);
    p = s->WriteSetOneShReg(0x2C10, 5, p);
    EXPECT_EQ(p - space, 3) << "repeated value dropped";
    // The engine loads this register from memory, so the driver cannot tell what it will hold. The
    // shadow must forget the 5, or the next write of 5 would be dropped and the loaded value would
    // stay in place.
    p = s->WriteSetShRegFromAddress(0x2C10, 0x123400000000ull, false, p);
    EXPECT_EQ(space[3], 0xC0027700u);
    EXPECT_EQ(space[4], 0x80000010u);
    p = s->WriteSetOneShReg(0x2C10, 5, p);
    EXPECT_EQ(p - space, 3 + 4 + 3) << "the value after a load from memory is unknown";
    // The last flag marks the packet for compute and sets bit 1 of the header, turning 0xC0027700
    // into 0xC0027702.
    p = s->WriteSetShRegFromAddress(0x2C11, 0x10, true, p);
    EXPECT_EQ(space[10], 0xC0027702u);
}

// A masked write can be dropped only if the whole old value is known and the masked bits already
// match. With no known value, writing the low four bits still leaves the others unknown, so the
// same call is emitted twice.
TEST_F(Ardo4Stream, ReadModifyWriteDropsOnlyWhatChangesNothingKnown) {
    Ardo4::CmdStream* s = NewStream();
    ASSERT_EQ(s->Begin(0x2, &linear), Platform::Success);
    uint32_t space[64];
    uint32_t* p = s->WriteContextRegRmw(RegA, 0xF, 0x3, space);
    EXPECT_EQ(p - space, 4) << "an unknown value is written and stays unknown";
    p = s->WriteContextRegRmw(RegA, 0xF, 0x3, p);
    EXPECT_EQ(p - space, 8);
    p = s->WriteSetOneContextReg(RegA, 0x13, p);
    p = s->WriteContextRegRmw(RegA, 0xF, 0x3, p);
    EXPECT_EQ(p - space, 11) << "0x13 with low bits 3 is unchanged";
    // From 0x13 this clears the bits of 0xF0 and puts in 0x20, which gives 0x23. The shadow has to
    // store that merged value, as the full write of 0x23 below is dropped because of it.
    p = s->WriteContextRegRmw(RegA, 0xF0, 0x20, p);
    EXPECT_EQ(p - space, 15);
    p = s->WriteSetOneContextReg(RegA, 0x23, p);
    EXPECT_EQ(p - space, 15) << "the shadow followed the masked write";
}

// A register at 0xC000 or above takes the ordinary packet with its offset from 0xC000, so 0xC010
// becomes 0x10. Register 0x2000 cannot be reached that way and is sent as a data write, with the
// value behind a control dword and two address dwords.
TEST_F(Ardo4Stream, UconfigRegistersInTheMappedRangeGoByDataWrite) {
    Ardo4::CmdStream* s = NewStream();
    uint32_t space[16];
    uint32_t* p = s->WriteSetOneUconfigReg(0xC010, 7, space);
    EXPECT_EQ(p - space, 3);
    EXPECT_EQ(space[0], 0xC0017900u);
    EXPECT_EQ(space[1], 0x10u);
    p = s->WriteSetOneUconfigReg(0x2000, 8, space);
    EXPECT_EQ(space[0], Platform::Type3Header(Ardo4::OpWriteData, 4));
    // Bits 8 to 11 of the control dword select the destination. The mapped range uses 4 and a
    // register outside it, such as 0xA000, uses 0.
    EXPECT_EQ(space[1] >> 8 & 0xF, 4u);
    EXPECT_EQ(space[2], 0x2000u);
    EXPECT_EQ(space[4], 8u);
    s->WriteSetOneRegByDataWrite(0xA000, 9, space);
    EXPECT_EQ(space[1] >> 8 & 0xF, 0u) << "outside the mapped range";
}

// Zero in the map means that no register takes the entry. Entries 1, 2 and 4 map to the
// consecutive registers 0x2C20 to 0x2C22, so their values 2, 3 and 5 fit in one packet even though
// entry 3 lies between them unmapped.
TEST_F(Ardo4Stream, MappedShRegistersKeepOnlyTheMappedValues) {
    Ardo4::CmdStream* s = NewStream();
    const uint16_t map[6] = {0, 0x2C20, 0x2C21, 0, 0x2C22, 0};
    const uint32_t values[6] = {1, 2, 3, 4, 5, 6};
    uint32_t space[16];
    uint32_t* p = s->WriteSetShRegsMapped(map, 0, 6, values, 1, space);
    ASSERT_EQ(p - space, 5);
    EXPECT_EQ(space[0], 0xC0037602u);
    EXPECT_EQ(space[1], 0x20u);
    EXPECT_EQ(space[2], 2u);
    EXPECT_EQ(space[3], 3u);
    EXPECT_EQ(space[4], 5u);
    const uint16_t none[2] = {0, 0};
    // With nothing mapped the writer returns the pointer it was given, so no packet without
    // registers reaches the stream.
    EXPECT_EQ(s->WriteSetShRegsMapped(none, 0, 2, values, 0, space), space);
}

// Filtering of whole packets is switched on by the core setting that picks
// where the shadow filters (0: as packets are written, 1: at chunk end).
class Ardo4FilteredStream : public StreamFixture {
protected:
    // The registries are static so that they outlive every fixture that was handed a pointer to
    // one. There is one for each filter position, and the argument indexes the array, so it must
    // be 0 or 1.
    static const TestDoubles::TestRegistry* Registry(uint32_t where) {
        static TestDoubles::TestRegistry registries[2];
        registries[where].SetU32(Platform::SettingScopeCore, "#2490816619", where);
        return &registries[where];
    }
    // Registry() is a static function because it runs before the base class is constructed, and
    // the setting has to be in place when the base receives it.
    explicit Ardo4FilteredStream(uint32_t where = 0) : StreamFixture(Registry(where)) {}
};

TEST_F(Ardo4FilteredStream, PreparedPacketsLoseTheRegistersTheEngineHas) {
    Ardo4::CmdStream* s = NewStream();
    ASSERT_EQ(s->Begin(0x2, &linear), Platform::Success);
    ASSERT_NE(s->Flags() & Platform::CmdStream::FlagFilterOnWrite, 0u);
    const uint32_t values[4] = {1, 2, 3, 4};
    uint32_t space[64];
    uint32_t* p = s->WriteSetContextRegs(RegA, RegD, values, space);
    EXPECT_EQ(p - space, 6);
    const uint32_t again[4] = {1, 9, 8, 4};
    // Registers 0x100 and 0x103 keep their values 1 and 4, so the packet shrinks to the two
    // between them: header, offset 0x101, 9 and 8, four dwords instead of six.
    uint32_t* q = s->WriteSetContextRegs(RegA, RegD, again, p);
    ASSERT_EQ(q - p, 4) << "trimmed to the span that changes";
    EXPECT_EQ(p[0], 0xC0026900u);
    EXPECT_EQ(p[1], 0x101u);
    EXPECT_EQ(p[2], 9u);
    EXPECT_EQ(s->WriteSetContextRegs(RegA, RegD, again, q), q) << "nothing changes";
    // Prepared packets pass through the same shadow.
    const uint32_t prepared[] = {0xC0016900u, 0x100, 1, 0xC0001000u, 0, 0xC0017600u, 0x10, 6};
    // Of the eight dwords the first three repeat the known value 1 of register 0x100 and go. The
    // two dwords of padding hold no register, and SH register 0x10 has not been written before, so
    // those five stay.
    uint32_t* r = s->WriteCommands(8, prepared, q);
    ASSERT_EQ(r - q, 5) << "the known context value dropped, padding and SH write kept";
    EXPECT_EQ(q[0], 0xC0001000u);
    EXPECT_EQ(q[2], 0xC0017600u);
}

// Filtering on write acts inside the writers and WriteCommands(). Packets stored directly in the
// reserved space pass by it, and no later step removes the repeat, so both remain.
TEST_F(Ardo4FilteredStream, RawPacketsStayAsWrittenWhenFilteringOnWrite) {
    Ardo4::CmdStream* s = NewStream();
    ASSERT_EQ(s->Begin(0x2, &linear), Platform::Success);
    Raw(s, RegA, 1);
    Raw(s, RegA, 1);
    ASSERT_EQ(s->End(), Platform::Success);
    const PlatformTest::GpuMemoryMap memory = Memory({s});
    CmdStreamWalker walker(memory.Reader());
    ASSERT_TRUE(WalkStream(&walker, s)) << walker.Error();
    EXPECT_EQ(walker.OfOpcode(Ardo4::OpSetContextReg).size(), 2u);
}

class Ardo4ChunkEndFilter : public Ardo4FilteredStream {
protected:
    Ardo4ChunkEndFilter() : Ardo4FilteredStream(1) {}
};

// The filter runs over the finished chunk, so it also catches packets that were stored directly.
// The value i / 5 is 0 five times and then 1 five times, which leaves two writes. The first 0
// stays because a register starts out unknown, not zero.
TEST_F(Ardo4ChunkEndFilter, RepeatedWritesVanishWhenTheChunkEnds) {
    Ardo4::CmdStream* s = NewStream();
    ASSERT_EQ(s->Begin(0x2, &linear), Platform::Success);
    ASSERT_NE(s->Flags() & Platform::CmdStream::FlagFilterOnChunkEnd, 0u);
    for (uint32_t i = 0; i < 10; ++i) {
        Raw(s, RegA, i / 5);
    }
    ASSERT_EQ(s->End(), Platform::Success);
    const PlatformTest::GpuMemoryMap memory = Memory({s});
    CmdStreamWalker walker(memory.Reader());
    ASSERT_TRUE(WalkStream(&walker, s)) << walker.Error();
    EXPECT_EQ(walker.Listing(false), "SET_CONTEXT 0x100 x1\nSET_CONTEXT 0x100 x1\n");
}

} // namespace
