#include "TranslationHarness.h"

#include "frontend/IROpcodes.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <tuple>

using namespace sc;

namespace {

constexpr uint32_t kInterfaceRead = 280;

// The descriptor reads of a stage's entry block: kind, id, bytes.
std::set<std::tuple<uint64_t, uint64_t, uint32_t>> DescriptorReads(SCCFG* cfg) {
    std::set<std::tuple<uint64_t, uint64_t, uint32_t>> reads;
    SCBlock* entry = cfg ? cfg->FirstBlock() : nullptr;
    for (SCInst* inst = entry ? entry->FirstInst() : nullptr; inst; inst = inst->NextInBlock())
        if (inst->opcode == kInterfaceRead && inst->GetSrcOperand(0)->payload <= 1)
            reads.emplace(inst->GetSrcOperand(0)->payload, inst->GetSrcOperand(1)->payload,
                          static_cast<uint32_t>(inst->GetDst(0)->size));
    return reads;
}

// The corpus's sampling programs get past their resource and sampler
// declarations on the front-end path and end with 126 at their first
// sampling instruction, which has no translation yet, naming its front-end
// opcode in the error value and in the control (the sample count's query in
// ps_sample_counts). The descriptors
// read up to there are read once each in the entry block, of the direct
// path's kinds and sizes.
TEST(SampleTranslation, DescriptorsAreReadAsOnTheDirectPathAndTheSampleEndsTheCompile) {
    struct Case {
        const char* name;
        int32_t firstSample;
        size_t descriptors;
    };
    const Case cases[] = {
        {"ps_sample", IrFetchTextureMap, 2},
        {"ps_sample_level", 219, 2},
        {"ps_sample_gradients", 222, 2},
        {"ps_sample_implicit", IrFetchTextureMap, 2},
        {"ps_sample_controls", IrFetchTextureMap, 2},
        {"ps_sample_counts", 280, 0},
    };
    for (const Case& c : cases) {
        const std::string text = CorpusProgramText(c.name);
        ASSERT_FALSE(text.empty()) << c.name;
        for (uint32_t chip : {11u, 16u}) {
            StageRun direct(text, chip, false);
            ASSERT_EQ(direct.compiler->RunGuarded([&] { direct.compiler->ExpandStage(&direct.input); }), 0)
                << c.name << " chip " << chip;
            const auto directReads = DescriptorReads(direct.compiler->MachineCFG());
            StageRun frontEnd(text, chip, true);
            Compiler* compiler = frontEnd.compiler;
            EXPECT_EQ(compiler->RunGuarded([&] {
                compiler->ExpandStage(&frontEnd.input);
                compiler->RunFrontEndPath();
            }),
                      CompilerBase::kErrorNotSupported)
                << c.name << " chip " << chip;
            EXPECT_STREQ(compiler->LastRefusal(), "front-end translation") << c.name << " chip " << chip;
            EXPECT_EQ(compiler->ErrorValue(), c.firstSample) << c.name << " chip " << chip;
            EXPECT_EQ(compiler->Control()->frontEndConstruct, c.firstSample) << c.name << " chip " << chip;
            SCBlock* entry = compiler->MachineCFG() ? compiler->MachineCFG()->FirstBlock() : nullptr;
            size_t reads = 0;
            for (SCInst* inst = entry ? entry->FirstInst() : nullptr; inst; inst = inst->NextInBlock())
                if (inst->opcode == kInterfaceRead && inst->GetSrcOperand(0)->payload <= 1) ++reads;
            const auto frontEndReads = DescriptorReads(compiler->MachineCFG());
            EXPECT_EQ(reads, c.descriptors) << c.name << " chip " << chip;
            EXPECT_EQ(frontEndReads.size(), c.descriptors) << c.name << " chip " << chip;
            for (const auto& read : frontEndReads)
                EXPECT_EQ(directReads.count(read), 1u)
                    << c.name << " chip " << chip << ": kind " << std::get<0>(read) << " id " << std::get<1>(read);
        }
    }
}

} // namespace
