// The pixel stage's register image built from a code object, and written
// with the bind-time limits.
#include "CodeObjectWriter.h"
#include "StreamFixture.h"

#include "newest/Packets.h"
#include "newest/StageImagePs.h"

namespace {

using namespace NewestTest;
using Platform::CodeObjectReader;
using PlatformTest::CmdStreamWalker;
using PlatformTest::CodeObjectWriter;

constexpr uint64_t CodeAddress = 0x123456780000ull;
constexpr uint64_t DataAddress = 0x98760000ull;

class StageImagePsTest : public StreamFixture {
protected:
    // A pixel shader with the given interpolant count.
    static CodeObjectWriter PixelShader(uint32_t interpolants) {
        CodeObjectWriter w;
        w.text.resize(0x200);
        w.data.resize(0x40);
        w.AddSymbol("_raruri_ps_main", ".text", 0x100, 0x80);
        w.AddSymbol("_raruri_ps_shdr_intrl_tbl", ".data", 0x20, 0x10);
        const uint32_t regs[] = {0x2C0A, 0x2C0B, 0xA1C4, 0xA1C5, 0xA1B8, 0xA1B3, 0xA1B4, 0xA203, 0xA310};
        for (uint32_t r : regs) {
            w.AddRegister(r, r * 16 + 1);
        }
        // These two are written by read-modify-write packets. The second value has bit 21 set so
        // that a test can see the device setting clear it.
        w.AddRegister(0xA2F8, 0x0C000000);
        w.AddRegister(0xA313, 0x00200020);
        // A count of 40 runs up to 0xA1B8, so 0xA1B3, 0xA1B4 and 0xA1B8 are then in the notes
        // twice. The test that does so looks at nothing but the header of the interpolant packet.
        for (uint32_t i = 0; i < interpolants; ++i) {
            w.AddRegister(0xA191 + i, 0x100 + i);
        }
        return w;
    }
    Platform::Result Build(const CodeObjectWriter& w, const Ardo4::StageDeviceInfo& device,
                           Ardo4::StageImagePs* image) {
        image_ = w.Build();
        reader_ = std::make_unique<CodeObjectReader>(&f.device->GetAllocCallbacks());
        if (reader_->Parse(image_.data(), image_.size()) != Platform::Success) {
            // Kept apart from ErrorBadCodeObject, which the tests expect from Init itself.
            return Platform::ErrorUnknown;
        }
        // Headers and values are filled by separate calls. Both must get the same device record,
        // since its settings influence which packets are written.
        image->BuildHeaders(device);
        // 0x2C30 and 77 are the performance-data register and its value, which close the shader
        // part as SET_SH 0x30.
        return image->Init(reader_.get(), {CodeAddress, DataAddress, 0x2C30, 77, false}, device);
    }
    // The 4 and the 8 reach register 0xA312, each less one, as 3 and 7. Tests that vary a setting
    // change a copy.
    Ardo4::StageDeviceInfo device{false, 0, 0, 4, 2, 8, 1};
    std::vector<uint8_t> image_;
    std::unique_ptr<CodeObjectReader> reader_;
};

TEST_F(StageImagePsTest, InterpolantsRunUntilTheFirstMissingRegister) {
    Ardo4::StageImagePs ps;
    ASSERT_EQ(Build(PixelShader(4), device, &ps), Platform::Success);
    uint32_t context[128];
    uint32_t* end = ps.WriteContextCommands(context);
    CmdStreamWalker walker(nullptr);
    ASSERT_TRUE(walker.WalkHost(context, static_cast<uint32_t>(end - context))) << walker.Error();
    // The interpolant packet is last, so its varying length moves no other packet.
    EXPECT_EQ(walker.Listing(), "SET_CONTEXT 0x1c4 x2\nSET_CONTEXT 0x1b8 x1\nSET_CONTEXT 0x1b3 x2\nSET_CONTEXT 0x203 "
                                "x1\nSET_CONTEXT 0x310 x1\nSET_CONTEXT 0x312 x1\nRMW_CONTEXT 0x2f8\nRMW_CONTEXT "
                                "0x313\nSET_CONTEXT 0x191 x4\n");
    const PlatformTest::WalkedPacket& interpolants = walker.Packets().back();
    // The header's count of 4 stands for five dwords after it: the offset and four values.
    EXPECT_EQ(interpolants.dwords, (std::vector<uint32_t>{0xC0046900u, 0x191, 0x100, 0x101, 0x102, 0x103}));
    // 0xA312: (value A - 1) | (value 2 - 1) << 16.
    EXPECT_EQ(walker.Packets()[5].dwords[2], 3u | 7u << 16);
    // Bit 21 of the 0xA313 write is cleared by the device setting.
    EXPECT_EQ(walker.Packets()[7].dwords[3], 0x00000020u);
    EXPECT_EQ(ps.CodeSize(), 0x80u);

    // Without any interpolant the packet still carries one register.
    Ardo4::StageImagePs none;
    ASSERT_EQ(Build(PixelShader(0), device, &none), Platform::Success);
    end = none.WriteContextCommands(context);
    // The announced size must match what was written, also when the interpolant packet is at its
    // shortest.
    EXPECT_EQ(end - context, none.ContextDwords());
    // The single register is written as 0, since the notes hold no value for it.
    EXPECT_EQ(std::vector<uint32_t>(end - 3, end), (std::vector<uint32_t>{0xC0016900u, 0x191, 0}));
    // Thirty-two at most.
    Ardo4::StageImagePs many;
    ASSERT_EQ(Build(PixelShader(40), device, &many), Platform::Success);
    end = many.WriteContextCommands(context);
    // With 32 values the packet is 34 dwords long, header and offset included, so its header lies
    // 34 before the end. The count field reads 0x20.
    EXPECT_EQ(*(end - 34), 0xC0206900u);
}

TEST_F(StageImagePsTest, ShaderPartCarriesTheProgramAndTheLimitsAtBind) {
    struct Case {
        bool extra;
        uint32_t cuMaskSetting;
        Ardo4::DynamicLimits limits;
        uint32_t cu;
        bool extraWritten;
    };
    // Bits 16 to 21 hold the wave limit, 63 giving 0x3F, and the low half holds the units. A
    // bind-time mask other than 0 is ANDed in: 0xFFFF & 0x00F0 gives 0x00F0, and 0xFF0F & 0x0F
    // gives 0x000F. The ten bits above the limit stay set with a mask setting of 0 and are clear
    // with 0x0000FF0F, whose upper half is zero.
    const Case cases[] = {
        {false, 0, {5, 0}, 0xFFC5FFFFu, false}, // M = 0 leaves the units, L always applies
        {false, 0, {5, 0x00F0}, 0xFFC500F0u, false},
        {true, 0x0000FF0F, {63, 0}, 0x003FFF0Fu, true},
        {true, 0x0000FF0F, {0, 0x0F}, 0x0000000Fu, true},
    };
    for (const Case& c : cases) {
        Ardo4::StageDeviceInfo d = device;
        d.extraShaderRegister = c.extra;
        d.pixelCuMask = c.cuMaskSetting;
        CodeObjectWriter w = PixelShader(2);
        // In the notes for every case, though written just for the devices that ask for it.
        w.AddRegister(0x2C06, 0x66);
        Ardo4::StageImagePs ps;
        ASSERT_EQ(Build(w, d, &ps), Platform::Success);
        Ardo4::CmdStream* s = NewStream();
        uint32_t space[64];
        uint32_t* end = ps.WriteCommands(s, space, c.limits);
        CmdStreamWalker walker(nullptr);
        ASSERT_TRUE(walker.WalkHost(space, static_cast<uint32_t>(end - space))) << walker.Error();
        // 0x2C08 to 0x2C0B go out as one packet: the address in two registers, then the two
        // program registers.
        const std::string expected = std::string("SET_SH 0x8 x4\nSET_SH 0xd x1\n") +
                                     (c.extraWritten ? "SET_SH 0x6 x1\n" : "") + "SET_SH 0x7 x1\nSET_SH 0x30 x1\n";
        EXPECT_EQ(walker.Listing(), expected);
        const auto& program = walker.Packets()[0].dwords;
        EXPECT_EQ(program[2], static_cast<uint32_t>((CodeAddress + 0x100) >> 8));
        EXPECT_EQ(program[3], static_cast<uint32_t>((CodeAddress + 0x100) >> 40));
        // Bit 24 is clear in 0x2C0A1, so the addition sets it without a carry.
        EXPECT_EQ(program[4], 0x2C0Au * 16 + 1 + (1u << 24)) << "wave setting 0 sets bit 24";
        EXPECT_EQ(walker.Packets()[1].dwords[2], static_cast<uint32_t>(DataAddress + 0x20));
        // The extra register's packet sits before the limits and moves them from index 2 to 3.
        const size_t cuAt = c.extraWritten ? 3 : 2;
        EXPECT_EQ(walker.Packets()[cuAt].dwords[2], c.cu) << c.limits.waveLimit << " " << c.limits.cuMask;
        EXPECT_EQ(walker.Packets().back().dwords[2], 77u) << "the performance-data register";
    }
}

TEST_F(StageImagePsTest, RegistersTheStageNeedsMustBeInTheNotes) {
    // One shader register, one plain context register and both registers of the read-modify-write
    // packets stand for the kinds of packet the image has.
    for (uint32_t missing : {0x2C0Au, 0xA203u, 0xA2F8u, 0xA313u}) {
        CodeObjectWriter w = PixelShader(1);
        for (auto& e : w.entries) {
            if (e.first == missing) {
                e.first = 0x3000; // some register the stage never reads
            }
        }
        Ardo4::StageImagePs ps;
        EXPECT_EQ(Build(w, device, &ps), Platform::ErrorBadCodeObject) << std::hex << missing;
    }
    CodeObjectWriter w = PixelShader(1);
    // Relies on PixelShader adding the entry point first.
    w.symbols.erase(w.symbols.begin());
    Ardo4::StageImagePs ps;
    EXPECT_EQ(Build(w, device, &ps), Platform::ErrorBadCodeObject) << "no entry point";
}

} // namespace
