#include "FrontEndHarness.h"

#include "frontend/IROpcodes.h"
#include "frontend/Literals.h"
#include "frontend/VRegInfo.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

using namespace sc;

namespace {

std::string PixelShader(const std::string& body) { return "il_ps_2_0\n" + body + "endmain\nend\n"; }

// Runs the graph for one lane from the entry block: moves, adds, maxima,
// integer equality tests and literal loads on four components, ifs by their flag tests, loops by
// their edges; a return that is still in the graph ends the run. Answers
// the temporaries of IL numbers 0-9 as the run leaves them (x of each),
// or "hung" when the run does not end.
struct LaneRun {
    std::map<const VRegInfo*, std::array<uint32_t, 4>> values;

    uint32_t Read(const IRInst* inst, int32_t i, int32_t channel) {
        const Operand* operand = inst->GetOperand(i);
        const uint8_t component = inst->SwizzleComponent(i, channel);
        return values[operand->vreg][component > 3 ? 0 : component];
    }
    static float AsFloat(uint32_t bits) {
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }
    static uint32_t AsBits(float f) {
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        return bits;
    }
    void Execute(const IRInst* inst) {
        std::array<uint32_t, 4> result{};
        uint64_t words[4];
        for (int32_t c = 0; c < 4; ++c) {
            switch (inst->Opcode()) {
            case IrLoadConst:
                ASSERT_TRUE(Literals::Components(inst, words));
                result[c] = Literals::Value(words[c]);
                break;
            case IrMovFloat: result[c] = Read(inst, 1, c); break;
            case IrAddFloat: result[c] = AsBits(AsFloat(Read(inst, 1, c)) + AsFloat(Read(inst, 2, c))); break;
            case IrMaxFloat: result[c] = AsBits(std::max(AsFloat(Read(inst, 1, c)), AsFloat(Read(inst, 2, c)))); break;
            case IrSetEInt: result[c] = Read(inst, 1, c) == Read(inst, 2, c) ? 0xFFFFFFFFu : 0u; break;
            default: return; // exports and the like change no temporary
            }
        }
        if (!inst->HasDestination()) return;
        const Operand* dst = inst->GetOperand(0);
        for (int32_t c = 0; c < 4; ++c)
            if (((dst->component >> (8 * c)) & 0xFFu) == 'w') values[dst->vreg][c] = result[c];
    }
    std::string Run(CFG* cfg, const std::array<uint32_t, 4>& inputs) {
        for (uint32_t i = 0; i < cfg->VRegCount(); ++i) {
            VRegInfo* reg = cfg->VRegAt(i);
            if (reg->RegType() == 0 && reg->RegNum() >= 0 && reg->RegNum() < 4)
                values[reg] = {inputs[reg->RegNum()], 0, 0, 0};
        }
        Block* block = cfg->EntryBlock();
        for (int32_t steps = 0; block && !block->IsExit(); ++steps) {
            if (steps > 10000) return "hung";
            for (IRInst* inst = block->FirstInstruction(); inst && inst != block->ExitMarker();
                 inst = static_cast<IRInst*>(inst->next)) {
                if (inst->Opcode() == IrDynamicReturn) return Temporaries(cfg);
                if (inst->Opcode() != IrCmp1D) Execute(inst);
            }
            if (block->IsIfHeader()) {
                const uint32_t bits = Read(block->Condition(), 1, 0);
                const bool thenRuns = block->Condition()->KindData(0) == 6 ? bits == 0 : bits != 0;
                block = thenRuns ? block->ThenBlock() : block->Successor(1);
            } else {
                block = block->SuccessorCount() > 0 ? block->Successor(0) : nullptr;
            }
        }
        return Temporaries(cfg);
    }
    std::string Temporaries(CFG* cfg) {
        std::string out;
        for (int32_t n = 0; n < 10; ++n)
            if (VRegInfo* reg = cfg->FindVReg(0, n))
                out += "r" + std::to_string(n) + "=" + std::to_string(values[reg][0]) + " ";
        return out;
    }
};

// Plants a return after the first instruction of opcode `after`.
IRInst* PlantReturn(FrontEndHarness& h, int32_t opcode, int32_t after) {
    for (Block* b = h.cfg()->FirstBlock(); b; b = h.cfg()->NextBlock(b))
        for (IRInst* inst = b->FirstInstruction(); inst && inst != b->ExitMarker();
             inst = static_cast<IRInst*>(inst->next))
            if (inst->Opcode() == after) {
                IRInst* ret = IRInst::Create(opcode, h.compiler(), true);
                b->InsertInstAfter(inst, ret);
                h.cfg()->RegisterInstOperands(ret);
                h.cfg()->AddPendingTransfer(ret);
                return ret;
            }
    return nullptr;
}

bool HasOpcode(CFG* cfg, int32_t opcode) {
    for (Block* b = cfg->FirstBlock(); b; b = cfg->NextBlock(b))
        for (IRInst* inst = b->FirstInstruction(); inst && inst != b->ExitMarker();
             inst = static_cast<IRInst*>(inst->next))
            if (inst->Opcode() == opcode) return true;
    return false;
}

int32_t CountKind(CFG* cfg, Block::Kind kind) {
    int32_t count = 0;
    for (Block* b = cfg->FirstBlock(); b; b = cfg->NextBlock(b)) count += b->GetKind() == kind;
    return count;
}

// The pixel stage's option set as a compile builds it, with `cleared` off.
void PixelOptions(FrontEndHarness& h, int32_t cleared = -1) {
    h.compiler()->SetCurrentStage(1);
    h.compiler()->BuildStageOptions(nullptr);
    if (cleared >= 0) h.compiler()->ClearOption(static_cast<uint32_t>(cleared));
}

void ExpectNormal(FrontEndHarness& h, const char* what) {
    const char* fault = "";
    EXPECT_TRUE(h.cfg()->Verify(true, &fault)) << what << ": " << fault;
}

// The literal l0 = (1.0, 2.0, 0.0, 0.5) over which the programs below count.
const char* const kLiteral = "dcl_literal l0, 0x3F800000, 0x40000000, 0x00000000, 0x3F000000\n";

// Every input of r0-r3 as 0.0 or 1.0.
std::vector<std::array<uint32_t, 4>> EveryInput() {
    std::vector<std::array<uint32_t, 4>> inputs;
    for (uint32_t bits = 0; bits < 16; ++bits) {
        std::array<uint32_t, 4> in{};
        for (int32_t i = 0; i < 4; ++i) in[i] = (bits >> i) & 1 ? 0x3F800000u : 0u;
        inputs.push_back(in);
    }
    return inputs;
}

// A return planted after the max: where it lies in ifs and loops, the
// lowered graph leaves the same temporaries as a run that stops there,
// for every input, holds no return, and is in normal form; a loop it
// leaves gets a flag break.
TEST(ControlTransfers, ReturnsRunAsIfTheyStoppedTheLane) {
    struct Case {
        const char* what;
        const char* body;
        bool flagBreak;
    };
    const Case cases[] = {
        {"in an if in a loop",
         "mov r5, l0.z\nwhileloop\nif_logicalnz r0.x\nmax r6, r1, l0.x\nendif\nadd r5, r5, l0.x\n"
         "if_logicalnz r5.x\nif_logicalnz r1.x\nbreak\nendif\nendif\nmov r1, l0.x\nendloop\nmov r7, r5\n",
         true},
        {"directly in a loop, before a break",
         "mov r5, l0.z\nwhileloop\nmax r6, r1, l0.x\nadd r5, r5, l0.x\nbreak\nendloop\nmov r7, r5\n", false},
        {"in an if, no loop",
         "mov r5, l0.z\nif_logicalnz r0.x\nmax r6, r1, l0.x\nadd r5, r5, l0.x\nendif\nmov r7, r5\n", false},
        {"in a loop in an if",
         "mov r5, l0.z\nif_logicalnz r2.x\nwhileloop\nif_logicalnz r0.x\nmax r6, r1, l0.x\nendif\n"
         "add r5, r5, l0.x\nif_logicalnz r1.x\nbreak\nendif\nmov r1, l0.x\nendloop\nadd r5, r5, l0.y\nendif\n"
         "mov r7, r5\n",
         true},
        {"in nested loops, each broken by the flag",
         "mov r5, l0.z\nwhileloop\nwhileloop\nif_logicalnz r3.x\nmax r6, r1, l0.x\nendif\nadd r5, r5, l0.x\n"
         "if_logicalnz r1.x\nbreak\nendif\nmov r1, l0.x\nendloop\nadd r5, r5, l0.y\nif_logicalnz r0.x\nbreak\nendif\n"
         "mov r0, l0.x\nmov r3, l0.z\nendloop\nmov r7, r5\n",
         true},
    };
    for (const Case& c : cases) {
        FrontEndHarness original;
        ASSERT_EQ(original.BuildStage(PixelShader(std::string(kLiteral) + c.body)), 0) << c.what;
        ASSERT_TRUE(PlantReturn(original, IrDynamicReturn, IrMaxFloat)) << c.what;
        FrontEndHarness lowered;
        ASSERT_EQ(lowered.BuildStage(PixelShader(std::string(kLiteral) + c.body)), 0) << c.what;
        ASSERT_TRUE(PlantReturn(lowered, IrDynamicReturn, IrMaxFloat)) << c.what;
        ASSERT_EQ(lowered.compiler()->RunGuarded([&] { lowered.cfg()->LowerControlTransfers(); }), 0) << c.what;
        EXPECT_FALSE(HasOpcode(lowered.cfg(), IrDynamicReturn)) << c.what;
        EXPECT_EQ(lowered.cfg()->TransfersLowered(), 1) << c.what;
        EXPECT_EQ(lowered.cfg()->PendingTransferCount(), 0u) << c.what;
        ExpectNormal(lowered, c.what);
        bool flagBreak = false;
        for (Block* b = lowered.cfg()->FirstBlock(); b; b = lowered.cfg()->NextBlock(b))
            flagBreak |= b->IsLoopHeader() && b->FlagBreakBlock() != nullptr;
        EXPECT_EQ(flagBreak, c.flagBreak) << c.what;
        for (const auto& in : EveryInput()) {
            const std::string expected = LaneRun().Run(original.cfg(), in);
            ASSERT_NE(expected, "hung") << c.what;
            EXPECT_EQ(LaneRun().Run(lowered.cfg(), in), expected)
                << c.what << " with r0-r3 " << in[0] << " " << in[1] << " " << in[2] << " " << in[3];
        }
    }
}

// The graph check names a construct whose blocks do not name one another
// both ways: the faults a rewrite of ifs, loops and breaks could leave.
TEST(ControlTransfers, TheGraphCheckFindsBrokenConstructLinks) {
    struct Case {
        const char* fault;
        void (*plant)(Block* ifHeader, Block* loop, Block* brk);
    };
    const Case cases[] = {
        {"an if footer that names another header", [](Block* h, Block* l, Block*) { h->Footer()->SetHeader(l); }},
        {"an if header that does not lead to its then arm",
         [](Block* h, Block* l, Block*) { h->SetThenBlock(l->Footer()); }},
        {"a loop footer that names another header", [](Block* h, Block* l, Block*) { l->Footer()->SetHeader(h); }},
        {"a break or continue that names no loop", [](Block*, Block*, Block* b) { b->SetHeader(nullptr); }},
    };
    for (const Case& c : cases) {
        FrontEndHarness h;
        ASSERT_EQ(h.BuildStage(PixelShader("whileloop\nif_logicalnz r0.x\nbreak\nendif\nmov r1, r2\nendloop\n")), 0);
        Block *ifHeader = nullptr, *loop = nullptr, *brk = nullptr;
        for (Block* b = h.cfg()->FirstBlock(); b; b = h.cfg()->NextBlock(b)) {
            if (b->IsIfHeader()) ifHeader = b;
            if (b->IsLoopHeader()) loop = b;
            if (b->IsBreak()) brk = b;
        }
        ASSERT_TRUE(ifHeader && loop && brk);
        const char* fault = "";
        ASSERT_TRUE(h.cfg()->Verify(false, &fault)) << fault;
        c.plant(ifHeader, loop, brk);
        EXPECT_FALSE(h.cfg()->Verify(false, &fault)) << c.fault;
        EXPECT_STREQ(fault, c.fault);
    }
}

// The graph of a return in the then arm of an if in a loop: the rest of
// the arm, of the loop body and of the program runs under flag tests, and
// the loop breaks at the top of its body while the flag is set.
TEST(ControlTransfers, AReturnInALoopGuardsEveryConstructUpToTheEnd) {
    FrontEndHarness h;
    ASSERT_EQ(h.BuildStage(PixelShader("mov r3, r4\nwhileloop\nif_logicalnz r0.x\nmax r5, r6, r7\nmov r8, r9\nendif\n"
                                       "mov r1, r2\nendloop\nmov r3, r4\n")),
              0);
    ASSERT_TRUE(PlantReturn(h, IrDynamicReturn, IrMaxFloat));
    ASSERT_EQ(h.compiler()->RunGuarded([&] { h.cfg()->LowerControlTransfers(); }), 0);
    EXPECT_EQ(h.Describe(),
              "ENTRY(LoadConst,LoadConst,MovFloat,MovFloat) SIMPLE(MovFloat,MovFloat) LOOP_HEADER SIMPLE "
              "IF_HEADER(Cmp1D) SIMPLE SIMPLE BREAK IF_FOOTER SIMPLE IF_HEADER(Cmp1D) SIMPLE(MaxFloat,MovFloat) "
              "IF_HEADER(Cmp1D) SIMPLE(MovFloat) SIMPLE IF_FOOTER SIMPLE IF_FOOTER SIMPLE IF_HEADER(Cmp1D) "
              "SIMPLE(MovFloat) SIMPLE IF_FOOTER SIMPLE LOOP_FOOTER POST_LOOP_FOOTER SIMPLE IF_HEADER(Cmp1D) "
              "SIMPLE(MovFloat) SIMPLE IF_FOOTER EXIT(ExportFloat)");
    ExpectNormal(h, "return in a loop");
}

// At the top level a return goes; in a hull shader what follows it goes
// too and its block leads to the exit.
TEST(ControlTransfers, TopLevelReturns) {
    {
        FrontEndHarness h;
        ASSERT_EQ(h.BuildStage(PixelShader("max r5, r6, r7\nmov r1, r2\n")), 0);
        ASSERT_TRUE(PlantReturn(h, IrDynamicReturn, IrMaxFloat));
        ASSERT_EQ(h.compiler()->RunGuarded([&] { h.cfg()->LowerControlTransfers(); }), 0);
        EXPECT_EQ(h.Describe(), "ENTRY(LoadConst) SIMPLE(MaxFloat,MovFloat) EXIT(ExportFloat)");
    }
    FrontEndHarness h;
    ASSERT_EQ(h.BuildStage("il_hs_2_0\nmax r5, r6, r7\nmov r1, r2\nendmain\nend\n"), 0);
    ASSERT_TRUE(PlantReturn(h, IrDynamicReturn, IrMaxFloat));
    const std::string before = h.Describe();
    ASSERT_NE(before.find("MaxFloat,DynamicReturn,MovFloat"), std::string::npos) << before;
    ASSERT_EQ(h.compiler()->RunGuarded([&] { h.cfg()->LowerControlTransfers(); }), 0);
    const std::string after = h.Describe();
    EXPECT_EQ(after.find("DynamicReturn"), std::string::npos) << after;
    EXPECT_NE(after.find("(MaxFloat)"), std::string::npos) << after;
    EXPECT_EQ(after.find("MovFloat"), std::string::npos) << after;
    for (Block* b = h.cfg()->FirstBlock(); b; b = h.cfg()->NextBlock(b))
        for (IRInst* inst = b->FirstInstruction(); inst && inst != b->ExitMarker();
             inst = static_cast<IRInst*>(inst->next))
            if (inst->Opcode() == IrMaxFloat) {
                ASSERT_EQ(b->SuccessorCount(), 1u);
                EXPECT_TRUE(b->Successor(0)->IsExit());
            }
}

// A switch case's return clears its flag at the start of the case's arm
// and guards the rest of the arm; one outside any case has no home and
// ends the compile as not built yet, naming its opcode (it ended with
// internal error 1, which the caller could tell from no other fault).
TEST(ControlTransfers, SwitchCaseReturnsNeedTheirCase) {
    const char* body = "if_logicalnz r0.x\nmov r5, r6\nif_logicalnz r1.x\nmax r5, r6, r7\nendif\nmov r1, r2\nendif\n";
    for (bool marked : {true, false}) {
        FrontEndHarness h;
        ASSERT_EQ(h.BuildStage(PixelShader(body)), 0);
        for (Block* b = h.cfg()->FirstBlock(); b && marked; b = h.cfg()->NextBlock(b))
            if (b->IsIfHeader()) {
                b->SetSwitchCase(true);
                break;
            }
        ASSERT_TRUE(PlantReturn(h, IrDynamicReturnSwitch, IrMaxFloat));
        const int32_t result = h.compiler()->RunGuarded([&] { h.cfg()->LowerControlTransfers(); });
        if (!marked) {
            EXPECT_EQ(result, CompileSession::kErrorNotSupported);
            EXPECT_EQ(h.compiler()->ErrorValue(), IrDynamicReturnSwitch);
            ASSERT_NE(h.compiler()->LastRefusal(), nullptr);
            EXPECT_NE(std::string(h.compiler()->LastRefusal()).find("before its switch's first case"),
                      std::string::npos);
            continue;
        }
        ASSERT_EQ(result, 0);
        EXPECT_EQ(h.Describe(),
                  "ENTRY(LoadConst,LoadConst,MovFloat,MovFloat) SIMPLE IF_HEADER(Cmp1D) SIMPLE(MovFloat,MovFloat) "
                  "IF_HEADER(Cmp1D) SIMPLE(MaxFloat,MovFloat) IF_FOOTER SIMPLE IF_HEADER(Cmp1D) SIMPLE(MovFloat) "
                  "SIMPLE IF_FOOTER SIMPLE IF_FOOTER SIMPLE EXIT(ExportFloat)");
        ExpectNormal(h, "case return");
    }
}

// Under option 72 a loop with more than three breaks from inside ifs
// takes each through a flag and keeps one break, at the top of its body;
// with three it is left alone. The lowered loop runs as the original.
TEST(ControlTransfers, LoopsWithManyBreaksBreakThroughFlags) {
    struct Case {
        const char* what;
        const char* body;
        int32_t lowered;
        int32_t breaksLeft;
    };
    const Case cases[] = {
        {"four breaks",
         "mov r5, l0.z\nwhileloop\nadd r5, r5, l0.x\nif_logicalnz r0.x\nbreak\nendif\nif_logicalnz r1.x\nbreak\nendif\n"
         "if_logicalnz r2.x\nmov r6, r5\nbreak\nendif\nif_logicalnz r3.x\nbreak\nendif\nmov r3, l0.x\nendloop\n"
         "mov r7, r5\n",
         4, 1},
        {"three breaks",
         "mov r5, l0.z\nwhileloop\nadd r5, r5, l0.x\nif_logicalnz r0.x\nbreak\nendif\nif_logicalnz r1.x\nbreak\nendif\n"
         "if_logicalnz r3.x\nbreak\nendif\nmov r3, l0.x\nendloop\nmov r7, r5\n",
         0, 3},
        {"four breaks, one nested and one in the body",
         "mov r5, l0.z\nwhileloop\nadd r5, r5, l0.x\nif_logicalnz r0.x\nif_logicalnz r1.x\nbreak\nendif\n"
         "add r5, r5, l0.y\nendif\nif_logicalnz r2.x\nbreak\nendif\nif_logicalnz r3.x\nbreak\nendif\n"
         "mov r3, l0.x\nif_logicalnz r5.x\nmov r0, l0.x\nendif\nbreak\nendloop\nmov r7, r5\n",
         // The break left in the body is the only one on its straight
         // path: the loop runs once and gives way to its body (option 64).
         3, 0},
        {"both arms break",
         "mov r5, l0.z\nwhileloop\nadd r5, r5, l0.x\nif_logicalnz r0.x\nbreak\nelse\nif_logicalnz r1.x\nbreak\nendif\n"
         "mov r6, r5\nbreak\nendif\nif_logicalnz r3.x\nbreak\nendif\nendloop\nmov r7, r5\n",
         4, 1},
    };
    for (const Case& c : cases) {
        FrontEndHarness original;
        PixelOptions(original, 72);
        ASSERT_EQ(original.BuildStage(PixelShader(std::string(kLiteral) + c.body)), 0) << c.what;
        FrontEndHarness h;
        PixelOptions(h);
        ASSERT_TRUE(h.compiler()->TestOption(72));
        ASSERT_EQ(h.BuildStage(PixelShader(std::string(kLiteral) + c.body)), 0) << c.what;
        EXPECT_EQ(h.cfg()->TransfersLowered(), c.lowered) << c.what;
        EXPECT_EQ(CountKind(h.cfg(), Block::Kind::kBreak), c.breaksLeft) << c.what << ": " << h.Describe();
        ExpectNormal(h, c.what);
        for (const auto& in : EveryInput()) {
            const std::string expected = LaneRun().Run(original.cfg(), in);
            ASSERT_NE(expected, "hung") << c.what;
            EXPECT_EQ(LaneRun().Run(h.cfg(), in), expected) << c.what;
        }
        bool again = true;
        ASSERT_EQ(h.compiler()->RunGuarded([&] { again = h.cfg()->RestructureLoopBreaks(); }), 0);
        EXPECT_FALSE(again) << c.what << ": a second run finds nothing to lower";
    }
}

// A loop that asks for its breaks to be restructured has even its three
// breaks from ifs carried by its flag; without the mark the three stay,
// and a copy of a marked loop starts unmarked.
TEST(ControlTransfers, ALoopMarkedForRestructuringBreaksThroughItsFlag) {
    const std::string body = std::string(kLiteral) +
                             "mov r5, l0.z\nwhileloop\nadd r5, r5, l0.x\nif_logicalnz r0.x\nbreak\nendif\n"
                             "if_logicalnz r1.x\nmov r6, r5\nbreak\nendif\nif_logicalnz r3.x\nbreak\nendif\n"
                             "mov r3, l0.x\nendloop\nmov r7, r5\n";
    for (bool marked : {false, true}) {
        FrontEndHarness h;
        PixelOptions(h, 72);
        ASSERT_EQ(h.BuildStage(PixelShader(body)), 0);
        FrontEndHarness original;
        PixelOptions(original, 72);
        ASSERT_EQ(original.BuildStage(PixelShader(body)), 0);
        Block* loop = nullptr;
        for (Block* b = h.cfg()->FirstBlock(); b && !loop; b = h.cfg()->NextBlock(b))
            if (b->IsLoopHeader()) loop = b;
        ASSERT_NE(loop, nullptr);
        EXPECT_FALSE(loop->Restructure());
        loop->SetRestructure(marked);
        bool changed = !marked;
        ASSERT_EQ(h.compiler()->RunGuarded([&] { changed = h.cfg()->RestructureLoopBreaks(); }), 0);
        EXPECT_EQ(changed, marked);
        EXPECT_EQ(h.cfg()->TransfersLowered(), marked ? 3 : 0);
        // Marked: only the flag's break at the top of the body is left.
        EXPECT_EQ(CountKind(h.cfg(), Block::Kind::kBreak), marked ? 1 : 3) << h.Describe();
        ExpectNormal(h, marked ? "marked" : "unmarked");
        for (const auto& in : EveryInput()) {
            const std::string expected = LaneRun().Run(original.cfg(), in);
            ASSERT_NE(expected, "hung");
            EXPECT_EQ(LaneRun().Run(h.cfg(), in), expected) << marked;
        }
        if (marked) {
            Block* copy = nullptr;
            ASSERT_EQ(h.compiler()->RunGuarded([&] { copy = loop->Clone(); }), 0);
            EXPECT_FALSE(copy->Restructure());
            EXPECT_TRUE(loop->Restructure());
        }
    }
}

// Under option 73 a continue from inside an if sets a flag cleared at the
// start of every iteration; the rest of the body runs under its test.
TEST(ControlTransfers, ContinuesFromIfsSkipTheRestThroughAFlag) {
    const char* body = "mov r5, l0.z\nmov r6, l0.z\nwhileloop\nadd r5, r5, l0.x\nif_logicalnz r0.x\nmov r0, l0.z\n"
                       "continue\nendif\nadd r6, r6, l0.y\nif_logicalnz r1.x\nif_logicalnz r2.x\nmov r2, l0.z\n"
                       "continue\nendif\nendif\nadd r6, r6, l0.w\nbreak\nendloop\nmov r7, r6\n";
    FrontEndHarness original;
    PixelOptions(original, 73);
    ASSERT_EQ(original.BuildStage(PixelShader(std::string(kLiteral) + body)), 0);
    ASSERT_EQ(CountKind(original.cfg(), Block::Kind::kContinue), 2);
    FrontEndHarness h;
    PixelOptions(h);
    ASSERT_TRUE(h.compiler()->TestOption(73));
    ASSERT_EQ(h.BuildStage(PixelShader(std::string(kLiteral) + body)), 0);
    EXPECT_EQ(CountKind(h.cfg(), Block::Kind::kContinue), 0) << h.Describe();
    EXPECT_EQ(h.cfg()->TransfersLowered(), 2);
    ExpectNormal(h, "continues");
    for (const auto& in : EveryInput()) {
        const std::string expected = LaneRun().Run(original.cfg(), in);
        ASSERT_NE(expected, "hung");
        EXPECT_EQ(LaneRun().Run(h.cfg(), in), expected);
    }
}

} // namespace

