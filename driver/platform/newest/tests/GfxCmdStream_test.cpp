// Blocks, chaining, nested calls and GPU control flow of the graphics stream,
// recorded through the newest generation's packets and checked by walking
// the chunks as the engine would.
#include "StreamFixture.h"

#include "newest/Packets.h"

namespace {

using namespace NewestTest;
using Platform::GfxCmdStream;
using PlatformTest::CmdStreamWalker;

// A stream of the newest packets whose minimum padding a test chooses, with
// the block end open to the test.
class ProbeStream final : public GfxCmdStream {
public:
    // The base class is told 4 and 14, and the overrides below fill the same numbers of dwords for
    // a call and for a conditional call. Keep the pairs equal when changing one of them.
    ProbeStream(Platform::Device* device, Platform::CmdAllocator* allocator, uint32_t minPadding)
        : GfxCmdStream(device, allocator, Platform::EngineTypeUniversal, 0, 4, minPadding, 14, false, false) {}
    using GfxCmdStream::EndCurrentBlock;
    uint32_t WriteNop(uint32_t dwords, uint32_t* space) override {
        // A padding packet of the probe always covers at least its minimum.
        return Ardo4::WriteNopPacket(dwords, space);
    }
    // A NOP of 14 dwords holds the place of the real packet, so block sizes come out as they would
    // with a branch while nothing has to be evaluated.
    uint32_t WriteConditionalCall(uint32_t, uint64_t, uint64_t, uint64_t, uint32_t* space) override {
        return Ardo4::WriteNopPacket(14, space);
    }
    uint32_t WriteCall(uint64_t, uint32_t, uint32_t, bool, uint32_t* space) override {
        return Ardo4::WriteNopPacket(4, space);
    }
    // Empty because the conditional call above is a NOP and holds no target addresses to fill in.
    void PatchConditionalCall(const PendingPatch&, uint64_t, uint32_t) override {}
};

using GfxStream = StreamFixture;

// Block and closing packet together are rounded up to 8 dwords, and the padding goes between them.
// A gap of 0 needs no packet; a gap above 0 but below the minimum grows by 8, so 3 + 4 = 7 leaves
// 1, which becomes 9 when the minimum is 2.
TEST_F(GfxStream, BlockPaddingRoundsToTheAlignmentAndNeverFallsBelowTheMinimum) {
    // Size alignment 8 on the test device.
    struct Case {
        uint32_t minPadding;
        uint32_t blockDwords;
        uint32_t closing;
        uint32_t padding;
    };
    const Case cases[] = {
        {1, 13, 4, 7}, // 17 -> 24
        {2, 13, 4, 7}, {1, 3, 4, 1}, // a gap of exactly one dword
        {2, 3, 4, 9}, // ... below the minimum: one more alignment
        {2, 4, 4, 0},  {1, 0, 0, 8}, // an empty block still takes one alignment
        {1, 8, 14, 2},
    };
    for (const Case& c : cases) {
        ProbeStream s(f.device, allocator, c.minPadding);
        ASSERT_EQ(s.Init(), Platform::Success);
        ASSERT_EQ(s.Begin(0, nullptr), Platform::Success);
        // Nothing is allocated for a length of 0, so that case really ends an empty block.
        if (c.blockDwords != 0) {
            Ardo4::WriteNopPacket(c.blockDwords, s.AllocateCommands(c.blockDwords));
        }
        uint64_t packetAddress = 0;
        // The call pads the block and returns the place for a closing packet of the given size,
        // along with its GPU address. It leaves the writing of that packet to the caller.
        uint32_t* packet = s.EndCurrentBlock(c.closing, false, &packetAddress);
        ASSERT_NE(packet, nullptr);
        // writeAddr still points at the start of the chunk after allocations, so the distance to
        // the returned packet is block plus padding. In the first case that is 13 + 7 = 20 dwords.
        const uint32_t* block = s.Chunk(0)->writeAddr;
        const auto padding = static_cast<uint32_t>(packet - block) - c.blockDwords;
        EXPECT_EQ(padding, c.padding) << c.minPadding << " " << c.blockDwords << " " << c.closing;
        // GPU addresses count bytes and the offsets count dwords, hence the factor 4: 20 dwords in
        // the first case are 80 bytes.
        EXPECT_EQ(packetAddress, s.Chunk(0)->GpuVirtAddr() + uint64_t{c.blockDwords + padding} * 4);
        EXPECT_EQ(s.BlockStart(), c.blockDwords + padding + c.closing);
        EXPECT_EQ(s.Chunk(0)->finalDwords, c.blockDwords + padding + c.closing) << "the first block fixes the size";
        // The space reserved for the closing packet is filled before End, so no unwritten dwords
        // stay inside the block.
        if (c.closing != 0) {
            Ardo4::WriteNopPacket(c.closing, packet);
        }
        ASSERT_EQ(s.End(), Platform::Success);
        s.Reset(nullptr, true);
    }
}

// A listed size is in dwords. A block here holds a register write of 3 and room for a chain of 4,
// which makes 7 and is padded to 8; that is the 8 behind b1, b2 and CHAIN. Whichever branch is
// taken, its block ends by chaining to the block that starts at EndIf.
TEST_F(GfxStream, IfElseRunsOneBranchAndJoinsAfterIt) {
    struct Case {
        uint32_t func;
        uint32_t taken; // branch the engine takes
        const char* listing;
    };
    // Compare function 0 is written as comparison 7 (engine value 0), with
    // the then-block on branch 2.
    const Case cases[] = {
        {3, 1, "SET_CONTEXT 0x100 x1\nCOND f2 b1 8 b2 8\nSET_CONTEXT 0x101 x1\nCHAIN 8\nSET_CONTEXT 0x103 x1\n"},
        {3, 2, "SET_CONTEXT 0x100 x1\nCOND f2 b1 8 b2 8\nSET_CONTEXT 0x102 x1\nCHAIN 8\nSET_CONTEXT 0x103 x1\n"},
        {0, 2, "SET_CONTEXT 0x100 x1\nCOND f0 b1 8 b2 8\nSET_CONTEXT 0x101 x1\nCHAIN 8\nSET_CONTEXT 0x103 x1\n"},
        {0, 1, "SET_CONTEXT 0x100 x1\nCOND f0 b1 8 b2 8\nSET_CONTEXT 0x102 x1\nCHAIN 8\nSET_CONTEXT 0x103 x1\n"},
    };
    for (const Case& c : cases) {
        Ardo4::CmdStream* s = NewStream();
        ASSERT_EQ(s->Begin(0, nullptr), Platform::Success);
        // Each block writes a different register (A to D are 0x100 to 0x103), so the listing shows
        // which blocks ran and in what order.
        Raw(s, RegA, 1);
        s->If(c.func, 0x1000, 5, ~0ull);
        Raw(s, RegB, 2);
        s->Else();
        Raw(s, RegC, 3);
        s->EndIf();
        Raw(s, RegD, 4);
        ASSERT_EQ(s->End(), Platform::Success);
        EXPECT_EQ(s->ControlFlowDepth(), 0u);
        const PlatformTest::GpuMemoryMap memory = Memory({s});
        CmdStreamWalker walker(memory.Reader());
        // The chooser stands in for the comparison, so no memory has to exist at the compared
        // address 0x1000.
        walker.SetBranchChooser([&](const PlatformTest::WalkedPacket&) { return c.taken; });
        ASSERT_TRUE(WalkStream(&walker, s)) << walker.Error();
        EXPECT_EQ(walker.Listing(false), c.listing) << c.func << " " << c.taken;
        s->Reset(nullptr, true);
    }
}

// Without an Else, branch 2 points straight at the block that follows EndIf. Its size is 8 as
// well: 3 for the register write, 4 for the tail placeholder and 1 of padding.
TEST_F(GfxStream, IfWithoutElseSkipsToTheBlockAfterEndIf) {
    Ardo4::CmdStream* s = NewStream();
    ASSERT_EQ(s->Begin(0, nullptr), Platform::Success);
    Raw(s, RegA, 1);
    s->If(1, 0x1000, 0, ~0ull);
    Raw(s, RegB, 2);
    s->EndIf();
    Raw(s, RegD, 4);
    ASSERT_EQ(s->End(), Platform::Success);
    const PlatformTest::GpuMemoryMap memory = Memory({s});
    CmdStreamWalker walker(memory.Reader());
    // Branch 2 skips the then-block, so register 0x101 must be missing from the listing.
    walker.SetBranchChooser([](const PlatformTest::WalkedPacket&) { return 2u; });
    ASSERT_TRUE(WalkStream(&walker, s)) << walker.Error();
    EXPECT_EQ(walker.Listing(false), "SET_CONTEXT 0x100 x1\nCOND f1 b1 8 b2 8\nSET_CONTEXT 0x103 x1\n");
}

// The condition sits in a block of its own, because the body has to return to it without running
// the commands in front of the loop again. With 0 rounds the body never runs and the exit branch
// is taken at once.
TEST_F(GfxStream, WhileRunsItsConditionBlockEachRoundAndLeavesOnTheExitBranch) {
    for (uint32_t rounds : {0u, 2u}) {
        Ardo4::CmdStream* s = NewStream();
        ASSERT_EQ(s->Begin(0, nullptr), Platform::Success);
        Raw(s, RegA, 1);
        s->While(2, 0x2000, 7, 0xFF);
        Raw(s, RegB, 2);
        s->EndWhile();
        Raw(s, RegD, 4);
        ASSERT_EQ(s->End(), Platform::Success);
        const PlatformTest::GpuMemoryMap memory = Memory({s});
        CmdStreamWalker walker(memory.Reader());
        uint32_t evaluated = 0;
        // The counter goes up after the comparison. For two rounds the evaluations numbered 0 and
        // 1 take the body, and number 2 leaves the loop.
        walker.SetBranchChooser([&](const PlatformTest::WalkedPacket&) { return evaluated++ < rounds ? 1u : 2u; });
        ASSERT_TRUE(WalkStream(&walker, s)) << walker.Error();
        std::string expected = "SET_CONTEXT 0x100 x1\nCOND f3 b1 8 b2 8\n";
        for (uint32_t i = 0; i < rounds; ++i) {
            // The chain back names 16 dwords, the size of the condition block: 14 for the
            // conditional packet and 2 of padding. The first entry into that block shows no CHAIN.
            expected += "SET_CONTEXT 0x101 x1\nCHAIN 16\nCOND f3 b1 8 b2 8\n";
        }
        expected += "SET_CONTEXT 0x103 x1\n";
        EXPECT_EQ(walker.Listing(false), expected) << rounds;
        EXPECT_EQ(evaluated, rounds + 1);
        s->Reset(nullptr, true);
    }
}

TEST_F(GfxStream, ChunksChainIntoOneSequence) {
    Ardo4::CmdStream* s = NewStream();
    ASSERT_EQ(s->Begin(0, nullptr), Platform::Success);
    constexpr uint32_t Writes = 1000; // 3 dwords each: several 1,024-dword chunks
    for (uint32_t i = 0; i < Writes; ++i) {
        Raw(s, RegA, i);
    }
    ASSERT_EQ(s->End(), Platform::Success);
    // 1,000 writes of 3 dwords are 3,000 dwords, more than two chunks of 1,024 can hold, even
    // before padding and chains are counted.
    ASSERT_GE(s->ChunkCount(), 3u);
    const PlatformTest::GpuMemoryMap memory = Memory({s});
    CmdStreamWalker walker(memory.Reader());
    ASSERT_TRUE(WalkStream(&walker, s)) << walker.Error();
    const auto sets = walker.OfOpcode(Ardo4::OpSetContextReg);
    ASSERT_EQ(sets.size(), Writes);
    for (uint32_t i = 0; i < Writes; ++i) {
        // The third dword of the packet is the register's value. The loop index was written there,
        // so a lost, repeated or reordered packet shows up as a mismatch.
        ASSERT_EQ(sets[i].dwords[2], i);
    }
    EXPECT_EQ(walker.BuffersEntered(), s->ChunkCount());
    // The last chunk ends in padding where a queue may chain the next stream.
    ASSERT_NE(s->TailChainLocation(), nullptr);
    // This is the header of a 4-dword padding packet, as long as a chain, so a chain can later
    // replace it without moving anything.
    EXPECT_EQ(*s->TailChainLocation(), 0xC0021000u);
}

TEST_F(GfxStream, TailChainLeadsIntoTheNextStreamOrIsPadding) {
    Ardo4::CmdStream* a = NewStream();
    Ardo4::CmdStream* b = NewStream();
    for (Ardo4::CmdStream* s : {a, b}) {
        ASSERT_EQ(s->Begin(0, nullptr), Platform::Success);
        Raw(s, s == a ? RegA : RegB, 1);
        ASSERT_EQ(s->End(), Platform::Success);
    }
    // Patching comes after End on both streams, since the chain carries the final size of the
    // target's first block: 3 + 4 + 1 = 8 dwords for b.
    a->PatchTailChain(b);
    const PlatformTest::GpuMemoryMap memory = Memory({a, b});
    CmdStreamWalker walker(memory.Reader());
    ASSERT_TRUE(WalkStream(&walker, a)) << walker.Error();
    EXPECT_EQ(walker.Listing(false), "SET_CONTEXT 0x100 x1\nCHAIN 8\nSET_CONTEXT 0x101 x1\n");
    // A null target turns the chain back into padding. Memory map and walker are reused, so the
    // second walk must see the changed dwords and start a new listing.
    a->PatchTailChain(nullptr);
    ASSERT_TRUE(WalkStream(&walker, a)) << walker.Error();
    EXPECT_EQ(walker.Listing(false), "SET_CONTEXT 0x100 x1\n");
}

TEST_F(GfxStream, CallingAStreamThatDoesNotChainCallsEachChunkWithItsSize) {
    // A nested stream of a generation whose early firmware cannot chain:
    // the test device's engines report firmware 0.
    f.device->ChipProps().gfxIpLevel = 5;
    // Level 5 with firmware 30 gives a nested stream a chain size of 0. Both values are set before
    // the stream is created, and the check below confirms that they took effect.
    f.device->EngineProps(Platform::EngineTypeUniversal).firmwareVersion = 30;
    Ardo4::CmdStream* nested = NewStream(Platform::EngineTypeUniversal, true);
    ASSERT_EQ(nested->ChainSizeDwords(), 0u);
    ASSERT_EQ(nested->Begin(0, nullptr), Platform::Success);
    // 600 writes of 3 dwords are 1,800 dwords and need a second chunk.
    for (uint32_t i = 0; i < 600; ++i) {
        Raw(nested, RegB, i);
    }
    ASSERT_EQ(nested->End(), Platform::Success);
    ASSERT_GE(nested->ChunkCount(), 2u);

    Ardo4::CmdStream* caller = NewStream();
    ASSERT_EQ(caller->Begin(0, nullptr), Platform::Success);
    Raw(caller, RegA, 1);
    // The two flags select the way in: false and true give call packets here, while the tests
    // below use true and false to chain and false twice to copy.
    caller->CallStream(nested, false, true);
    Raw(caller, RegD, 2);
    ASSERT_EQ(caller->End(), Platform::Success);

    const PlatformTest::GpuMemoryMap memory = Memory({caller, nested});
    CmdStreamWalker walker(memory.Reader());
    ASSERT_TRUE(WalkStream(&walker, caller)) << walker.Error();
    const auto calls = walker.OfOpcode(Ardo4::OpCall);
    // With no chain between the nested chunks, one call could not reach the second chunk, so the
    // caller needs one call for each of them.
    ASSERT_EQ(calls.size(), nested->ChunkCount());
    for (uint32_t i = 0; i < calls.size(); ++i) {
        // The low 20 bits of the call's fourth dword hold the size of the chunk in dwords, and the
        // second dword holds the low half of its address.
        EXPECT_EQ(calls[i].dwords[3] & 0xFFFFF, nested->Chunk(i)->finalDwords);
        EXPECT_EQ(calls[i].dwords[1], static_cast<uint32_t>(nested->Chunk(i)->GpuVirtAddr()));
    }
    const auto sets = walker.OfOpcode(Ardo4::OpSetContextReg);
    // One write of the caller before the call, 600 nested ones and one after it.
    ASSERT_EQ(sets.size(), 602u);
    EXPECT_EQ(sets.front().dwords[1], 0x100u);
    EXPECT_EQ(sets[1].depth, 1u) << "nested packets run inside the call";
    EXPECT_EQ(sets.back().dwords[1], 0x103u);
    EXPECT_EQ(sets.back().depth, 0u);
}

TEST_F(GfxStream, ChainingIntoANestedStreamReturnsIntoTheCallersNextBlock) {
    f.device->EngineProps(Platform::EngineTypeUniversal).firmwareVersion = 31; // nested streams chain
    Ardo4::CmdStream* nested = NewStream(Platform::EngineTypeUniversal, true);
    ASSERT_EQ(nested->Begin(0, nullptr), Platform::Success);
    Raw(nested, RegB, 2);
    ASSERT_EQ(nested->End(), Platform::Success);
    Ardo4::CmdStream* caller = NewStream();
    ASSERT_EQ(caller->Begin(0, nullptr), Platform::Success);
    // The nested stream has already ended, so the way back is written into its tail. The call
    // therefore changes the nested stream as well as the caller.
    caller->CallStream(nested, true, false);
    Raw(caller, RegD, 4);
    ASSERT_EQ(caller->End(), Platform::Success);
    const PlatformTest::GpuMemoryMap memory = Memory({caller, nested});
    CmdStreamWalker walker(memory.Reader());
    ASSERT_TRUE(WalkStream(&walker, caller)) << walker.Error();
    // The first CHAIN leads from the caller into the nested block, the second from there to the
    // caller's next block. Both blocks have 3 + 4 + 1 = 8 dwords.
    EXPECT_EQ(walker.Listing(false), "CHAIN 8\nSET_CONTEXT 0x101 x1\nCHAIN 8\nSET_CONTEXT 0x103 x1\n")
        << walker.Listing();
}

TEST_F(GfxStream, CopyingANestedStreamLeavesItsChainOut) {
    f.device->EngineProps(Platform::EngineTypeUniversal).firmwareVersion = 31;
    Ardo4::CmdStream* nested = NewStream(Platform::EngineTypeUniversal, true);
    ASSERT_EQ(nested->Begin(0, nullptr), Platform::Success);
    Raw(nested, RegB, 2);
    ASSERT_EQ(nested->End(), Platform::Success);
    Ardo4::CmdStream* caller = NewStream();
    ASSERT_EQ(caller->Begin(0, nullptr), Platform::Success);
    caller->CallStream(nested, false, false);
    ASSERT_EQ(caller->End(), Platform::Success);
    // The map holds the caller alone, so the walk succeeds without reading the nested stream's
    // memory: its commands are now part of the caller.
    const PlatformTest::GpuMemoryMap memory = Memory({caller});
    CmdStreamWalker walker(memory.Reader());
    ASSERT_TRUE(WalkStream(&walker, caller)) << walker.Error();
    EXPECT_EQ(walker.Listing(false), "SET_CONTEXT 0x101 x1\n");
}

TEST_F(GfxStream, MisusedControlFlowFailsTheRecordingInsteadOfWritingPastItsLimits) {
    struct Case {
        const char* what;
        std::function<void(Ardo4::CmdStream*)> record;
    };
    const Case cases[] = {
        {"nine nested Ifs",
         [](Ardo4::CmdStream* s) {
             // The ninth If goes one past the limit of eight and must set the error without
             // opening a level.
             for (int i = 0; i < 9; ++i) {
                 s->If(1, 0x1000, 0, 1);
             }
         }},
        {"EndIf without If", [](Ardo4::CmdStream* s) { s->EndIf(); }},
        {"Else without If", [](Ardo4::CmdStream* s) { s->Else(); }},
        {"EndWhile after If",
         [](Ardo4::CmdStream* s) {
             // One level is open here, so a check of the depth alone would accept EndWhile. The
             // kind of the open level has to match too.
             s->If(1, 0x1000, 0, 1);
             s->EndWhile();
         }},
    };
    for (const Case& c : cases) {
        Ardo4::CmdStream* s = NewStream();
        ASSERT_EQ(s->Begin(0, nullptr), Platform::Success);
        Raw(s, RegA, 1);
        c.record(s);
        // Misuse is reported through the stream's status and not by the call itself, so it can be
        // read after the whole sequence was recorded.
        EXPECT_EQ(s->Status(), Platform::ErrorBuildingCommandBuffer) << c.what;
        EXPECT_LE(s->ControlFlowDepth(), GfxCmdStream::MaxControlFlowDepth);
        s->Reset(nullptr, true);
    }
    // Eight levels are within the limit.
    Ardo4::CmdStream* s = NewStream();
    ASSERT_EQ(s->Begin(0, nullptr), Platform::Success);
    for (int i = 0; i < 8; ++i) {
        s->If(1, 0x1000, 0, 1);
        Raw(s, RegA, i);
    }
    for (int i = 0; i < 8; ++i) {
        s->EndIf();
    }
    EXPECT_EQ(s->End(), Platform::Success);
}

TEST_F(GfxStream, AStreamThatCannotChainRefusesCalls) {
    f.device->ChipProps().gfxIpLevel = 5;
    f.device->EngineProps(Platform::EngineTypeUniversal).firmwareVersion = 30;
    Ardo4::CmdStream* nested = NewStream(Platform::EngineTypeUniversal, true);
    ASSERT_EQ(nested->Begin(0, nullptr), Platform::Success);
    Raw(nested, RegB, 2);
    ASSERT_EQ(nested->End(), Platform::Success);
    Ardo4::CmdStream* alsoNested = NewStream(Platform::EngineTypeUniversal, true);
    ASSERT_EQ(alsoNested->ChainSizeDwords(), 0u);
    ASSERT_EQ(alsoNested->Begin(0, nullptr), Platform::Success);
    // The nested stream is complete and valid; the refusal comes from the calling stream, whose
    // own chain size is 0.
    alsoNested->CallStream(nested, false, true);
    EXPECT_EQ(alsoNested->Status(), Platform::ErrorBuildingCommandBuffer);
    // On a stream that has failed and cannot chain, If must leave the depth at 0, or a level would
    // stay open that has no blocks.
    alsoNested->If(1, 0x1000, 0, 1);
    EXPECT_EQ(alsoNested->ControlFlowDepth(), 0u);
}

TEST_F(GfxStream, GeneratedCommandsFitWithTheirPaddingAndChainPlaceholder) {
    Ardo4::CmdStream* s = NewStream();
    ASSERT_EQ(s->Begin(0, nullptr), Platform::Success);
    Raw(s, RegA, 1);
    // Fits a fresh chunk: F = 1,024 dwords (busy tracking leaves the first
    // chunk's capacity alone for this count).
    Platform::CmdStreamChunk* fresh = s->GetNextChunk();
    ASSERT_EQ(fresh->usedDwords, 0u);
    // A thousand commands are requested, so the room in the chunk sets the result and not the
    // request. Each command counts 5 + 2 = 7 dwords against the capacity.
    const uint32_t placed = s->FitCommandsInChunk(fresh, 5, 2, 1000);
    // (1024 - 4) / 7 = 145 commands; 145 * 7 + 4 = 1019 -> padding 5 -> 1024.
    EXPECT_EQ(placed, 145u);
    // Just 5 dwords per command show up in usedDwords: 725 + 5 + 4 = 734. The other 2 per command
    // come to 290, and both together fill the 1,024.
    EXPECT_EQ(fresh->usedDwords, 145u * 5 + 5 + 4);
    EXPECT_EQ(fresh->writeAddr[145 * 5], 0xC0031000u) << "padding of 5";
    EXPECT_EQ(fresh->writeAddr[145 * 5 + 5], 0xC0021000u) << "chain placeholder";
    // The placeholder is left out of the submitted size: 734 - 4 = 730 dwords.
    EXPECT_EQ(fresh->submittedDwords, fresh->usedDwords - 4);
}

} // namespace
