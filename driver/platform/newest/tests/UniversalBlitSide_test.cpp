// The blit manager records its compute work through the universal command
// buffer's blit side: user data lands in the compute registers, and the
// caller's user data comes back after the blit.
#include "StreamFixture.h"

#include "newest/Settings.h"
#include "newest/UniversalCmdBuffer.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using namespace NewestTest;
using PlatformTest::WalkedPacket;

// Opcode of the packets RegisterWrites searches for user-data writes.
constexpr uint32_t OpSetShReg = 0x76;
// The packets give registers relative to ShRegBase, so the base is taken off here to compare like
// with like.
constexpr uint32_t ComputeUserData0 = Ardo4::UniversalCmdBuffer::RegComputeUserData0 - Platform::ShRegBase;

// Each test works on one command buffer through two pointers: blit is the interface the blit
// manager records through, cb the same object seen as its concrete type, for reading back state
// and streams.
class UniversalBlitSide : public StreamFixture {
protected:
    void SetUp() override {
        StreamFixture::SetUp();
        // As the newest chips report it.
        f.device->ChipProps().userDataRegistersPerStage = 16;
        // Comes after the register count is set, so the count is in place whenever the command
        // buffer reads it.
        MakeCmdBuffer();
    }
    void MakeCmdBuffer() {
        // The old command buffer is destroyed before the new one is made; blit points at it until
        // the last line of this method sets it again.
        cb.reset();
        Ardo4::Settings settings;
        Ardo4::SetSettingDefaults(&settings);
        const Platform::CmdBufferCreateInfo info = {allocator, Platform::QueueTypeUniversal,
                                                    Platform::EngineTypeUniversal, 0};
        cb = std::make_unique<Ardo4::UniversalCmdBuffer>(f.device, info, settings);
        ASSERT_EQ(cb->Init(Platform::CmdBufferInternalCreateInfo{}), Platform::Success);
        ASSERT_EQ(cb->Begin({0, nullptr, nullptr, &linear}), Platform::Success);
        blit = cb.get();
    }
    void TearDown() override {
        cb.reset();
        StreamFixture::TearDown();
    }
    // The compute user-data values written to the register of an entry, in
    // recording order.
    std::vector<uint32_t> RegisterWrites(uint32_t entry) {
        // Reads the first chunk up to the dwords used so far, which works before End. The writes
        // looked for must therefore fit in that chunk.
        const Platform::CmdStream& s = cb->DrawEngineStream();
        const PlatformTest::GpuMemoryMap memory = Memory({&s});
        PlatformTest::CmdStreamWalker walker(memory.Reader());
        const Platform::CmdStreamChunk* first = s.FirstChunk();
        EXPECT_TRUE(walker.Walk(first->GpuVirtAddr(), first->usedDwords)) << walker.Error();
        std::vector<uint32_t> values;
        for (const WalkedPacket& p : walker.Packets()) {
            if (p.Opcode() != OpSetShReg) {
                continue;
            }
            // Dword 1 holds the first register in its low 16 bits and the values follow from dword
            // 2, one per consecutive register. A packet that starts at ComputeUserData0 with two
            // values thus has entry 1 in dword 3.
            const uint32_t firstReg = p.dwords[1] & 0xFFFF;
            for (uint32_t i = 2; i < p.dwords.size(); ++i) {
                if (firstReg + (i - 2) == ComputeUserData0 + entry) {
                    values.push_back(p.dwords[i]);
                }
            }
        }
        return values;
    }

    std::unique_ptr<Ardo4::UniversalCmdBuffer> cb;
    GfxIp::BlitCmdBuffer* blit = nullptr;
};

TEST_F(UniversalBlitSide, CallersUserDataComesBackAfterTheBlit) {
    const uint32_t mine[2] = {0x1111, 0x2222};
    blit->CmdSetUserData(GfxIp::BindPointCompute, 0, 2, mine);

    blit->CmdSaveComputeState(GfxIp::SaveComputePipelineAndUserData);
    uint32_t* table = blit->AllocateEmbeddedUserData(4, 1, GfxIp::BindPointCompute, 0);
    ASSERT_NE(table, nullptr);
    // Read before the restore, which puts the caller's value back into entry 0.
    const uint32_t tableAddress = cb->ComputeUserData().values[0];
    EXPECT_NE(tableAddress, 0x1111u) << "the embedded table's address goes into the entry";
    const uint32_t theirs = 0x3333;
    blit->CmdSetUserData(GfxIp::BindPointCompute, 1, 1, &theirs);
    blit->CmdRestoreComputeState(GfxIp::SaveComputePipelineAndUserData);

    EXPECT_EQ(cb->ComputeUserData().values[0], 0x1111u);
    EXPECT_EQ(cb->ComputeUserData().values[1], 0x2222u);
    // Three writes per entry: the caller's, the blit's and the restored one. The third shows that
    // restoring records packets and does not just reset the values held on the CPU side.
    EXPECT_EQ(RegisterWrites(0), (std::vector<uint32_t>{0x1111, tableAddress, 0x1111}));
    EXPECT_EQ(RegisterWrites(1), (std::vector<uint32_t>{0x2222, 0x3333, 0x2222}));
    EXPECT_EQ(cb->RecordingError(), Platform::Success);
    EXPECT_EQ(cb->End(), Platform::Success);
}

TEST_F(UniversalBlitSide, WorkThisLayerCannotRecordIsUnavailable) {
    struct Case {
        const char* what;
        void (*run)(GfxIp::BlitCmdBuffer*);
    };
    const Case cases[] = {
        {"graphics pipeline", [](GfxIp::BlitCmdBuffer* b) { b->CmdBindPipeline(GfxIp::BindPointGraphics, nullptr); }},
        {"missing compute pipeline",
         [](GfxIp::BlitCmdBuffer* b) { b->CmdBindPipeline(GfxIp::BindPointCompute, nullptr); }},
        {"transfer windows",
         [](GfxIp::BlitCmdBuffer* b) {
             const uint64_t bases[1] = {0};
             b->BeginTransferWindows(nullptr, 1, bases);
         }},
        {"moved window", [](GfxIp::BlitCmdBuffer* b) { b->SetTransferWindow(1ull << 32); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The recording error persists, so each case needs a fresh command buffer; otherwise the
        // first failure would satisfy all later checks.
        MakeCmdBuffer();
        c.run(blit);
        EXPECT_EQ(cb->RecordingError(), Platform::ErrorUnavailable);
    }
}

} // namespace
