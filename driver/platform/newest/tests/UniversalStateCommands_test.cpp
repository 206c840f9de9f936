/*
 * Checks the packets and the tracked state that a universal command buffer's state, user-data and
 * memory commands leave behind. The base fixture begins a command buffer and notes where the
 * prologue ended; a test records commands, then has the stream walked from that mark and compares
 * opcodes, registers and values. Recorded packets are read before End, so the epilogue's packets
 * stay out of the comparisons. Nothing is executed: addresses and sizes only have to come out
 * right in the packets. Several tests also feed a command bad input and expect no packets, with
 * the error held by the command buffer until RecordingError or End returns it.
 */
#include "PipelineCodeObjects.h"
#include "StreamFixture.h"

#include "core/GpuMemory.h"
#include "gfxip/HwStateObject.h"
#include "gfxip/RingSizeRecord.h"
#include "newest/BorderColorPalette.h"
#include "newest/ComputePipeline.h"
#include "newest/DepthStencilState.h"
#include "newest/MsaaState.h"
#include "newest/Settings.h"
#include "newest/AddressEquation.h"
#include "newest/UniversalCmdBuffer.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace NewestTest;
using Ardo4::UniversalCmdBuffer;
using PlatformTest::WalkedPacket;

constexpr uint32_t OpSetContextReg = 0x69;
constexpr uint32_t OpContextRegRmw = 0x51;
constexpr uint32_t OpSetUconfigReg = 0x79;

uint32_t Bits(float f) { return std::bit_cast<uint32_t>(f); }

// A universal command buffer whose state commands are checked by what its
// draw-engine stream holds between the prologue and the epilogue.
class UniversalStateTest : public StreamFixture {
protected:
    // Begin has to come before the mark is taken: whatever it records lies below `begun`, so the
    // tests see only their own commands.
    void SetUp() override {
        StreamFixture::SetUp();
        Ardo4::Settings settings;
        Ardo4::SetSettingDefaults(&settings);
        const Platform::CmdBufferCreateInfo info = {allocator, Platform::QueueTypeUniversal,
                                                    Platform::EngineTypeUniversal, 0};
        cb = std::make_unique<UniversalCmdBuffer>(f.device, info, settings);
        ASSERT_EQ(cb->Init(Platform::CmdBufferInternalCreateInfo{}), Platform::Success);
        const Platform::CmdBufferBuildInfo build = {0, nullptr, nullptr, &linear};
        ASSERT_EQ(cb->Begin(build), Platform::Success);
        begun = cb->DrawEngineStream().CurrentChunk()->usedDwords;
    }
    // The command buffer was built on the fixture's device and allocators, so it has to go before
    // the base class tears those down. Left to the member's destructor, it would outlive them.
    void TearDown() override {
        cb.reset();
        StreamFixture::TearDown();
    }

    // The packets recorded since Begin, walked as the engine reads them.
    std::vector<WalkedPacket> Recorded() {
        Platform::CmdStream& s = cb->DrawEngineStream();
        const uint64_t end = s.CurrentChunk()->usedDwords;
        const PlatformTest::GpuMemoryMap memory = Memory({&s});
        PlatformTest::CmdStreamWalker walker(memory.Reader());
        EXPECT_TRUE(walker.WalkHost(s.CurrentChunk()->cpuAddr + begun, static_cast<uint32_t>(end - begun)))
            << walker.Error();
        return walker.Packets();
    }
    // Context registers and their values, from every context write since
    // Begin.
    std::map<uint32_t, uint32_t> ContextWrites() {
        std::map<uint32_t, uint32_t> writes;
        for (const WalkedPacket& p : Recorded()) {
            // Only plain set packets count; registers changed by read-modify-write do not appear
            // in the map. That is why the partial stencil test collects its packets itself.
            if (p.Opcode() == OpSetContextReg) {
                // Dword 0 is the header and dword 1 the offset of the first register from the
                // context base; each value after that goes to the next register. Offset 0x105 with
                // four values fills 0xA105 to 0xA108. A register written twice keeps its last
                // value, as it would on the hardware.
                for (size_t i = 2; i < p.dwords.size(); ++i) {
                    writes[Platform::ContextRegBase + p.dwords[1] + static_cast<uint32_t>(i - 2)] = p.dwords[i];
                }
            }
        }
        return writes;
    }

    std::unique_ptr<UniversalCmdBuffer> cb;
    // Dword offset in the current chunk from which Recorded starts. Tests move it forward when
    // they want to see only what follows.
    uint64_t begun = 0;
};

