#include "FrontEndHarness.h"

#include "frontend/IROpcodes.h"
#include "frontend/VRegInfo.h"

#include <gtest/gtest.h>

#include <vector>

using namespace sc;

namespace {

constexpr int32_t kCbLoad = 215;
constexpr int32_t kMemInit = 128;
constexpr int32_t kRoundNearestEven = 138;
constexpr int32_t kConstantBuffer = 63;

std::string SamplingProgram(const std::string& body) {
    return "il_ps_2_0\ndcl_input_generic_interp(linear) v0\ndcl_output_generic o0\n"
           "dcl_resource_id(0)_type(2d)_fmtx(float)_fmty(float)_fmtz(float)_fmtw(float)\n"
           "dcl_resource_id(1)_type(2darray)_fmtx(float)_fmty(float)_fmtz(float)_fmtw(float)\n"
           "dcl_resource_id(2)_type(cubemap)_fmtx(float)_fmty(float)_fmtz(float)_fmtw(float)\n" +
           body + "mov o0, r0\nendmain\nend\n";
}

// The instructions of a block in order, markers left out.
std::vector<IRInst*> Insts(Block* block) {
    std::vector<IRInst*> out;
    for (IRInst* inst = block->FirstInstruction(); inst && inst != block->ExitMarker();
         inst = static_cast<IRInst*>(inst->next))
        out.push_back(inst);
    return out;
}

IRInst* FindOpcode(Block* block, int32_t opcode, int skip = 0) {
    for (IRInst* inst : Insts(block))
        if (inst->Opcode() == opcode && skip-- == 0) return inst;
    return nullptr;
}

// The main program's first block (the build leaves it after the entry).
Block* Body(CFG* cfg) { return cfg->EntryBlock()->GetSuccessor(0); }

// One texture instruction per sample, of the row's opcode: the copied
// coordinates first, then (separate-operand forms) the level and the
// comparison value through x, then the resource's and the sampler's
// descriptors; without a separate form the level travels in the
// coordinates' w, and an array's slice is rounded first.
TEST(FrontEndSampling, SamplesReadTheirSourcesAndDescriptors) {
    struct Case {
        const char* body;
        int32_t opcode;
        uint32_t resource;
        int32_t sources; // the instruction's, descriptors included
        int32_t separateAt; // the source read through x, 0 for none
        bool packedInW; // an IrMovFloat writes the coordinates' w
        bool rounded; // the slice z is rounded
    };
    const Case cases[] = {
        {"sample_resource(0)_sampler(0) r0, v0.xyxx\n", 88, 0, 3, 0, false, false},
        {"sample_c_resource(0)_sampler(1) r0, v0, v0.w\n", 479, 0, 4, 2, false, false},
        {"sample_l_resource(0)_sampler(0) r0, v0.xyxx, v0.z\n", 219, 0, 3, 0, true, false},
        {"sample_c_lz_resource(1)_sampler(1) r0, v0, v0.w\n", 484, 1, 4, 2, false, true},
        {"fetch4_l_resource(0)_sampler(0) r0, v0, v0.w\n", 677, 0, 3, 0, true, false},
        {"load_resource(1) r0, v0.xyww\n", 216, 1, 2, 0, false, false},
    };
    for (const Case& c : cases) {
        FrontEndHarness h;
        ASSERT_EQ(h.BuildStage(SamplingProgram(c.body)), 0) << c.body;
        CFG* cfg = h.cfg();
        Block* body = Body(cfg);
        IRInst* sample = FindOpcode(body, c.opcode);
        ASSERT_NE(sample, nullptr) << c.body;
        ASSERT_EQ(sample->OperandCount(), c.sources) << c.body;
        EXPECT_EQ(sample->KindData(0), c.resource) << c.body;
        // The coordinates are a copy of the IL source with its swizzle.
        IRInst* copy = sample->GetOperand(1)->vreg->FirstDef();
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->Opcode(), IrMovFloat) << c.body;
        if (c.separateAt) EXPECT_EQ(sample->GetOperand(c.separateAt)->component, 0x00000000u) << c.body;
        IRInst* packing = nullptr;
        IRInst* rounding = nullptr;
        for (IRInst* inst : Insts(body)) {
            if (inst->GetDstValue() != sample->GetOperand(1)->vreg || inst == copy) continue;
            if (inst->Opcode() == IrMovFloat) packing = inst;
            if (inst->Opcode() == kRoundNearestEven) rounding = inst;
        }
        EXPECT_EQ(packing != nullptr, c.packedInW) << c.body;
        if (packing) {
            EXPECT_EQ(WriteMaskLetters(packing->GetOperand(0)->component), "DDDw");
            EXPECT_EQ(packing->GetOperand(1)->component, 0x00000000u);
        }
        EXPECT_EQ(rounding != nullptr, c.rounded) << c.body;
        if (rounding) {
            EXPECT_EQ(WriteMaskLetters(rounding->GetOperand(0)->component), "DDwD");
            EXPECT_EQ(rounding->GetOperand(1)->component, 0x02020202u);
        }
        // The descriptors: loads of the two tables, each defined once in
        // the entry block; a load names no sampler.
        const bool load = c.opcode == 216;
        const int32_t first = c.sources - (load ? 1 : 2) + 1;
        for (int32_t i = first; i <= c.sources; ++i) {
            IRInst* descriptor = sample->GetOperand(i)->vreg->FirstDef();
            ASSERT_NE(descriptor, nullptr);
            ASSERT_EQ(descriptor->Opcode(), kCbLoad) << c.body;
            VRegInfo* table = descriptor->GetOperand(1)->vreg;
            EXPECT_EQ(table->RegType(), kConstantBuffer);
            EXPECT_EQ(table->RegNum(), i == first ? 4096 : 4097);
            ASSERT_EQ(table->DefinitionCount(), 1u);
            EXPECT_EQ(table->FirstDef()->Opcode(), kMemInit);
            EXPECT_EQ(table->FirstDef()->GetBlock(), cfg->EntryBlock());
        }
        EXPECT_EQ(sample->GetDstValue(), cfg->FindVReg(0, 0)) << "writes r0 itself";
    }
}