namespace {

// A pixel program of one move with subroutines made by hand before the
// exit block, each an entry, one body block of moves and an exit.
struct Subroutines {
    Subroutines() {
        EXPECT_EQ(h.BuildStage(PixelShader("mov r1, r2\n")), 0);
        site = h.cfg()->NextBlock(h.cfg()->EntryBlock());
    }
    Block* Define(int32_t number, int32_t moves) {
        CFG* cfg = h.cfg();
        Block* entry = Block::CreateSubrEntry(cfg, h.compiler(), number);
        Block* body = Block::Create(Block::Kind::kSimple, cfg, h.compiler());
        Block* exit = Block::CreateSubrExit(cfg, h.compiler(), entry);
        for (Block* b : {entry, body, exit}) cfg->InsertBlockBefore(cfg->ExitBlock(), b);
        entry->AddSuccessor(body);
        body->AddSuccessor(exit);
        for (int32_t i = 0; i < moves; ++i) {
            IRInst* move = IRInst::CreateUnary(IrMovFloat, cfg->FindOrCreateVReg(0, 20 + i, 0), IRInst::kWriteAll,
                                               cfg->FindOrCreateVReg(0, 2, 0), IRInst::kIdentitySwizzle, h.compiler());
            move->SetOperandCount(1);
            cfg->AppendInst(move, body);
        }
        return entry;
    }
    // A call of `callee` at the end of `from` (a plain block leading on).
    Block* Call(Block* from, Block* callee) {
        Block* call = Block::CreateCall(h.cfg(), h.compiler(), callee, callee->FunctionNumber());
        Block* after = Block::Create(Block::Kind::kSimple, h.cfg(), h.compiler());
        h.cfg()->InsertBlockAfter(from, call);
        h.cfg()->InsertBlockAfter(call, after);
        from->InsertBetween(from->Successor(0), call);
        call->InsertBetween(call->Successor(0), after);
        return after;
    }
    bool Inline() {
        bool inlined = false;
        EXPECT_EQ(h.compiler()->RunGuarded([&] { inlined = h.cfg()->InlineSubroutines(); }), 0);
        return inlined;
    }
    FrontEndHarness h;
    Block* site;
};

// Under option 62 a subroutine with one caller takes the call's place; one
// of six instructions with two callers (eight list entries with its
// markers) is copied into both, as is one of seven, whose depth the inline
// limit allows; under option 63 the second stays called. What no call
// reaches goes with its blocks.
TEST(SubroutineInlining, CallsGiveWayToTheirSubroutines) {
    struct Case {
        const char* what;
        int32_t moves;
        int32_t callers;
        bool keepCalls;
        const char* after;
    };
    const Case cases[] = {
        {"one caller", 3, 1, false, "ENTRY(LoadConst) SIMPLE(MovFloat,MovFloat,MovFloat,MovFloat) EXIT(ExportFloat)"},
        {"two callers, small", 6, 2, false,
         "ENTRY(LoadConst) SIMPLE(MovFloat,MovFloat,MovFloat,MovFloat,MovFloat,MovFloat,MovFloat,MovFloat,MovFloat,"
         "MovFloat,MovFloat,MovFloat,MovFloat) EXIT(ExportFloat)"},
        {"two callers, seven moves", 7, 2, false,
         "ENTRY(LoadConst) SIMPLE(MovFloat,MovFloat,MovFloat,MovFloat,MovFloat,MovFloat,MovFloat,MovFloat,MovFloat,"
         "MovFloat,MovFloat,MovFloat,MovFloat,MovFloat,MovFloat) EXIT(ExportFloat)"},
        {"two callers, calls kept", 6, 2, true,
         "ENTRY(LoadConst) SIMPLE(MovFloat) CALL_BLOCK SIMPLE CALL_BLOCK SIMPLE SUBR_ENTRY "
         "SIMPLE(MovFloat,MovFloat,MovFloat,MovFloat,MovFloat,MovFloat) SUBR_EXIT EXIT(ExportFloat)"},
    };
    for (const Case& c : cases) {
        Subroutines p;
        PixelOptions(p.h);
        if (c.keepCalls) p.h.compiler()->SetOption(63);
        Block* unused = p.Define(3, 2);
        Block* used = p.Define(5, c.moves);
        Block* from = p.site;
        for (int32_t i = 0; i < c.callers; ++i) from = p.Call(from, used);
        ASSERT_TRUE(p.h.compiler()->TestOption(62));
        EXPECT_EQ(p.Inline(), !c.keepCalls) << c.what;
        EXPECT_TRUE(unused->IsRemoved()) << c.what;
        EXPECT_EQ(p.h.Describe(), c.after) << c.what;
        EXPECT_EQ((p.h.cfg()->Flags() & CFG::kFlagInlined) != 0, !c.keepCalls) << c.what;
        ExpectNormal(p.h, c.what);
        if (!c.keepCalls) {
            bool linked = false;
            ASSERT_EQ(p.h.compiler()->RunGuarded([&] { linked = p.h.cfg()->RunSSAPipeline(); }), 0) << c.what;
            EXPECT_TRUE(linked) << c.what << ": nothing is called any more";
        }
    }
    // Without option 62 nothing is inlined; the unused subroutine still goes.
    Subroutines p;
    Block* unused = p.Define(3, 2);
    p.Call(p.site, p.Define(5, 1));
    EXPECT_FALSE(p.Inline());
    EXPECT_TRUE(unused->IsRemoved());
    EXPECT_EQ(
        p.h.Describe(),
        "ENTRY(LoadConst) SIMPLE(MovFloat) CALL_BLOCK SIMPLE SUBR_ENTRY SIMPLE(MovFloat) SUBR_EXIT EXIT(ExportFloat)");
}

// A subroutine whose exit does not follow its entry in the block list is
// no stretch the phase can move or delete: it stays as it is, and the
// program keeps its exit block last.
TEST(SubroutineInlining, ASubroutineOutOfOrderIsLeftAlone) {
    Subroutines p;
    PixelOptions(p.h);
    Block* entry = p.Define(6, 2);
    Block* exit = entry->SubrEnd();
    exit->Unlink();
    p.h.cfg()->InsertBlockBefore(entry, exit);
    p.Call(p.site, entry);
    EXPECT_FALSE(p.Inline());
    EXPECT_FALSE(entry->IsRemoved());
    EXPECT_EQ(CountKind(p.h.cfg(), Block::Kind::kCall), 1);
    const char* fault = "";
    EXPECT_TRUE(p.h.cfg()->Verify(false, &fault)) << fault;
}

// A chain of calls 33 deep: the call made at depth 32 (by the subroutine
// the main program reaches through 31 calls) is cut, its block's way in
// leading straight on, and the subroutine only it called goes.
TEST(SubroutineInlining, CallsDeeperThan32AreCut) {
    Subroutines p;
    std::vector<Block*> chain;
    for (int32_t i = 0; i < 33; ++i) chain.push_back(p.Define(i, 1));
    p.Call(p.site, chain[0]);
    for (int32_t i = 0; i + 1 < 33; ++i) p.Call(chain[i]->Successor(0), chain[i + 1]);
    EXPECT_FALSE(p.Inline());
    EXPECT_EQ(CountKind(p.h.cfg(), Block::Kind::kSubrEntry), 32);
    EXPECT_EQ(CountKind(p.h.cfg(), Block::Kind::kCall), 32);
    EXPECT_TRUE(chain[32]->IsRemoved());
    EXPECT_FALSE(chain[31]->IsRemoved());
    Block* deepest = chain[31]->Successor(0);
    EXPECT_EQ(deepest->Successor(0)->GetKind(), Block::Kind::kSimple) << "no call left at depth 32";
    EXPECT_EQ(chain[31]->CallerCount(), 1u);
    EXPECT_EQ(chain[32]->CallerCount(), 0u);
    ExpectNormal(p.h, "cut");
}

// A subroutine holding an if, called twice, is copied into both callers:
// each copy's if names its own arms, footer and condition, and the graph
// stays whole.
// Puts an if on r0 between a subroutine's body block and its exit: its
// then arm takes the max of r2 into r9, the block after it moves r2 into r8.
Block* AddIfToSubroutine(Subroutines& p, Block* entry) {
    CFG* cfg = p.h.cfg();
    Block* body = entry->Successor(0);
    Block* exit = entry->SubrEnd();
    Block* header = nullptr;
    EXPECT_EQ(p.h.compiler()->RunGuarded([&] {
        IRInst* test = IRInst::Create(IrCmp1D, p.h.compiler(), true);
        test->SetOperandVReg(1, cfg->FindOrCreateVReg(0, 0, 0), p.h.compiler());
        test->SetOperandSwizzle(1, 0);
        test->SetOperandCount(1);
        test->KindData(0) = 7;
        header = Block::CreateIfHeader(cfg, p.h.compiler(), test, nullptr, false);
        cfg->RegisterInstOperands(test);
        Block* after = Block::Create(Block::Kind::kSimple, cfg, p.h.compiler());
        for (Block* b : {header, header->ThenBlock(), header->Footer(), after}) cfg->InsertBlockBefore(exit, b);
        body->ReplaceSuccessor(exit, header);
        header->AddSuccessor(header->ThenBlock());
        header->AddSuccessor(header->Footer());
        header->ThenBlock()->AddSuccessor(header->Footer());
        header->Footer()->AddSuccessor(after);
        after->AddSuccessor(exit);
        IRInst* max = IRInst::CreateUnary(IrMaxFloat, cfg->FindOrCreateVReg(0, 9, 0), IRInst::kWriteAll,
                                          cfg->FindOrCreateVReg(0, 2, 0), IRInst::kIdentitySwizzle, p.h.compiler());
        max->SetOperandVReg(2, cfg->FindOrCreateVReg(0, 2, 0), p.h.compiler());
        max->SetOperandCount(2);
        cfg->AppendInst(max, header->ThenBlock());
        IRInst* move = IRInst::CreateUnary(IrMovFloat, cfg->FindOrCreateVReg(0, 8, 0), IRInst::kWriteAll,
                                           cfg->FindOrCreateVReg(0, 2, 0), IRInst::kIdentitySwizzle, p.h.compiler());
        move->SetOperandCount(1);
        cfg->AppendInst(move, after);
    }),
              0);
    return header;
}

// A subroutine holding an if, called twice, is copied into both callers:
// each copy's if names its own arms, footer and condition, and the graph
// stays whole.
TEST(SubroutineInlining, CopiesKeepTheirConstructLinks) {
    Subroutines p;
    PixelOptions(p.h);
    CFG* cfg = p.h.cfg();
    Block* entry = p.Define(4, 1);
    ASSERT_TRUE(AddIfToSubroutine(p, entry));
    p.Call(p.Call(p.site, entry), entry);
    EXPECT_TRUE(p.Inline());
    EXPECT_EQ(CountKind(cfg, Block::Kind::kSubrEntry), 0);
    EXPECT_EQ(CountKind(cfg, Block::Kind::kCall), 0);
    std::vector<Block*> headers;
    for (Block* b = cfg->FirstBlock(); b; b = cfg->NextBlock(b))
        if (b->IsIfHeader()) headers.push_back(b);
    ASSERT_EQ(headers.size(), 2u);
    EXPECT_NE(headers[0]->Condition(), headers[1]->Condition());
    for (Block* header : headers) {
        EXPECT_EQ(header->Condition()->GetBlock(), header);
        EXPECT_EQ(header->Successor(0), header->ThenBlock());
        EXPECT_EQ(header->Footer()->Header(), header);
        EXPECT_EQ(header->ThenBlock()->Successor(0), header->Footer());
        EXPECT_EQ(header->ThenBlock()->FirstInstruction()->Opcode(), IrMaxFloat);
    }
    ExpectNormal(p.h, "copies");
}

// Random structured programs: ifs on the inputs and on computed values,
// loops (each runs at most twice), breaks and continues from ifs at any
// depth, and a return after the first max. Lowering the transfers, with
// options 72 and 73 on, leaves every program computing what it computed,
// for every input, in normal form.
class RandomProgram {
public:
    explicit RandomProgram(uint32_t seed) : state_(seed * 2654435761u + 1) {}
    std::string Make() {
        std::string out = "mov r5, l0.z\nmov r6, l0.x\nmov r7, l0.z\nmov r8, l0.z\nmov r9, l0.z\n";
        Body(out, 0, 0);
        return out + "mov r4, r9\n";
    }

private:
    uint32_t Next(uint32_t n) {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_ % n;
    }
    void Body(std::string& out, int32_t depth, int32_t loops) {
        const uint32_t count = 1 + Next(4);
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t pick = Next(depth < 3 ? 9 : 4);
            const std::string dst = "r" + std::to_string(5 + Next(5));
            const std::string src = "r" + std::to_string(5 + Next(5));
            static const char* const kComponents[] = {"x", "y", "z", "w"};
            const std::string literal = std::string("l0.") + kComponents[Next(4)];
            if (pick == 0 && depth > 0) {
                // Returns are planted below the top level only: one at the
                // top level just goes.
                out += "max r9, r9, " + literal + "\n";
            } else if (pick < 4) {
                if (pick <= 1)
                    out += "mov " + dst + ", " + src + "\n";
                else
                    out += "add " + dst + ", " + src + ", " + literal + "\n";
            } else if (pick < 7) {
                const std::string test = Next(2) ? "r" + std::to_string(Next(3)) : src;
                out += "if_logicalnz " + test + ".x\n";
                if (loops > 0 && Next(3) == 0) {
                    out += Next(2) ? "break\n" : "continue\n";
                } else {
                    Body(out, depth + 1, loops);
                    if (Next(2)) {
                        out += "else\n";
                        Body(out, depth + 1, loops);
                    }
                }
                out += "endif\n";
            } else {
                const std::string bound = "r" + std::to_string(10 + loopCount_++);
                out += "mov " + bound + ", l0.z\nwhileloop\nif_logicalnz " + bound + ".x\nbreak\nendif\nmov " + bound +
                       ", l0.x\n";
                Body(out, depth + 1, loops + 1);
                out += "endloop\n";
            }
        }
    }
    uint32_t state_;
    int32_t loopCount_ = 0;
};

