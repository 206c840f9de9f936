#include "TranslationHarness.h"

#include "ir/SCInstImage.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

using namespace sc;

namespace {

// The corpus's sampling, gather, texel-load and query programs compile on
// the front-end path to the direct path's code words, on an older family and
// the newest: the image instructions' addresses (packed comparison values and
// levels, gradients, arrays' slices, cube faces, immediate offsets of samples
// and loads), their forms, the sample count and buffer size from the
// descriptors' fields, and the descriptors read once each in the entry
// block.
TEST(SampleTranslation, CorpusSamplesCompileToTheDirectPathsCode) {
    for (const char* name : {"ps_sample", "ps_sample_level", "ps_sample_gradients", "ps_sample_implicit",
                             "ps_sample_controls", "ps_gather", "ps_sample_counts", "ps_resource_queries"}) {
        const std::string text = CorpusProgramText(name);
        ASSERT_FALSE(text.empty()) << name;
        SCOPED_TRACE(name);
        ExpectTheDirectPathsCode(text);
    }
}

// An offsets operand (a computed one, a literal, a swizzled literal) on
// samples, biased, gradient and level samples and gathers, of 2D and 3D
// textures: its u, v and w packed into the address's first dword as the
// direct path packs them; the direct path's code words.
TEST(SampleTranslation, OffsetsOperandsArePackedAsTheDirectPathPacksThem) {
    const std::string head = "il_ps_2_0\ndcl_input_generic_interp(linear) v0\ndcl_output_generic o0\n"
                             "dcl_resource_id(0)_type(2d)_fmtx(float)_fmty(float)_fmtz(float)_fmtw(float)\n"
                             "dcl_resource_id(1)_type(3d)_fmtx(float)_fmty(float)_fmtz(float)_fmtw(float)\n"
                             "dcl_literal l0, -2, 3, 1, 0\nftoi r1, v0.zwzw\n";
    const char* const samples[] = {
        "sample_po_resource(0)_sampler(0) r0, v0, r1\n",
        "sample_b_po_resource(0)_sampler(0) r0, v0, v0.w, r1\n",
        "sample_g_po_resource(0)_sampler(0) r0, v0, v0.zzzz, v0.wwww, r1\n",
        "sample_po_resource(1)_sampler(1) r0, v0, l0\n",
        "sample_l_po_resource(1)_sampler(0) r0, v0, v0.w, l0.yxzw\n",
        "fetch4po_resource(0)_sampler(0) r0, v0, r1\n",
        "fetch4po_resource(0)_sampler(0) r0, v0, l0\n",
    };
    for (const char* sample : samples) {
        SCOPED_TRACE(sample);
        ExpectTheDirectPathsCode(head + sample + "mov o0, r0\nendmain\nend\n");
    }
}

// A texel load of a cube (at its face's integer coordinates, the level in
// w) and of a cube array (the layer w x 6 + z): the direct path's image
// loads and code words.
TEST(SampleTranslation, CubeLoadsAreTheDirectPathsLoads) {
    for (const char* type : {"cubemap", "cubemaparray"}) {
        SCOPED_TRACE(type);
        ExpectTheDirectPathsCode(std::string("il_ps_2_0\ndcl_input_generic_interp(constant) v0\n"
                                             "dcl_output_generic o0\ndcl_resource_id(1)_type(") +
                                 type +
                                 ")_fmtx(float)_fmty(float)_fmtz(float)_fmtw(float)\nftoi r1, v0\n"
                                 "load_resource(1) r0, r1\nmov o0, r0\nendmain\nend\n");
    }
}

// A range of resources and samplers picked by index operands: samples
// (plain, at a level, of a 2D array and a cube), a gather and texel loads,
// the index word's dimension carried by the instruction, the entries the
// indexes' x pick read where they are computed; the direct path's code
// words.
TEST(SampleTranslation, IndexedRangesAreReadAsTheDirectPathReadsThem) {
    const std::string head = "il_ps_2_0\ndcl_input_generic_interp(linear) v0\n"
                             "dcl_input_generic_interp(constant) v1\ndcl_output_generic o0\n";
    const std::string xy = head + "ftoi r1.xy__, v1\n";
    const std::string bodies[] = {
        xy + "sample_resource(3)_sampler(2)_indexed(2) r0, v0, r1.x, r1.y\n",
        head + "ftoi r1, v1\nsample_resource(3)_sampler(2)_indexed(2) r0, v0, r1.z, r1.w\n",
        xy + "sample_l_resource(3)_sampler(2)_indexed(9) r0, v0, v0.w, r1.x, r1.y\n",
        xy + "sample_resource(3)_sampler(2)_indexed(4) r0, v0, r1.x, r1.y\n",
        xy + "fetch4_resource(0)_sampler(1)_indexed(2) r0, v0, r1.x, r1.y\n",
        head + "ftoi r1, v1\nload_resource(3)_indexed(2) r0, r1, r1.z, r1.w\n",
        // A range's buffer: the element index's x, the entry the resource
        // index's x picks.
        head + "ftoi r1, v1\nload_resource(3)_indexed(7) r0, r1, r1.z, r1.w\n",
        head + "ftoi r1, v1\nload_resource(3)_indexed(7) r0, r1.y, r1.x, r1.w\n",
        head + "ftoi r1, v1\nload_resource(3)_indexed(7) r0._y__, r1.z, r1.y, r1.w\nmov r0, r0.yyyy\n",
        // The separate-operand and offset forms.
        xy + "sample_c_resource(3)_sampler(2)_indexed(2) r0, v0, v0.z, r1.x, r1.y\n",
        xy + "sample_c_lz_resource(3)_sampler(2)_indexed(2) r0, v0, v0.z, r1.x, r1.y\n",
        xy + "sample_c_g_resource(3)_sampler(2)_indexed(2) r0, v0, v0.z, v0.zzzz, v0.wwww, r1.x, r1.y\n",
        xy + "sample_g_resource(3)_sampler(2)_indexed(2) r0, v0, v0.zzzz, v0.wwww, r1.x, r1.y\n",
        xy + "fetch4c_resource(3)_sampler(2)_indexed(2) r0, v0, v0.z, r1.x, r1.y\n",
        xy + "fetch4_l_resource(3)_sampler(2)_indexed(2) r0, v0, v0.z, r1.x, r1.y\n",
        xy + "dcl_literal l0, -2, 3, 1, 0\nsample_po_resource(3)_sampler(2)_indexed(2) r0, v0, l0, r1.x, r1.y\n",
        xy + "dcl_literal l0, -2, 3, 1, 0\n"
             "sample_b_po_resource(3)_sampler(2)_indexed(2) r0, v0, v0.w, l0, r1.x, r1.y\n",
        xy + "dcl_literal l0, -2, 3, 1, 0\n"
             "sample_g_po_resource(3)_sampler(2)_indexed(2) r0, v0, v0.zzzz, v0.wwww, l0, r1.x, r1.y\n",
        xy + "dcl_literal l0, -2, 3, 1, 0\n"
             "sample_l_po_resource(3)_sampler(2)_indexed(3) r0, v0, v0.w, l0, r1.x, r1.y\n",
        xy + "dcl_literal l0, -2, 3, 1, 0\nfetch4po_resource(3)_sampler(2)_indexed(2) r0, v0, l0, r1.x, r1.y\n",
    };
    for (const std::string& body : bodies) {
        SCOPED_TRACE(body);
        ExpectTheDirectPathsCode(body + "mov o0, r0\nendmain\nend\n");
    }
    // A gather of unsigned-integer texels (the index word's bits 6-9,
    // patched in) starts half a texel back by the level-0 size of the entry
    // the index picks.
    ExpectTheDirectPathsCode(xy + "fetch4_resource(3)_sampler(2)_indexed(2) r0, v0, r1.x, r1.y\nitof o0, r0\n"
                                  "endmain\nend\n",
                             [](StageRun& run) {
                                 for (size_t i = 2; i + 1 < run.tokens.size(); ++i)
                                     if ((run.tokens[i] & 0xFFFFu) == 199 && (run.tokens[i] & (1u << 28))) {
                                         run.tokens[i + 1] |= 4u << 6;
                                         break;
                                     }
                             });
}

// The image instructions of a stage's machine IR, in block order: opcode,
// channels, dimension, forms and the address's size.
std::vector<std::string> ImageInstructions(SCCFG* cfg) {
    std::vector<std::string> images;
    for (SCBlock* block = cfg ? cfg->FirstBlock() : nullptr; block; block = block->NextBlock())
        for (SCInst* inst = block->FirstInst(); inst; inst = inst->NextInBlock()) {
            const auto* image = dynamic_cast<const SCInstImage*>(inst);
            if (!image) continue;
            std::string form = std::to_string(inst->opcode) + " dim" + std::to_string(image->dimension) + " on";
            for (uint8_t enable : image->channelEnable) form += enable ? "1" : "0";
            form += " unorm" + std::to_string(image->unorm) + " bias" + std::to_string(image->biasForm) + " cmp" +
                    std::to_string(image->compareForm) + " clamp" + std::to_string(image->clampLodForm) + " off" +
                    std::to_string(image->offsetForm) + " address" + std::to_string(inst->GetSrcOperand(0)->size);
            images.push_back(form);
        }
    return images;
}

// The program's machine IR on both paths before the back end, for `check`;
// the front-end path's compile also goes on to code.
void CompareMachineIR(const std::string& text, uint32_t chip, const std::function<void(SCCFG*, SCCFG*)>& check) {
    StageRun direct(text, chip, false);
    ASSERT_EQ(direct.compiler->RunGuarded([&] { direct.compiler->ExpandStage(&direct.input); }), 0) << chip;
    StageRun frontEnd(text, chip, true);
    Compiler* compiler = frontEnd.compiler;
    ASSERT_EQ(compiler->RunGuarded([&] {
        compiler->ExpandStage(&frontEnd.input);
        compiler->RunFrontEndPath();
    }),
              0)
        << chip;
    check(direct.compiler->MachineCFG(), compiler->MachineCFG());
    EXPECT_EQ(CompileToCode(text, chip, true).code, 0) << chip;
}

// Samples where the front end moved them or made a value of a register
// every iteration writes. In a loop (a gather and a load) the code words are
// the direct path's. In the arms of an if, and where the front end sinks a
// sample into the arm that reads it, the blocks differ from the direct
// path's, but each image instruction has the direct path's form and
// address, and the descriptors are read once in the entry block.
TEST(SampleTranslation, SamplesUnderControlFlowHaveTheDirectPathsForms) {
    const std::string header = "il_ps_2_0\ndcl_input_generic_interp(linear) v0\ndcl_output_generic o0\n"
                               "dcl_resource_id(0)_type(2d)_fmtx(float)_fmty(float)_fmtz(float)_fmtw(float)\n"
                               "dcl_resource_id(1)_type(2darray)_fmtx(float)_fmty(float)_fmtz(float)_fmtw(float)\n";
    ExpectTheDirectPathsCode(header + "mov r2, v0\nwhileloop\nfetch4_resource(0)_sampler(0) r0, r2\n"
                                      "load_resource(1) r1, r2\nadd r2, r2, r0\nbreak_logicalz r1.x\nendloop\n"
                                      "mov o0, r2\nendmain\nend\n");
    const char* const bodies[] = {
        "if_logicalnz v0.x\nsample_resource(0)_sampler(0) r0.xy__, v0\nelse\n"
        "sample_l_resource(1)_sampler(1) r0, v0, v0.w\nendif\nsample_c_resource(0)_sampler(0) r1, v0, r0.x\n"
        "add o0, r0, r1\nendmain\nend\n",
        "sample_resource(0)_sampler(0) r1, v0\nif_logicalnz v0.x\nadd r2, r1, v0\nelse\nmov r2, v0\nendif\n"
        "mov o0, r2\nendmain\nend\n",
    };
    for (const char* body : bodies) {
        SCOPED_TRACE(body);
        for (uint32_t chip : {11u, 16u}) {
            CompareMachineIR(header + body, chip, [&](SCCFG* direct, SCCFG* frontEnd) {
                const std::vector<std::string> images = ImageInstructions(direct);
                EXPECT_FALSE(images.empty()) << chip;
                EXPECT_EQ(ImageInstructions(frontEnd), images) << chip;
            });
        }
    }
}

// The descriptor reads of a stage's entry block: kind, id, bytes.
std::multiset<std::tuple<uint64_t, uint64_t, int>> DescriptorReads(SCCFG* cfg) {
    constexpr uint32_t kInterfaceRead = 280;
    std::multiset<std::tuple<uint64_t, uint64_t, int>> reads;
    SCBlock* entry = cfg ? cfg->FirstBlock() : nullptr;
    for (SCInst* inst = entry ? entry->FirstInst() : nullptr; inst; inst = inst->NextInBlock())
        if (inst->opcode == kInterfaceRead && inst->GetSrcOperand(0)->payload <= 1)
            reads.emplace(inst->GetSrcOperand(0)->payload, inst->GetSrcOperand(1)->payload, inst->GetDst(0)->size);
    return reads;
}

// The corpus's resource queries: a size query at a level, a gather of
// unsigned texels moved back half a texel by level 0's size, a typed
// buffer's texel. The image instructions and the descriptor reads (the
// buffer's in four dwords) are the direct path's.
TEST(SampleTranslation, ResourceQueriesHaveTheDirectPathsFormsAndReads) {
    const std::string text = CorpusProgramText("ps_resource_queries");
    ASSERT_FALSE(text.empty());
    for (uint32_t chip : {11u, 16u}) {
        CompareMachineIR(text, chip, [&](SCCFG* direct, SCCFG* frontEnd) {
            const std::vector<std::string> images = ImageInstructions(direct);
            EXPECT_EQ(images.size(), 3u) << chip;
            EXPECT_EQ(ImageInstructions(frontEnd), images) << chip;
            const auto reads = DescriptorReads(direct);
            EXPECT_EQ(reads.count({0, 2, 16}), 1u) << chip;
            EXPECT_EQ(DescriptorReads(frontEnd), reads) << chip;
        });
    }
}

// A buffer's size where the descriptor counts bytes (chips 14 and 17): the
// front end's division by the stride is built as the direct path builds
// it, so the sample counts' program has the direct path's code words there
// and the resource queries' program compiles.
TEST(SampleTranslation, AByteCountedBufferSizeIsTheDirectPathsDivision) {
    const std::string counts = CorpusProgramText("ps_sample_counts");
    const std::string queries = CorpusProgramText("ps_resource_queries");
    ASSERT_FALSE(counts.empty());
    ASSERT_FALSE(queries.empty());
    for (uint32_t chip : {14u, 17u}) {
        const StageCode direct = CompileToCode(counts, chip, false);
        const StageCode frontEnd = CompileToCode(counts, chip, true);
        ASSERT_EQ(direct.code, 0) << chip;
        ASSERT_EQ(frontEnd.code, 0) << chip << " naming " << frontEnd.construct;
        EXPECT_FALSE(frontEnd.words.empty()) << chip;
        EXPECT_EQ(frontEnd.words, direct.words) << chip;
        const StageCode query = CompileToCode(queries, chip, true);
        EXPECT_EQ(query.code, 0) << chip << " naming " << query.construct;
        EXPECT_FALSE(query.words.empty()) << chip;
    }
}

} // namespace