// A descriptor is loaded once per block: two samples of one resource share
// their loads, a sample in an if arm loads again; a resource and a sampler
// of the same id are loads of different tables.
TEST(FrontEndSampling, DescriptorLoadsAreSharedWithinABlock) {
    FrontEndHarness h;
    ASSERT_EQ(h.BuildStage(SamplingProgram("sample_resource(0)_sampler(0) r0, v0\n"
                                           "sample_resource(0)_sampler(0) r1, v0.yxzw\n"
                                           "if_logicalnz v0.x\n"
                                           "sample_resource(0)_sampler(0) r0, r1\n"
                                           "endif\n")),
              0);
    CFG* cfg = h.cfg();
    Block* body = Body(cfg);
    IRInst* first = FindOpcode(body, IrFetchTextureMap);
    IRInst* second = FindOpcode(body, IrFetchTextureMap, 1);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->GetOperand(2)->vreg, second->GetOperand(2)->vreg);
    EXPECT_EQ(first->GetOperand(3)->vreg, second->GetOperand(3)->vreg);
    EXPECT_NE(first->GetOperand(2)->vreg, first->GetOperand(3)->vreg);
    int loads = 0;
    IRInst* inArm = nullptr;
    for (Block* block = cfg->FirstBlock(); block; block = cfg->NextBlock(block)) {
        for (IRInst* inst : Insts(block)) {
            loads += inst->Opcode() == kCbLoad;
            if (inst->Opcode() == IrFetchTextureMap && block != body) inArm = inst;
        }
    }
    ASSERT_NE(inArm, nullptr);
    EXPECT_NE(inArm->GetOperand(2)->vreg, first->GetOperand(2)->vreg);
    EXPECT_EQ(inArm->GetOperand(2)->vreg->FirstDef()->GetBlock(), inArm->GetBlock());
    EXPECT_EQ(loads, 4);
}