TEST(ControlTransfers, RandomProgramsComputeWhatTheyComputed) {
    for (uint32_t seed = 0; seed < 500; ++seed) {
        const std::string body = RandomProgram(seed).Make();
        const std::string text = PixelShader(std::string(kLiteral) + body);
        FrontEndHarness original;
        PixelOptions(original, 72);
        original.compiler()->ClearOption(73);
        ASSERT_EQ(original.BuildStage(text), 0) << body;
        const bool returns = PlantReturn(original, IrDynamicReturn, IrMaxFloat) != nullptr;
        FrontEndHarness lowered;
        PixelOptions(lowered);
        ASSERT_EQ(lowered.BuildStage(text), 0) << body;
        if (returns) {
            ASSERT_TRUE(PlantReturn(lowered, IrDynamicReturn, IrMaxFloat));
            ASSERT_EQ(lowered.compiler()->RunGuarded([&] { lowered.cfg()->LowerControlTransfers(); }), 0) << body;
        }
        EXPECT_EQ(CountKind(lowered.cfg(), Block::Kind::kContinue), 0) << body;
        EXPECT_FALSE(HasOpcode(lowered.cfg(), IrDynamicReturn)) << body;
        ExpectNormal(lowered, body.c_str());
        for (const auto& in : EveryInput()) {
            const std::string expected = LaneRun().Run(original.cfg(), in);
            ASSERT_NE(expected, "hung") << body;
            ASSERT_EQ(LaneRun().Run(lowered.cfg(), in), expected) << body;
        }
    }
}

