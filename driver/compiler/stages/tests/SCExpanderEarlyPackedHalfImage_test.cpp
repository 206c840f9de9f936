// Image samples and gathers returning packed halves under the client's
// options: the image writes half as many dwords, and each half is widened
// back into the dword the shader reads, checked by evaluation.
#include "IRTestHarness.h"
#include "SCEvaluator.h"
#include "SCExpanderEarly.h"
#include "SCInstImage.h"
#include "SCShaderInfo.h"
#include "SCStageDescriptor.h"
#include "StageTestTarget.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

using namespace sc;

namespace {

constexpr uint32_t kSample = 224, kGather = 218, kLoad = 227;
// Packing happens only while the target lists this opcode as supported, so the constructor inserts
// it and a case can withhold it.
constexpr uint32_t kPackedHalfGuard = 770;
constexpr unsigned kHalfResults = 143, kMoreHalfData = 144;

// One block holding a single image instruction that reads a two-dword address from v0. The target
// and block initialisers use h, so h must stay declared before them.
struct ImageRead {
    IRTestHarness h;
    StageTestTarget& target = UseTestTarget(h);
    SCBlock* block = h.Graph(1, {})[0];
    SCStageDescriptor descriptor{};
    SCInstImage* image = nullptr;

    ImageRead(uint32_t opcode, int bytes, uint32_t allowed, std::initializer_list<unsigned> options) {
        descriptor.packedHalfResults = allowed;
        // The shader info is created from the descriptor, so the allowed bits are filled in first.
        h.compiler().SetShaderInfo(CreateShaderInfo(h.compiler(), descriptor));
        target.supported.insert(kPackedHalfGuard);
        for (unsigned o : options) h.compiler().SetOption(o);
        image = dynamic_cast<SCInstImage*>(h.Add(block, h.Def(opcode, OPERAND_VECTOR_TEMP, bytes)));
        image->dimension = 2;
        image->SetSrcOperand(0, InputRegister(h.compiler(), 0, 8));
    }
    bool Expand() { return SCExpanderEarly(h.compiler()).Run(); }
};

// Dword i of the result is the single of half i of what the image wrote.
TEST(EarlyPackedHalfImage, EachHalfIsWidenedIntoItsDword) {
    // One, the smallest negative denormal, infinity and a NaN with a payload. They widen to
    // 0x3F800000, 0xB3800000, 0x7F800000 and 0x7FC02000, so a flushed denormal or a lost payload
    // bit would show.
    const uint16_t halves[] = {0x3C00u, 0x8001u, 0x7C00u, 0x7E01u};
    const struct {
        uint32_t opcode, allowed;
        int bytes;
    } cases[] = {
        {kSample, SCStageDescriptor::kPackedHalfSamples, 16},
        {kSample, SCStageDescriptor::kPackedHalfSamples, 12},
        {kSample, SCStageDescriptor::kPackedHalfSamples, 8},
        {kGather, SCStageDescriptor::kPackedHalfGathers, 16},
    };
    for (const auto& c : cases) {
        ImageRead r(c.opcode, c.bytes, c.allowed, {kMoreHalfData});
        // Taken before the expansion, which gives the image a smaller destination; the old operand
        // is the one the widening code must now define.
        SCOperand* result = r.image->GetDst(0);
        ASSERT_TRUE(r.Expand()) << c.opcode << " " << c.bytes;
        ASSERT_EQ(r.h.cfg().Verify(), "");
        const int dwords = c.bytes / 4;
        // An odd count rounds up: 12 bytes are three halves, which take two dwords, so the size
        // becomes 8.
        EXPECT_EQ(r.image->GetDst(0)->size, 4 * ((dwords + 1) / 2));
        EXPECT_NE(r.image->imageControl & 0x8, 0);
        std::vector<SCInst*> reads;
        // One move per dword, added after the expansion, gives the evaluator a separate value to
        // compare for each widened half.
        for (int k = 0; k < dwords; ++k) {
            SCInst* read = r.h.Add(r.block, r.h.Def(824, OPERAND_VECTOR_TEMP, 4));
            read->SetSrcOperandSub(0, result, 4 * k, 4, r.h.compiler(), 0);
            reads.push_back(read);
        }
        SCEvaluator e;
        std::vector<uint32_t> packed;
        // The even half goes in the low bits. Three dwords give 0x80013C00 and 0x00007C00, the
        // unused upper half being zero.
        for (int k = 0; k < (dwords + 1) / 2; ++k)
            packed.push_back(halves[2 * k] | (2 * k + 1 < dwords ? uint32_t{halves[2 * k + 1]} << 16 : 0));
        // The packed dwords stand in for what the image would have written; it is then unlinked so
        // that only the widening code and the reads are evaluated.
        e.SetDwords(r.image->GetDst(0), packed);
        r.block->Unlink(r.image);
        ASSERT_TRUE(e.Run(r.h.cfg())) << e.Error() << "\n" << DumpIR(r.h.cfg());
        // Bit patterns are compared, not floats, because a NaN never equals itself.
        for (int k = 0; k < dwords; ++k)
            EXPECT_EQ(e.Value(reads[k]->GetDst(0)),
                      std::bit_cast<uint32_t>(static_cast<float>(std::bit_cast<_Float16>(halves[k]))))
                << c.opcode << " dword " << k;
    }
}

// A one-dword result needs option 143 besides 144; the descriptor's bit of
// the class, the generation's packed results and a plain result are each
// required; loads are never packed.
TEST(EarlyPackedHalfImage, WhatIsPacked) {
    // In these rows bit 2 of allowed admits samples, and bit 1 alone does not. The load row sets
    // all three low bits and both options, leaving its opcode as the reason it is not packed.
    const struct {
        const char* what;
        uint32_t opcode, allowed;
        int bytes;
        std::vector<unsigned> options;
        uint8_t control;
        bool guard, packed;
    } cases[] = {
        {"one dword under 144 alone", kSample, 2, 4, {kMoreHalfData}, 0, true, false},
        {"one dword under both", kSample, 2, 4, {kMoreHalfData, kHalfResults}, 0, true, true},
        {"143 alone", kSample, 2, 16, {kHalfResults}, 0, true, false},
        {"samples not allowed", kSample, 1, 16, {kMoreHalfData}, 0, true, false},
        {"gathers not allowed", kGather, 2, 16, {kMoreHalfData}, 0, true, false},
        {"no packed results", kSample, 2, 16, {kMoreHalfData}, 0, false, false},
        {"status dword", kSample, 2, 16, {kMoreHalfData}, 0x1, true, false},
        {"already half data", kSample, 2, 16, {kMoreHalfData}, 0x8, true, false},
        {"load", kLoad, 7, 16, {kMoreHalfData, kHalfResults}, 0, true, false},
    };
    for (const auto& c : cases) {
        ImageRead r(c.opcode, c.bytes, c.allowed, {});
        for (unsigned o : c.options) r.h.compiler().SetOption(o);
        // Replaces the whole set, dropping the guard opcode that the constructor inserted.
        if (!c.guard) r.target.supported = OpcodeSet{};
        r.image->imageControl = c.control;
        EXPECT_EQ(r.Expand(), c.packed) << c.what;
        // The only packed row has a one-dword result, whose single half still takes 4 bytes, so
        // there the return value alone tells packed from unpacked. A wider packed row would need
        // its own size here.
        EXPECT_EQ(r.image->GetDst(0)->size, c.packed ? 4 : c.bytes) << c.what;
    }
}

} // namespace
