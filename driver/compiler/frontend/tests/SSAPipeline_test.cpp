#include "FrontEndHarness.h"

#include "frontend/IROpcodes.h"
#include "frontend/VRegInfo.h"

#include <gtest/gtest.h>

#include <string>

using namespace sc;

namespace {

constexpr int32_t kTypeR = 0;

// The phis of the graph as "block kind:register number" in list order,
// each with its source count, e.g. "IF_FOOTER:r0/2".
std::string DescribePhis(CFG* cfg) {
    std::string out;
    for (Block* block = cfg->FirstBlock(); block; block = cfg->NextBlock(block))
        for (IRInst* inst = block->FirstInstruction(); inst && inst != block->ExitMarker();
             inst = static_cast<IRInst*>(inst->next)) {
            if (inst->Opcode() != IrPhi) continue;
            const VRegInfo* reg = inst->GetDstValue();
            if (!out.empty()) out += ' ';
            out += std::string(block->KindName()) + ":" + (reg->RegType() == kTypeR ? "r" : "t") +
                   std::to_string(reg->RegNum()) + "/" + std::to_string(inst->OperandCount());
        }
    return out;
}

// Every phi is a definition of its register and each of its sources a use;
// it stands before the block's other instructions, with one source per
// predecessor.
void ExpectPhisWellFormed(CFG* cfg) {
    for (Block* block = cfg->FirstBlock(); block; block = cfg->NextBlock(block)) {
        bool pastPhis = false;
        for (IRInst* inst = block->FirstInstruction(); inst && inst != block->ExitMarker();
             inst = static_cast<IRInst*>(inst->next)) {
            if (inst->Opcode() != IrPhi) {
                pastPhis = true;
                continue;
            }
            EXPECT_FALSE(pastPhis) << block->KindName();
            EXPECT_EQ(static_cast<uint32_t>(inst->OperandCount()), block->PredecessorCount()) << block->KindName();
            VRegInfo* reg = inst->GetDstValue();
            ASSERT_NE(reg, nullptr);
            EXPECT_TRUE(reg->HasUse(inst));
            ArenaVector<IRInst*> defs(cfg->GetCompiler()->EnsureArena(CompileSession::kArenaScratch));
            reg->CopyDefinitions(&defs);
            bool found = false;
            for (IRInst* def : defs) found |= def == inst;
            EXPECT_TRUE(found);
            EXPECT_NE(block->Flags() & Block::kFlagPhisInserted, 0u);
        }
    }
}

std::string PixelProgram(const std::string& body) {
    return "il_ps_2_0\ndcl_input_generic_interp(linear) v0\ndcl_output_generic o0\n"
           "dcl_literal l0, 0x3F000000, 0x3F800000, 0x00000000, 0x40000000\n" +
           body + "endmain\nend\n";
}

// Phis go exactly where definitions of one register meet: the join of an
// if whose arm redefines it, a loop header for a register its body
// redefines; none for a register defined once, or (with liveness) for a
// temporary nothing reads after the join.
TEST(SSAPipeline, PhisAtTheJoinsOfEachRegistersDefinitions) {
    struct Case {
        const char* what;
        bool liveness;
        const char* body;
        const char* phis;
    };
    const Case cases[] = {
        {"straight line", false, "mov r0, v0\nadd r0, r0, l0\nmov o0, r0\n", ""},
        {"redefined in the then arm", false,
         "mov r0, v0\nmov r1, l0\nif_logicalnz r0.x\nadd r0, r0, l0\nendif\nmov o0, r0\n", "IF_FOOTER:r0/2"},
        {"both arms", false, "mov r0, v0\nif_logicalnz r0.x\nadd r1, r0, l0\nelse\nmax r1, r0, l0\nendif\nmov o0, r1\n",
         "IF_FOOTER:r1/2"},
        {"dead after the join, without liveness", false,
         "mov r0, v0\nmov r2, v0\nif_logicalnz r0.x\nadd r2, r0, l0\nmov o0, r2\nendif\nmov o0, r0\n",
         "IF_FOOTER:r2/2"},
        {"dead after the join, with liveness", true,
         "mov r0, v0\nmov r2, v0\nif_logicalnz r0.x\nadd r2, r0, l0\nmov o0, r2\nendif\nmov o0, r0\n", ""},
        {"live after the join, with liveness", true,
         "mov r0, v0\nif_logicalnz r0.x\nadd r0, r0, l0\nendif\nmov o0, r0\n", "IF_FOOTER:r0/2"},
    };
    for (const Case& c : cases) {
        FrontEndHarness h;
        ASSERT_EQ(h.BuildStage(PixelProgram(c.body)), 0) << c.what;
        if (c.liveness)
            h.compiler()->SetOption(76);
        else
            h.compiler()->ClearOption(76);
        const int32_t code = h.compiler()->RunGuarded([&] {
            if (c.liveness) h.cfg()->ComputeLiveness();
            h.cfg()->RunSSAPipeline();
        });
        ASSERT_EQ(code, 0) << c.what;
        // The output register o0 is written in several places too; only
        // temporaries are compared here.
        std::string phis = DescribePhis(h.cfg());
        std::string temps;
        for (size_t at = 0; at < phis.size();) {
            size_t end = phis.find(' ', at);
            if (end == std::string::npos) end = phis.size();
            const std::string entry = phis.substr(at, end - at);
            if (entry.find(":r") != std::string::npos) temps += (temps.empty() ? "" : " ") + entry;
            at = end + 1;
        }
        EXPECT_EQ(temps, c.phis) << c.what << " (all phis: " << phis << ")";
        ExpectPhisWellFormed(h.cfg());
        const char* fault = "";
        EXPECT_TRUE(h.cfg()->Verify(true, &fault)) << c.what << ": " << fault;
        // The exit and every block that dominates it run on every path.
        for (Block* b = h.cfg()->ExitBlock(); b; b = b->ImmediateDominator()) {
            EXPECT_NE(b->Flags() & Block::kFlagAlwaysExecuted, 0u) << c.what;
            if (b == h.cfg()->EntryBlock()) break;
        }
    }
}

} // namespace