// Through the compile entry: a corpus program the direct path cannot take
// (a domain shader reading a control-point input) restarts on the
// front-end path, where its loop of five breaks and its continue are
// lowered to flags and the graph goes through the value form and every
// phase before translation, ending only at the missing translator.
TEST(ControlTransfers, LoweredLoopsReachTranslationOnTheFrontEndPath) {
    std::ifstream file(std::string(IL_CORPUS_DIR) + "/ds_loop_exits.il");
    std::stringstream read;
    read << file.rdbuf();
    const std::string text = read.str();
    ASSERT_FALSE(text.empty());
    std::vector<uint32_t> tokens;
    std::string error;
    ILAssembler assembler;
    ASSERT_TRUE(assembler.Assemble(text, tokens, error)) << error;
    FakeClient client;
    Compiler* compiler = client.Create(14);
    ASSERT_NE(compiler, nullptr);
    ShaderInput input{};
    input.tokens = tokens.data();
    input.tokenCount = static_cast<uint32_t>(tokens.size());
    ShaderOutput output{};
    std::string steps;
    compiler->SetCompileRecorder(
        [](void* context, const char* step, bool) { *static_cast<std::string*>(context) += std::string(step) + ";"; },
        &steps);
    EXPECT_EQ(CompileShader(compiler, &input, &output), kCompileResultFailed);
    EXPECT_EQ(compiler->Control()->restartCount, 1u);
    EXPECT_NE(steps.find("front-end value form;"), std::string::npos) << steps;
    EXPECT_NE(steps.find("front-end export allocation;"), std::string::npos) << steps;
    EXPECT_STREQ(compiler->LastRefusal(), "front-end translation");
    DestroyCompiler(compiler);
    EXPECT_EQ(client.LiveAllocations(), 0u);
}