TEST_F(UniversalStateTest, FixedFunctionStateWritesItsRegisters) {
    cb->CmdSetBlendConst({1.0f, 0.5f, 0.25f, 0.0f});
    cb->CmdSetDepthBounds(0.25f, 0.75f);
    // Selecting all eight bytes with 0xFF gives plain writes of 0xA10C and 0xA10D, four bytes each
    // with the first lowest. A partial selection takes the read-modify-write path tested below.
    cb->CmdSetStencilRefMasks({{1, 2, 3, 4, 5, 6, 7, 8}, 0xFF});
    cb->CmdSetTriangleRasterState({2, 2, 1, 1, 1});
    // Negative and huge sizes both saturate.
    cb->CmdSetPointLineRasterState({1.0f, 2.0f, -1.0f, 10000.0f});
    // The third value is written times 16, so 2.0 becomes 32.0. That scale and the first value,
    // 1.0, go out twice, to 0xA2E0 and 0xA2E1 and again to 0xA2E2 and 0xA2E3, while 0.5 is written
    // once to 0xA2DF.
    cb->CmdSetDepthBiasState({1.0f, 0.5f, 2.0f});
    // A width that reaches past 2^32 clamps; it does not wrap.
    cb->CmdSetGlobalScissor({10, 20, 0xFFFFFFFF, 100});
    cb->CmdSetHiSCompareState0({3, 0xAB, 0x12, true});
    // Values wider than their fields must be cut and not spill into the neighbours: 9 keeps its
    // low three bits and becomes 1, and 0x1FF keeps eight and becomes 0xFF.
    cb->CmdSetHiSCompareState1({9, 0x1FF, 0, false});
    const float planes[2][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}};
    // Planes take four registers each from 0xA16F, so plane 4 starts at 0xA16F + 16 = 0xA17F and
    // the two planes end at 0xA186.
    cb->CmdSetUserClipPlanes(4, 2, planes);
    std::map<uint32_t, uint32_t> w = ContextWrites();
    // Compared as a whole, so a register written without being listed fails as surely as a missing
    // one. Point and line sizes are in eighths: 1.0 gives 8 and 2.0 gives 16, while 10000 would
    // give 80000, past 16 bits, and becomes 0xFFFF. The scissor's right edge, 10 + 0xFFFFFFFF,
    // would wrap to 9 in 32 bits and is held at 0x4000; its bottom is 20 + 100 = 120.
    const std::map<uint32_t, uint32_t> expected = {
        {0xA105, Bits(1.0f)},
        {0xA106, Bits(0.5f)},
        {0xA107, Bits(0.25f)},
        {0xA108, 0},
        {0xA008, Bits(0.25f)},
        {0xA009, Bits(0.75f)},
        {0xA10C, 0x04030201},
        {0xA10D, 0x08070605},
        {0xA205, 2u | 1u << 2 | 2u << 5 | 2u << 8 | 1u << 11 | 1u << 12 | 1u << 19 | 1u << 21},
        {0xA280, 8u | 8u << 16},
        {0xA281, 0xFFFFu | 0xFFFFu << 16},
        {0xA282, 16},
        {0xA2DF, Bits(0.5f)},
        {0xA2E0, Bits(32.0f)},
        {0xA2E1, Bits(1.0f)},
        {0xA2E2, Bits(32.0f)},
        {0xA2E3, Bits(1.0f)},
        {0xA081, 0x80000000u | 10u | 20u << 16},
        {0xA082, 0x4000u | 120u << 16},
        {0xA2B0, 3u | 0x12u << 4 | 0xABu << 12 | 1u << 24},
        {0xA2B1, 1u | 0xFFu << 12},
        {0xA17F, Bits(1)},
        {0xA180, Bits(2)},
        {0xA181, Bits(3)},
        {0xA182, Bits(4)},
        {0xA183, Bits(5)},
        {0xA184, Bits(6)},
        {0xA185, Bits(7)},
        {0xA186, Bits(8)},
    };
    EXPECT_EQ(w, expected);
    // An exact comparison, so a stray dirty bit fails too. StateDirty below is masked, which
    // leaves its other bits unchecked.
    EXPECT_EQ(cb->StateDirty2(), 0x4u | 0x10u | 0x40u | 0x20u | 0x8u | 0x80u);
    EXPECT_EQ(cb->StateDirty() & 0x80u, 0x80u);
    EXPECT_EQ(cb->CeTablesDirty(), 4u);
    EXPECT_EQ(cb->End(), Platform::Success);
}

// Bit n of the update flags selects byte n of the eight values; bytes 0 to 3 live in register
// 0x10C and bytes 4 to 7 in 0x10D. Each packet carries register, mask and data. Flag 0x20 selects
// byte 5, the second byte of 0x10D, hence mask 0xFF00 and data 0x0900. A register with no selected
// byte still gets its packet, and the zero mask leaves it unchanged.
TEST_F(UniversalStateTest, PartialStencilUpdatesReadModifyWriteBothRegisters) {
    cb->CmdSetStencilRefMasks({{1, 2, 3, 4, 5, 6, 7, 8}, 0x0F});
    cb->CmdSetStencilRefMasks({{0, 0, 0, 0, 0, 9, 0, 0}, 0x20});
    std::vector<std::vector<uint32_t>> rmw;
    for (const WalkedPacket& p : Recorded()) {
        if (p.Opcode() == OpContextRegRmw) {
            rmw.push_back({p.dwords[1], p.dwords[2], p.dwords[3]});
        }
    }
    const std::vector<std::vector<uint32_t>> expected = {
        {0x10C, 0xFFFFFFFF, 0x04030201}, {0x10D, 0, 0}, {0x10C, 0, 0}, {0x10D, 0xFF00, 0x0900}};
    EXPECT_EQ(rmw, expected);
    // The tracked copy merges in the same way: the first call's 5 to 8 were not selected, so they
    // never reach it, and the second call changes byte 5 alone.
    const uint8_t kept[8] = {1, 2, 3, 4, 0, 9, 0, 0};
    EXPECT_EQ(std::memcmp(cb->StencilRefMasks(), kept, 8), 0);
}

TEST_F(UniversalStateTest, InputAssemblyWritesTheIndexedPrimitiveTypeAndRestartIndex) {
    const struct {
        uint32_t topology;
        uint32_t code;
    } cases[] = {{0, 1}, {3, 4}, {4, 6}, {12, 9}, {13, 5}, {14, 0}};
    for (const auto& c : cases) {
        // Moved on for each case, so exactly two packets are seen each time. The restart index
        // also differs per case, 0xFFFF + topology, so a value left from an earlier case cannot
        // pass.
        begun = cb->DrawEngineStream().CurrentChunk()->usedDwords;
        cb->CmdSetInputAssemblyState({c.topology, 0xFFFF + c.topology, true});
        const std::vector<WalkedPacket> packets = Recorded();
        ASSERT_EQ(packets.size(), 2u) << c.topology;
        EXPECT_EQ(packets[0].Opcode(), OpSetUconfigReg);
        // The low bits are register offset 0x242; the 1 in the top four bits is the index that
        // makes this an indexed register write.
        EXPECT_EQ(packets[0].dwords[1], 0x10000242u);
        EXPECT_EQ(packets[0].dwords[2], c.code) << c.topology;
        EXPECT_EQ(packets[1].dwords[1], 0x103u);
        EXPECT_EQ(packets[1].dwords[2], 0xFFFF + c.topology);
        EXPECT_EQ(cb->PrimitiveCode(), c.code);
    }
    EXPECT_EQ(cb->StateDirty() & 0x40u, 0x40u);
    EXPECT_EQ(cb->CeTablesDirty(), 8u);
}

