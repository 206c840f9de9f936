// Patch reads on the front-end path: a domain shader's control points and
// patch constants and a hull shader's input control points are read at the
// addresses the direct path uses, from the off-chip buffer in one scratch
// load or from the data share one component at a time, once per element
// and block.
#include "FrontEndHarness.h"

#include "frontend/IROpcodes.h"
#include "frontend/VRegInfo.h"
#include "session/CompilerInterface.h"

#include <gtest/gtest.h>

using namespace sc;

namespace {

constexpr int32_t kTypeDataShare = 85;
constexpr int32_t kTypeOffchip = 77;

std::string DomainProgram(const std::string& body) {
    return "il_ds_2_0\ndcl_output_generic o0\n" + body + "endmain\nend\n";
}

uint32_t ConstantOf(const IRInst* inst, int32_t n) {
    uint32_t value = 0xDEADBEEFu;
    EXPECT_TRUE(inst->ReadsConstant(n, inst->GetOperand(0)->component, &value));
    return value;
}

// The instruction that writes a source's value in the graph.
const IRInst* WriterOf(CFG* cfg, const IRInst* reader, int32_t n) {
    const VRegInfo* value = reader->GetOperand(n)->vreg;
    for (Block* block = cfg->FirstBlock(); block; block = cfg->NextBlock(block))
        for (IRInst* inst = block->FirstInstruction(); inst && inst != block->ExitMarker();
             inst = static_cast<IRInst*>(inst->next))
            if (inst != reader && inst->GetDstValue() == value) return inst;
    return nullptr;
}

// On-chip a read is four data-share reads at the element's address and the
// next three dwords, each writing its own component of one value; a second
// read of the element in the same block reads the same value. Off-chip
// (modes 1 and 2) it is one scratch load of the off-chip buffer per
// element, and the relative patch is masked to its low 31 bits.
TEST(FrontEndPatchReads, DomainReadsTakeTheModesRoad) {
    const char* const body = "add r0, vicp[1][2], vicp[1][2]\nmov o0, vpc3\nmov o0, r0\n";
    {
        FrontEndHarness h;
        ASSERT_EQ(h.BuildStage(DomainProgram(body)), 0);
        EXPECT_TRUE(InstructionsOf(h.cfg(), IrScratchLoad).empty());
        const std::vector<IRInst*> reads = InstructionsOf(h.cfg(), IrLDSRead);
        ASSERT_EQ(reads.size(), 8u);
        for (size_t i = 0; i < reads.size(); ++i) {
            EXPECT_EQ(reads[i]->GetOperand(2)->vreg->RegType(), kTypeDataShare);
            const char* const masks[4] = {"wDDD", "DwDD", "DDwD", "DDDw"};
            EXPECT_EQ(WriteMaskLetters(reads[i]->GetOperand(0)->component), masks[i % 4]) << "read " << i;
            // Each component's address adds its dword to the element's.
            const IRInst* at = WriterOf(h.cfg(), reads[i], 1);
            ASSERT_NE(at, nullptr);
            EXPECT_EQ(at->Opcode(), IrAddInt);
            EXPECT_EQ(ConstantOf(at, 2), 4 * (i % 4));
            // The four reads fill one value.
            EXPECT_EQ(reads[i]->GetOperand(0)->vreg, reads[i - i % 4]->GetOperand(0)->vreg);
        }
        // The add reads the one value twice.
        const std::vector<IRInst*> adds = InstructionsOf(h.cfg(), IrAddFloat);
        ASSERT_EQ(adds.size(), 1u);
        EXPECT_EQ(adds[0]->GetOperand(1)->vreg, adds[0]->GetOperand(2)->vreg);
        // The layout buffer is loaded twice (elements 0 and 1) for every
        // read, and on-chip the relative patch is read whole.
        size_t layoutLoads = 0;
        for (const IRInst* load : InstructionsOf(h.cfg(), IrCbLoad))
            if (load->GetOperand(1)->vreg && load->GetOperand(1)->vreg->RegNum() == 4103) ++layoutLoads;
        EXPECT_EQ(layoutLoads, 2u);
        EXPECT_TRUE(InstructionsOf(h.cfg(), IrAndInt).empty());
    }
    for (uint32_t flags : {8u, 0x1000u}) {
        FrontEndHarness h;
        CompileParams params{};
        params.flags = flags;
        ShaderInput input{};
        input.params = &params;
        h.compiler()->SetStageEntry(kStageDomain, &input);
        ASSERT_EQ(h.BuildStage(DomainProgram(body)), 0) << flags;
        EXPECT_TRUE(InstructionsOf(h.cfg(), IrLDSRead).empty()) << flags;
        // One load of the whole element from the off-chip buffer, at a copy
        // of its address made just before it.
        const std::vector<IRInst*> loads = InstructionsOf(h.cfg(), IrScratchLoad);
        ASSERT_EQ(loads.size(), 2u) << flags;
        for (const IRInst* load : loads) {
            EXPECT_EQ(WriteMaskLetters(load->GetOperand(0)->component), "wwww") << flags;
            EXPECT_EQ(load->GetOperand(1)->vreg->RegType(), kTypeOffchip) << flags;
            const IRInst* copy = WriterOf(h.cfg(), load, 2);
            ASSERT_NE(copy, nullptr) << flags;
            EXPECT_EQ(copy->Opcode(), IrMovFloat) << flags;
            EXPECT_EQ(copy->next, load) << flags;
        }
        EXPECT_FALSE(InstructionsOf(h.cfg(), IrAndInt).empty()) << flags;
    }
}

// A control point is at i * stride + 16 j + the patch's base: the multiply
// takes the point's number, the add its attribute's bytes; a patch constant
// is at 16 j + the constants' base.
TEST(FrontEndPatchReads, AddressesCountPointsAndAttributes) {
    FrontEndHarness h;
    ASSERT_EQ(h.BuildStage(DomainProgram("mov o0, vicp[3][5]\nmov o0, vpc7\n")), 0);
    const std::vector<IRInst*> muls = InstructionsOf(h.cfg(), IrMulInt24);
    // Two of the patch set-up (points and constants), one of the point.
    ASSERT_EQ(muls.size(), 3u);
    EXPECT_EQ(ConstantOf(muls[2], 1), 3u);
    std::vector<uint32_t> offsets;
    for (const IRInst* add : InstructionsOf(h.cfg(), IrAddInt)) {
        uint32_t value = 0;
        if (add->ReadsConstant(2, add->GetOperand(0)->component, &value)) offsets.push_back(value);
    }
    // The point's attribute, its four dwords, the constant's bytes, their
    // four dwords.
    EXPECT_EQ(offsets, (std::vector<uint32_t>{80, 0, 4, 8, 12, 112, 0, 4, 8, 12}));
}

// A hull shader reads its input control points from the data share, at the
// input stride of layout element 0 and its patch's base (the patch's
// index, bits 0-7 of the wave's second input, times the declared points'
// size); a vertex or attribute past the 32 a patch can have is malformed.
TEST(FrontEndPatchReads, HullInputControlPointsAreReadFromTheDataShare) {
    FrontEndHarness h;
    ASSERT_EQ(h.BuildStage("il_hs_2_0\ndcl_num_icp 3\ndcl_num_ocp 3\nhs_cp_phase\n"
                           "mov r0, vicp[2][1]\nendphase\nendmain\nend\n"),
              0);
    EXPECT_EQ(InstructionsOf(h.cfg(), IrLDSRead).size(), 4u);
    EXPECT_EQ(InstructionsOf(h.cfg(), IrScratchLoad).size(), 0u);
    const std::vector<IRInst*> muls = InstructionsOf(h.cfg(), IrMulInt24);
    ASSERT_EQ(muls.size(), 3u);
    EXPECT_EQ(ConstantOf(muls[0], 2), 3u); // the declared input control points
    EXPECT_EQ(ConstantOf(muls[2], 1), 2u);
    struct Edge {
        const char* read;
        int32_t result;
    };
    const Edge edges[] = {
        {"vicp[31][31]", 0},
        {"vicp[32][0]", CompilerBase::kErrorMalformedIL},
        {"vicp[0][32]", CompilerBase::kErrorMalformedIL},
    };
    for (const Edge& e : edges) {
        FrontEndHarness edge;
        EXPECT_EQ(edge.BuildStage(DomainProgram(std::string("mov o0, ") + e.read + "\n")), e.result) << e.read;
    }
}

} // namespace
