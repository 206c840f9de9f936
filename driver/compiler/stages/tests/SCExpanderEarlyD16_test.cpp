// 16-bit-data buffer and image accesses on a target that cannot run them:
// the 32-bit-data form with a conversion per component where the program
// allows the fallback, error 33 where it does not. The conversions are
// checked by evaluation against the compiler's own half type.
#include "IRTestHarness.h"
#include "SCEvaluator.h"
#include "SCExpanderEarly.h"
#include "SCInstHsaMem.h"
#include "SCInstImage.h"
#include "SCShaderInfo.h"
#include "SCStageDescriptor.h"
#include "StageTestTarget.h"
#include "session/CompilerInterface.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

using namespace sc;

namespace {

constexpr uint32_t kImageLoad = 227, kImageStore = 232;
constexpr uint8_t kHalfData = 0x8;

// Edge values of the single-to-half conversion: rounding at the last bit,
// the largest half, overflow, the smallest denormal, underflow, NaN.
const uint32_t kSingles[] = {0x3F800000u, 0x80000000u, 0x477FE000u, 0x477FF000u, 0x33800000u,
                             0x33000000u, 0x3F801000u, 0x3F803000u, 0x7FC00001u, 0xC7800000u};
// And of the half-to-single one: denormals, infinity, a NaN's payload.
const uint16_t kHalves[] = {0x0001u, 0x03FFu, 0x3C00u, 0x7BFFu, 0x7C00u, 0xFC00u, 0x7E01u, 0x8000u};

uint16_t Half(uint32_t single) { return std::bit_cast<uint16_t>(static_cast<_Float16>(std::bit_cast<float>(single))); }
uint32_t Single(uint16_t half) { return std::bit_cast<uint32_t>(static_cast<float>(std::bit_cast<_Float16>(half))); }

struct D16Shader {
    IRTestHarness h;
    StageTestTarget& target = UseTestTarget(h);
    SCBlock* block = h.Graph(1, {})[0];
    CompileParams params{};
    ShaderInput input{};
    SCStageDescriptor descriptor{};
    SCInst* resource = h.Add(block, h.Def(297, OPERAND_SCALAR_TEMP, 16));

    // `fallback` is the program's permission; the compile parameters' bit 1
    // (skip copy propagation) is set where the program refuses it, to show
    // the two do not mix.
    explicit D16Shader(bool fallback, uint32_t chip = IRTestHarness::kChipFamily7) : h(chip) {
        h.compiler().SetShaderInfo(CreateShaderInfo(h.compiler(), descriptor));
        h.compiler().ShaderInfo()->halfDataFallback = fallback;
        params.flags = fallback ? 0 : 2;
        input.params = &params;
        h.compiler().SetStageEntry(h.compiler().CurrentStage(), &input);
    }
    ~D16Shader() {
        h.compiler().SetStageEntry(h.compiler().CurrentStage(), nullptr);
        h.compiler().SetShaderInfo(nullptr);
    }

