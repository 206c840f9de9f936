// The vertex stage's register image built from a code object, and written
// with the bind-time limits.
#include "CodeObjectWriter.h"
#include "StreamFixture.h"

#include "newest/Packets.h"
#include "newest/StageImageVs.h"

namespace {

using namespace NewestTest;
using Platform::CodeObjectReader;
using PlatformTest::CmdStreamWalker;
using PlatformTest::CodeObjectWriter;

// Uses bits above 40, so the high address register gets a value other than zero.
constexpr uint64_t VsCodeAddress = 0x123456780000ull;
constexpr uint64_t VsDataAddress = 0x98760000ull;

class StageImageVsTest : public StreamFixture {
protected:
    static CodeObjectWriter VertexShader() {
        CodeObjectWriter w;
        w.text.resize(0x200);
        w.data.resize(0x40);
        // The entry point lies 0x100 into the section and is smaller than it, so an image that
        // used the section's start or size would fail.
        w.AddSymbol("_raruri_vs_main", ".text", 0x100, 0x80);
        w.AddSymbol("_raruri_vs_shdr_intrl_tbl", ".data", 0x20, 0x10);
        w.AddSymbol("_raruri_vs_disasm", ".data", 0, 0x30);
        for (uint32_t r : {0x2C4Au, 0x2C4Bu, 0xA1C3u, 0xA207u, 0xA2A1u}) {
            // Each value is derived from its register's number, 0x2C4A giving 0x2C4A1, so a value
            // written to the wrong register is noticed.
            w.AddRegister(r, r * 16 + 1);
        }
        return w;
    }
    Platform::Result Build(const CodeObjectWriter& w, const Ardo4::VsStageSetup& setup, Ardo4::StageImageVs* image,
                           uint64_t codeAddress = VsCodeAddress) {
        // The bytes and the reader are members so that they outlive this call. The next Build
        // replaces both.
        image_ = w.Build();
        reader_ = std::make_unique<CodeObjectReader>(&f.device->GetAllocCallbacks());
        if (reader_->Parse(image_.data(), image_.size()) != Platform::Success) {
            // Differs from ErrorBadCodeObject, so a broken test image can't pass for the refusal
            // that some tests expect from Init.
            return Platform::ErrorUnknown;
        }
        return image->Init(reader_.get(), codeAddress, VsDataAddress, setup);
    }
    std::vector<uint8_t> image_;
    std::unique_ptr<CodeObjectReader> reader_;
};

TEST_F(StageImageVsTest, ShaderPartCarriesTheProgramAndTheLimitsAtBind) {
    struct Case {
        Ardo4::VsStageSetup setup;
        Ardo4::DynamicLimits limits;
        uint32_t cu;
    };
    // The low half of the last value is the unit mask, the upper half the wave limit. The third
    // flag clears bit 1, giving 0xFFFD; the setting is then ANDed in unless nothing would remain,
    // as with 0xFFFD & 0x2. In the third row 0xFFFD & 0xFF0F leaves 0xFF0D. A bind-time mask of 0
    // changes nothing, while 0x0F cuts 0xFF0F down to 0x000F.
    const Case cases[] = {
        // A mask setting that leaves no unit keeps the unmasked value.
        {{false, false, false, 0}, {5, 0}, 0x0005FFFFu},
        {{false, false, true, 0x2}, {5, 0}, 0x0005FFFDu},
        {{true, true, true, 0xFF0F}, {63, 0}, 0x003FFF0Du},
        {{true, false, false, 0xFF0F}, {0, 0x0F}, 0x0000000Fu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setup.cuMaskSetting);
        CodeObjectWriter w = VertexShader();
        // Present in every case, so the setup alone decides whether the register is written.
        w.AddRegister(0x2C45, 0x45);
        Ardo4::StageImageVs vs;
        ASSERT_EQ(Build(w, c.setup, &vs), Platform::Success);
        EXPECT_EQ(vs.CodeAddress(), VsCodeAddress + 0x100);
        EXPECT_EQ(vs.CodeSize(), 0x80u);
        EXPECT_EQ(vs.DisassemblySize(), 0x30u);
        Ardo4::CmdStream* s = NewStream();
        uint32_t space[64];
        // The packets are read from this host buffer, which is why the stream is never begun and
        // the walker needs no memory reader.
        uint32_t* end = vs.WriteCommands(s, c.limits, space);
        CmdStreamWalker walker(nullptr);
        ASSERT_TRUE(walker.WalkHost(space, static_cast<uint32_t>(end - space))) << walker.Error();
        // The first packet covers 0x2C48 to 0x2C4B: two address registers followed by the two
        // program registers from the notes.
        const std::string expected = std::string("SET_SH 0x48 x4\nSET_SH 0x4d x1\n") +
                                     (c.setup.extraShaderRegister ? "SET_SH 0x45 x1\n" : "") + "SET_SH 0x46 x1\n";
        EXPECT_EQ(walker.Listing(), expected);
        const auto& program = walker.Packets()[0].dwords;
        // Bits 8 to 39 of 0x123456780100 are 0x34567801, and the bits from 40 up are 0x12.
        EXPECT_EQ(program[2], static_cast<uint32_t>((VsCodeAddress + 0x100) >> 8));
        EXPECT_EQ(program[3], static_cast<uint32_t>((VsCodeAddress + 0x100) >> 40));
        // Bit 26 is clear in 0x2C4A1, so adding it is the same as setting it.
        EXPECT_EQ(program[4], 0x2C4Au * 16 + 1 + (c.setup.programBit26 ? 1u << 26 : 0u));
        EXPECT_EQ(program[5], 0x2C4Bu * 16 + 1);
        EXPECT_EQ(walker.Packets()[1].dwords[2], static_cast<uint32_t>(VsDataAddress + 0x20));
        if (c.setup.extraShaderRegister) {
            EXPECT_EQ(walker.Packets()[2].dwords[2], 0x45u);
        }
        // The limits come last, whether or not the extra register's packet precedes them.
        EXPECT_EQ(walker.Packets().back().dwords[2], c.cu);
    }
}

TEST_F(StageImageVsTest, ContextPartIsTheThreeRegistersOfTheNotes) {
    Ardo4::StageImageVs vs;
    ASSERT_EQ(Build(VertexShader(), {false, false, false, 0}, &vs), Platform::Success);
    CmdStreamWalker walker(nullptr);
    ASSERT_TRUE(walker.WalkHost(vs.ContextPart(), Ardo4::StageImageVs::ContextDwords)) << walker.Error();
    EXPECT_EQ(walker.Listing(), "SET_CONTEXT 0x1c3 x1\nSET_CONTEXT 0x207 x1\nSET_CONTEXT 0x2a1 x1\n");
    EXPECT_EQ(walker.Packets()[2].dwords[2], 0xA2A1u * 16 + 1);
}

TEST_F(StageImageVsTest, RegistersEntryAndAddressTheStageNeedsAreChecked) {
    for (uint32_t missing : {0x2C4Au, 0x2C4Bu, 0xA1C3u, 0xA207u, 0xA2A1u}) {
        CodeObjectWriter w = VertexShader();
        for (auto& e : w.entries) {
            if (e.first == missing) {
                // Renaming the entry keeps the number of entries, so the missing register is the
                // one thing that changes.
                e.first = 0x3000; // some register the stage never reads
            }
        }
        Ardo4::StageImageVs vs;
        EXPECT_EQ(Build(w, {}, &vs), Platform::ErrorBadCodeObject) << std::hex << missing;
    }
    CodeObjectWriter w = VertexShader();
    // Relies on VertexShader adding the entry point as its first symbol.
    w.symbols.erase(w.symbols.begin());
    Ardo4::StageImageVs vs;
    EXPECT_EQ(Build(w, {}, &vs), Platform::ErrorBadCodeObject) << "no entry point";
    // The last program below the registers' 48 address bits is taken, the
    // first past them refused.
    Ardo4::StageImageVs last;
    // The entry point's 0x100 is added to the base: this program starts at 0xFFFFFFFFFFFF, and the
    // one below at 1 << 48, which needs a 49th bit.
    EXPECT_EQ(Build(VertexShader(), {}, &last, (1ull << 48) - 1 - 0x100), Platform::Success);
    Ardo4::StageImageVs past;
    EXPECT_EQ(Build(VertexShader(), {}, &past, (1ull << 48) - 0x100), Platform::ErrorBadCodeObject);
}

} // namespace