// A return from an if inside a subroutine is lowered up to the
// subroutine's exit; once the subroutine takes its call's place, the
// lanes that returned skip what followed the if in it.
TEST(SubroutineInlining, ReturnsInSubroutinesEndAtTheirExit) {
    Subroutines p;
    PixelOptions(p.h);
    Block* entry = p.Define(4, 1);
    ASSERT_TRUE(AddIfToSubroutine(p, entry));
    p.Call(p.site, entry);
    ASSERT_TRUE(PlantReturn(p.h, IrDynamicReturn, IrMaxFloat));
    ASSERT_EQ(p.h.compiler()->RunGuarded([&] { p.h.cfg()->LowerControlTransfers(); }), 0);
    EXPECT_EQ(p.h.cfg()->TransfersLowered(), 1);
    ExpectNormal(p.h, "lowered in the subroutine");
    EXPECT_TRUE(p.Inline());
    EXPECT_EQ(CountKind(p.h.cfg(), Block::Kind::kSubrEntry), 0);
    ExpectNormal(p.h, "inlined");
    for (const auto& in : EveryInput()) {
        const std::string run = LaneRun().Run(p.h.cfg(), in);
        const std::string r8 = "r8=" + std::to_string(in[0] != 0 ? 0u : in[2]) + " ";
        EXPECT_NE(run.find(r8), std::string::npos) << run << " for r0 " << in[0] << ", r2 " << in[2];
    }
}