    SCInst* Load(uint32_t opcode, int bytes) {
        SCInst* load = h.Add(block, h.Def(opcode, OPERAND_VECTOR_TEMP, bytes));
        load->SetSrcOperand(0, InputRegister(h.compiler(), 0, 4));
        if (load->IsImage()) {
            load->SetSrcOperand(2, resource->GetDst(0));
        } else {
            load->SetSrcImmed(1, 0);
            load->SetSrcOperand(2, resource->GetDst(0));
        }
        return load;
    }
    SCInst* Store(uint32_t opcode, int dataBytes) {
        SCInst* store = h.Add(block, h.Def(opcode, 19u, 4));
        store->SetSrcOperand(0, InputRegister(h.compiler(), 0, 4));
        if (!store->IsImage()) store->SetSrcImmed(1, 0);
        store->SetSrcOperand(2, InputRegister(h.compiler(), 4, static_cast<uint16_t>(dataBytes)));
        store->SetSrcOperand(3, resource->GetDst(0));
        return store;
    }
    // Dword k of an operand, read by a move at the end of the block.
    SCInst* ReadDword(SCOperand* op, int k) {
        SCInst* read = h.Add(block, h.Def(824, OPERAND_VECTOR_TEMP, 4));
        read->SetSrcOperandSub(0, op, 4 * k, 4, h.compiler(), 0);
        return read;
    }
};

// Each load gives the halves of the 32-bit form's components, two to a
// dword, component i at byte 2i; typed and untyped, one to four components.
TEST(EarlyD16, LoadsConvertEachComponentToAHalf) {
    const struct {
        uint32_t opcode, components;
    } cases[] = {{19, 1}, {20, 2}, {21, 3}, {22, 4}, {512, 1}, {513, 2}, {514, 3}, {515, 4}};
    for (const auto& c : cases) {
        for (size_t first = 0; first < std::size(kSingles); first += 4) {
            D16Shader s(true);
            s.target.supported.insert(c.opcode);
            SCInst* load = s.Load(c.opcode, static_cast<int>(4 * ((c.components + 1) / 2)));
            SCOperand* result = load->GetDst(0);
            ASSERT_TRUE(SCExpanderEarly(s.h.compiler()).Run());
            ASSERT_EQ(s.h.cfg().Verify(), "");
            EXPECT_EQ(load->opcode, c.opcode + 4);
            ASSERT_NE(load->GetDst(0), nullptr) << DumpIR(s.h.cfg());
            ASSERT_EQ(load->GetDst(0)->size, 4 * c.components);
            std::vector<SCInst*> reads;
            for (uint32_t k = 0; k < (c.components + 1) / 2; ++k)
                reads.push_back(s.ReadDword(result, static_cast<int>(k)));
            std::vector<uint32_t> wide;
            for (uint32_t i = 0; i < c.components; ++i) wide.push_back(kSingles[(first + i) % std::size(kSingles)]);
            SCEvaluator e;
            e.SetDwords(load->GetDst(0), wide);
            s.block->Unlink(load);
            s.block->Unlink(s.resource);
            ASSERT_TRUE(e.Run(s.h.cfg())) << e.Error() << "\n" << DumpIR(s.h.cfg());
            for (uint32_t k = 0; k < reads.size(); ++k) {
                const uint32_t low = Half(wide[2 * k]);
                const uint32_t high = 2 * k + 1 < wide.size() ? Half(wide[2 * k + 1]) : 0;
                EXPECT_EQ(e.Value(reads[k]->GetDst(0)), low | high << 16)
                    << c.opcode << " dword " << k << std::hex << " from " << wide[2 * k];
            }
        }
    }
}

// Each store writes the singles of the 16-bit data's halves.
TEST(EarlyD16, StoresWidenEachHalfToASingle) {
    const struct {
        uint32_t opcode, components;
    } cases[] = {{48, 1}, {49, 2}, {50, 3}, {51, 4}, {524, 1}, {525, 2}, {526, 3}, {527, 4}};
    for (const auto& c : cases) {
        for (size_t first = 0; first < std::size(kHalves); first += 4) {
            D16Shader s(true);
            s.target.supported.insert(c.opcode);
            SCInst* store = s.Store(c.opcode, static_cast<int>(4 * ((c.components + 1) / 2)));
            ASSERT_TRUE(SCExpanderEarly(s.h.compiler()).Run());
            ASSERT_EQ(s.h.cfg().Verify(), "");
            EXPECT_EQ(store->opcode, c.opcode + 4);
            SCOperand* data = store->GetSrcOperand(2);
            ASSERT_EQ(data->size, 4 * c.components);
            std::vector<SCInst*> reads;
            for (uint32_t k = 0; k < c.components; ++k) reads.push_back(s.ReadDword(data, static_cast<int>(k)));
            s.block->Unlink(store);
            s.block->Unlink(s.resource);
            SCEvaluator e;
            std::vector<uint16_t> halves;
            for (uint32_t i = 0; i < c.components; ++i) halves.push_back(kHalves[(first + i) % std::size(kHalves)]);
            for (uint32_t k = 0; k < (c.components + 1) / 2; ++k)
                e.SetRegister(static_cast<int32_t>(4 + k),
                              halves[2 * k] | (2 * k + 1 < halves.size() ? uint32_t{halves[2 * k + 1]} << 16 : 0));
            ASSERT_TRUE(e.Run(s.h.cfg())) << e.Error() << "\n" << DumpIR(s.h.cfg());
            for (uint32_t k = 0; k < c.components; ++k)
                EXPECT_EQ(e.Value(reads[k]->GetDst(0)), Single(halves[k])) << c.opcode << " component " << k;
        }
    }
}

// Images of a generation without 16-bit image data: the same opcode with
// the flag cleared, the enabled channels converted.
TEST(EarlyD16, ImagesOfTheOlderGenerationsLoseTheirHalfDataFlag) {
    D16Shader s(true, IRTestHarness::kChipFamily1);
    auto* load = static_cast<SCInstImage*>(s.Load(kImageLoad, 4));
    load->imageControl = kHalfData;
    load->channelEnable[0] = load->channelEnable[2] = 1;
    SCOperand* result = load->GetDst(0);
    ASSERT_TRUE(SCExpanderEarly(s.h.compiler()).Run());
    ASSERT_EQ(s.h.cfg().Verify(), "");
    EXPECT_EQ(load->opcode, kImageLoad);
    EXPECT_EQ(load->imageControl & kHalfData, 0);
    ASSERT_EQ(load->GetDst(0)->size, 8);
    SCInst* read = s.ReadDword(result, 0);
    SCEvaluator e;
    e.SetDwords(load->GetDst(0), {0x3F800000u, 0xC0000000u});
    s.block->Unlink(load);
    s.block->Unlink(s.resource);
    ASSERT_TRUE(e.Run(s.h.cfg())) << e.Error();
    EXPECT_EQ(e.Value(read->GetDst(0)), 0xC0003C00u);
}

// Without the fallback the compile ends with 33; where the target runs
// the 16-bit form, or cannot name it at all, or images have 16-bit data,
// nothing changes.
TEST(EarlyD16, WithoutTheFallbackTheCompileEndsAndOtherwiseNothingChanges) {
    {
        D16Shader s(false);
        s.target.supported.insert(20);
        s.Load(20, 4);
        EXPECT_ANY_THROW(SCExpanderEarly(s.h.compiler()).Run());
        EXPECT_EQ(s.h.compiler().ErrorCode(), 33);
        EXPECT_EQ(s.h.compiler().ErrorValue(), -1);
    }
    {
        D16Shader s(false, IRTestHarness::kChipFamily1);
        auto* store = static_cast<SCInstImage*>(s.Store(kImageStore, 4));
        store->imageControl = kHalfData;
        store->channelEnable[0] = 1;
        EXPECT_ANY_THROW(SCExpanderEarly(s.h.compiler()).Run());
        EXPECT_EQ(s.h.compiler().ErrorCode(), 33);
    }
    const struct {
        const char* what;
        uint32_t chip, opcode;
        bool native, supported, image;
    } unchanged[] = {
        {"encoded", IRTestHarness::kChipFamily7, 20, true, true, false},
        {"not supported", IRTestHarness::kChipFamily7, 20, false, false, false},
        {"32-bit data", IRTestHarness::kChipFamily7, 24, false, true, false},
        {"image with 16-bit data", IRTestHarness::kChipFamily4, kImageLoad, false, false, true},
    };
    for (const auto& c : unchanged) {
        D16Shader s(false, c.chip);
        if (c.native) s.target.native.insert(c.opcode);
        if (c.supported) s.target.supported.insert(c.opcode);
        SCInst* load = s.Load(c.opcode, 4);
        if (c.image) {
            static_cast<SCInstImage*>(load)->imageControl = kHalfData;
            static_cast<SCInstImage*>(load)->channelEnable[0] = 1;
        }
        const std::string before = DumpIR(s.h.cfg());
        EXPECT_FALSE(SCExpanderEarly(s.h.compiler()).Run()) << c.what;
        EXPECT_EQ(DumpIR(s.h.cfg()), before) << c.what;
    }
}

} // namespace