// A destination that does not take all four components, or saturates,
// reads them from a temporary the instruction fills whole.
TEST(FrontEndSampling, PartialDestinationsMoveFromAWholeResult) {
    FrontEndHarness h;
    ASSERT_EQ(h.BuildStage(SamplingProgram("mov r0, v0\nsample_resource(0)_sampler(0) r0.x_z_, v0\n")), 0);
    Block* body = Body(h.cfg());
    IRInst* sample = FindOpcode(body, IrFetchTextureMap);
    ASSERT_NE(sample, nullptr);
    EXPECT_EQ(WriteMaskLetters(sample->GetOperand(0)->component), "wwww");
    EXPECT_NE(sample->GetDstValue(), h.cfg()->FindVReg(0, 0));
    auto* move = static_cast<IRInst*>(sample->next);
    ASSERT_EQ(move->Opcode(), IrMovFloat);
    EXPECT_EQ(move->GetDstValue(), h.cfg()->FindVReg(0, 0));
    EXPECT_EQ(WriteMaskLetters(move->GetOperand(0)->component), "wDwD");
    EXPECT_EQ(move->GetOperand(1)->vreg, sample->GetDstValue());
}

// An undeclared resource is a malformed program unless the option asks for
// zeros (a move of 0, no sample); the control word's status bits and a
// range whose descriptors are given by its index operands have no form here
// yet: not supported.
TEST(FrontEndSampling, UndeclaredAndUnbuiltForms) {
    {
        FrontEndHarness h;
        EXPECT_EQ(h.BuildStage(SamplingProgram("sample_resource(5)_sampler(0) r0, v0\n")),
                  CompilerBase::kErrorUnsupportedConstruct);
        EXPECT_EQ(h.compiler()->ErrorValue(), 5);
    }
    {
        FrontEndHarness h;
        h.compiler()->SetCurrentStage(1);
        h.compiler()->SetOption(78);
        ASSERT_EQ(h.BuildStage(SamplingProgram("sample_resource(5)_sampler(0) r0, v0\n")), 0);
        EXPECT_EQ(FindOpcode(Body(h.cfg()), IrFetchTextureMap), nullptr);
        EXPECT_EQ(FindOpcode(Body(h.cfg()), kCbLoad), nullptr);
    }
    for (const char* body : {"sample_resource(0)_sampler(0)_control(0x20) r0, v0\n",
                             "sample_resource(0)_sampler(0)_indexed(2)_control(0x400) r0, v0, v0.x, v0.y\n"}) {
        FrontEndHarness h;
        EXPECT_EQ(h.BuildStage(SamplingProgram(body)), CompilerBase::kErrorNotSupported) << body;
    }
}

// The words after the token: the control word's gathered component,
// coordinate mode and level-of-detail clamp become the instruction's
// sampling controls (a load's mode is unnormalized), the immediate texel
// offsets (the IL's half texels, as unsigned bytes) and the implicit-level gather
// its sampling state, with the sampler and the descriptors it reads.
TEST(FrontEndSampling, ControlWordsAndOffsetsReachTheInstruction) {
    struct Case {
        const char* body;
        int32_t opcode;
        uint32_t controls;
        uint16_t words[8];
        uint32_t sampler;
        uint8_t samplerLoaded;
    };
    const Case cases[] = {
        {"sample_resource(0)_sampler(3)_aoffimmi(2,-4,6) r0, v0\n", 88, 0x0, {1, 1, 0, 0, 2, 0xFC, 6, 0}, 3, 1},
        {"fetch4_resource(0)_sampler(1)_control(0x1) r0, v0\n", 249, 0x1, {1, 1, 0, 0, 0, 0, 0, 0}, 1, 1},
        {"fetch4_resource(0)_sampler(1)_control(0x1002) r0, v0\n", 249, 0x2, {1, 1, 0, 1, 0, 0, 0, 0}, 1, 1},
        {"sample_c_resource(0)_sampler(1)_control(0x48) r0, v0, v0.z\n", 479, 0x44, {1, 1, 0, 0, 0, 0, 0, 0}, 1, 1},
        {"load_resource(1)_aoffimmi(-2,4,0) r0, v0\n", 216, 0x4, {1, 1, 0, 0, 0xFE, 4, 0, 0}, 0, 0},
    };
    for (const Case& c : cases) {
        FrontEndHarness h;
        ASSERT_EQ(h.BuildStage(SamplingProgram(c.body)), 0) << c.body;
        IRInst* sample = FindOpcode(Body(h.cfg()), c.opcode);
        ASSERT_NE(sample, nullptr) << c.body;
        EXPECT_EQ(sample->SamplingControl(), c.controls) << c.body;
        const OpcodeInfo::SamplingState* state = OpcodeInfo::GetSamplingState(sample);
        ASSERT_NE(state, nullptr);
        for (int i = 0; i < 8; ++i) EXPECT_EQ(state->words[i], c.words[i]) << c.body << " word " << i;
        EXPECT_EQ(state->sampler, c.sampler) << c.body;
        EXPECT_EQ(state->resourceLoaded, 1u);
        EXPECT_EQ(state->samplerLoaded, c.samplerLoaded) << c.body;
    }
}

} // namespace