TEST_F(UniversalStateTest, ClipPlanesPastTheSixthAreRefusedWhole) {
    const float planes[6][4] = {};
    // The limit is on first plane plus count: 0 + 6 just fits, while 5 + 2 = 7 below is refused,
    // although plane 5 by itself would be valid.
    cb->CmdSetUserClipPlanes(0, 6, planes);
    EXPECT_EQ(cb->RecordingError(), Platform::Success) << "all six";
    const size_t written = ContextWrites().size();
    // Six planes of four registers each.
    EXPECT_EQ(written, 24u);
    cb->CmdSetUserClipPlanes(5, 2, planes);
    EXPECT_EQ(ContextWrites().size(), written) << "nothing of the range is written";
    EXPECT_EQ(cb->RecordingError(), Platform::ErrorInvalidValue);
}

TEST_F(UniversalStateTest, StateObjectsWriteTheirImagesAndNullUnbinds) {
    const GfxIp::DepthStencilStateCreateInfo info{};
    Ardo4::DepthStencilState state(info);
    const size_t before = Recorded().size();
    cb->CmdBindDepthStencilState(&state);
    EXPECT_GT(Recorded().size(), before);
    EXPECT_EQ(cb->BoundDepthStencilState(), &state);
    const size_t bound = Recorded().size();
    // The cast gives the null the hardware object's pointer type, so this goes through the same
    // bind as `&state` above and not the one that takes the interface's type.
    cb->CmdBindDepthStencilState(static_cast<const Ardo4::DepthStencilState*>(nullptr));
    EXPECT_EQ(Recorded().size(), bound) << "unbinding writes nothing";
    EXPECT_EQ(cb->BoundDepthStencilState(), nullptr);
    EXPECT_EQ(cb->StateDirty() & 0x2u, 0x2u);
}

// The API's state objects bind through the command buffer's interface as
// the hardware object behind them; one of another kind than the bind is
// refused and binds nothing.
TEST_F(UniversalStateTest, ApiStateObjectsBindTheirHardwareObject) {
    const GfxIp::DepthStencilStateCreateInfo info{};
    Ardo4::DepthStencilState state(info);
    const GfxIp::HwStateObject platform(Platform::StateKind::DepthStencil, &state);
    // Called through the interface pointer, so the bind receives the wrapper and has to unwrap it.
    // The bound state is then compared with the wrapped object, not with the wrapper.
    Platform::ICmdBuffer* api = cb.get();
    api->CmdBindDepthStencilState(&platform);
    EXPECT_EQ(cb->BoundDepthStencilState(), &state);
    EXPECT_EQ(cb->RecordingError(), Platform::Success);
    api->CmdBindDepthStencilState(nullptr);
    EXPECT_EQ(cb->BoundDepthStencilState(), nullptr);
    const size_t before = Recorded().size();
    // The wrapper holds a depth-stencil object, so its kind does not match an MSAA bind. This
    // comes last because the error stays on the command buffer and would spoil the Success check
    // above.
    api->CmdBindMsaaState(&platform);
    EXPECT_EQ(Recorded().size(), before);
    EXPECT_EQ(cb->BoundMsaaState(), nullptr);
    EXPECT_EQ(cb->RecordingError(), Platform::ErrorInvalidValue);
}

TEST_F(UniversalStateTest, LodCompensationCodesSaturateAndNaNIsZero) {
    // One value per byte of a single register, the first lowest, at 64 steps to the unit. Only the
    // low eight bits of a code are stored, so -128 appears as 0x80.
    cb->CmdSetAnisotropicLodCompensation({1.0f, -3.0f, std::numeric_limits<float>::quiet_NaN(), 10.0f});
    std::vector<uint32_t> values;
    for (const WalkedPacket& p : Recorded()) {
        if (p.Opcode() == OpSetUconfigReg && p.dwords[1] == 0x382) {
            values.push_back(p.dwords[2]);
        }
    }
    // 1.0 -> 64; -3 clamps to -2 -> -128; NaN 0; 10 clamps to 3.984375 -> 255.
    EXPECT_EQ(values, (std::vector<uint32_t>{64u | 0x80u << 8 | 0u << 16 | 255u << 24}));
}

// Viewport (0, 0, 1920, 1080): scale and offset 960 and 540, guard-band
// factors (30848 + 960) / 960 and (31688 + 540) / 540 unless the tail's
// bounds are smaller; a flipped viewport turns only the y scale, and a
// reversed depth range is written ordered but keeps its negative scale.
TEST_F(UniversalStateTest, ViewportWritersComputeTransformsGuardBandAndDepthRanges) {
    Platform::ViewportParams vp{};
    vp.count = 2;
    // The depth range runs from 1 to 0 and the last field flips the viewport. The z scale is 0 - 1
    // = -1 with offset 1, while the separate depth-range packet holds the ordered pair 0, 1.
    vp.viewports[0] = {0, 0, 1920, 1080, 1, 0, 1};
    vp.viewports[1] = {5, 5, 10, 10, 0, 1, 0};
    // The last two bounds are chosen so that each side of the minimum wins once. Horizontally the
    // factor is 31808 / 960, about 33.1, below the bound of 100, so the factor is written.
    // Vertically it is 32228 / 540, about 59.7, above the bound of 40, so the bound is written.
    // The first two values go out as given.
    vp.tail[0] = 1.5f;
    vp.tail[1] = 2.5f;
    vp.tail[2] = 100.0f;
    vp.tail[3] = 40.0f;
    cb->CmdSetViewports(vp);
    EXPECT_EQ(cb->StateDirty() & 0x30u, 0x30u);
    EXPECT_EQ(cb->CeTablesDirty() & 3u, 3u);
    uint32_t space[64] = {};
    // WriteViewports returns the position after its last dword, so the difference from the start
    // is the number of dwords written.
    const uint32_t dwords = static_cast<uint32_t>(cb->WriteViewports(space) - space);
    // No memory reader is needed, because the packets lie in the local array and do not lead to
    // other GPU memory.
    PlatformTest::CmdStreamWalker walker({});
    ASSERT_TRUE(walker.WalkHost(space, dwords)) << walker.Error();
    const auto& packets = walker.Packets();
    ASSERT_EQ(packets.size(), 3u) << "only viewport 0 without a viewport per primitive";
    const float h = (30848.0f + 960.0f) / 960.0f;
    // The header's count field is one less than the dwords after the header: 4 stands for the
    // register offset and four values. The values run vertical clip, vertical discard, horizontal
    // clip, horizontal discard.
    EXPECT_EQ(packets[0].dwords,
              (std::vector<uint32_t>{0xC0046900, 0x2FA, Bits(40.0f), Bits(2.5f), Bits(h), Bits(1.5f)}));
    EXPECT_EQ(packets[1].dwords, (std::vector<uint32_t>{0xC0066900, 0x10F, Bits(960), Bits(960), Bits(-540), Bits(540),
                                                        Bits(-1), Bits(1)}));
    EXPECT_EQ(packets[2].dwords, (std::vector<uint32_t>{0xC0026900, 0xB4, Bits(0), Bits(1)}));
    // The staged table has to agree with the packets: the same two clip factors, and the same
    // flipped y scale as the third transform value.
    const auto& table = cb->StagedViewportState();
    EXPECT_EQ(table.header[8], Bits(h));
    EXPECT_EQ(table.header[9], Bits(40.0f));
    EXPECT_EQ(table.transforms[2], -540.0f);

    vp.count = Platform::MaxViewports + 1;
    cb->CmdSetViewports(vp);
    EXPECT_EQ(cb->RecordingError(), Platform::ErrorInvalidValue);
}