// A loop in a subroutine that a lowered return breaks keeps its flag break
// in every copy: each copied loop names the copy of its own flag break.
TEST(SubroutineInlining, CopiedLoopsKeepTheirFlagBreaks) {
    Subroutines p;
    PixelOptions(p.h);
    CFG* cfg = p.h.cfg();
    Block* entry = p.Define(4, 1);
    Block* body = entry->Successor(0);
    Block* exit = entry->SubrEnd();
    // body -> loop { max; return; rest } -> exit; the loop's only way out
    // is the return.
    ASSERT_EQ(p.h.compiler()->RunGuarded([&] {
        Block* loop = Block::Create(Block::Kind::kLoopHeader, cfg, p.h.compiler());
        Block* footer = Block::Create(Block::Kind::kLoopFooter, cfg, p.h.compiler());
        Block* post = Block::Create(Block::Kind::kPostLoopFooter, cfg, p.h.compiler());
        loop->SetLoopFooters(footer, post);
        Block* inside = Block::Create(Block::Kind::kSimple, cfg, p.h.compiler());
        Block* after = Block::Create(Block::Kind::kSimple, cfg, p.h.compiler());
        for (Block* b : {loop, inside, footer, post, after}) {
            cfg->InsertBlockBefore(exit, b);
            b->SetLoopDepth(b == post || b == after ? 0 : 1);
        }
        body->ReplaceSuccessor(exit, loop);
        loop->AddSuccessor(inside);
        inside->AddSuccessor(footer);
        footer->AddSuccessor(loop);
        post->AddSuccessor(after);
        after->AddSuccessor(exit);
        IRInst* max = IRInst::CreateUnary(IrMaxFloat, cfg->FindOrCreateVReg(0, 9, 0), IRInst::kWriteAll,
                                          cfg->FindOrCreateVReg(0, 2, 0), IRInst::kIdentitySwizzle, p.h.compiler());
        max->SetOperandVReg(2, cfg->FindOrCreateVReg(0, 2, 0), p.h.compiler());
        max->SetOperandCount(2);
        cfg->AppendInst(max, inside);
        IRInst* rest = IRInst::CreateUnary(IrMovFloat, cfg->FindOrCreateVReg(0, 8, 0), IRInst::kWriteAll,
                                           cfg->FindOrCreateVReg(0, 2, 0), IRInst::kIdentitySwizzle, p.h.compiler());
        rest->SetOperandCount(1);
        cfg->AppendInst(rest, inside);
    }),
              0);
    p.Call(p.Call(p.site, entry), entry);
    ASSERT_TRUE(PlantReturn(p.h, IrDynamicReturn, IrMaxFloat));
    ASSERT_EQ(p.h.compiler()->RunGuarded([&] { p.h.cfg()->LowerControlTransfers(); }), 0);
    EXPECT_TRUE(p.Inline());
    int32_t loops = 0;
    for (Block* b = cfg->FirstBlock(); b; b = cfg->NextBlock(b)) {
        if (!b->IsLoopHeader()) continue;
        ++loops;
        ASSERT_NE(b->FlagBreakBlock(), nullptr);
        EXPECT_EQ(b->FlagBreakBlock()->Header(), b) << "the copy's own flag break";
        EXPECT_FALSE(b->FlagBreakBlock()->IsRemoved());
    }
    EXPECT_EQ(loops, 2);
    ExpectNormal(p.h, "copied loops");
}

} // namespace