namespace {

std::string QueryProgram(const std::string& body) {
    return "il_ps_2_0\ndcl_input_generic_interp(linear) v0\ndcl_output_generic o0\n"
           "dcl_resource_id(0)_type(1d)_fmtx(float)_fmty(float)_fmtz(float)_fmtw(float)\n"
           "dcl_resource_id(1)_type(2d)_fmtx(uint)_fmty(uint)_fmtz(uint)_fmtw(uint)\n"
           "dcl_resource_id(2)_type(buffer)_fmtx(float)_fmty(float)_fmtz(float)_fmtw(float)\n"
           "dcl_resource_id(3)_type(3d)_fmtx(float)_fmty(float)_fmtz(float)_fmtw(float)\n" +
           body + "mov o0, r0\nendmain\nend\n";
}

int CountOpcode(Block* block, int32_t opcode) {
    int count = 0;
    for (IRInst* inst : Insts(block)) count += inst->Opcode() == opcode;
    return count;
}

// resinfo is the size query at the copied level: its result selector names
// no component past a 1D or 2D resource's sizes, and unless the result is
// unsigned the sizes and the level count become floats; an undeclared
// resource answers zeros, a buffer has no form here.
TEST(FrontEndSampling, ResourceInfoQueriesTheSizeAtALevel) {
    constexpr int32_t kGetResource = 245;
    constexpr int32_t kIntToFloat = 191;
    struct Case {
        const char* body;
        int32_t code;
        int conversions;
        uint32_t selectors; // the query's result selector word
    };
    const Case cases[] = {
        {"resinfo_resource(0) r0, v0.x\n", 0, 2, 0x03020500u},
        {"resinfo_resource(3) r0, v0.x\n", 0, 4, 0x03020100u},
        {"resinfo_resource(1)_uint r0, v0.x\n", 0, 0, 0x03050100u},
        {"resinfo_resource(7) r0, v0.x\n", 0, -1, 0},
        {"resinfo_resource(2) r0, v0.x\n", CompilerBase::kErrorNotSupported, 0, 0},
    };
    for (const Case& c : cases) {
        FrontEndHarness h;
        ASSERT_EQ(h.BuildStage(QueryProgram(c.body)), c.code) << c.body;
        if (c.code != 0) continue;
        Block* body = Body(h.cfg());
        IRInst* query = FindOpcode(body, kGetResource);
        if (c.conversions < 0) {
            EXPECT_EQ(query, nullptr) << c.body;
            continue;
        }
        ASSERT_NE(query, nullptr) << c.body;
        EXPECT_EQ(query->KindData(8), c.selectors) << c.body;
        EXPECT_EQ(CountOpcode(body, kIntToFloat), c.conversions) << c.body;
        // The level: x of the copied source.
        EXPECT_EQ(query->GetOperand(1)->component, 0u) << c.body;
        EXPECT_EQ(query->GetOperand(1)->vreg->FirstDef()->Opcode(), IrMovFloat);
    }
}

// A gather of integer texels starts half a texel back: by the reciprocal of
// level 0's size for normalized coordinates, by half a texel for
// unnormalized ones (the control word's mode); a gather of floats does not.
TEST(FrontEndSampling, IntegerGathersStartHalfATexelBack) {
    constexpr int32_t kGetResource = 245;
    constexpr int32_t kRecipIEEE = 58;
    constexpr int32_t kMulAddFloat = 19;
    struct Case {
        const char* body;
        int queries;
        int reciprocals;
        int multiplyAdds;
        int adds;
    };
    const Case cases[] = {
        {"fetch4_resource(1)_sampler(0) r0, v0\n", 1, 1, 1, 0},
        {"fetch4_resource(1)_sampler(0)_control(0x8) r0, v0\n", 0, 0, 0, 1},
        {"fetch4_resource(3)_sampler(0) r0, v0\n", 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        FrontEndHarness h;
        ASSERT_EQ(h.BuildStage(QueryProgram(c.body)), 0) << c.body;
        Block* body = Body(h.cfg());
        EXPECT_EQ(CountOpcode(body, kGetResource), c.queries) << c.body;
        EXPECT_EQ(CountOpcode(body, kRecipIEEE), c.reciprocals) << c.body;
        EXPECT_EQ(CountOpcode(body, kMulAddFloat), c.multiplyAdds) << c.body;
        EXPECT_EQ(CountOpcode(body, IrAddFloat), c.adds) << c.body;
        IRInst* gather = FindOpcode(body, 249);
        ASSERT_NE(gather, nullptr);
        EXPECT_EQ(gather->SamplingControl() >> 2, c.adds ? 1u : 0u) << c.body;
    }
}

} // namespace

namespace {

// sampleinfo counts a multisampled resource's samples (a float unless
// unsigned) and answers zeros for any other; bufinfo's count is divided by
// the stride only on a generation whose descriptors count bytes (chip 14,
// not chip 11); an indexed range has no form yet.
TEST(FrontEndSampling, SampleAndBufferInfoReadDescriptorFields) {
    constexpr int32_t kGetSampleInfo = 280;
    constexpr int32_t kGetBufferInfo = 282;
    constexpr int32_t kDivU32 = 667;
    constexpr int32_t kIntToFloat = 191;
    const std::string header = "il_ps_2_0\ndcl_input_generic_interp(constant) v0\ndcl_output_generic o0\n"
                               "dcl_resource_id(0)_type(2dmsaa)_fmtx(float)_fmty(float)_fmtz(float)_fmtw(float)\n"
                               "dcl_resource_id(1)_type(buffer)_fmtx(float)_fmty(float)_fmtz(float)_fmtw(float)\n"
                               "dcl_resource_id(2)_type(2d)_fmtx(float)_fmty(float)_fmtz(float)_fmtw(float)\n";
    struct Case {
        const char* body;
        uint32_t chip;
        int32_t code;
        int queries; // of the case's query opcode
        int32_t queryOpcode;
        int divisions;
        int conversions;
    };
    const Case cases[] = {
        {"sampleinfo_resource(0) r0\n", 14, 0, 1, kGetSampleInfo, 0, 1},
        {"sampleinfo_resource(0)_uint r0\n", 14, 0, 1, kGetSampleInfo, 0, 0},
        {"sampleinfo_resource(2) r0\n", 14, 0, 0, kGetSampleInfo, 0, 0},
        {"bufinfo_resource(1) r0\n", 11, 0, 1, kGetBufferInfo, 0, 0},
        {"bufinfo_resource(1) r0\n", 14, 0, 2, kGetBufferInfo, 1, 0},
        {"bufinfo_resource(1)_indexed r0, v0.x, v0.y\n", 14, CompilerBase::kErrorNotSupported, 0, kGetBufferInfo, 0, 0},
    };
    for (const Case& c : cases) {
        FrontEndHarness h(false, c.chip);
        ASSERT_EQ(h.BuildStage(header + c.body + "mov o0, r0\nendmain\nend\n"), c.code) << c.body << c.chip;
        if (c.code != 0) continue;
        Block* body = Body(h.cfg());
        EXPECT_EQ(CountOpcode(body, c.queryOpcode), c.queries) << c.body << c.chip;
        EXPECT_EQ(CountOpcode(body, kDivU32), c.divisions) << c.body << c.chip;
        EXPECT_EQ(CountOpcode(body, kIntToFloat), c.conversions) << c.body << c.chip;
        if (IRInst* count = FindOpcode(body, c.queryOpcode)) {
            // The resource it asks of: 0 in a texture query's count word,
            // 1 in a buffer query's.
            EXPECT_EQ(c.queryOpcode == kGetSampleInfo ? count->KindData(0) : count->KindData(3),
                      c.queryOpcode == kGetSampleInfo ? 0u : 1u)
                << c.body;
            // The count's field: a sample count from dword 3, an element
            // count from dword 2.
            EXPECT_EQ(count->DescriptorField(), c.queryOpcode == kGetSampleInfo ? 0x041030u : 0x200020u) << c.body;
        }
    }
}

} // namespace
