// Image instructions encoded by their visitor operations and listed by the
// project's disassembler: the variant each set of forms picks, the fields
// the operands go into, and the forms and operands no encoding has. (The
// listing shows as many address registers as the disassembler infers.)
#include "EncodeAlone.h"
#include "IRContext.h"
#include "IRTestHarness.h"
#include "SCInstImage.h"
#include "TestOperands.h"

#include <gtest/gtest.h>

#include <string>

namespace sc {
namespace {

struct Image {
    uint32_t opcode;
    uint8_t offsets, bias, compare, clamp;
    uint8_t channels; // enable bits
    int32_t resource; // first scalar register of the descriptor
    int32_t sampler; // -1: no sampler source
};

// The image with its address at v4, resource and sampler in scalar
// registers, its result in v[0:3], encoded alone; "failed" when the stage
// would fail.
std::string Encode(uint32_t chip, int backend, const Image& image) {
    IRTestHarness h(chip);
    SCBlock* block = h.Graph(1, {})[0];
    Arena& arena = ir::InstArena(h.compiler());
    const auto id = static_cast<int32_t>(ir::NextInstId(h.compiler()));
    SCInst* created =
        image.opcode >= 226 && image.opcode <= 227   ? SCInstImageLoad::Create(arena, h.compiler(), image.opcode, id)
        : image.opcode >= 218 && image.opcode <= 222 ? SCInstImageGather4::Create(arena, h.compiler(), image.opcode, id)
                                                     : SCInstImageSample::Create(arena, h.compiler(), image.opcode, id);
    auto* inst = static_cast<SCInstImage*>(created);
    inst->offsetForm = image.offsets;
    inst->biasForm = image.bias;
    inst->compareForm = image.compare;
    inst->clampLodForm = image.clamp;
    for (uint32_t c = 0; c < 4; ++c) inst->channelEnable[c] = (image.channels >> c) & 1u;
    inst->SetDst(0, OPERAND_VECTOR_REG, 0, 16);
    inst->SetSrcOperand(0, Reg(h, OPERAND_VECTOR_REG, 4, 8));
    inst->SetSrcImmed(1, 0);
    inst->SetSrcOperand(static_cast<uint32_t>(inst->GetResourceSrcIndex()),
                        Reg(h, OPERAND_SCALAR_REG, image.resource, 32));
    if (image.sampler >= 0)
        inst->SetSrcOperand(static_cast<uint32_t>(inst->GetSamplerSrcIndex()),
                            Reg(h, OPERAND_SCALAR_REG, image.sampler, 16));
    h.Add(block, inst);
    return EncodeAlone(h, block, inst, backend);
}

TEST(ImageEncoding, FormsPickTheirVariants) {
    const Image sample = {228, 0, 0, 0, 0, 0xF, 8, 16};
    Image compareOffsets = sample;
    compareOffsets.compare = compareOffsets.offsets = 1;
    Image allForms = compareOffsets;
    allForms.bias = allForms.clamp = 1;
    const Image level = {231, 0, 0, 1, 0, 0xF, 8, 16};
    const Image gather = {222, 1, 0, 1, 0, 0x1, 8, 16};
    Image gatherLevelCompare = {221, 0, 0, 1, 0, 0x1, 8, 16};
    const Image load = {226, 0, 0, 0, 0, 0xF, 8, -1};
    Image unalignedSampler = sample;
    unalignedSampler.sampler = 18;
    struct {
        const char* what;
        uint32_t chip;
        int backend;
        Image image;
        std::string listing;
    } const cases[] = {
        {"plain sample, oldest", IRTestHarness::kChipFamily1, ZR4_YB, sample,
         "image_sample v[0:3], v[4:7], s[8:15], s[16:19] dmask:0xf"},
        {"offsets before the comparison", IRTestHarness::kChipFamily7, ZR4_ARDO4, compareOffsets,
         "image_sample_c_o v[0:3], v[4:6], s[8:15], s[16:19] dmask:0xf"},
        {"every form", IRTestHarness::kChipFamily4, ZR4_YD, allForms,
         "image_sample_c_b_cl_o v[0:3], v[4:7], s[8:15], s[16:19] dmask:0xf"},
        {"comparison at a level", IRTestHarness::kChipFamily4, ZR4_YD, level,
         "image_sample_c_l v[0:3], v[4:5], s[8:15], s[16:19] dmask:0xf"},
        {"gather: one component enabled", IRTestHarness::kChipFamily4, ZR4_YD, gather,
         "image_gather4_c_lz_o v0, v[4:6], s[8:15], s[16:19]"},
        // No generation has a comparison gather at an explicit level.
        {"a variant no generation has", IRTestHarness::kChipFamily4, ZR4_YD, gatherLevelCompare, "failed"},
        // The load's opcode is 0 on every generation, which is no variant's
        // "none".
        {"load without a sampler", IRTestHarness::kChipFamily1, ZR4_YB, load,
         "image_load v[0:3], v[4:7], s[8:15] dmask:0xf"},
        {"sampler not on a multiple of four", IRTestHarness::kChipFamily4, ZR4_YD, unalignedSampler, "failed"},
    };
    for (const auto& c : cases) EXPECT_EQ(Encode(c.chip, c.backend, c.image), c.listing) << c.what;
}

} // namespace
} // namespace sc