// The clipping rectangle comes from the viewport set first, here 1920 by 1080. Each case gives the
// top-left and bottom-right words, with x in the low half and y in the high half.
TEST_F(UniversalStateTest, ScissorsAreClippedToTheirViewportAndClamped) {
    Platform::ViewportParams vp{};
    vp.count = 1;
    vp.viewports[0] = {0, 0, 1920, 1080, 0, 1, 0};
    vp.tail[2] = vp.tail[3] = 1.0f;
    cb->CmdSetViewports(vp);
    const struct {
        int32_t x, y, width, height;
        uint32_t word0, word1;
    } cases[] = {
        {100, 50, 4000, 20000, 0x80000000u | 100u | 50u << 16, 1920u | 1080u << 16},
        {-10, -20, 30, 40, 0x80000000u, 20u | 20u << 16},
        // A far corner past 2^31 is clipped by the viewport, never wrapped.
        {0x7FFFFF00, 0, 0x7FFFFFFF, 10, 0x80000000u | 0x3FFFu, 1920u | 10u << 16},
    };
    for (const auto& c : cases) {
        Platform::ScissorRectParams sc{};
        sc.count = 1;
        sc.scissors[0] = {c.x, c.y, c.width, c.height};
        cb->CmdSetScissorRects(sc);
        uint32_t words[2] = {};
        ASSERT_EQ(cb->BuildScissorRects(words), 2u);
        EXPECT_EQ(words[0], c.word0) << c.x;
        EXPECT_EQ(words[1], c.word1) << c.x;
        uint32_t space[8] = {};
        // Header, register offset 0x94 and the two words of the one rectangle.
        EXPECT_EQ(cb->WriteScissors(space) - space, 4);
        EXPECT_EQ(space[0], 0xC0026900u);
        EXPECT_EQ(space[1], 0x94u);
        EXPECT_EQ(cb->StagedViewportState().scissors[0], c.word0);
    }
}