namespace {

// Early returns of inlined functions, from IL: the expansion leaves each as
// a transfer and the end of the body as a block of its own; the build
// lowers the transfers, so for every input r4 holds what the program
// computes, with a return from an if, from a loop inside an if, and from a
// function that a returning function calls.
TEST(ControlTransfers, InlinedEarlyReturnsFromILSkipTheRestOfTheirBody) {
    struct Case {
        const char* what;
        const char* functions;
        float (*expected)(bool r0, bool r1);
    };
    const Case cases[] = {
        {"from an if", "func 1\nif_logicalnz r0.x\nret_dyn\nendif\nadd r4, r4, l0.x\nret\nendfunc\n",
         [](bool r0, bool) { return (r0 ? 0.0f : 1.0f) + 0.5f; }},
        {"from a loop inside an if",
         "func 1\nif_logicalnz r0.x\nwhileloop\nif_logicalnz r1.x\nret_dyn\nendif\nadd r4, r4, l0.x\nbreak\n"
         "endloop\nendif\nadd r4, r4, l0.y\nret\nendfunc\n",
         [](bool r0, bool r1) { return (r0 && r1 ? 0.0f : (r0 ? 3.0f : 2.0f)) + 0.5f; }},
        {"from a called function and its caller",
         "func 2\nif_logicalnz r1.x\nret_dyn\nendif\nadd r4, r4, l0.x\nret\nendfunc\n"
         "func 1\ncall 2\nadd r4, r4, l0.y\nif_logicalnz r0.x\nret_dyn\nendif\nadd r4, r4, l0.y\nret\nendfunc\n",
         [](bool r0, bool r1) { return (r1 ? 0.0f : 1.0f) + 2.0f + (r0 ? 0.0f : 2.0f) + 0.5f; }},
    };
    for (const Case& c : cases) {
        const std::string text = std::string("il_ps_2_0\n") + kLiteral +
                                 "mov r4, l0.z\ncall 1\nadd r4, r4, l0.w\nendmain\n" + c.functions + "end\n";
        FrontEndHarness h;
        PixelOptions(h);
        ASSERT_EQ(h.BuildStage(text), 0) << c.what;
        EXPECT_FALSE(HasOpcode(h.cfg(), IrDynamicReturn)) << c.what;
        EXPECT_GE(CountKind(h.cfg(), Block::Kind::kInlineFuncEnd), 1) << c.what;
        ExpectNormal(h, c.what);
        for (const auto& in : EveryInput()) {
            const bool r0 = in[0] != 0;
            const bool r1 = in[1] != 0;
            const std::string r4 = "r4=" + std::to_string(LaneRun::AsBits(c.expected(r0, r1))) + " ";
            const std::string run = LaneRun().Run(h.cfg(), in);
            EXPECT_NE(run.find(r4), std::string::npos) << c.what << ": " << run << " for r0 " << r0 << ", r1 " << r1;
        }
    }
}

} // namespace

