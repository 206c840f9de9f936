#include "InterfaceHarness.h"

#include <gtest/gtest.h>

using namespace sc;

namespace {

constexpr uint32_t kStageDomain = 5;
constexpr uint32_t kTypeEP = 6;

// A domain shader of two body blocks between its entry and exit, with or
// without a position export of its own.
struct Domain {
    explicit Domain(bool position, uint32_t chip = 11) : s(chip, kStageDomain) {
        CFG* cfg = s.cfg();
        first = cfg->NewBlockAfter(cfg->EntryBlock());
        second = cfg->NewBlockAfter(first);
        cfg->EntryBlock()->AddSuccessor(first);
        first->AddSuccessor(second);
        second->AddSuccessor(cfg->ExitBlock());
        IRInst* work = IRInst::CreateUnary(IrMovFloat, cfg->FindOrCreateVReg(0, 1, 0), IRInst::kWriteAll,
                                           cfg->FindOrCreateVReg(0, 2, 0), IRInst::kIdentitySwizzle, s.h.compiler());
        cfg->AppendInst(work, first);
        if (position) s.Export(kTypeEP, 0, {Word(1, 0, 0), 0, 0, 0}, IRInst::kWriteAll, 1);
    }
    Block* first;
    Block* second;
    StageInterface s;
};

// The body runs under an if on the patch's data-share word; its then arm
// writes a NaN position.
TEST(DomainPatchCulling, TheBodyRunsOnlyForALivePatch) {
    for (bool position : {true, false}) {
        Domain d(position);
        CFG* cfg = d.s.cfg();
        d.s.hw()->CullPatchByLdsWord(d.s.h.compiler());
        const char* fault = nullptr;
        EXPECT_TRUE(cfg->Verify(false, &fault)) << (fault ? fault : "");
        const std::string graph = d.s.h.Describe();
        // Entry literals, then the test block.
        const size_t test = graph.find(" SIMPLE");
        EXPECT_EQ(graph.substr(test, graph.find(" IF_HEADER") - test),
                  " SIMPLE(CbLoad,MovFloat,MovFloat,CbLoad,MulInt24,CbLoad,AddInt,MulAddInt24,LDSRead,SetNEInt)")
            << position;
        Block* header = cfg->NextBlock(cfg->NextBlock(cfg->EntryBlock()));
        ASSERT_TRUE(header->IsIfHeader());
        Block* culled = header->ThenBlock();
        EXPECT_EQ(header->ElseBlock(), d.first);
        EXPECT_EQ(header->Condition()->KindData(0), 6u);
        EXPECT_EQ(cfg->NextBlock(header), culled);
        EXPECT_EQ(cfg->NextBlock(d.second), header->Footer());
        EXPECT_EQ(cfg->NextBlock(header->Footer()), cfg->ExitBlock());
        EXPECT_EQ(d.second->SuccessorCount(), 1u);
        EXPECT_EQ(d.second->Successor(0), header->Footer());
        EXPECT_EQ(culled->Successor(0), header->Footer());
        // Without a position of its own the body writes the NaN at its
        // end, into the value of the position export that write makes,
        // marked as added.
        IRInst* nan = position ? culled->FirstInstruction() : d.second->LastInstruction();
        ASSERT_NE(nan, nullptr);
        IRInst* exported = cfg->Export(CFG::kPositionExport);
        ASSERT_NE(exported, nullptr);
        if (position)
            EXPECT_EQ(nan->GetOperand(0)->regType, 6);
        else
            EXPECT_EQ(nan->GetOperand(0)->vreg, exported->GetOperand(1)->vreg);
        uint32_t values[4] = {};
        ASSERT_TRUE(nan->LiteralComponents(1, 0, values, 4));
        EXPECT_EQ(values[3], 0xFFE00000u);
        if (!position) {
            EXPECT_EQ(culled->FirstInstruction(), nullptr);
            EXPECT_EQ(exported->GetOperand(0)->regType, 6);
            EXPECT_EQ(exported->GetBlock(), cfg->ExitBlock());
            EXPECT_TRUE(nan->Flags() & (1u << 1));
        }
    }
}

// Address: cb[2].x x 16 + cb[1].y + patch index x cb[1].x, the index
// masked on the newest generation or when the record asks.
TEST(DomainPatchCulling, PatchAddress) {
    struct Case {
        uint32_t chip;
        uint32_t flags;
        int32_t indexOpcode;
    };
    for (Case c :
         {Case{11, 0, IrMovFloat}, Case{11, 0x8, IrAndInt}, Case{11, 0x1000, IrAndInt}, Case{16, 0, IrAndInt}}) {
        Domain d(true, c.chip);
        ShaderInput input{};
        CompileParams params{};
        params.flags = c.flags;
        input.params = &params;
        d.s.h.compiler()->SetStageEntry(kStageDomain, &input);
        Block* block = d.first;
        VRegInfo* address = d.s.hw()->ComputePatchLdsAddress(d.s.h.compiler(), block);
        IRInst* sum = block->LastInstruction();
        ASSERT_EQ(sum->Opcode(), IrAddInt);
        EXPECT_EQ(sum->GetOperand(1)->vreg, address);
        EXPECT_EQ(sum->GetOperand(1)->component, 0x01010101u) << "cb[1].y";
        IRInst* scaled = static_cast<IRInst*>(sum->prev->prev);
        ASSERT_EQ(scaled->Opcode(), IrMulInt24);
        EXPECT_EQ(sum->GetOperand(2)->vreg, scaled->GetOperand(0)->vreg);
        EXPECT_EQ(scaled->GetOperand(2)->component, 0u) << "cb[1].x";
        IRInst* load = static_cast<IRInst*>(scaled->prev);
        uint32_t values[4] = {};
        ASSERT_TRUE(load->LiteralComponents(2, 0, values, 4));
        EXPECT_EQ(values[0], 1u);
        EXPECT_EQ(load->GetOperand(1)->regNum, 4103);
        IRInst* index = static_cast<IRInst*>(load->prev);
        EXPECT_EQ(index->Opcode(), c.indexOpcode) << c.chip << " " << c.flags;
        EXPECT_EQ(index->GetOperand(1)->regType, 34);
        EXPECT_EQ(index->GetOperand(1)->component, 0x02020202u);
        if (c.indexOpcode == IrAndInt) {
            ASSERT_TRUE(index->LiteralComponents(2, 0, values, 4));
            EXPECT_EQ(values[0], 0x7FFFFFFFu);
        }
    }
}

} // namespace

namespace {

// Stage finalisation (on the front-end path) culls a domain shader's
// patches only under option 168: with it clear the graph keeps no test of
// the data-share word.
TEST(DomainPatchCulling, OnlyUnderItsOption) {
    for (bool option : {false, true}) {
        FrontEndHarness h(false, 11);
        // The options of the domain stage.
        h.compiler()->SetCurrentStage(kStageDomain);
        h.compiler()->ClearOption(178);
        if (option)
            h.compiler()->SetOption(168);
        else
            h.compiler()->ClearOption(168);
        h.compiler()->InitialiseControl();
        ASSERT_EQ(h.BuildStage("il_ds_2_0\ndcl_output_position o0\nmov o0, vDomain.xyzx\nendmain\nend\n"), 0);
        const std::string graph = h.Describe();
        EXPECT_EQ(graph.find("LDSRead") != std::string::npos, option) << graph;
        EXPECT_EQ(graph.find("IF_HEADER") != std::string::npos, option) << graph;
    }
}

} // namespace