// Compute user data without a pipeline: the first twelve entries are
// written at once into the twelve registers past the driver's ring table
// (0x2E40) and internal table (0x2E41), the rest only kept; entries past
// what the command buffer keeps fail the recording.
TEST_F(UniversalStateTest, ComputeUserDataGoesToItsTwelveRegisters) {
    const uint32_t values[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    cb->funcTable.setUserData[0](cb.get(), 0, 1, values);
    // Entries 10 to 13 straddle the end of the registers. Entries 10 and 11 go to 0x2E42 + 10 =
    // 0x2E4C and the one after, seen as offset 0x24C from the base 0x2C00. Entries 12 and 13 are
    // only stored, so entry 13 holds values[3], which is 4.
    cb->funcTable.setUserData[0](cb.get(), 10, 4, values);
    const std::vector<WalkedPacket> packets = Recorded();
    ASSERT_EQ(packets.size(), 2u);
    EXPECT_EQ(packets[0].Opcode(), 0x76u);
    EXPECT_EQ(packets[0].dwords[0] & 0x2u, 0x2u) << "compute shader type";
    EXPECT_EQ(packets[0].dwords, (std::vector<uint32_t>{packets[0].dwords[0], 0x242, 1})) << "entry 0";
    EXPECT_EQ(packets[1].dwords, (std::vector<uint32_t>{packets[1].dwords[0], 0x24C, 1, 2})) << "entries 10-11";
    EXPECT_EQ(cb->ComputeUserData().values[13], 4u) << "entries past the registers are kept";
    EXPECT_EQ(cb->RecordingError(), Platform::Success);

    begun = cb->DrawEngineStream().CurrentChunk()->usedDwords;
    cb->funcTable.setUserData[0](cb.get(), 12, 4, values);
    EXPECT_TRUE(Recorded().empty()) << "no register for entries 12-15";
    // The first entry is the last valid one, so a count of 2 reaches one past the end and the call
    // fails, although its start is in range.
    cb->funcTable.setUserData[0](cb.get(), Ardo4::UserDataShadow::EntryCount - 1, 2, values);
    EXPECT_EQ(cb->RecordingError(), Platform::ErrorInvalidValue);
}

// Compute user data follows the bound pipeline's register map: each entry
// goes to the register its code object names, runs of following registers
// in one packet; a bind whose map differs writes the entries already set
// into its registers again, one with the same map writes nothing, and
// without a pipeline, entries set afterwards go to the fixed registers.
TEST_F(UniversalStateTest, ComputeUserDataFollowsTheBoundPipelinesRegisterMap) {
    GfxIp::RingSizeRecord rings;
    const Ardo4::ComputePipelineSetup setup = ComputeSetup(&rings);
    std::vector<std::vector<uint8_t>> images;
    std::vector<std::unique_ptr<Ardo4::ComputePipeline>> pipelines;
    // Builds a compute pipeline whose code object maps each given register to a user-data entry.
    // Images and pipelines are kept until the test ends. Growing the outer vectors moves neither
    // the image bytes nor the pipelines, so pointers handed out earlier stay valid.
    auto create = [&](std::initializer_list<std::pair<uint32_t, uint32_t>> map) {
        PlatformTest::CodeObjectWriter w = ComputeShader(64, 1, 1);
        for (const auto& [reg, entry] : map) {
            w.AddRegister(reg, entry);
        }
        images.push_back(w.Build());
        pipelines.push_back(std::make_unique<Ardo4::ComputePipeline>(f.device, setup, 0));
        EXPECT_EQ(pipelines.back()->Init({images.back().data(), images.back().size(), 0}), Platform::Success);
        return pipelines.back().get();
    };
    // Entries 0 and 1 after entry 2, and entry 5 at the last register.
    const std::initializer_list<std::pair<uint32_t, uint32_t>> mapA = {
        {0x2E42, 2}, {0x2E44, 0}, {0x2E45, 1}, {0x2E4F, 5}};
    const Ardo4::ComputePipeline* a = create(mapA);
    const Ardo4::ComputePipeline* sameAsA = create(mapA);
    const Ardo4::ComputePipeline* c = create({{0x2E46, 0}, {0x2E47, 1}});
    // The user-data register writes since the last call, one packet a line.
    auto userDataWrites = [&] {
        std::string out;
        for (const WalkedPacket& p : Recorded()) {
            const uint32_t first = Platform::ShRegBase + p.dwords[1];
            if (p.Opcode() != 0x76 || first < 0x2E42 || first > 0x2E4F) {
                continue;
            }
            EXPECT_EQ(p.dwords[0] & 0x2u, 0x2u) << "compute shader type";
            char line[24];
            std::snprintf(line, sizeof line, "%x:", first);
            out += line;
            for (size_t i = 2; i < p.dwords.size(); ++i) {
                out += " " + std::to_string(p.dwords[i]);
            }
            out += "\n";
        }
        begun = cb->DrawEngineStream().CurrentChunk()->usedDwords;
        return out;
    };
    const uint32_t values[6] = {10, 11, 12, 13, 14, 15};
    struct Step {
        const char* what;
        std::function<void()> run;
        const char* writes;
    };
    // The steps run in order and build on each other. Setting entries 0 to 5 to 10 to 15 under the
    // first map writes 0 and 1 together at 0x2E44, then 2 at 0x2E42 and 5 at 0x2E4F, in entry
    // order; 3 and 4 have no register. The fixed-register step puts entry 3 into 0x2E42 + 3 =
    // 0x2E45, which the first map uses for entry 1, so binding that map again has to restore 14
    // there.
    const Step steps[] = {
        {"bind before any value", [&] { cb->CmdBindPipeline(0, a); }, ""},
        {"set through the map", [&] { cb->funcTable.setUserData[0](cb.get(), 0, 6, values); },
         "2e44: 10 11\n2e42: 12\n2e4f: 15\n"},
        {"set one entry", [&] { cb->funcTable.setUserData[0](cb.get(), 1, 1, &values[4]); }, "2e45: 14\n"},
        {"entry the map leaves out", [&] { cb->funcTable.setUserData[0](cb.get(), 3, 1, &values[3]); }, ""},
        {"same map", [&] { cb->CmdBindPipeline(0, sameAsA); }, ""},
        {"another map", [&] { cb->CmdBindPipeline(0, c); }, "2e46: 10 14\n"},
        {"unbound", [&] { cb->CmdBindPipeline(0, nullptr); }, ""},
        {"fixed registers", [&] { cb->funcTable.setUserData[0](cb.get(), 3, 1, &values[0]); }, "2e45: 10\n"},
        {"back to the first map", [&] { cb->CmdBindPipeline(0, a); }, "2e44: 10 14\n2e42: 12\n2e4f: 15\n"},
    };
    // Discards anything recorded so far, so the first step starts from an empty span.
    userDataWrites();
    for (const Step& step : steps) {
        step.run();
        EXPECT_EQ(userDataWrites(), step.writes) << step.what;
    }
    EXPECT_EQ(cb->RecordingError(), Platform::Success);
    // The pipelines are locals and die when the test returns, before TearDown destroys the command
    // buffer. Unbinding keeps it from holding a pointer to a destroyed pipeline.
    cb->CmdBindPipeline(0, nullptr);
}

// The standard four-sample pattern on all four pixels: its farthest offset
// from the centre is 6/16, which goes into 0xA2F8 bits 13-16 lane by lane;
// the sample order and the packed positions follow.
TEST_F(UniversalStateTest, QuadSamplePatternsWriteTheirDistanceOrderAndPositions) {
    Platform::MsaaQuadSamplePattern pattern{};
    const int32_t standard[4][2] = {{-2, -6}, {6, -2}, {-6, 2}, {2, 6}};
    for (auto& pixel : pattern.positions) {
        for (uint32_t i = 0; i < 4; ++i) {
            pixel[i][0] = standard[i][0];
            pixel[i][1] = standard[i][1];
        }
    }
    cb->CmdSetMsaaQuadSamplePattern(4, pattern);
    // The expected order and positions come from the same MsaaState helpers that state objects
    // use, so this checks that the command writes their results to the right registers, not the
    // arithmetic inside them.
    uint32_t order[2] = {};
    Ardo4::MsaaState::ComputeSampleOrder(pattern.positions[0], 4, order);
    uint32_t positions[16] = {};
    Ardo4::MsaaState::PackSamplePositions(pattern.positions, 4, positions);
    const std::vector<WalkedPacket> packets = Recorded();
    ASSERT_EQ(packets.size(), 3u);
    // The distance shares its register with other fields, so this packet carries a mask: 0x1E000
    // covers bits 13 to 16, and the data is 6 shifted into them.
    EXPECT_EQ(packets[0].dwords, (std::vector<uint32_t>{packets[0].dwords[0], 0x2F8, 0x1E000, 6u << 13}));
    EXPECT_EQ(packets[1].dwords, (std::vector<uint32_t>{0xC0026900, 0x2F5, order[0], order[1]}));
    // Sixteen position dwords, four for each of the four pixels, and the register offset make 17
    // dwords after the header, hence the count 0x10.
    std::vector<uint32_t> expected = {0xC0106900, 0x2FE};
    expected.insert(expected.end(), positions, positions + 16);
    EXPECT_EQ(packets[2].dwords, expected);
    EXPECT_EQ(cb->SamplePatternSamples(), 4u);
    EXPECT_EQ(cb->StateDirty() & 0x8u, 0x8u);
    // A count past the sixteen slots reads no further than they go.
    cb->CmdSetMsaaQuadSamplePattern(1000, pattern);
    EXPECT_EQ(cb->RecordingError(), Platform::Success);
}

TEST_F(UniversalStateTest, BorderColorPalettesWriteTheImageOfTheirBindPoint) {
    const GfxIp::BorderColorPaletteCreateInfo info{};
    Ardo4::BorderColorPalette palette(info);
    palette.SetGpuAddress(0x123400);
    // Measures a bind by how far the chunk's used size grows. Bind point 1 is expected to take the
    // graphics image and 0 the compute image.
    const auto dwordsOf = [&](uint32_t point, const Platform::BorderColorPalette* p) {
        const uint64_t before = cb->DrawEngineStream().CurrentChunk()->usedDwords;
        cb->CmdBindBorderColorPalette(point, p);
        return cb->DrawEngineStream().CurrentChunk()->usedDwords - before;
    };
    EXPECT_EQ(dwordsOf(1, &palette), Ardo4::BorderColorPalette::GraphicsDwords);
    EXPECT_EQ(dwordsOf(0, &palette), Ardo4::BorderColorPalette::ComputeDwords);
    EXPECT_EQ(cb->BoundPalette(1), &palette);
    EXPECT_EQ(dwordsOf(1, nullptr), 0u) << "unbinding writes nothing";
    EXPECT_EQ(cb->BoundPalette(1), nullptr);
    EXPECT_EQ(cb->PaletteDirty(1), 0x2u);
    EXPECT_EQ(cb->End(), Platform::Success);
}

// Memory of the test device, freed with the fixture.
class UniversalMemoryTest : public UniversalStateTest {
protected:
    // The memory objects are destroyed while the device that made them still exists; the base
    // TearDown comes after.
    void TearDown() override {
        for (Platform::GpuMemory* m : memories) {
            m->Destroy();
        }
        UniversalStateTest::TearDown();
    }
    // Creates a memory object inside storage owned by the fixture. It hides the base fixture's
    // Memory, which Recorded still uses because that call is resolved in the base class.
    Platform::GpuMemory* Memory(uint64_t size) {
        Platform::GpuMemoryCreateInfo info{};
        info.size = size;
        info.heapCount = 1;
        info.heaps[0] = Platform::GpuHeapSysCache;
        // The object is constructed in these bytes, so they must not move. When `places` grows,
        // the inner vectors are moved with their buffers, and the addresses stay the same.
        places.emplace_back(f.device->GetGpuMemorySize(info, nullptr));
        Platform::GpuMemory* m = nullptr;
        EXPECT_EQ(f.device->CreateGpuMemory(info, places.back().data(), &m), Platform::Success);
        memories.push_back(m);
        return m;
    }
    // Backing bytes of the objects in `memories`; they have to last until each object's Destroy
    // has run.
    std::vector<std::vector<uint8_t>> places;
    std::vector<Platform::GpuMemory*> memories;
};

// Joins two consecutive dwords into one 64-bit value, low dword first, as addresses and 64-bit
// data are laid out in these packets.
uint64_t Qword(const WalkedPacket& p, size_t at) { return uint64_t{p.dwords[at]} | uint64_t{p.dwords[at + 1]} << 32; }

TEST_F(UniversalMemoryTest, CopiesAndFillsAreDmaTransfersInRegionOrderAndSplitAtThePacketLimit) {
    Platform::GpuMemory* src = Memory(0x10000);
    Platform::GpuMemory* dst = Memory(0x10000);
    // Each region is source offset, destination offset, size. The third is 8 bytes longer than
    // 0x3FFFFFC, the largest multiple of four that fits in 26 bits, so it becomes two packets
    // whose addresses both advance by the first piece. It exceeds the 0x10000 bytes of the memory,
    // which does not matter as no transfer runs.
    const Platform::MemoryCopyRegion regions[] = {{0x10, 0x20, 0x30}, {0x100, 0x0, 5}, {0, 0, 0x3FFFFFC + 8}};
    cb->CmdCopyMemory(*src, *dst, 3, regions);
    // A fill of exactly the limit stays in one packet. Its source is the value itself, marked by
    // source select 2 in place of an address.
    cb->CmdFillMemory(*dst, 0x40, 0x3FFFFFC, 0xCAFEF00Du);
    struct Expected {
        uint32_t srcSel;
        uint64_t src;
        uint64_t dst;
        uint32_t bytes;
    } expected[] = {
        {0, src->GpuVirtAddr() + 0x10, dst->GpuVirtAddr() + 0x20, 0x30},
        {0, src->GpuVirtAddr() + 0x100, dst->GpuVirtAddr(), 5},
        {0, src->GpuVirtAddr(), dst->GpuVirtAddr(), 0x3FFFFFC}, // the last piece that fits one packet
        {0, src->GpuVirtAddr() + 0x3FFFFFC, dst->GpuVirtAddr() + 0x3FFFFFC, 8},
        {2, 0xCAFEF00Du, dst->GpuVirtAddr() + 0x40, 0x3FFFFFC},
    };
    const std::vector<WalkedPacket> packets = Recorded();
    ASSERT_EQ(packets.size(), std::size(expected));
    for (size_t i = 0; i < packets.size(); ++i) {
        const WalkedPacket& p = packets[i];
        ASSERT_EQ(p.Opcode(), 0x50u) << i;
        EXPECT_EQ(p.dwords[1], expected[i].srcSel << 29) << "memory destination, no sync " << i;
        EXPECT_EQ(Qword(p, 2), expected[i].src) << i;
        EXPECT_EQ(Qword(p, 4), expected[i].dst) << i;
        EXPECT_EQ(p.dwords[6], expected[i].bytes) << i;
    }
    EXPECT_NE(cb->GfxStateFlags() & UniversalCmdBuffer::DmaPending, 0u) << "the epilogue waits for the transfers";
    EXPECT_EQ(cb->End(), Platform::Success);
    // End's epilogue waits for the transfers, and that clears the flag.
    EXPECT_EQ(cb->GfxStateFlags() & UniversalCmdBuffer::DmaPending, 0u);
}

TEST_F(UniversalMemoryTest, UpdatesAreDataWritesInPiecesAndPartDwordsAreRefused) {
    Platform::GpuMemory* dst = Memory(0x10000);
    std::vector<uint32_t> data(300);
    for (uint32_t i = 0; i < data.size(); ++i) {
        data[i] = 0x5000 + i;
    }
    cb->CmdUpdateMemory(*dst, 0x80, data.size() * 4, data.data());
    const std::vector<WalkedPacket> packets = Recorded();
    ASSERT_EQ(packets.size(), 2u);
    // A data write has four dwords before its data: header, control and the two address halves.
    // One reservation therefore carries ReserveLimit - 4 values, and the second packet continues
    // at the byte address 4 * first further on with the rest of the 300.
    const uint32_t first = Platform::CmdStream::ReserveLimit - 4;
    EXPECT_EQ(packets[0].Opcode(), 0x37u);
    EXPECT_EQ(packets[0].dwords.size(), 4u + first);
    EXPECT_EQ(Qword(packets[0], 2), dst->GpuVirtAddr() + 0x80);
    EXPECT_EQ(packets[0].dwords[4], 0x5000u);
    EXPECT_EQ(Qword(packets[1], 2), dst->GpuVirtAddr() + 0x80 + 4 * first);
    EXPECT_EQ(packets[1].dwords.size(), 4u + 300 - first);
    EXPECT_EQ(packets[1].dwords.back(), 0x5000u + 299);
    EXPECT_EQ(cb->GfxStateFlags() & UniversalCmdBuffer::DmaPending, 0u) << "data writes are in order";

    // Offset 2 is not a multiple of four. The command records nothing, and End returns the
    // alignment error it left behind.
    cb->CmdFillMemory(*dst, 2, 8, 0);
    EXPECT_EQ(Recorded().size(), 2u) << "nothing recorded";
    EXPECT_EQ(cb->End(), Platform::ErrorInvalidAlignment);
}

// An equation's rows from the first one go out as one data write, 20 bytes a
// row in kind order, and the draw engine then waits for the data-transfer
// engine; a first row past the rows records nothing.
TEST_F(UniversalMemoryTest, AnEquationUploadIsADataWriteOfItsRowsThenAWaitForTransfers) {
    Platform::GpuMemory* dst = Memory(0x10000);
    Ardo4::AddressEquation eq;
    eq.SetRowCount(4);
    for (uint32_t row = 0; row < 4; ++row) {
        for (uint32_t kind = 0; kind < Ardo4::EquationKinds; ++kind) {
            // Each mask is different and nonzero, so a swapped row or kind shows up: row 2, kind 3
            // holds 0x204.
            eq.Mask(row, kind) = 0x100 * row + kind + 1;
        }
    }
    eq.Upload(cb.get(), *dst, 0x40, 4);
    EXPECT_TRUE(Recorded().empty()) << "no rows from row 4";
    // Starting at row 1 leaves rows 1 to 3. Row 1 lands at offset 0x40 itself, so the offset
    // belongs to the first uploaded row and not to row 0.
    eq.Upload(cb.get(), *dst, 0x40, 1);
    const std::vector<WalkedPacket> packets = Recorded();
    ASSERT_GE(packets.size(), 2u);
    EXPECT_EQ(packets[0].Opcode(), 0x37u);
    EXPECT_EQ(Qword(packets[0], 2), dst->GpuVirtAddr() + 0x40);
    ASSERT_EQ(packets[0].dwords.size(), 4u + 3 * Ardo4::EquationKinds);
    for (uint32_t row = 1; row < 4; ++row) {
        for (uint32_t kind = 0; kind < Ardo4::EquationKinds; ++kind) {
            // With five kinds to a row, row 2, kind 3 is found at dword 4 + 5 + 3 = 12.
            EXPECT_EQ(packets[0].dwords[4 + (row - 1) * Ardo4::EquationKinds + kind], 0x100 * row + kind + 1);
        }
    }
    // The same wait as the barrier's for the data-transfer stall alone.
    const size_t upload = packets.size();
    Ardo4::BarrierOperations ops{};
    Ardo4::DeviceBarrier::IssueSyncRequirements(cb.get(), cb->DrawEngineStream(), cb->Packets(),
                                                cb->GetBarrierTracking(), Ardo4::SyncRequirements{0, 0, 1u << 5}, 1, 0,
                                                Ardo4::DeviceBarrier::WholeMemory, &ops);
    const std::vector<WalkedPacket> after = Recorded();
    ASSERT_EQ(after.size(), upload + (upload - 1));
    for (size_t i = 1; i < upload; ++i) {
        EXPECT_EQ(after[upload + i - 1].dwords, packets[i].dwords) << i;
    }
    EXPECT_EQ(cb->End(), Platform::Success);
}

TEST_F(UniversalMemoryTest, EventsAreWrittenAtTheirPipePoints) {
    // The address needs more than 32 bits, so both address dwords are checked.
    const uint64_t at = 0x12345678900ull;
    // Right after Begin, "all work" waits for the bottom of the pipe.
    cb->WriteEventAtPipePoint(at, 6, 0xDEADBEEFu);
    cb->WriteEventAtPipePoint(at, 0, 0xCAFEBABEu);
    cb->WriteEventAtPipePoint(at, 2, 1); // no point: nothing
    cb->WriteEventAtPipePoint(at, 5, 2);
    cb->WriteEventAtPipePoint(at, 3, 3);
    std::vector<WalkedPacket> packets = Recorded();
    ASSERT_EQ(packets.size(), 4u);
    const struct {
        uint32_t opcode;
        uint32_t event;
        uint32_t value;
    } expected[] = {{0x49, 0x28, 0xDEADBEEFu}, {0x37, 0, 0xCAFEBABEu}, {0x49, 0x2F, 2}, {0x49, 0x30, 3}};
    for (size_t i = 0; i < packets.size(); ++i) {
        const WalkedPacket& p = packets[i];
        ASSERT_EQ(p.Opcode(), expected[i].opcode) << i;
        if (p.Opcode() == 0x37) {
            EXPECT_EQ(p.dwords[1], 0x40100500u) << "memory, confirmed";
            EXPECT_EQ(Qword(p, 2), at);
            EXPECT_EQ(p.dwords[4], expected[i].value);
            continue;
        }
        EXPECT_EQ(p.dwords[1] & 0x3F, expected[i].event) << i;
        EXPECT_EQ(p.dwords[2] >> 29, 1u) << "32-bit data " << i;
        EXPECT_EQ(Qword(p, 3), at) << i;
        EXPECT_EQ(p.dwords[5], expected[i].value) << i;
    }

    // Transfers in flight are waited for before an event at the end of all
    // work, once; an event at the top does not wait for them.
    Platform::GpuMemory* memory = Memory(0x1000);
    // Remembers how many packets came before, since Recorded returns everything from Begin on. The
    // fill is then at index `before`, the write at the top next, and the synchronising transfer at
    // before + 2.
    const size_t before = packets.size();
    cb->CmdFillMemory(*memory, 0, 64, 0);
    cb->WriteEventAtPipePoint(at, 0, 1);
    cb->WriteEventAtPipePoint(at, 7, 1);
    cb->WriteEventAtPipePoint(at, 7, 1);
    packets = Recorded();
    std::vector<uint32_t> opcodes;
    for (size_t i = before; i < packets.size(); ++i) {
        opcodes.push_back(packets[i].Opcode());
    }
    EXPECT_EQ(opcodes, (std::vector<uint32_t>{0x50, 0x37, 0x50, 0x49, 0x49}));
    EXPECT_EQ(packets[before + 2].dwords[1] >> 31, 1u) << "the synchronising transfer";
    EXPECT_EQ(cb->End(), Platform::Success);
}

TEST_F(UniversalMemoryTest, TimestampsAreCopiedAtTheTopOrReleasedAtTheBottom) {
    Platform::GpuMemory* memory = Memory(0x1000);
    cb->CmdWriteTimestamp(0, *memory, 0x10);
    // The two stamps are 8 bytes apart because each is a 64-bit value.
    cb->CmdWriteTimestamp(7, *memory, 0x18);
    const std::vector<WalkedPacket> packets = Recorded();
    ASSERT_EQ(packets.size(), 2u);
    EXPECT_EQ(packets[0].Opcode(), 0x40u);
    EXPECT_EQ(packets[0].dwords[1], 9u | 5u << 8 | 1u << 16 | 1u << 20) << "the GPU clock, 64 bits, to memory";
    EXPECT_EQ(Qword(packets[0], 4), memory->GpuVirtAddr() + 0x10);
    EXPECT_EQ(packets[1].Opcode(), 0x49u);
    EXPECT_EQ(packets[1].dwords[1] & 0x3F, 0x28u);
    EXPECT_EQ(packets[1].dwords[2] >> 29, 3u) << "the 64-bit timestamp";
    EXPECT_EQ(Qword(packets[1], 3), memory->GpuVirtAddr() + 0x18);
    EXPECT_EQ(cb->End(), Platform::Success);
}

TEST_F(UniversalMemoryTest, MemoryAtomicsCarryTheirHardwareCodes) {
    Platform::GpuMemory* memory = Memory(0x1000);
    const struct {
        uint32_t operation;
        uint32_t code;
    } cases[] = {{0, 0x0F}, {2, 0x12}, {4, 0x11}, {10, 0x19}, {11, 0x2F}, {21, 0x39}};
    for (const auto& c : cases) {
        // The operand has bits in both halves, so a dropped or swapped high dword is noticed.
        cb->CmdMemoryAtomic(*memory, 0x20, 0x100000002ull, c.operation);
    }
    cb->CmdMemoryAtomic(*memory, 0x20, 1, 22); // past the last operation: nothing
    const std::vector<WalkedPacket> packets = Recorded();
    ASSERT_EQ(packets.size(), std::size(cases));
    for (size_t i = 0; i < packets.size(); ++i) {
        const WalkedPacket& p = packets[i];
        EXPECT_EQ(p.Opcode(), 0x1Eu);
        ASSERT_EQ(p.dwords.size(), 9u);
        EXPECT_EQ(p.dwords[1], cases[i].code) << cases[i].operation;
        EXPECT_EQ(Qword(p, 2), memory->GpuVirtAddr() + 0x20);
        EXPECT_EQ(Qword(p, 4), 0x100000002ull);
    }
    EXPECT_EQ(cb->End(), Platform::Success);
}

TEST_F(UniversalMemoryTest, WaitsCarryTheHardwareFunctionOfTheirCompare) {
    Platform::GpuMemory* memory = Memory(0x1000);
    // Compare values are translated, not passed on: 2 becomes hardware function 3, 4 becomes 6 and
    // 7 becomes 0. A wait on memory also sets 0x10 in the same dword, which gives 0x16 and 0x10
    // for the two memory waits.
    cb->CmdWaitRegisterValue(0x2C00, 1, 0xF, 2); // equal
    cb->CmdWaitMemoryValue(*memory, 0x40, 9, 0xFF, 4); // greater
    cb->CmdWaitMemoryValue(*memory, 0x40, 9, 0xFF, 7); // always: function 0
    const std::vector<WalkedPacket> packets = Recorded();
    ASSERT_EQ(packets.size(), 3u);
    // After the header come function, register, a zero in the place of the high address half,
    // reference, mask and poll interval.
    const std::vector<uint32_t> registerWait = {Platform::Type3Header(0x3C, 6), 3, 0x2C00, 0, 1, 0xF, 10};
    EXPECT_EQ(packets[0].dwords, registerWait);
    EXPECT_EQ(packets[1].dwords[1], 0x16u) << "greater, on memory";
    EXPECT_EQ(Qword(packets[1], 2), memory->GpuVirtAddr() + 0x40);
    EXPECT_EQ(packets[1].dwords[4], 9u);
    EXPECT_EQ(packets[1].dwords[5], 0xFFu);
    EXPECT_EQ(packets[2].dwords[1], 0x10u);
    EXPECT_EQ(cb->End(), Platform::Success);
}

} // namespace