namespace {

// The same return with its call inside a construct of the caller: the
// return leaves the body only, and the caller's construct goes on with
// what follows the call. The lowering climbed on to the caller's
// construct, met the body's end on the way there, and the compile ended
// with 1, naming nothing.
TEST(ControlTransfers, InlinedEarlyReturnsLeaveOnlyTheirBodyWhereverTheCallStands) {
    struct Case {
        const char* what;
        const char* main; // after r4 = 0, before r4 += 0.5
        float (*expected)(bool r0, bool r1, bool r2);
        const char* functions = nullptr; // null: `function` alone
    };
    // r4 += 1 unless r0 is set.
    const char* const function = "func 1\nif_logicalnz r0.x\nret_dyn\nendif\nadd r4, r4, l0.x\nret\nendfunc\n";
    // The same with a call of a body that also returns early (r4 += 2
    // unless r1 is set) after the return.
    const char* const nested = "func 1\nif_logicalnz r0.x\nret_dyn\nendif\ncall 2\nadd r4, r4, l0.x\nret\nendfunc\n"
                               "func 2\nif_logicalnz r1.x\nret_dyn\nendif\nadd r4, r4, l0.y\nret\nendfunc\n";
    // A body whose call of a body that returns early sits in an if of its own.
    const char* const nestedInIf = "func 1\nif_logicalnz r2.x\ncall 2\nendif\nadd r4, r4, l0.x\nret\nendfunc\n"
                                   "func 2\nif_logicalnz r0.x\nret_dyn\nendif\nadd r4, r4, l0.y\nret\nendfunc\n";
    const Case cases[] = {
        {"in an if", "if_logicalz r2.x\ncall 1\nadd r4, r4, l0.y\nendif\n",
         [](bool r0, bool, bool r2) { return r2 ? 0.0f : (r0 ? 0.0f : 1.0f) + 2.0f; }},
        {"in a loop", "whileloop\ncall 1\nadd r4, r4, l0.y\nbreak\nendloop\n",
         [](bool r0, bool, bool) { return (r0 ? 0.0f : 1.0f) + 2.0f; }},
        {"in a switch case",
         "switch r1.x\ncase 0\ncall 1\nadd r4, r4, l0.y\nbreak\ndefault\nadd r4, r4, l0.y\nbreak\n"
         "endswitch\n",
         [](bool r0, bool r1, bool) { return (r1 ? 0.0f : (r0 ? 0.0f : 1.0f)) + 2.0f; }},
        {"in a case that falls through", "switch r1.x\ncase 0\ncall 1\ndefault\nadd r4, r4, l0.y\nbreak\nendswitch\n",
         [](bool r0, bool r1, bool) { return (r1 ? 0.0f : (r0 ? 0.0f : 1.0f)) + 2.0f; }},
        {"in an if of a loop", "whileloop\nif_logicalnz r2.x\ncall 1\nendif\nadd r4, r4, l0.y\nbreak\nendloop\n",
         [](bool r0, bool, bool r2) { return (r2 ? (r0 ? 0.0f : 1.0f) : 0.0f) + 2.0f; }},
        // Inlined bodies within inlined bodies: each return leaves its own
        // body, the walk from the outer one passing the inner one's end.
        {"at the top, ahead of a call that returns early", "call 1\n",
         [](bool r0, bool r1, bool) { return r0 ? 0.0f : (r1 ? 0.0f : 2.0f) + 1.0f; }, nested},
        {"in an if, ahead of a call that returns early", "if_logicalz r2.x\ncall 1\nendif\n",
         [](bool r0, bool r1, bool r2) { return r2 || r0 ? 0.0f : (r1 ? 0.0f : 2.0f) + 1.0f; }, nested},
        {"at the top, its body's call in an if", "call 1\n",
         [](bool r0, bool, bool r2) { return (r2 && !r0 ? 2.0f : 0.0f) + 1.0f; }, nestedInIf},
        {"in an if, its body's call in an if", "if_logicalz r1.x\ncall 1\nendif\n",
         [](bool r0, bool r1, bool r2) { return r1 ? 0.0f : (r2 && !r0 ? 2.0f : 0.0f) + 1.0f; }, nestedInIf},
        // A case's break walks past the end of a body called after it.
        {"after a case's break from an if",
         "switch r1.x\ncase 0\nif_logicalnz r2.x\nbreak\nendif\ncall 1\nadd r4, r4, l0.y\nbreak\ndefault\nbreak\n"
         "endswitch\n",
         [](bool r0, bool r1, bool r2) { return r1 || r2 ? 0.0f : (r0 ? 0.0f : 1.0f) + 2.0f; }},
    };
    for (const Case& c : cases) {
        const std::string text = std::string("il_ps_2_0\n") + kLiteral + "mov r4, l0.z\n" + c.main +
                                 "add r4, r4, l0.w\nendmain\n" + (c.functions ? c.functions : function) + "end\n";
        FrontEndHarness h;
        PixelOptions(h);
        ASSERT_EQ(h.BuildStage(text), 0) << c.what;
        EXPECT_FALSE(HasOpcode(h.cfg(), IrDynamicReturn)) << c.what;
        ExpectNormal(h, c.what);
        for (const auto& in : EveryInput()) {
            const bool r0 = in[0] != 0;
            const bool r1 = in[1] != 0;
            const bool r2 = in[2] != 0;
            const std::string r4 = "r4=" + std::to_string(LaneRun::AsBits(c.expected(r0, r1, r2) + 0.5f)) + " ";
            const std::string run = LaneRun().Run(h.cfg(), in);
            EXPECT_NE(run.find(r4), std::string::npos)
                << c.what << ": " << run << " for r0 " << r0 << ", r1 " << r1 << ", r2 " << r2;
        }
    }
}

} // namespace

namespace {

// A break out of a switch case from inside an if, from IL: the expansion
// leaves it as a transfer that the build lowers to a flag cleared in the
// case's arm, so the rest of the case is skipped by the lanes that broke
// and run by the others, in the first case and in the default.
TEST(ControlTransfers, SwitchCaseBreaksFromIfsSkipTheRestOfTheirCase) {
    const std::string text = std::string("il_ps_2_0\n") + kLiteral +
                             "mov r4, l0.z\nswitch r1.x\ncase 0\nif_logicalnz r0.x\nadd r4, r4, l0.x\nbreak\nendif\n"
                             "add r4, r4, l0.y\nbreak\ndefault\nif_logicalnz r2.x\nbreak\nendif\nadd r4, r4, l0.w\n"
                             "break\nendswitch\nadd r4, r4, l0.x\nendmain\nend\n";
    FrontEndHarness h;
    PixelOptions(h);
    ASSERT_EQ(h.BuildStage(text), 0);
    EXPECT_FALSE(HasOpcode(h.cfg(), IrDynamicReturnSwitch));
    EXPECT_EQ(h.cfg()->TransfersLowered(), 2);
    ExpectNormal(h, "switch breaks");
    for (const auto& in : EveryInput()) {
        const bool r0 = in[0] != 0;
        const bool r2 = in[2] != 0;
        const float sum = in[1] == 0 ? (r0 ? 1.0f : 2.0f) : (r2 ? 0.0f : 0.5f);
        const std::string r4 = "r4=" + std::to_string(LaneRun::AsBits(sum + 1.0f)) + " ";
        const std::string run = LaneRun().Run(h.cfg(), in);
        EXPECT_NE(run.find(r4), std::string::npos) << run << " for r0 " << r0 << ", r1 " << in[1] << ", r2 " << r2;
    }
}

} // namespace
